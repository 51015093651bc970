'use strict';
/*
 * VORN_Utils for Node.js and Electron hosts, over koffi.
 *
 *   const vorn = require('vorn-utils');
 *   const text = vorn.build('SET', [['a', '1'], ['b', '22']]);
 *                                      // <Buffer 'SET(a="1" b="22" )'>
 *   const { name, tokens } = vorn.parse(text, 'utf8');
 *                                      // 'SET', [['a', '1'], ['b', '22']]
 *   const data = vorn.decode(vorn.encode(Buffer.from([0, 255])));
 *
 * Texts go in as Buffers (or typed arrays) or as strings, which are encoded
 * as UTF-8. What comes out is a Buffer, except the Base64 text of encode()
 * (a string: it is ASCII; encodeBuffer() gives the same as a Buffer) and
 * what parse() gives with an encoding.
 *
 * Rules that make the library safe to use from JavaScript:
 *
 * - The parser keeps pointers into the text it was given, between calls,
 *   and its state is the process's. The package copies every text it hands
 *   to the parser into a Buffer of its own (NUL-terminated), kept with the
 *   loaded library (not in the Library object that made the call), and lets
 *   go of it only when a later load succeeds.
 * - Builder and Base64 results live in library buffers that the next call of
 *   their family replaces: every function here returns a copy made before.
 * - Out-parameters are read as pointers and copied at the length the
 *   library gives; nothing is read as a NUL-terminated string where a length
 *   is given.
 * - An empty value or payload is passed as a valid pointer with length 0
 *   (koffi would pass an empty Buffer as NULL).
 * - What would read back wrong is refused before the library sees it, with
 *   a TypeError (code ERR_INVALID_ARG_VALUE): a NUL byte in a text, name or
 *   value, and the delimiters that a name or value cannot hold; a Base64
 *   input longer than the library takes (BASE64_ENCODE_MAX bytes to encode,
 *   BASE64_DECODE_MAX to decode) with a RangeError (ERR_OUT_OF_RANGE), and
 *   so is encode() of data whose text no string can hold (encodeBuffer()
 *   gives it as a Buffer). A negative result code, or a null result, throws
 *   a VornError, its message the code's name and meaning as the header
 *   gives them.
 *
 * Threads: koffi calls are synchronous, so within one thread (the main
 * thread, or one worker) no two calls ever overlap, and parse(), build(),
 * encode() and decode() each finish all their calls before they return.
 * Worker threads share the one loaded library (and its state) but not this
 * module: every method here holds a lock of its family (parser, builder,
 * Base64) for all its calls, one lock per family for the whole process,
 * whichever thread loaded this module first (see ProcessLocks).
 *
 * Where the library is looked for, first match wins (see findLibrary): the
 * path given to load(), else the environment variable VORN_UTILS_LIBRARY (a
 * file, or a folder holding it), else this package's folder, else the
 * library this package carries for the platform and processor
 * (prebuilds/linux-x64/, linux-arm64/, win32-ia32/, win32-x64/), else on
 * Windows the layout of the Windows package around it, else the system's
 * search (LD_LIBRARY_PATH and the loader's cache on Linux; the DLL search
 * order on Windows). On Windows the DLL must match the process: a 32-bit
 * Node loads the x86 DLL, a 64-bit one the x64 DLL.
 */

const fs = require('fs');
const path = require('path');
const koffi = require('koffi');

const VERSION = '1.0.0';

const OK = 0;
const ERR_MISSING = -1;
const ERR_SHAPE = -2;
const ERR_STEP = -3;

const PEEK_NEXT = 0;
const TAKE_NEXT = 1;
const STEP_BACK = 2;

// The largest count VORN_Base64Encode takes, and the largest length
// VORN_Base64Decode takes (the header's VORN_BASE64_ENCODE_MAX and
// VORN_BASE64_DECODE_MAX).
const BASE64_ENCODE_MAX = 1569314966;
const BASE64_DECODE_MAX = 2147483646;

const INT32_MAX = 2 ** 31 - 1;

// The longest string and the longest Buffer this Node makes (V8's limits:
// a string of 2^29 - 24 characters on 64-bit Node, a Buffer of 2^32 bytes).
const { MAX_STRING_LENGTH, MAX_LENGTH: MAX_BUFFER_LENGTH } = require('buffer').constants;

/** The characters of the Base64 text of count bytes (the header's
 *  VORN_BASE64_ENCODED_LENGTH): 4 for each group of three bytes begun, and
 *  CR LF after every 57 bytes. */
function encodedLength(count) {
  return Math.floor(count / 3) * 4 + (count % 3 !== 0 ? 4 : 0) + Math.floor(count / 57) * 2;
}

// The name and meaning of each result code, in the header's words
// (tests/bindings/check_declarations.py holds them to it).
const RESULTS = {
  [OK]: ['VORN_OK', 'success'],
  [ERR_MISSING]: ['VORN_ERR_MISSING',
                  'a required pointer is null, a length given to a builder or Base64 ' +
                  'function or to VORN_SetContent is out of range, nothing is loaded or ' +
                  'started, or memory ran out'],
  [ERR_SHAPE]: ['VORN_ERR_SHAPE',
                'the text lacks a delimiter, repeats one, or has one outside the given ' +
                'bounds'],
  [ERR_STEP]: ['VORN_ERR_STEP', 'the step of VORN_GetExpression is not 0, 1, 2'],
};

function resultText(code) {
  const [name, meaning] = RESULTS[code] || ['unknown', null];
  return meaning === null ? `${code} (${name})` : `${code} (${name}): ${meaning}`;
}

// The thirteen exports: result and parameters. "pointer" parameters are
// read by the library; "out" ones written by it; "inout" read and written
// (the length of VORN_Base64Decode). Pointers that the library hands back
// come as BigInt addresses: this module decides what to copy and how far.
const DECLARATIONS = {
  VORN_GetCommand: ['int32', ['pointer', 'int32', 'out pointer', 'out int32']],
  VORN_GetContent: ['int32', ['out pointer', 'out int32']],
  VORN_SetContent: ['int32', ['pointer', 'int32']],
  VORN_GetExpression: ['int32', ['out pointer', 'out int32', 'int32']],
  VORN_GetToken: ['int32', ['pointer', 'int32', 'out pointer', 'out int32',
                            'out pointer', 'out int32']],
  VORN_AddCommand: ['int32', ['pointer', 'int32']],
  VORN_AddToken: ['int32', ['pointer', 'int32', 'pointer', 'int32']],
  VORN_AddContent: ['int32', ['pointer', 'int32']],
  VORN_GetSyntaxStr: ['pointer', []],
  VORN_SyntaxFreeMem: ['void', []],
  VORN_Base64Encode: ['pointer', ['pointer', 'int32']],
  VORN_Base64Decode: ['pointer', ['pointer', 'inout int32']],
  VORN_Base64FreeMem: ['void', []],
};

const KOFFI_TYPES = {
  int32: 'int32_t',
  pointer: 'void *',
  void: 'void',
  'out pointer': koffi.out(koffi.pointer('void *')),
  'out int32': koffi.out(koffi.pointer('int32_t')),
  'inout int32': koffi.inout(koffi.pointer('int32_t')),
};

// What a piece of a command text cannot hold and still read back as given:
// the parser stops at a NUL; a name ends at its first "="; a value ends at
// its first double quotation mark; inside a command a "(" makes the text
// unacceptable and a ")" ends the content.
const REFUSED = {
  'command name': '\0(',
  name: '\0=()',
  value: '\0"()',
  content: '\0',
  text: '\0',
  expression: '\0',
};

class VornError extends Error {
  /** code: the negative result code, or null when the library handed out a
   *  null pointer; function: the export that failed. */
  constructor(functionName, code = null, detail = null) {
    super(code === null
      ? `${functionName} failed: ${detail || 'the library returned NULL'}`
      : `${functionName} failed with ${resultText(code)}`);
    this.name = 'VornError';
    this.function = functionName;
    this.code = code;
  }
}

function argumentError(message, code) {
  const error = code === 'ERR_OUT_OF_RANGE' ? new RangeError(message) : new TypeError(message);
  error.code = code;
  return error;
}

/** A RangeError when the Base64 text of count bytes is longer than most,
 *  the length of the longest result (kind) this Node can make. */
function refuseLongerText(count, most, kind, hint) {
  const length = encodedLength(count);
  if (length > most) {
    throw argumentError(`the Base64 text of ${count} bytes has ${length} characters, more than ` +
                        `${kind} can hold here (${most})${hint}`, 'ERR_OUT_OF_RANGE');
  }
}

/** data as a Buffer (the caller's own memory when it is one), or a
 *  TypeError/RangeError when passing it would give a wrong result. */
function asBytes(data, what, refused = '', longest = INT32_MAX) {
  let bytes;
  if (typeof data === 'string') {
    bytes = Buffer.from(data, 'utf8');
  } else if (Buffer.isBuffer(data)) {
    bytes = data;
  } else if (ArrayBuffer.isView(data)) {
    bytes = Buffer.from(data.buffer, data.byteOffset, data.byteLength);
  } else if (data instanceof ArrayBuffer) {
    bytes = Buffer.from(data);
  } else {
    const kind = data === null ? 'null' : typeof data;
    throw argumentError(`${what} must be a Buffer, a typed array or a string, not ${kind}`,
                        'ERR_INVALID_ARG_TYPE');
  }
  if (bytes.length > longest) {
    throw argumentError(`${what} is longer than the library takes (${longest} bytes at most)`,
                        'ERR_OUT_OF_RANGE');
  }
  for (const delimiter of refused) {
    const code = delimiter.charCodeAt(0);
    const at = bytes.indexOf(code);
    if (at >= 0) {
      throw argumentError(`${what} holds byte ${code} at offset ${at}, ` +
                          'which would not read back', 'ERR_INVALID_ARG_VALUE');
    }
  }
  return bytes;
}

// koffi passes an empty Buffer as NULL, which the library reads as missing
// input: an empty piece goes as this byte, with length 0.
const EMPTY = Buffer.alloc(1);

function pointerTo(bytes) {
  return bytes.length > 0 ? bytes : EMPTY;
}

/** A copy of bytes followed by a NUL, in memory that stays where it is for
 *  as long as the Buffer lives (allocUnsafeSlow: its own backing store,
 *  never a slice of Node's pool and never on V8's heap). */
function nulTerminated(bytes) {
  const text = Buffer.allocUnsafeSlow(bytes.length + 1);
  bytes.copy(text);
  text[bytes.length] = 0;
  return text;
}

/** A copy of length bytes at the library's address, or of its text up to
 *  the NUL when length is omitted. */
function copyOut(address, length = -1) {
  const bytes = koffi.decode(address, 'uint8', length);
  return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

// --- finding the library --------------------------------------------------

function libraryNames(platform) {
  if (platform === 'win32') return ['VORN_Utils.dll'];
  if (platform === 'darwin') return ['libVORN_Utils.1.dylib', 'libVORN_Utils.dylib'];
  return ['libVORN_Utils.so.1', 'libVORN_Utils.so'];
}

// The libraries the package carries: PREBUILDS/<platform>-<arch>/, for
// process.platform and process.arch (linux-x64, linux-arm64, win32-ia32,
// win32-x64).
const PREBUILDS = 'prebuilds';

function windowsArch(arch) {
  return arch === 'x64' || arch === 'arm64' ? 'x64' : 'x86';
}

const MACHINES = { x86: 0x14c, x64: 0x8664 };

/** The machine field of a Windows DLL's header (0x14C x86, 0x8664 x64), or
 *  null when the file is not one. */
function peMachine(file) {
  let fd;
  try {
    fd = fs.openSync(file, 'r');
    const head = Buffer.alloc(64);
    if (fs.readSync(fd, head, 0, 64, 0) < 64 || head.toString('latin1', 0, 2) !== 'MZ') return null;
    const pe = Buffer.alloc(6);
    if (fs.readSync(fd, pe, 0, 6, head.readUInt32LE(60)) < 6 ||
        pe.toString('latin1', 0, 4) !== 'PE\0\0') return null;
    return pe.readUInt16LE(4);
  } catch (error) {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

function isFile(file) {
  try {
    return fs.statSync(file).isFile();
  } catch (error) {
    return false;
  }
}

function isDirectory(file) {
  try {
    return fs.statSync(file).isDirectory();
  } catch (error) {
    return false;
  }
}

/** The library that load() without a path opens: a path, or null when it
 *  is left to the system's search under the library's names. */
function findLibrary({ env = process.env, moduleDir = __dirname, platform = process.platform,
                       arch = process.arch } = {}) {
  const names = libraryNames(platform);
  const inFolder = (folder) => names.map((name) => path.join(folder, name));
  const given = env.VORN_UTILS_LIBRARY;
  if (given) {
    const candidates = isDirectory(given) ? inFolder(given) : [given];
    return candidates.find((file) => fs.existsSync(file)) || candidates[0];
  }
  // One put beside this file, then the one this package carries.
  let candidates = inFolder(moduleDir).concat(
    inFolder(path.join(moduleDir, PREBUILDS, `${platform}-${arch}`)));
  let wanted = null;
  if (platform === 'win32') {
    const width = windowsArch(arch);
    // The Windows package keeps this package in bindings/node/ and the DLLs
    // in bin/x86/ and bin/x64/.
    const bin = path.join(moduleDir, '..', '..', 'bin');
    candidates = candidates.concat(inFolder(path.join(moduleDir, width)),
                                   inFolder(path.join(bin, width)), inFolder(bin));
    wanted = MACHINES[width];
  }
  for (const file of candidates.map((candidate) => path.normalize(candidate))) {
    if (!isFile(file)) continue;
    if (wanted !== null && peMachine(file) !== wanted) continue;  // the other width cannot load
    return file;
  }
  return null;
}

function openLibrary(file) {
  if (file !== null) return { handle: koffi.load(file), key: fs.realpathSync(file) };
  const errors = [];
  for (const name of libraryNames(process.platform)) {
    try {
      return { handle: koffi.load(name), key: name };
    } catch (error) {
      errors.push(`${name}: ${error.message}`);
    }
  }
  throw new Error('VORN_Utils not found: set VORN_UTILS_LIBRARY to the library or its ' +
                  `folder, put it beside ${__filename}, or where the system looks ` +
                  `(${errors.join('; ')})`);
}

// --- what belongs to one loaded copy of the library -------------------------

/** The declared functions and the parser's text of one loaded file,
 *  whichever Library object loaded it. */
class Loaded {
  constructor(handle) {
    // 32-bit Windows: every export is __stdcall (koffi ignores the
    // convention elsewhere).
    const convention = process.platform === 'win32' ? ['__stdcall'] : [];
    this.native = {};
    for (const [name, [result, params]] of Object.entries(DECLARATIONS)) {
      this.native[name] = handle.func(...convention, name, KOFFI_TYPES[result],
                                      params.map((param) => KOFFI_TYPES[param]));
    }
    this.text = null;  // the Buffer the parser points into
    this.textAddress = 0n;
  }
}

// Keyed by the loaded file's real path (or the bare name left to the
// system's search).
const LOADED = new Map();

function check(name, code) {
  if (code < 0) throw new VornError(name, code);
  return code;
}

class Library {
  /** The library, loaded. file: the library (or a folder holding it);
   *  default findLibrary(), else the system's search. Every Library over
   *  the same file shares the library's state. */
  constructor(file = null) {
    if (file !== null && isDirectory(file)) {
      file = findLibrary({ env: { VORN_UTILS_LIBRARY: file } });
    }
    const { handle, key } = openLibrary(file === null ? findLibrary() : file);
    if (!LOADED.has(key)) LOADED.set(key, new Loaded(handle));
    this.loaded = LOADED.get(key);
    /** The thirteen functions as koffi declares them. Calling them directly
     *  brings back every trap this module avoids (see README.md). */
    this.native = this.loaded.native;
  }

  // --- parser --------------------------------------------------------------

  /** Copies data into a NUL-terminated Buffer, loads it, and keeps the
   *  Buffer with the loaded library while the load is current. A refused
   *  load leaves the previous one (and its Buffer) in place, as the library
   *  does. */
  _load(functionName, bytes) {
    const text = nulTerminated(bytes);
    const out = [[null], [0]];
    const args = functionName === 'VORN_GetCommand' ? [text, bytes.length, ...out]
                                                    : [text, bytes.length];
    check(functionName, this.native[functionName](...args));
    this.loaded.text = text;  // only now is the previous text let go
    this.loaded.textAddress = koffi.address(text);
    return out;
  }

  /** A copy of length bytes of the loaded text at the library's address. */
  _fromText(address, length) {
    const start = Number(address - this.loaded.textAddress);
    return Buffer.from(this.loaded.text.subarray(start, start + length));
  }

  _command(bytes) {
    const [name, nameLength] = this._load('VORN_GetCommand', bytes);
    return this._fromText(name[0], nameLength[0]);
  }

  /** Loads a command text and returns its command name. */
  getCommand(text) {
    const bytes = asBytes(text, 'text', REFUSED.text);
    return family('parser', () => this._command(bytes));
  }

  /** Loads a bare list of expressions (no name, no parentheses). */
  setContent(data) {
    const bytes = asBytes(data, 'data', REFUSED.text);
    family('parser', () => this._load('VORN_SetContent', bytes));
  }

  /** The next (or, with STEP_BACK, the previous) expression, or null when
   *  the list has run out. */
  getExpression(step = TAKE_NEXT) {
    if (!Number.isInteger(step)) {
      throw argumentError('step must be PEEK_NEXT, TAKE_NEXT or STEP_BACK', 'ERR_INVALID_ARG_TYPE');
    }
    step = Math.max(Math.min(step, INT32_MAX), -INT32_MAX - 1);
    return family('parser', () => {
      const expression = [null];
      const length = [0];
      check('VORN_GetExpression', this.native.VORN_GetExpression(expression, length, step));
      return expression[0] ? this._fromText(expression[0], length[0]) : null;
    });
  }

  /** Splits one expression into [name, value]. The name keeps any leading
   *  space. */
  getToken(expression) {
    const bytes = asBytes(expression, 'expression', REFUSED.expression);
    // VORN_GetToken keeps nothing: a Buffer for the call will do.
    const text = nulTerminated(bytes);
    const base = koffi.address(text);
    const at = (address, length) => {
      const start = Number(address - base);
      return Buffer.from(text.subarray(start, start + length));
    };
    return family('parser', () => {
      const [name, nameLength, value, valueLength] = [[null], [0], [null], [0]];
      check('VORN_GetToken', this.native.VORN_GetToken(text, bytes.length, name, nameLength,
                                                       value, valueLength));
      return [at(name[0], nameLength[0]), at(value[0], valueLength[0])];
    });
  }

  /** Takes every remaining expression and returns their [name, value]
   *  pairs (names after the first keep the space in front of them). */
  tokens() {
    return family('parser', () => this._walk());
  }

  _walk() {
    const pairs = [];
    const expression = [null];
    const length = [0];
    const [name, nameLength, value, valueLength] = [[null], [0], [null], [0]];
    for (;;) {
      check('VORN_GetExpression', this.native.VORN_GetExpression(expression, length, TAKE_NEXT));
      if (!expression[0]) return pairs;
      // The expression lies in the loaded text, and so do its parts.
      check('VORN_GetToken', this.native.VORN_GetToken(expression[0], length[0], name,
                                                       nameLength, value, valueLength));
      pairs.push([this._fromText(name[0], nameLength[0]),
                  this._fromText(value[0], valueLength[0])]);
    }
  }

  /** Reads a whole command text: { name, tokens: [[name, value], ...] },
   *  the one space in front of a name (which separates it from the
   *  expression before) removed. Buffers, or strings in the given
   *  encoding ('utf8', 'latin1', ...). */
  parse(text, encoding) {
    const bytes = asBytes(text, 'text', REFUSED.text);
    return family('parser', () => {
      let name = this._command(bytes);
      let tokens = this._walk().map(([token, value]) =>
        [token[0] === 0x20 ? token.subarray(1) : token, value]);
      if (encoding !== undefined) {
        name = name.toString(encoding);
        tokens = tokens.map(([token, value]) => [token.toString(encoding), value.toString(encoding)]);
      }
      return { name, tokens };
    });
  }

  // --- builder -------------------------------------------------------------

  /** A whole command text as a Buffer. items: [name, value] pairs for
   *  tokens, or a Buffer or string of raw content. Every item is checked
   *  before the first call into the library. The builder keeps its block
   *  for the next text. */
  build(name, items = []) {
    const command = asBytes(name, 'command name', REFUSED['command name']);
    if (!Array.isArray(items)) {
      throw argumentError('items must be an array', 'ERR_INVALID_ARG_TYPE');
    }
    const pieces = items.map((item, index) => {
      if (!Array.isArray(item)) return asBytes(item, `item ${index}: content`, REFUSED.content);
      if (item.length !== 2) {
        throw argumentError(`item ${index}: a token is a [name, value] pair, not ${item.length} items`,
                            'ERR_INVALID_ARG_VALUE');
      }
      return [asBytes(item[0], `item ${index}: name`, REFUSED.name),
              asBytes(item[1], `item ${index}: value`, REFUSED.value)];
    });
    const native = this.native;
    return family('builder', () => {
      check('VORN_AddCommand', native.VORN_AddCommand(pointerTo(command), command.length));
      for (const piece of pieces) {
        if (Array.isArray(piece)) {
          const [token, value] = piece;
          check('VORN_AddToken', native.VORN_AddToken(pointerTo(token), token.length,
                                                      pointerTo(value), value.length));
        } else {
          check('VORN_AddContent', native.VORN_AddContent(pointerTo(piece), piece.length));
        }
      }
      const text = native.VORN_GetSyntaxStr();
      if (!text) throw new VornError('VORN_GetSyntaxStr', null, 'out of memory');
      return copyOut(text);  // no NUL inside: every piece was checked
    });
  }

  /** Gives the builder's block back to the heap. */
  syntaxFreeMem() {
    family('builder', () => this.native.VORN_SyntaxFreeMem());
  }

  // --- Base64 --------------------------------------------------------------

  /** Base64 text of data, CR LF after every 76 characters, as a string.
   *  More than BASE64_ENCODE_MAX bytes throw a RangeError, and so does a
   *  text longer than a string can hold (MAX_STRING_LENGTH characters of
   *  buffer.constants, reached at about 392 MB of data on 64-bit Node): the
   *  Buffer of encodeBuffer() takes up to BASE64_ENCODE_MAX bytes. */
  encode(data) {
    const bytes = asBytes(data, 'data', '', BASE64_ENCODE_MAX);
    refuseLongerText(bytes.length, MAX_STRING_LENGTH, 'a string', '; encodeBuffer() gives a Buffer');
    return this._encode(bytes, (text) => text.toString('latin1'));
  }

  /** The same Base64 text as encode(), as a Buffer: for data up to
   *  BASE64_ENCODE_MAX bytes (whose text is larger than a string can be). */
  encodeBuffer(data) {
    const bytes = asBytes(data, 'data', '', BASE64_ENCODE_MAX);
    refuseLongerText(bytes.length, MAX_BUFFER_LENGTH, 'a Buffer', '');
    return this._encode(bytes, (text) => Buffer.from(text));
  }

  /** form(a Buffer over the library's text), inside the family's lock: the
   *  library's block is the next call's, so form must copy it. */
  _encode(bytes, form) {
    return family('base64', () => {
      const text = this.native.VORN_Base64Encode(pointerTo(bytes), bytes.length);
      if (!text) throw new VornError('VORN_Base64Encode', null, 'out of memory');
      const length = encodedLength(bytes.length);
      return form(length === 0 ? Buffer.alloc(0) : Buffer.from(koffi.view(text, length)));
    });
  }

  /** The bytes that a Base64 text encodes; foreign bytes are passed over.
   *  More than BASE64_DECODE_MAX bytes throw a RangeError. */
  decode(text) {
    const bytes = asBytes(text, 'text', '', BASE64_DECODE_MAX);
    return family('base64', () => {
      const length = [bytes.length];
      const data = this.native.VORN_Base64Decode(pointerTo(bytes), length);
      if (!data) throw new VornError('VORN_Base64Decode', null, 'out of memory');
      return copyOut(data, length[0]);
    });
  }

  /** Gives the codec's block back to the heap. */
  base64FreeMem() {
    family('base64', () => this.native.VORN_Base64FreeMem());
  }

  /** Kept for programs written when the lock was opt-in: checks that lock
   *  is null or a lock from createLock(), and does nothing else. */
  useLock(lock) {
    if (lock !== null && !(lock instanceof SharedArrayBuffer &&
                           lock.byteLength === 4 * FAMILIES.length)) {
      throw argumentError('the lock must be a SharedArrayBuffer from createLock(), or null',
                          'ERR_INVALID_ARG_TYPE');
    }
  }
}

// --- one call of a family at a time in the whole process ---------------------

const FAMILIES = ['parser', 'builder', 'base64'];

/** What the C library of this system is called, for the POSIX locks. */
function libcNames(platform) {
  if (platform === 'darwin') return ['libSystem.B.dylib'];
  return ['libc.so.6', 'libc.so.7', 'libc.so'];
}

/** What tells this process from every other: its id, and on Linux also
 *  when it started (field 22 of /proc/self/stat), so that a variable that a
 *  process of the same id, long gone, left in the environment of its
 *  descendants is not taken for this one's. */
function processKey(platform) {
  if (platform !== 'linux') return String(process.pid);
  const stat = fs.readFileSync('/proc/self/stat', 'latin1');
  // The fields after the program's name, which may hold spaces, from field 3.
  const started = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[22 - 3];
  return `${process.pid}_${started}`;
}

/** The locks of the three families, one of each for the whole process: every
 *  worker thread loads this module anew, but they all find the same locks.
 *
 *  POSIX: three pthread mutexes in memory from calloc, never freed. Their
 *  address is published in the process's environment under a name that
 *  holds processKey() (a child process inherits the variable but looks for
 *  its own). setenv with overwrite 0 adds a variable only when it is
 *  missing, under the C library's lock, so when several threads start at
 *  once one publishes and the others read its address and free their own.
 *  That happens once per process: later threads find the variable.
 *
 *  Windows: a named mutex per family, in the session's namespace and named
 *  by the process id; each thread opens its own handles, which it closes
 *  when it ends. An abandoned mutex (a worker that terminate() ended
 *  between two calls of a family) is taken over, as on Linux. */
class ProcessLocks {
  constructor(platform = process.platform) {
    if (platform === 'win32') {
      this._openWindows(`VORN_UTILS_LOCKS_${process.pid}`);
    } else {
      this._openPosix(`VORN_UTILS_LOCKS_${processKey(platform)}`, platform);
    }
  }

  _openWindows(name) {
    const kernel32 = koffi.load('kernel32.dll');
    const api = (result, fn, params) => kernel32.func('__stdcall', fn, result, params);
    const createMutex = api('uintptr_t', 'CreateMutexW', ['uintptr_t', 'int', 'str16']);
    const wait = api('uint32_t', 'WaitForSingleObject', ['uintptr_t', 'uint32_t']);
    const releaseMutex = api('int', 'ReleaseMutex', ['uintptr_t']);
    const closeHandle = api('int', 'CloseHandle', ['uintptr_t']);
    const handles = FAMILIES.map((which) => {
      const handle = createMutex(0, 0, `Local\\${name}.${which}`);
      if (!handle) throw new Error(`VORN_Utils: cannot create the lock of the ${which} calls`);
      return handle;
    });
    const INFINITE = 0xffffffff;
    const WAIT_OBJECT_0 = 0;
    const WAIT_ABANDONED = 0x80;
    this.acquire = (index) => {
      const result = wait(handles[index], INFINITE);
      if (result !== WAIT_OBJECT_0 && result !== WAIT_ABANDONED) {
        throw new Error(`VORN_Utils: waiting for the lock of the ${FAMILIES[index]} calls failed`);
      }
    };
    this.release = (index) => { releaseMutex(handles[index]); };
    process.once('exit', () => handles.forEach((handle) => closeHandle(handle)));
  }

  _openPosix(name, platform) {
    const errors = [];
    let libc = null;
    for (const candidate of libcNames(platform)) {
      try {
        libc = koffi.load(candidate);
        break;
      } catch (error) {
        errors.push(`${candidate}: ${error.message}`);
      }
    }
    if (libc === null) throw new Error(`VORN_Utils: no C library for the locks (${errors.join('; ')})`);
    // Addresses go as integers of a pointer's width: no pointer objects.
    const calloc = libc.func('uintptr_t calloc(size_t, size_t)');
    const free = libc.func('void free(uintptr_t)');
    const init = libc.func('int pthread_mutex_init(uintptr_t, uintptr_t)');
    const destroy = libc.func('int pthread_mutex_destroy(uintptr_t)');
    const lock = libc.func('int pthread_mutex_lock(uintptr_t)');
    const unlock = libc.func('int pthread_mutex_unlock(uintptr_t)');
    const getenv = libc.func('const char *getenv(const char *)');
    const setenv = libc.func('int setenv(const char *, const char *, int)');

    // Linux: robust mutexes. A worker that terminate() ends inside a
    // method leaves its mutex held; the next thread to take it is told so
    // (EOWNERDEAD), marks it consistent and goes on: terminate() stops a
    // thread between two calls into the library, never inside one, and the
    // library's state is whole between two calls.
    const robust = platform === 'linux';
    const EOWNERDEAD = 130;
    const PTHREAD_MUTEX_ROBUST = 1;
    const consistent = robust ? libc.func('int pthread_mutex_consistent(uintptr_t)') : null;

    // Room for a pthread_mutex_t of any C library (40 to 64 bytes), and
    // after the three mutexes their attributes.
    const SLOT = 128;
    let published = getenv(name);
    if (published === null) {
      const block = calloc(FAMILIES.length + 1, SLOT);
      if (!block) throw new Error('VORN_Utils: out of memory for the locks');
      const mutexes = FAMILIES.map((_, index) => block + index * SLOT);
      let attributes = 0;
      if (robust) {
        attributes = block + FAMILIES.length * SLOT;
        const attrInit = libc.func('int pthread_mutexattr_init(uintptr_t)');
        const setRobust = libc.func('int pthread_mutexattr_setrobust(uintptr_t, int)');
        if (attrInit(attributes) !== 0 || setRobust(attributes, PTHREAD_MUTEX_ROBUST) !== 0) {
          throw new Error('VORN_Utils: cannot make the locks');
        }
      }
      mutexes.forEach((mutex) => {
        if (init(mutex, attributes) !== 0) throw new Error('VORN_Utils: cannot make the locks');
      });
      setenv(name, String(block), 0);
      published = getenv(name);
      if (published !== String(block)) {  // another thread was first
        mutexes.forEach((mutex) => destroy(mutex));
        free(block);
      }
    }
    const block = Number(published);
    if (!Number.isSafeInteger(block) || block === 0) {
      throw new Error(`VORN_Utils: ${name} holds no address of the locks`);
    }
    const mutexes = FAMILIES.map((_, index) => block + index * SLOT);
    this.acquire = (index) => {
      const result = lock(mutexes[index]);
      if (result === EOWNERDEAD && robust) {
        consistent(mutexes[index]);
      } else if (result !== 0) {
        throw new Error(`VORN_Utils: taking the lock of the ${FAMILIES[index]} calls failed`);
      }
    };
    this.release = (index) => { unlock(mutexes[index]); };
  }
}

let processLocks = null;

/** Runs body with the lock of family which held: no thread of this process
 *  is inside a call of that family meanwhile. Not reentrant: the calls of a
 *  family never nest. */
function family(which, body) {
  if (processLocks === null) processLocks = new ProcessLocks();
  const index = FAMILIES.indexOf(which);
  processLocks.acquire(index);
  try {
    return body();
  } finally {
    processLocks.release(index);
  }
}

/** A SharedArrayBuffer that useLock() takes; kept for programs written when
 *  the lock was opt-in. Every call is serialised with the other threads'
 *  without it. */
function createLock() {
  return new SharedArrayBuffer(4 * FAMILIES.length);
}

function load(file = null) {
  return new Library(file);
}

let defaultLibrary = null;

function library() {
  if (defaultLibrary === null) defaultLibrary = new Library();
  return defaultLibrary;
}

module.exports = {
  VERSION,
  OK, ERR_MISSING, ERR_SHAPE, ERR_STEP,
  PEEK_NEXT, TAKE_NEXT, STEP_BACK,
  BASE64_ENCODE_MAX, BASE64_DECODE_MAX,
  encodedLength,
  RESULTS,
  DECLARATIONS,
  VornError,
  Library,
  load,
  findLibrary,
  createLock,
  /** Kept for programs written when the lock was opt-in; see Library.useLock. */
  useLock: (lock) => library().useLock(lock),
  /** { name, tokens } of a command text; see Library.parse. */
  parse: (text, encoding) => library().parse(text, encoding),
  /** A command text; see Library.build. */
  build: (name, items) => library().build(name, items),
  /** Base64 text of data, CR LF after every 76 characters, a string. */
  encode: (data) => library().encode(data),
  /** The same text as a Buffer, for data whose text is longer than a string
   *  can be. */
  encodeBuffer: (data) => library().encodeBuffer(data),
  /** The bytes that a Base64 text encodes. */
  decode: (text) => library().decode(text),
};
