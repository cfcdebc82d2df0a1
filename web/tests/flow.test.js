// The page's commands (flow.js) against the windows' cases, under node: the
// page's parts as a script that records what the page was asked to show,
// and its real worker on the module built for node.
'use strict';
const assert = require('node:assert');
const { before, test } = require('node:test');
const { windowMessages } = require('./browser.js');
const { nodePage, pageFile } = require('./node_page.js');

const Sealed = 0;
const Strong = 1;
const messages = windowMessages();
let page;
before(async () => {
  page = await nodePage();
});

// The page's parts: the boxes, and dialogs that answer from a script. Save's
// dialog answers { name, format } or null for Cancel; the picker a file or null.
function scriptedPage({ content = '', password = '', files = [], saves = [], answers = [] } = {}) {
  const ui = {
    box: content,
    modified: content !== '',
    password: () => password,
    setPassword: (text) => { password = text; },
    shown: [],      // messages and questions, in order
    offered: [],    // what Save's dialog offered: [name, format]
    downloads: [],  // [name, bytes]
    content: () => ui.box,
    contentModified: () => ui.modified,
    type(text) {
      ui.box = text;
      ui.modified = true;
    },
    setContent(text) {
      ui.box = text;
      ui.modified = false;
    },
    async showMessage(message) { ui.shown.push(message); },
    async confirm(question) {
      ui.shown.push(question);
      return answers.shift();
    },
    async chooseOpenFile() { return files.shift() ?? null; },
    async chooseSaveFile(name, format) {
      ui.offered.push([name, format]);
      return saves.shift() ?? null;
    },
    work: (request) => page.work(request),
    download(bytes, name) { ui.downloads.push([name, Buffer.from(bytes)]); },
  };
  return ui;
}

// A file sealed by the page itself, in either format.
async function fileOf(text, format, password = '') {
  const reply = await page.work({ op: 'save', format, text, lineBreaks: 0, password });
  assert.ok(reply.ok, reply.message);
  return Buffer.from(reply.file);
}

test('Import asks before it replaces unsaved text, after the file has been read; no keeps the box', async () => {
  const file = await fileOf('from the file', Sealed);
  const rows = [
    // the box, typed since, the answer: asked, and what the box holds then
    ['typed', true, false, true, 'typed'],
    ['typed', true, true, true, 'from the file'],
    ['imported', false, undefined, false, 'from the file'],
    ['', true, undefined, false, 'from the file'],
  ];
  for (const [box, typed, answer, asked, after] of rows) {
    const ui = scriptedPage({ files: [pageFile('a.txt', file)], answers: [answer] });
    if (typed) ui.type(box);
    else ui.setContent(box);
    await page.flow(ui).onImport();
    assert.deepStrictEqual([ui.shown, ui.box], [asked ? [messages.ConfirmReplace] : [], after], `${box}, ${answer}`);
  }
  // A file that does not import is told, and nothing is asked.
  const ui = scriptedPage({ files: [pageFile('a.txt', 'neither format')], answers: [true] });
  ui.type('typed');
  await page.flow(ui).onImport();
  assert.deepStrictEqual([ui.shown, ui.box], [[messages.NeitherFormat], 'typed']);
});

test('Save offers the format of the last file and the name last chosen; Cancel changes nothing', async () => {
  const strong = await fileOf('secret', Strong, 'passphrase');
  const ui = scriptedPage({
    password: 'passphrase',
    files: [pageFile('notes.txt', strong)],
    saves: [null, null, { name: 'notes.txt', format: Strong }, { name: 'plain.txt', format: Sealed }, null],
  });
  const flow = page.flow(ui);
  await flow.onSave(); // cancelled
  await flow.onImport();
  assert.strictEqual(ui.box, 'secret');
  await flow.onSave(); // cancelled
  assert.deepStrictEqual([ui.box, ui.downloads], ['secret', []]);
  await flow.onSave();
  assert.deepStrictEqual(ui.downloads.map(([name]) => name), ['notes.txt']);
  assert.match(ui.downloads[0][1].toString('latin1'), /^-----BEGIN AGE ENCRYPTED FILE-----\n/);
  assert.strictEqual(ui.box, '', 'a completed Save empties the box');
  ui.type('next');
  await flow.onSave();
  await flow.onSave(); // cancelled
  assert.deepStrictEqual(ui.offered, [['', Sealed], ['notes.txt', Strong], ['notes.txt', Strong],
    ['notes.txt', Strong], ['plain.txt', Sealed]]);
  assert.deepStrictEqual(ui.shown, []);
});

test('every failure is told and keeps the box and the format offered next', async () => {
  const strong = await fileOf('secret', Strong, 'passphrase');
  const sealed = await fileOf('text', Sealed, 'right');
  const long = await fileOf('x'.repeat(page.form.contentLimit + 1), Sealed);
  const rows = [
    // what is imported or saved, with which password: the message
    [{ file: pageFile('a.txt', 'neither format') }, '', messages.NeitherFormat],
    [{ file: pageFile('a.txt', sealed) }, 'wrong', messages.KeyDoesNotFit],
    [{ file: pageFile('a.txt', strong) }, '', messages.StrongFileNeedsPassword],
    [{ file: pageFile('a.txt', strong) }, 'wrong', messages.KeyDoesNotFit],
    [{ file: pageFile('gone.txt', sealed, { fails: true }) }, 'right',
      `${messages.CannotRead}gone.txt\nThe requested file could not be read.`],
    [{ file: pageFile('long.txt', long) }, '',
      messages.TextTooLong.replace('{length}', '1,000,001').replace('{limit}', '1,000,000')],
    [{ save: Strong }, '', messages.StrongNeedsPassword],
    [{ save: Sealed, text: '表情 \u{1F600}' }, '', `${messages.TextNotRepresentable}\n${messages.StrongKeepsAnyCharacter}`],
    [{ save: Sealed }, '\u{1F600}', messages.PasswordNotRepresentable],
  ];
  for (const [what, password, message] of rows) {
    const ui = scriptedPage({
      password,
      files: what.file ? [what.file] : [],
      saves: what.save === undefined ? [] : [{ name: 'b.txt', format: what.save }, null],
    });
    ui.type(what.text ?? 'kept');
    const flow = page.flow(ui);
    if (what.file) await flow.onImport();
    else await flow.onSave();
    await flow.onSave(); // offers what it offered before
    assert.deepStrictEqual([ui.shown, ui.box, ui.downloads], [[message], what.text ?? 'kept', []], message);
    assert.deepStrictEqual(ui.offered.at(-1)[1], Sealed, message);
  }
});

test('a file dropped imports as after the picker; two are told and neither imports', async () => {
  const file = await fileOf('dropped', Sealed);
  const ui = scriptedPage({ saves: [null] });
  const flow = page.flow(ui);
  await flow.onFilesDropped([pageFile('a.txt', file), pageFile('b.txt', file)]);
  assert.deepStrictEqual([ui.shown, ui.box], [[messages.OneFileAtATime], '']);
  await flow.onFilesDropped([pageFile('dropped.txt', file)]);
  assert.strictEqual(ui.box, 'dropped');
  await flow.onSave();
  assert.deepStrictEqual(ui.offered, [['dropped.txt', Sealed]]);
});

test('no command starts while another runs, and leaving meanwhile asks', async () => {
  const ui = scriptedPage();
  let choose;
  ui.chooseOpenFile = () => new Promise((resolve) => { choose = resolve; });
  const flow = page.flow(ui);
  const importing = flow.onImport();
  assert.strictEqual(flow.unsavedText(), true);
  await flow.onSave();
  await flow.onFilesDropped([pageFile('a.txt', await fileOf('x', Sealed))]);
  assert.deepStrictEqual([ui.offered, ui.box], [[], '']);
  choose(null);
  await importing;
  assert.strictEqual(flow.unsavedText(), false);
  ui.type('typed');
  assert.strictEqual(flow.unsavedText(), true);
});
