// The page in Debian's chromium, opened as a file: what it asks of the
// network, the files it writes and reads against txtseal-cli and Debian's
// age, the window's layout on a desktop and on a phone, and its keyboard.
'use strict';
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const { env, launch, openPage, windowOf, tempFile, windowMessages, windowForm } = require('./browser.js');

const Sealed = 0;
const Strong = 1;
const pageUrl = () => pathToFileURL(env('TXTSEAL_PAGE')).href;
const messages = windowMessages();

// The page's box holds its line breaks as LF, whatever the file had.
const shown = (text) => text.replace(/\r\n/g, '\n');

// txtseal-cli's sealed file of a UTF-8 text under a password.
function cliSeal(text, password) {
  const passwordFile = tempFile('password', password);
  return execFileSync(env('TXTSEAL_CLI'), ['seal', '--utf8', '--passphrase-file', passwordFile],
    { input: Buffer.from(text, 'utf8') });
}

// Debian's age with its passphrase typed on a pseudo-terminal; the output's path.
function age(mode, passphrase, input, output, armor) {
  execFileSync('python3', [env('TXTSEAL_AGE_PTY'), mode, passphrase, input, output, ...(armor ? ['--armor'] : [])],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  return output;
}

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser.close();
});

describe('opened as a file', () => {
  test('asks nothing of the network and breaks none of its policy through Save and Import', async () => {
    const opened = await openPage(browser, pageUrl());
    const w = windowOf(opened);
    await w.setContent('中文 abc');
    await w.setPassword('密码');
    const sealed = await w.save('sealed.txt', Sealed);
    await w.setContent('中文 abc');
    const strong = await w.save('strong.txt', Strong);
    assert.ok(sealed.file && strong.file, `a message instead of a file: ${sealed.message ?? strong.message}`);
    await w.setContent('(before)');
    assert.strictEqual(await w.importFile(tempFile('strong.txt', strong.file)), null);
    assert.strictEqual(await w.content(), '中文 abc');

    const page = pageUrl();
    const network = opened.seen.requests.filter((url) => url !== page && !/^(blob|data):/.test(url));
    assert.deepStrictEqual(network, []);
    assert.deepStrictEqual(await opened.page.evaluate(() => window.txtsealViolations), []);
    assert.deepStrictEqual(opened.seen.errors, []);
    await opened.page.close();
  });
});

describe('the sealed format', () => {
  // Each text and password as the windows take them; each file must be
  // txtseal-cli's byte for byte, and import back as it was.
  const cases = [
    ['Chinese', '中文文本：你好，世界！', '密码'],
    ['CR LF line breaks', '第一行\r\n第二行\r\n\r\n最后一行\r\n', ''],
    ['user-defined codes', '\uE000 \uE4C6 \uE864', 'abc'],
    ['the euro sign, one byte in code page 936', '€ 100', '€'],
    ['an empty text', '', ''],
    ['a lone space is a password', 'text', ' '],
  ];
  let opened;
  let w;
  before(async () => {
    opened = await openPage(browser, pageUrl());
    w = windowOf(opened);
  });
  after(() => opened.page.close());

  for (const [name, text, password] of cases) {
    test(`${name}: the page's file is txtseal-cli's, and imports back`, async () => {
      await w.setContent(text);
      await w.setPassword(password);
      const saved = await w.save('sealed.txt', Sealed);
      assert.strictEqual(saved.message, undefined);
      assert.strictEqual(saved.file.toString('latin1'), cliSeal(text, password).toString('latin1'));
      assert.strictEqual(await w.content(), '', 'a completed Save empties the box');

      await w.setContent('(before)');
      assert.strictEqual(await w.importFile(tempFile('sealed.txt', saved.file)), null);
      assert.strictEqual(await w.content(), shown(text));
    });
  }

  test('a wrong password, or a character code page 936 lacks, is told and the box kept', async () => {
    await w.setContent('kept');
    await w.setPassword('wrong');
    assert.strictEqual(await w.importFile(tempFile('sealed.txt', cliSeal('text', 'right'))), messages.KeyDoesNotFit);
    assert.strictEqual(await w.content(), 'kept');

    await w.setContent('表情 \u{1F600}');
    const saved = await w.save('emoji.txt', Sealed);
    assert.strictEqual(saved.message, `${messages.TextNotRepresentable}\n${messages.StrongKeepsAnyCharacter}`);
    assert.strictEqual(await w.content(), '表情 \u{1F600}');
  });

  test('a file dropped on the page imports; two dropped are told and neither imports', async () => {
    // Drops files of the given texts (latin1) on the page, as a browser does.
    const drop = (files) => opened.page.evaluate((list) => {
      const transfer = new DataTransfer();
      for (const [name, text] of list) transfer.items.add(new File([text], name, { type: 'text/plain' }));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);
    const sealed = cliSeal('dropped 拖放', '').toString('latin1');
    await w.setPassword('');
    await w.setContent('kept');
    await drop([['a.txt', sealed], ['b.txt', sealed]]);
    assert.strictEqual(await w.message(), messages.OneFileAtATime);
    assert.strictEqual(await w.content(), 'kept');
    await drop([['a.txt', sealed]]);
    await opened.page.waitForSelector('#question[open]'); // "kept" was typed
    await opened.page.click('#question-yes');
    await opened.page.waitForFunction(() => document.getElementById('content').value !== 'kept');
    assert.strictEqual(await w.content(), 'dropped 拖放');
  });

  test('typed text is replaced only after a yes to the windows\' question', async () => {
    const file = tempFile('sealed.txt', cliSeal('from the file', ''));
    await w.setPassword('');
    await w.setContent('typed');
    const asked = [];
    assert.strictEqual(await w.importFile(file, { answer: 'no', asked }), null);
    assert.strictEqual(await w.content(), 'typed');
    assert.strictEqual(await opened.page.evaluate(() => document.activeElement.id), 'import', 'focus comes back');
    assert.strictEqual(await w.importFile(file, { answer: 'yes', asked }), null);
    assert.strictEqual(await w.content(), 'from the file');
    assert.deepStrictEqual(asked, [messages.ConfirmReplace, messages.ConfirmReplace]);
  });

  test('a file\'s line breaks, LF or CR, are written back as they were', async () => {
    await w.setPassword('');
    for (const text of ['first\nsecond\n', 'first\rsecond']) {
      await w.setContent('(before)');
      assert.strictEqual(await w.importFile(tempFile('breaks.txt', cliSeal(text, ''))), null);
      assert.strictEqual(await w.content(), 'first\nsecond' + (text.endsWith('\n') ? '\n' : ''));
      const saved = await w.save('breaks.txt', Sealed);
      assert.strictEqual(saved.file.toString('latin1'), cliSeal(text, '').toString('latin1'), JSON.stringify(text));
    }
  });

  test('bytes that are no character show as U+FFFD, and Import says so', async () => {
    // 0x81 0x20 and a lone 0xFF are no code page 936 text: "A\x81 B\xFF" sealed.
    const body = Buffer.from([0x41, 0x81, 0x20, 0x42, 0xff]).map((b) => b ^ 0xb2);
    const file = Buffer.concat([Buffer.from(body.toString('hex').toUpperCase()), cliSeal('', '').subarray(-9)]);
    await w.setContent('kept');
    await w.setPassword('');
    assert.strictEqual(await w.importFile(tempFile('bytes.txt', file)), messages.BytesNotShown);
    assert.strictEqual(await w.content(), 'A\uFFFD B\uFFFD');
  });
});

describe('the strong format against age', () => {
  const passphrase = '口令 passphrase';
  const texts = [
    ['Chinese, CR LF and an emoji', '第一行：你好\r\n第二行 € 100，表情 \u{1F600}\r\n\r\n最后一行'],
    ['two chunks of the payload (64 KiB + 1)', `${'0123456789abcdef'.repeat(4096)}x`],
  ];
  let opened;
  let w;
  before(async () => {
    opened = await openPage(browser, pageUrl());
    w = windowOf(opened);
  });
  after(() => opened.page.close());

  for (const [name, text] of texts) {
    for (const armor of [true, false]) {
      test(`${name}: age -p${armor ? ' -a' : ''}'s file imports`, async () => {
        const plain = tempFile('plain.txt', text);
        const file = age('encrypt', passphrase, plain, `${plain}.age`, armor);
        await w.setContent('(before)');
        await w.setPassword(passphrase);
        assert.strictEqual(await w.importFile(file), null);
        assert.strictEqual(await w.content(), shown(text));
      });
    }
    test(`${name}: the page's file decrypts with age -d`, async () => {
      await w.setContent(text);
      await w.setPassword(passphrase);
      const saved = await w.save('strong.txt', Strong);
      assert.ok(saved.file, saved.message);
      assert.match(saved.file.toString('latin1'), /^-----BEGIN AGE ENCRYPTED FILE-----\n/);
      const file = tempFile('strong.txt', saved.file);
      assert.strictEqual(fs.readFileSync(age('decrypt', passphrase, file, `${file}.plain`), 'utf8'), text);
    });
  }

  test('while the key is derived, the window takes no key and no click', async () => {
    await w.setContent('x');
    await w.setPassword(passphrase);
    const { file } = await w.save('strong.txt', Strong);
    await w.setContent('kept');
    await w.setPassword('not it');
    const { page } = opened;
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#import')]);
    await chooser.accept([tempFile('strong.txt', file)]);
    await page.waitForSelector('#busy:not([hidden])');
    await page.focus('#content');
    await page.keyboard.type('typed');
    await page.click('#save');
    assert.strictEqual(await w.message(), messages.KeyDoesNotFit);
    assert.strictEqual(await w.content(), 'kept');
    assert.strictEqual(await page.$('#save-dialog[open]'), null, 'Save opened its dialog while busy');
  });

  test('a wrong passphrase, none, or a changed file is told and the box kept', async () => {
    await w.setContent('x');
    await w.setPassword(passphrase);
    const { file } = await w.save('strong.txt', Strong);
    const changed = Buffer.from(file);
    const at = changed.indexOf('---', 40) - 10; // in the armored payload
    changed[at] = changed[at] === 0x41 ? 0x42 : 0x41;
    const cases = [
      [file, 'not it', messages.KeyDoesNotFit],
      [file, '', messages.StrongFileNeedsPassword],
      [changed, passphrase, messages.StrongFileDamaged],
    ];
    for (const [bytes, password, message] of cases) {
      await w.setContent('kept');
      await w.setPassword(password);
      assert.strictEqual(await w.importFile(tempFile('strong.txt', bytes)), message);
      assert.strictEqual(await w.content(), 'kept');
    }
    await w.setPassword('');
    assert.strictEqual((await w.save('strong.txt', Strong)).message, messages.StrongNeedsPassword);
  });
});

test('a browser that starts no worker tells so at each command, and keeps the box', async () => {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.Worker = function Worker() { throw new DOMException('workers are not allowed', 'SecurityError'); };
  });
  await page.goto(pageUrl());
  const w = windowOf({ page, nextDownload: () => Object.assign(new Promise(() => {}), { cancel() {} }) });
  await w.setContent('kept');
  for (let i = 0; i < 2; ++i) {
    assert.strictEqual((await w.save('a.txt', Sealed)).message, messages.CryptoFailed);
    assert.strictEqual(await w.content(), 'kept');
  }
  await page.close();
});

describe('the window as a page', () => {
  const form = windowForm();
  const roles = Object.keys(form.controls);

  // Each control's box, relative to the window's client area.
  const places = (page) => page.evaluate((ids) => {
    const area = document.getElementById('window').getBoundingClientRect();
    return Object.fromEntries(ids.map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [id, { left: r.left - area.left - 1, top: r.top - area.top - 1, width: r.width, height: r.height,
        right: r.right, bottom: r.bottom, absoluteLeft: r.left, absoluteTop: r.top }];
    }));
  }, roles);

  test('on a desktop, every control sits where the form puts it', async () => {
    const opened = await openPage(browser, pageUrl(), { width: 1024, height: 768 });
    const at = await places(opened.page);
    for (const role of roles) {
      const want = form.controls[role];
      const got = at[role];
      assert.deepStrictEqual([got.left, got.top, got.width, got.height].map(Math.round),
        [want.left, want.top, want.width, want.height], role);
    }
    await opened.page.close();
  });

  for (const width of [360, 390, 430]) {
    test(`on a phone ${width} pixels wide, upright, everything fits, nothing overlaps, and a tap saves`, async () => {
      const viewport = { width, height: Math.round(width * 2), isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
      const opened = await openPage(browser, pageUrl(), viewport);
      const { page } = opened;
      const at = await places(page);
      const scrollWidth = await page.evaluate(() => document.scrollingElement.scrollWidth);
      assert.ok(scrollWidth <= width, `the page scrolls sideways: ${scrollWidth}`);
      for (const role of roles) {
        const r = at[role];
        assert.ok(r.absoluteLeft >= 0 && r.right <= width && r.absoluteTop >= 0 && r.bottom <= viewport.height,
          `${role} is off the screen: ${JSON.stringify(r)}`);
      }
      for (const role of ['import', 'save', 'password']) {
        assert.ok(at[role].height >= 44, `${role} is ${at[role].height} pixels high, too small to touch`);
      }
      assert.ok(at.content.height >= viewport.height / 2, 'the content box takes most of the screen');
      for (const a of roles) {
        for (const b of roles) {
          const [p, q] = [at[a], at[b]];
          const overlap = a < b && p.absoluteLeft < q.right && q.absoluteLeft < p.right &&
            p.absoluteTop < q.bottom && q.absoluteTop < p.bottom;
          assert.ok(!overlap, `${a} and ${b} overlap`);
        }
      }

      const w = windowOf(opened);
      await w.setContent('abc');
      await page.tap('#save');
      await page.waitForSelector('#save-dialog[open]');
      await page.$eval('#save-name', (box) => { box.value = 'phone'; });
      const download = opened.nextDownload();
      await page.tap('#save-ok');
      assert.strictEqual(fs.readFileSync(await download, 'latin1'), 'D3D0D130E959E48');
      assert.strictEqual(path.basename(await download), 'phone.txt', 'the suffix is added');
      await page.close();
    });
  }

  test('screen readers hear each control by the windows\' names', async () => {
    const opened = await openPage(browser, pageUrl());
    const tree = await opened.page.accessibility.snapshot({ interestingOnly: true });
    const named = [];
    const walk = (node) => {
      if (['textbox', 'button', 'link'].includes(node.role)) named.push(`${node.role} ${node.name}`);
      (node.children ?? []).forEach(walk);
    };
    walk(tree);
    assert.deepStrictEqual(named.sort(), [
      `button ${form.controls.import.text}`,
      `button ${form.controls.save.text}`,
      `link ${form.controls.credit.text}`,
      `textbox ${form.controls.passwordCaption.text}`,
      `textbox ${form.messages.contentBoxName}`,
    ].sort());
    assert.strictEqual(await opened.page.$eval('#credit', (a) => a.href), form.creditAddress);
    await opened.page.close();
  });

  test('Tab and Shift+Tab go round the form\'s order, and the keyboard alone saves', async () => {
    const opened = await openPage(browser, pageUrl());
    const { page } = opened;
    const focused = () => page.evaluate(() => document.activeElement.id);
    assert.strictEqual(await focused(), form.initialFocus);
    const forward = [];
    for (let i = 0; i < form.tabOrder.length; ++i) {
      await page.keyboard.press('Tab');
      forward.push(await focused());
    }
    assert.deepStrictEqual(forward, [...form.tabOrder.slice(1), form.tabOrder[0]]);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.strictEqual(await focused(), form.tabOrder[form.tabOrder.length - 1]);

    await page.focus('#content');
    await page.keyboard.type('abc');
    await page.keyboard.press('Tab'); // Import
    await page.keyboard.press('Tab'); // Save
    await page.keyboard.press('Enter');
    await page.waitForSelector('#save-dialog[open]');
    await page.keyboard.type('keys');
    const download = opened.nextDownload();
    await page.keyboard.press('Enter');
    assert.strictEqual(fs.readFileSync(await download, 'latin1'), 'D3D0D130E959E48');
    await page.close();
  });
});
