'use strict';
// Tests of the package against the shared library. The library to load
// comes from VORN_UTILS_LIBRARY (the CI stage sets it to the one just
// built).
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');

const vorn = require('..');

const lib = vorn.load();
const PACKAGE = path.join(__dirname, '..');

/** Runs script in a child Node with --expose-gc: what the library reads
 *  after a text is dropped, or a crash or a hang, must not decide the
 *  outcome of the test process itself. */
function runScript(script) {
  const child = spawnSync(process.execPath, ['--expose-gc', '-e', script],
                          { encoding: 'utf8', timeout: 120000 });
  assert.equal(child.status, 0,
               `status ${child.status}, signal ${child.signal}\n${child.stdout}${child.stderr}`);
}

/** The same with the package as `vorn`. */
function runChild(body) {
  runScript(`const vorn = require(${JSON.stringify(PACKAGE)});\n${body}`);
}

test('typical exchange: encode, build, read back, decode', () => {
  const payload = Buffer.from(Array.from({ length: 300 }, (_, i) => (i * 37 + 11) & 0xff));
  const encoded = vorn.encode(payload);
  assert.ok(encoded.includes('\r\n'));
  const text = vorn.build('STORE', [['file', 'record.bin'], ['data', encoded]]);
  assert.ok(Buffer.isBuffer(text));
  assert.ok(text.toString().startsWith('STORE(file="record.bin" data="'));
  assert.ok(text.toString().endsWith('" )'));

  const { name, tokens } = vorn.parse(text, 'latin1');
  assert.equal(name, 'STORE');
  assert.deepEqual(tokens.map(([token]) => token), ['file', 'data']);
  assert.equal(tokens[0][1], 'record.bin');
  assert.deepEqual(vorn.decode(tokens[1][1]), payload);

  // The same, one call at a time: names after the first keep their space.
  assert.deepEqual(lib.getCommand(text), Buffer.from('STORE'));
  assert.deepEqual(lib.getExpression(vorn.PEEK_NEXT), Buffer.from('file="record.bin"'));
  const pairs = lib.tokens();
  assert.deepEqual(pairs.map(([token]) => token.toString()), ['file', ' data']);
  assert.equal(lib.getExpression(), null);
  assert.deepEqual(lib.getToken(lib.getExpression(vorn.STEP_BACK)),
                   [Buffer.from(' data'), Buffer.from(encoded)]);
});

test('empty values and payloads reach the library as valid pointers', () => {
  const kinds = { Buffer: Buffer.alloc(0), string: '', Uint8Array: new Uint8Array(0),
                  ArrayBuffer: new ArrayBuffer(0), slice: Buffer.from('abc').subarray(1, 1) };
  for (const [kind, empty] of Object.entries(kinds)) {
    assert.equal(vorn.encode(empty), '', kind);
    assert.deepEqual(vorn.decode(empty), Buffer.alloc(0), kind);
    assert.equal(vorn.build(empty, [['a', empty], empty, [empty, '1']]).toString(),
                 '(a="" ="1" )', kind);
    assert.deepEqual(vorn.parse(vorn.build('E', [['v', empty]]), 'utf8'),
                     { name: 'E', tokens: [['v', '']] }, kind);
    lib.setContent(empty);
    assert.deepEqual(lib.tokens(), [], kind);
  }
  assert.deepEqual(vorn.parse('()'), { name: Buffer.alloc(0), tokens: [] });
});

test('a 6 MB payload', () => {
  const payload = crypto.randomBytes(6 << 20);
  const encoded = vorn.encode(payload);
  const lines = encoded.split('\r\n');
  assert.ok(lines.slice(0, -1).every((line) => line.length === 76));
  assert.equal(lines.join(''), payload.toString('base64'));
  const text = vorn.build('PUT', [['name', 'big.bin'], ['data', encoded]]);
  const { name, tokens } = vorn.parse(text);
  assert.deepEqual(name, Buffer.from('PUT'));
  assert.deepEqual(tokens[0], [Buffer.from('name'), Buffer.from('big.bin')]);
  assert.ok(vorn.decode(tokens[1][1]).equals(payload));
});

test('Buffers, typed arrays and strings', () => {
  const bytes = Buffer.from([0xff, 0xe9, 0x80, 0x41]);  // not UTF-8
  const text = vorn.build(Buffer.from('B'), [['raw', bytes], ['utf8', 'é']]);
  assert.deepEqual(vorn.parse(text).tokens,
                   [[Buffer.from('raw'), bytes], [Buffer.from('utf8'), Buffer.from('é')]]);
  assert.deepEqual(vorn.parse(text, 'latin1').tokens[0][1], '\xff\xe9\x80A');
  assert.deepEqual(vorn.parse(new Uint8Array(text)), vorn.parse(text));
  assert.deepEqual(vorn.parse(text.buffer.slice(text.byteOffset, text.byteOffset + text.length)),
                   vorn.parse(text));
  assert.equal(vorn.encode('foo'), 'Zm9v');
  assert.equal(vorn.encode(new Uint16Array([0x6f66, 0x006f]).subarray(0, 1)), 'Zm8=');
  assert.deepEqual(vorn.decode('YmFy'), Buffer.from('bar'));
  assert.deepEqual(vorn.decode(Buffer.from('Y m\r\nFy!')), Buffer.from('bar'));
});

test('results are copies that later calls leave alone', () => {
  const first = vorn.build('ONE', [['a', '1']]);
  const second = vorn.build('TWO', [['b', '2'], 'raw']);
  assert.equal(first.toString(), 'ONE(a="1" )');
  assert.equal(second.toString(), 'TWO(b="2" raw)');
  const encoded = vorn.encode('foo');
  const decoded = vorn.decode('YmFy');
  lib.base64FreeMem();
  lib.syntaxFreeMem();
  assert.deepEqual([encoded, decoded.toString()], ['Zm9v', 'bar']);
});

test('the parser reads its own copy of the text', () => {
  const caller = Buffer.from('SET(a="1" b="22" )');
  assert.deepEqual(lib.getCommand(caller), Buffer.from('SET'));
  assert.deepEqual(lib.getExpression(), Buffer.from('a="1"'));
  caller.fill(0x28);  // "(((("
  assert.deepEqual(lib.getExpression(), Buffer.from(' b="22"'));
  assert.equal(lib.getExpression(), null);
});

test('refused loads throw and leave the previous text loaded', () => {
  lib.getCommand('SET(a="1" b="22" )');
  assert.deepEqual(lib.getExpression(), Buffer.from('a="1"'));
  for (const [bad, code] of [['SET(a(', vorn.ERR_SHAPE], ['SET', vorn.ERR_SHAPE],
                             ['SET(a="1"', vorn.ERR_SHAPE]]) {
    assert.throws(() => lib.getCommand(bad),
                  (error) => error instanceof vorn.VornError && error.code === code &&
                             error.function === 'VORN_GetCommand');
    assert.throws(() => vorn.parse(bad), vorn.VornError);
  }
  assert.deepEqual(lib.getExpression(), Buffer.from(' b="22"'));
  assert.throws(() => vorn.parse('SET(a="1" b="2 )'),
                (error) => error.code === vorn.ERR_SHAPE && error.function === 'VORN_GetExpression');
  assert.throws(() => lib.getExpression(3), (error) => error.code === vorn.ERR_STEP);
  assert.throws(() => lib.getToken('a'), (error) => error.code === vorn.ERR_SHAPE);
  // The message: the code, its name and the header's meaning of it.
  const [name, meaning] = vorn.RESULTS[vorn.ERR_STEP];
  assert.throws(() => lib.getExpression(3),
                { message: `VORN_GetExpression failed with -3 (${name}): ${meaning}` });
});

test('the loaded text outlives the Library object and the caller\'s Buffer', () => {
  // 4 MB, so that a freed backing store goes back to the system.
  runChild(`
    const value = 'v'.repeat(4 << 20);
    let first = vorn.load();
    const second = vorn.load();
    let text = Buffer.from('SET(a="1" b="' + value + '" )');
    first.getCommand(text);
    assert(second.getExpression().toString() === 'a="1"');
    try { second.getCommand('SET(a('); } catch (error) { if (error.code !== -2) throw error; }
    first = text = null;
    global.gc();
    const junk = Array.from({ length: 8 }, () => Buffer.alloc(1 << 20, 0x28));
    const [name, rest] = second.getToken(second.getExpression());
    assert(name.toString() === ' b' && rest.toString() === value);
    function assert(ok) { if (!ok) throw new Error('wrong'); }
  `);
});

test('what would not read back is refused before the library sees it', () => {
  const cases = [
    // wrong types
    [() => vorn.encode(10), 'ERR_INVALID_ARG_TYPE'],
    [() => vorn.decode(null), 'ERR_INVALID_ARG_TYPE'],
    [() => vorn.parse({}), 'ERR_INVALID_ARG_TYPE'],
    [() => vorn.build('X', [3]), 'ERR_INVALID_ARG_TYPE'],
    [() => vorn.build('X', 'a'), 'ERR_INVALID_ARG_TYPE'],
    [() => vorn.build('X', [['a', 1]]), 'ERR_INVALID_ARG_TYPE'],
    [() => lib.getExpression('1'), 'ERR_INVALID_ARG_TYPE'],
    // the library would stop at the NUL
    [() => vorn.build('X', [['a', '1\0 2']]), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.build('X', [['a\0b', '1']]), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.build('SE\0T'), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.build('X', ['x\0y']), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.parse('SET(a="1"\0 b="2" )'), 'ERR_INVALID_ARG_VALUE'],
    [() => lib.setContent('a="1"\0b="2"'), 'ERR_INVALID_ARG_VALUE'],
    [() => lib.getToken('a="1\0"'), 'ERR_INVALID_ARG_VALUE'],
    // delimiters inside a name or value
    [() => vorn.build('X', [['a=b', '1']]), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.build('X', [['a', 'say "hi"']]), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.build('X', [['a', 'f(x)']]), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.build('X', [['a)', '1']]), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.build('A(B'), 'ERR_INVALID_ARG_VALUE'],
    // a token is a pair
    [() => vorn.build('X', [['a']]), 'ERR_INVALID_ARG_VALUE'],
    [() => vorn.build('X', [['a', '1', '2']]), 'ERR_INVALID_ARG_VALUE'],
  ];
  cases.forEach(([call, code], index) => {
    assert.throws(call, (error) => error instanceof TypeError && error.code === code,
                  `case ${index}`);
  });
  // A refused item leaves the builder as it was: nothing reached it.
  const before = vorn.build('KEEP', [['a', '1']]);
  assert.throws(() => vorn.build('NEW', [['b', '2'], ['c', '\0']]), TypeError);
  assert.deepEqual(vorn.build('KEEP', [['a', '1']]), before);
});

test('Base64 inputs the library cannot take are refused', () => {
  // One byte over each limit, never written: refused before the library is
  // called (which would hand out NULL).
  for (const [call, most] of [[vorn.encode, vorn.BASE64_ENCODE_MAX],
                              [vorn.decode, vorn.BASE64_DECODE_MAX]]) {
    let huge;
    try {
      huge = new Uint8Array(new ArrayBuffer(most + 1));
    } catch (error) {
      continue;  // this Node cannot make a buffer that large
    }
    assert.throws(() => call(huge),
                  (error) => error instanceof RangeError && error.code === 'ERR_OUT_OF_RANGE' &&
                             error.message.includes(`(${most} bytes at most)`));
  }
});

/** Node's own Base64 of data with CR LF after every 76 characters: what
 *  the library's text must be. */
function expectedBase64(data) {
  return data.toString('base64').replace(/.{76}/g, '$&\r\n').replace(/\r\n$/, (end) =>
    (data.length % 57 === 0 ? end : ''));
}

test('encodeBuffer() gives the text of encode(), and encodedLength() its length', () => {
  // Around the groups of three bytes and the lines of 57.
  for (const count of [0, 1, 2, 3, 4, 56, 57, 58, 113, 114, 115, 171, 1000, 5701]) {
    const data = crypto.randomBytes(count);
    const text = vorn.encode(data);
    assert.equal(text, expectedBase64(data), `${count} bytes`);
    assert.equal(text.length, vorn.encodedLength(count), `${count} bytes`);
    const bytes = vorn.encodeBuffer(data);
    assert.ok(Buffer.isBuffer(bytes));
    assert.equal(bytes.toString('latin1'), text, `${count} bytes`);
  }
  const first = vorn.encodeBuffer('foo');
  vorn.encodeBuffer('bar');
  assert.equal(first.toString(), 'Zm9v');  // a copy, not the library's block
});

test('a text longer than a string can hold: RangeError from encode(), a Buffer from encodeBuffer()', () => {
  const { MAX_STRING_LENGTH } = require('node:buffer').constants;
  // The constant is V8's real limit.
  const overLimit = Buffer.alloc(MAX_STRING_LENGTH + 1);
  assert.throws(() => overLimit.toString('latin1'), { code: 'ERR_STRING_TOO_LONG' });
  // The most bytes whose text a string holds (about 392 MB on 64-bit Node).
  let most = Math.floor(MAX_STRING_LENGTH / 78) * 57;
  while (vorn.encodedLength(most + 1) <= MAX_STRING_LENGTH) most++;
  // Zero bytes: the pages are not touched until the library reads them.
  const data = Buffer.alloc(most + 1);
  assert.throws(() => vorn.encode(data),
                (error) => error instanceof RangeError && error.code === 'ERR_OUT_OF_RANGE' &&
                           error.message.includes('encodeBuffer()'));
  let bytes = vorn.encodeBuffer(data);
  assert.equal(bytes.length, vorn.encodedLength(most + 1));
  assert.ok(bytes.length > MAX_STRING_LENGTH);
  const line = 'A'.repeat(76) + '\r\n';
  assert.equal(bytes.toString('latin1', 0, 78 * 3), line.repeat(3));
  const tail = expectedBase64(Buffer.alloc((most + 1) % 57 + 57));
  assert.equal(bytes.toString('latin1', bytes.length - tail.length), tail);
  bytes = null;
  // One byte less still makes a string, the longest there is.
  assert.equal(vorn.encode(data.subarray(0, most)).length, vorn.encodedLength(most));
});

// A worker's loop of both kinds of exchange; it posts how many came back
// wrong. The library's state is the process's: two threads inside one
// family at once read each other's text or freed blocks.
const HAMMER = `
  const { workerData, parentPort } = require('node:worker_threads');
  const vorn = require(${JSON.stringify(PACKAGE)});
  let wrong = 0;
  const k = workerData.k;
  for (let i = 0; i < 300; i++) {
    const pairs = Array.from({ length: 20 }, (_, j) => ['n' + j, 'v' + k + '.' + i + '.' + j]);
    const { name, tokens } = vorn.parse(vorn.build('CMD' + k, pairs), 'latin1');
    if (name !== 'CMD' + k || JSON.stringify(tokens) !== JSON.stringify(pairs)) wrong++;
    const data = Buffer.from(Array.from({ length: 7 * i }, (_, j) => (k * 50 + i + j) & 0xff));
    if (!vorn.decode(vorn.encode(data)).equals(data)) wrong++;
  }
  parentPort.postMessage(wrong);
`;

test('worker threads need no lock of their own', () => {
  // The workers start before the main thread has loaded the package, so
  // nothing can hand them a lock; then the main thread joins in.
  runScript(`
    const { Worker } = require('node:worker_threads');
    const done = [0, 1, 2, 3].map((k) => new Promise((resolve, reject) => {
      const worker = new Worker(${JSON.stringify(HAMMER)}, { eval: true, workerData: { k } });
      worker.on('message', resolve);
      worker.on('error', reject);
    }));
    const vorn = require(${JSON.stringify(PACKAGE)});
    let wrong = 0;
    for (let i = 0; i < 300; i++) {
      const { tokens } = vorn.parse(vorn.build('MAIN', [['i', String(i)]]), 'latin1');
      if (tokens[0][1] !== String(i)) wrong++;
      if (vorn.decode(vorn.encode('main ' + i)).toString() !== 'main ' + i) wrong++;
    }
    Promise.all(done).then((results) => {
      if (wrong !== 0 || results.some((count) => count !== 0)) {
        console.error('wrong results: main', wrong, 'workers', results);
        process.exit(1);
      }
    });
  `);
});

test('a worker ended by terminate() inside a call leaves the lock to the others', () => {
  // The worker reads a text of 200,000 tokens (seconds of calls, all under
  // the parser's lock) and is ended a moment after it started.
  runScript(`
    const { Worker } = require('node:worker_threads');
    const vorn = require(${JSON.stringify(PACKAGE)});
    const text = vorn.build('BIG', Array.from({ length: 200000 }, (_, j) => ['n' + j, 'v']));
    const worker = new Worker(\`
      const { workerData, parentPort } = require('node:worker_threads');
      const vorn = require(${JSON.stringify(PACKAGE)});
      const lib = vorn.load();
      lib.getCommand(workerData.text);
      parentPort.postMessage('reading');
      lib.tokens();
    \`, { eval: true, workerData: { text } });
    worker.on('message', () => setTimeout(() => worker.terminate(), 50));
    worker.on('exit', () => {
      const { name, tokens } = vorn.parse('SET(a="1" )', 'latin1');
      if (name !== 'SET' || tokens[0][1] !== '1') process.exit(1);
    });
  `);
});

test('locks a process of the same id left in the environment are not taken', () => {
  // What an ancestor with this id, long gone, would have left: addresses
  // that mean nothing here.
  runScript(`
    process.env['VORN_UTILS_LOCKS_' + process.pid] = '8';
    process.env['VORN_UTILS_LOCKS_' + process.pid + '_0'] = '8';
    const vorn = require(${JSON.stringify(PACKAGE)});
    if (vorn.decode(vorn.encode('abc')).toString() !== 'abc') process.exit(1);
  `);
});

test('useLock() and createLock() of earlier programs still work', () => {
  const lock = vorn.createLock();
  vorn.useLock(lock);
  assert.equal(vorn.encode('foo'), 'Zm9v');
  vorn.useLock(null);
  assert.throws(() => vorn.useLock(new SharedArrayBuffer(1)),
                (error) => error instanceof TypeError && error.code === 'ERR_INVALID_ARG_TYPE');
});

function fakeDll(file, machine) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const head = Buffer.alloc(128 + 4 + 2 + 64);
  head.write('MZ', 0, 'latin1');
  head.writeUInt32LE(128, 60);
  head.write('PE\0\0', 128, 'latin1');
  head.writeUInt16LE(machine, 132);
  fs.writeFileSync(file, head);
}

test('finding the library', () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-node-'));
  try {
    const library = vorn.findLibrary();
    const folder = path.join(root, 'lib');
    fs.mkdirSync(folder);
    fs.copyFileSync(library, path.join(folder, 'libVORN_Utils.so.1'));
    const linux = { moduleDir: '/nowhere', platform: 'linux', arch: 'x64' };
    assert.equal(vorn.findLibrary({ ...linux, env: { VORN_UTILS_LIBRARY: folder } }),
                 path.join(folder, 'libVORN_Utils.so.1'));
    assert.equal(vorn.findLibrary({ ...linux, env: { VORN_UTILS_LIBRARY: library } }), library);
    assert.equal(vorn.findLibrary({ ...linux, env: {}, moduleDir: folder }),
                 path.join(folder, 'libVORN_Utils.so.1'));
    assert.equal(vorn.findLibrary({ ...linux, env: {} }), null);  // left to the system
    assert.equal(vorn.load(folder).build('A').toString(), 'A()');

    // The libraries the package carries, by platform and processor; one
    // beside index.js, or named by VORN_UTILS_LIBRARY, comes first.
    const packaged = path.join(root, 'package');
    const prebuilt = (key, name) => path.join(packaged, 'prebuilds', key, name);
    for (const key of ['linux-x64', 'linux-arm64']) {
      fs.mkdirSync(path.dirname(prebuilt(key, 'x')), { recursive: true });
      fs.writeFileSync(prebuilt(key, 'libVORN_Utils.so.1'), '');
    }
    fakeDll(prebuilt('win32-ia32', 'VORN_Utils.dll'), 0x14c);
    fakeDll(prebuilt('win32-x64', 'VORN_Utils.dll'), 0x14c);  // the wrong width
    const at = { env: {}, moduleDir: packaged };
    const cases = [
      [{ platform: 'linux', arch: 'x64' }, prebuilt('linux-x64', 'libVORN_Utils.so.1')],
      [{ platform: 'linux', arch: 'arm64' }, prebuilt('linux-arm64', 'libVORN_Utils.so.1')],
      [{ platform: 'linux', arch: 'ia32' }, null],
      [{ platform: 'darwin', arch: 'arm64' }, null],
      [{ platform: 'win32', arch: 'ia32' }, prebuilt('win32-ia32', 'VORN_Utils.dll')],
      [{ platform: 'win32', arch: 'x64' }, null],
      [{ platform: 'linux', arch: 'x64', env: { VORN_UTILS_LIBRARY: library } }, library],
    ];
    for (const [where, expected] of cases) {
      assert.equal(vorn.findLibrary({ ...at, ...where }), expected, JSON.stringify(where));
    }
    fs.writeFileSync(path.join(packaged, 'libVORN_Utils.so.1'), '');
    assert.equal(vorn.findLibrary({ ...at, platform: 'linux', arch: 'x64' }),
                 path.join(packaged, 'libVORN_Utils.so.1'));

    // The Windows package: bindings/node/ beside bin/x86/ and bin/x64/.
    const module = path.join(root, 'bindings', 'node');
    fs.mkdirSync(module, { recursive: true });
    const x86 = path.join(root, 'bin', 'x86', 'VORN_Utils.dll');
    const x64 = path.join(root, 'bin', 'x64', 'VORN_Utils.dll');
    fakeDll(x86, 0x14c);
    fakeDll(x64, 0x8664);
    const windows = { env: {}, moduleDir: module, platform: 'win32' };
    assert.equal(vorn.findLibrary({ ...windows, arch: 'ia32' }), x86);
    assert.equal(vorn.findLibrary({ ...windows, arch: 'x64' }), x64);
    const beside = path.join(module, 'VORN_Utils.dll');
    fakeDll(beside, 0x14c);  // wins when its width fits
    assert.equal(vorn.findLibrary({ ...windows, arch: 'ia32' }), beside);
    assert.equal(vorn.findLibrary({ ...windows, arch: 'x64' }), x64);
    fs.rmSync(x64);
    assert.equal(vorn.findLibrary({ ...windows, arch: 'x64' }), null);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});
