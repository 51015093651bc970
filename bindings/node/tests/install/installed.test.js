'use strict';
// The package as npm installed it from its tarball (tests/install/install_test.sh):
// with no library on the system and no VORN_UTILS_LIBRARY, it loads the
// one it carries for this platform, and carries the others of the right
// format and processor.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const installed = path.dirname(require.resolve('vorn-utils'));

// What each carried library must be: its file, and the fields of its header
// that name the format and the processor.
const CARRIED = {
  'linux-x64': ['libVORN_Utils.so.1', { format: 'ELF', bits: 64, machine: 62 }],     // EM_X86_64
  'linux-arm64': ['libVORN_Utils.so.1', { format: 'ELF', bits: 64, machine: 183 }],  // EM_AARCH64
  'win32-ia32': ['VORN_Utils.dll', { format: 'PE', bits: 32, machine: 0x14c }],      // i386
  'win32-x64': ['VORN_Utils.dll', { format: 'PE', bits: 64, machine: 0x8664 }],      // AMD64
};

/** The format, width and machine that a library's header gives. */
function header(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString('latin1', 0, 4) === '\x7fELF') {
    assert.equal(bytes[5], 1, `${file}: little-endian`);
    return { format: 'ELF', bits: bytes[4] === 2 ? 64 : 32, machine: bytes.readUInt16LE(18) };
  }
  assert.equal(bytes.toString('latin1', 0, 2), 'MZ', `${file}: neither ELF nor PE`);
  const pe = bytes.readUInt32LE(60);
  assert.equal(bytes.toString('latin1', pe, pe + 4), 'PE\0\0', file);
  // The optional header's magic: 0x10B for PE32, 0x20B for PE32+.
  const magic = bytes.readUInt16LE(pe + 24);
  return { format: 'PE', bits: magic === 0x20b ? 64 : 32, machine: bytes.readUInt16LE(pe + 4) };
}

function filesUnder(folder, prefix = '') {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(path.join(folder, entry.name), `${prefix}${entry.name}/`)
                        : [`${prefix}${entry.name}`]).sort();
}

test('the tarball carries the package and a library for each platform', () => {
  const expected = ['README.md', 'index.d.ts', 'index.js', 'index.mjs', 'package.json'].concat(
    Object.entries(CARRIED).map(([key, [name]]) => `prebuilds/${key}/${name}`));
  assert.deepEqual(filesUnder(installed), expected.sort());
  for (const [key, [name, wanted]] of Object.entries(CARRIED)) {
    assert.deepEqual(header(path.join(installed, 'prebuilds', key, name)), wanted, key);
  }
});

test('the typical exchange, with the library the package carries', async () => {
  const vorn = require('vorn-utils');
  const key = `${process.platform}-${process.arch}`;
  const own = path.join(installed, 'prebuilds', key, CARRIED[key][0]);
  assert.equal(vorn.findLibrary(), own);

  const payload = Buffer.from(Array.from({ length: 1000 }, (_, i) => (i * 7 + 3) & 0xff));
  const text = vorn.build('STORE', [['file', 'a.bin'], ['data', vorn.encode(payload)]]);
  const { name, tokens } = vorn.parse(text, 'latin1');
  assert.equal(name, 'STORE');
  assert.deepEqual(tokens.map(([token]) => token), ['file', 'data']);
  assert.ok(vorn.decode(new Map(tokens).get('data')).equals(payload));

  if (process.platform === 'linux') {
    // The one copy of the library in this process is the package's.
    const mapped = new Set(fs.readFileSync('/proc/self/maps', 'latin1').split('\n')
      .filter((line) => line.includes('VORN_Utils')).map((line) => line.split(/\s+/).pop()));
    assert.deepEqual([...mapped], [fs.realpathSync(own)]);
  }

  // The ES module entry gives the same functions.
  const esm = await import('vorn-utils');
  assert.equal(esm.encode, vorn.encode);
  assert.equal(esm.decode(esm.encodeBuffer('foo')).toString(), 'foo');
});
