// Debian's chromium, headless, driven through puppeteer-core, and the page's
// parts as a person uses them: typing, the buttons, the save dialog, the
// file picker, downloads. Shared by the page's tests and its benchmark.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through ctest (ctest --preset web)`);
  return value;
};

async function launch() {
  return puppeteer.launch({
    executablePath: process.env.TXTSEAL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', // as root
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-gpu',
    ],
  });
}

// A page of the browser opened at url, with what it asks of the network, the
// policy violations and the errors it reports kept, and its downloads written
// to a folder of its own.
async function openPage(browser, url, viewport = { width: 800, height: 600 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const seen = { requests: [], errors: [] };
  page.on('request', (request) => seen.requests.push(request.url()));
  page.on('pageerror', (error) => seen.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') seen.errors.push(message.text());
  });
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'txtseal-downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  const waiting = [];
  const names = new Map();
  cdp.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
  cdp.on('Browser.downloadProgress', (e) => {
    if (e.state !== 'completed') return;
    const next = waiting.shift();
    if (next) next(path.join(downloads, names.get(e.guid)));
  });
  await page.evaluateOnNewDocument(() => {
    window.txtsealViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.txtsealViolations.push(e.violatedDirective));
  });
  await page.goto(url, { waitUntil: 'load' });
  return {
    page,
    seen,
    downloads,
    // The next download's path, once it is complete; cancel() stops waiting,
    // so a save that ended in a message leaves no waiter for the next one.
    nextDownload() {
      let waiter;
      const download = new Promise((resolve) => {
        waiter = resolve;
        waiting.push(resolve);
      });
      download.cancel = () => {
        const at = waiting.indexOf(waiter);
        if (at >= 0) waiting.splice(at, 1);
      };
      return download;
    },
  };
}

// The page's parts as a person reaches them.
function windowOf(opened) {
  const { page } = opened;
  const self = {
    async setContent(text) {
      await page.$eval('#content', (box, t) => {
        box.value = t;
        box.dispatchEvent(new Event('input'));
      }, text);
    },
    content: () => page.$eval('#content', (box) => box.value),
    async setPassword(text) {
      await page.$eval('#password', (box, t) => {
        box.value = t;
      }, text);
    },
    // Save in the format given (0 sealed, 1 strong): the file's bytes, or
    // the message the page showed instead.
    async save(name, format) {
      await page.click('#save');
      await page.waitForSelector('#save-dialog[open]');
      await page.$eval('#save-name', (box, n) => {
        box.value = n;
      }, name);
      await page.select('#save-type', String(format));
      const download = opened.nextDownload();
      await page.click('#save-ok');
      const outcome = await Promise.race([
        download.then((file) => ({ file: fs.readFileSync(file) })),
        page.waitForSelector('#message[open]', { timeout: 120000 }).then(() => ({})),
      ]);
      if (outcome.file) return outcome;
      download.cancel();
      return { message: await self.dismissMessage() };
    },
    // Import of a file through the picker: the message shown, if any, once
    // the page is done. Done is when a message shows or the box changes, so
    // the box must hold something the file does not. The question asked
    // before typed text is replaced is answered yes, or as `answer` says;
    // `asked`, when given, collects it.
    async importFile(file, { answer = 'yes', asked = [] } = {}) {
      const before = await self.content();
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#import')]);
      await chooser.accept([file]);
      const settled = () => page.waitForFunction(
        (b) => document.querySelector('#message[open], #question[open]') ||
          document.getElementById('content').value !== b,
        { timeout: 120000 }, before);
      await settled();
      if (await page.$('#question[open]')) {
        asked.push(await page.$eval('#question-text', (p) => p.textContent));
        await page.click(`#question-${answer}`);
        await page.waitForFunction(() => !document.querySelector('#question[open]'));
        if (answer === 'no') return null;
        await settled();
      }
      const open = await page.$('#message[open]');
      return open ? self.dismissMessage() : null;
    },
    // The message the page shows next, once dismissed.
    async message() {
      await page.waitForSelector('#message[open]');
      return self.dismissMessage();
    },
    async dismissMessage() {
      const text = await page.$eval('#message-text', (p) => p.textContent);
      await page.click('#message-ok');
      await page.waitForFunction(() => !document.querySelector('#message[open]'));
      await page.waitForFunction(() => document.getElementById('busy').hidden, { timeout: 120000 });
      return text;
    },
  };
  return self;
}

// The windows' messages, read from ui/messages.h: name (without its k) to text.
function windowMessages() {
  const header = fs.readFileSync(path.join(env('TXTSEAL_SOURCE'), 'ui', 'messages.h'), 'utf8');
  const found = {};
  for (const [, name, literals] of header.matchAll(/constexpr std::string_view k(\w+) =((?:\s*"(?:[^"\\]|\\.)*")+);/g)) {
    found[name] = [...literals.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => JSON.parse(`"${m[1]}"`)).join('');
  }
  return found;
}

// The window's form as the page's build wrote it from ui/form.h.
const windowForm = () => JSON.parse(fs.readFileSync(env('TXTSEAL_FORM'), 'utf8'));

// Writes bytes to a new file in a temporary folder; its path.
function tempFile(name, bytes) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'txtseal-web-'));
  const file = path.join(folder, name);
  fs.writeFileSync(file, bytes);
  return file;
}

module.exports = { env, launch, openPage, windowOf, tempFile, windowMessages, windowForm };
