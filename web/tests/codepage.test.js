// The page's code page 936 against the Linux program's: every code of one
// and of two bytes read and written back, and every character written, by
// the web backend's table in WebAssembly and by glibc's iconv, compared
// whole (codepage_dump.cpp writes both).
'use strict';
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const { test } = require('node:test');
const { env } = require('./browser.js');

test('the web backend converts every code and every character as the Linux program does', async () => {
  const linux = execFileSync(env('TXTSEAL_CODEPAGE_DUMP'), { maxBuffer: 1 << 30 }).toString('latin1').split('\n');
  const module = await require(env('TXTSEAL_CODEPAGE_DUMP_WEB'))();
  const sizeAt = module._malloc(4);
  const at = module._codepage_dump(sizeAt);
  const size = module.HEAPU32[sizeAt >> 2];
  const web = Buffer.from(module.HEAPU8.subarray(at, at + size)).toString('latin1').split('\n');

  const differing = [];
  for (let i = 0; i < Math.max(linux.length, web.length) && differing.length < 10; ++i) {
    if (linux[i] !== web[i]) differing.push(`Linux: ${linux[i]}\n  web: ${web[i]}`);
  }
  assert.deepStrictEqual(differing, [], `lines that differ (the first ten):\n${differing.join('\n')}`);
  // 256 + 65,536 codes, 1,112,063 characters, 256 + 65,536 + 16,384 strings as UTF-8.
  assert.strictEqual(linux.length - 1, 256 + 65536 + 1112063 + 256 + 65536 + 16384);
});
