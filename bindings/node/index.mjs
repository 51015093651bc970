// The ES module entry: the same functions as index.js (require('vorn-utils')).
import vorn from './index.js';

export const {
  VERSION, OK, ERR_MISSING, ERR_SHAPE, ERR_STEP, PEEK_NEXT, TAKE_NEXT, STEP_BACK,
  BASE64_ENCODE_MAX, BASE64_DECODE_MAX, encodedLength, RESULTS, DECLARATIONS, VornError,
  Library, load, findLibrary, createLock, useLock, parse, build, encode, encodeBuffer, decode,
} = vorn;
export default vorn;
