// The page's worker on its module under node: Import and Save as the core
// makes them, and what is the page's own, its text area's line breaks. The
// module has a memory of 64 MiB: a text too large for it is told as the
// windows tell it, by the C++ that catches the failed allocation, and the
// module goes on working.
'use strict';
const assert = require('node:assert');
const { before, test } = require('node:test');
const { windowMessages } = require('./browser.js');
const { nodePage, pageFile } = require('./node_page.js');

const Sealed = 0;
const messages = windowMessages();
let page;
before(async () => {
  page = await nodePage();
});

// A text sealed with the default key: each byte XOR 0xB2 in hex, and the
// default key's check code.
const checkCode = '30E959E48';
const sealed = (text) => Buffer.from(Buffer.from(text, 'latin1').map((b) => b ^ 0xb2).toString('hex').toUpperCase() +
  checkCode);

const importing = (file, limit = page.form.contentLimit) => page.work({ op: 'import', file, password: '', limit });

test('running out of memory is told, and the module works on', async () => {
  // 12 MiB of "a" is more than the module's memory takes beside its file.
  const large = await importing(pageFile('large.txt', sealed('a'.repeat(12 << 20))), 1e9);
  assert.deepStrictEqual([large.ok, large.message], [false, messages.OutOfMemory]);
  const small = await importing(pageFile('small.txt', sealed('abc')));
  assert.deepStrictEqual([small.ok, small.text, small.message], [true, 'abc', '']);
});

test('a text area holds its breaks as LF; Save writes them as the file had them, when they were one kind', async () => {
  const rows = [
    // file's text, breaks as the page names them, message at Import, written back
    ['a\r\nb\r\n', 0, '', 'a\r\nb\r\n'],
    ['a\nb\n', 1, '', 'a\nb\n'],
    ['a\rb', 2, '', 'a\rb'],
    ['no break', 0, '', 'no break'],
    ['a\r\nb\nc\rd', 0, messages.LineBreaksUnified, 'a\r\nb\r\nc\r\nd'],
    ['\n\r\n', 0, messages.LineBreaksUnified, '\r\n\r\n'],
  ];
  for (const [text, lineBreaks, message, written] of rows) {
    const imported = await importing(pageFile('breaks.txt', sealed(text)));
    assert.deepStrictEqual([imported.ok, imported.text, imported.lineBreaks, imported.message],
      [true, text.replace(/\r\n?/g, '\n'), lineBreaks, message], JSON.stringify(text));
    const saved = await page.work({ op: 'save', format: Sealed, text: imported.text, lineBreaks, password: '' });
    assert.strictEqual(Buffer.from(saved.file).toString('latin1'), sealed(written).toString('latin1'),
      JSON.stringify(text));
  }
});

test('a file that cannot be read any more is told by its name and the browser\'s words', async () => {
  const reply = await importing(pageFile('gone.txt', sealed('abc'), { fails: true }));
  assert.deepStrictEqual([reply.ok, reply.message],
    [false, `${messages.CannotRead}gone.txt\nThe requested file could not be read.`]);
});

test('a lone surrogate is no character: a text or password holding one is not saved', async () => {
  const lone = 'a\uD800b';
  const rows = [
    [0, lone, '', `${messages.TextNotRepresentable}\n${messages.StrongKeepsAnyCharacter}`],
    [0, 'abc', lone, messages.PasswordNotRepresentable],
    [1, lone, 'passphrase', messages.TextNotUnicode],
    [1, 'abc', lone, messages.PasswordNotUnicode],
  ];
  for (const [format, text, password, message] of rows) {
    const reply = await page.work({ op: 'save', format, text, lineBreaks: 0, password });
    assert.deepStrictEqual([reply.ok, reply.message], [false, message], `${format} ${JSON.stringify([text, password])}`);
  }
});
