'use strict';
// What the process-wide lock costs a call: each case timed with the
// package as it is and with its lock taken out (family() running the body
// alone), side by side in one run. PACKAGE_DIR is a copy of the package
// with koffi installed (tests/run_test.sh makes one); the library is the
// one VORN_UTILS_LIBRARY names:
//   VORN_UTILS_LIBRARY=$PWD/build/release/libVORN_Utils.so.1 \
//     node bindings/node/bench/lock.js build/node/test/package
const path = require('node:path');
const Module = require('node:module');

const PACKAGE = path.resolve(process.argv[2] || path.join(__dirname, '..'));
const source = require('node:fs').readFileSync(path.join(PACKAGE, 'index.js'), 'utf8');

/** The package compiled from its own source, family() among its exports,
 *  and with family() running the body alone when unlocked is set. */
function compile(unlocked) {
  let text = `${source}\nmodule.exports.family = family;\n`;
  if (unlocked) {
    const locked = text;
    text = text.replace(/function family\(which, body\) \{/, '$& return body();');
    if (text === locked) throw new Error('family() not found in index.js');
  }
  const module = new Module(path.join(PACKAGE, 'index.js'), null);
  module.filename = path.join(PACKAGE, 'index.js');
  module.paths = Module._nodeModulePaths(PACKAGE);
  module._compile(text, module.filename);
  return module.exports;
}

const CASES = {
  'the lock alone': (vorn) => vorn.family('base64', () => 0),
  'encode 3 bytes': (vorn) => vorn.encode('foo'),
  'decode 4 characters': (vorn) => vorn.decode('Zm9v'),
  'build 2 tokens': (vorn) => vorn.build('SET', [['a', '1'], ['b', '22']]),
  'parse 2 tokens': (vorn) => vorn.parse('SET(a="1" b="22" )'),
};

function nsPerCall(vorn, call, seconds = 0.5) {
  for (let i = 0; i < 2000; i++) call(vorn);  // warm up
  let calls = 0;
  const start = process.hrtime.bigint();
  const end = start + BigInt(seconds * 1e9);
  let now = start;
  while (now < end) {
    for (let i = 0; i < 1000; i++) call(vorn);
    calls += 1000;
    now = process.hrtime.bigint();
  }
  return Number(now - start) / calls;
}

const locked = compile(false);
const unlocked = compile(true);
console.log('case                   locked ns  unlocked ns  lock ns/call');
for (const [name, call] of Object.entries(CASES)) {
  // Alternate, best of three each, so that both see the same machine.
  const times = { locked: Infinity, unlocked: Infinity };
  for (let round = 0; round < 3; round++) {
    times.locked = Math.min(times.locked, nsPerCall(locked, call));
    times.unlocked = Math.min(times.unlocked, nsPerCall(unlocked, call));
  }
  console.log(`${name.padEnd(22)} ${times.locked.toFixed(0).padStart(9)}  ` +
              `${times.unlocked.toFixed(0).padStart(11)}  ` +
              `${(times.locked - times.unlocked).toFixed(0).padStart(12)}`);
}
