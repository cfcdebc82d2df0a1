// The page's module under node, in a memory of 64 MiB: a text too large for
// it is told as the windows tell it, by the C++ that catches the failed
// allocation, and the module goes on working.
'use strict';
const assert = require('node:assert');
const path = require('node:path');
const { test } = require('node:test');
const { pathToFileURL } = require('node:url');
const { env, windowMessages } = require('./browser.js');

// The primitives the backends call, as the page's script sets them.
async function loadPrimitives() {
  const modules = process.env.NODE_PATH;
  const load = (name) => import(pathToFileURL(path.join(modules, name)).href);
  const [{ md5 }, { scrypt }, { hmac }, { sha256 }, { chacha20poly1305 }, { equalBytes }] = await Promise.all([
    load('@noble/hashes/legacy.js'), load('@noble/hashes/scrypt.js'), load('@noble/hashes/hmac.js'),
    load('@noble/hashes/sha2.js'), load('@noble/ciphers/chacha.js'), load('@noble/ciphers/utils.js')]);
  globalThis.txtsealPrimitives = { md5, scrypt, hmac, sha256, chacha20poly1305, equalBytes };
}

// Opens a file with an empty password: [ok, message, text length].
function open(module, file) {
  const at = module._malloc(file.length);
  assert.notStrictEqual(at, 0, 'no room for the file itself');
  module.HEAPU8.set(file, at);
  const result = module._txtseal_open(at, file.length, 0, 0);
  module._free(at);
  const decode = (pointer, size) => Buffer.from(module.HEAPU8.subarray(pointer, pointer + size)).toString('utf8');
  const answer = [module._txtseal_result_ok(result) === 1,
    decode(module._txtseal_result_message(result), module._txtseal_result_message_size(result)),
    module._txtseal_result_data_size(result)];
  module._txtseal_result_free(result);
  return answer;
}

test('running out of memory is told, and the module works on', async () => {
  await loadPrimitives();
  const module = await require(env('TXTSEAL_MODULE_NODE'))();
  // "abc" sealed with the default key, and 12 MiB of "a" (0x61 ^ 0xB2 = D3).
  const checkCode = '30E959E48';
  const small = Buffer.from(`D3D0D1${checkCode}`);
  const large = Buffer.from(`${'D3'.repeat(12 << 20)}${checkCode}`);
  assert.deepStrictEqual(open(module, large), [false, windowMessages().OutOfMemory, 0]);
  assert.deepStrictEqual(open(module, small), [true, '', 3]);
});
