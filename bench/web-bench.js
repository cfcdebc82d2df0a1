// The web page's figures, printed beside their goals; nothing is asserted.
// Run by bench/web-bench.sh, which builds what it needs:
//
//   the single file's size, and gzipped (goal: at most 250 KB);
//   its load from file:// until the worker answers (goal: under 0.5 s);
//   16 MiB sealed and unsealed in the worker (goal: under 1 s each), and as
//     much text as the window's box takes through the window (the text into
//     the box, Save to the download; Import to the box);
//   scrypt at work factor 18 in the worker beside txtseal-cli on this machine
//     (goal: within 1.3 times);
//   the largest gap of a 10 ms timer on the page's thread during a strong
//     Save and a strong Import (goal: at most 100 ms), beside a sealed Save of
//     a few bytes, whose dialog and download are a strong Save's too, and
//     beside a worker that only spins for a second, with no page code at all:
//     the gaps this machine's cores alone leave.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const { pathToFileURL } = require('node:url');
const zlib = require('node:zlib');
const { env, launch, openPage, windowOf, tempFile, windowForm } = require('../web/tests/browser.js');

const runs = Number(process.env.TXTSEAL_BENCH_RUNS || 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const row = (what, figure, goal) => console.log(`${what.padEnd(66)} ${figure.padStart(16)}   ${goal}`);

// 16 MiB of text in lines of 76 characters and CR LF, Chinese and ASCII.
function sixteenMiB() {
  const line = `${'中文与 ASCII 混排的一行 '.repeat(3)}0123456789abcdefghijklmnopqrstuvwxyz`.slice(0, 76) + '\r\n';
  const lineBytes = Buffer.byteLength(line);
  const lines = Math.floor((16 << 20) / lineBytes);
  return line.repeat(lines) + 'x'.repeat((16 << 20) - lines * lineBytes);
}

// txtseal-cli's sealed file of a UTF-8 text, with no password.
const cliSeal = (text) => execFileSync(env('TXTSEAL_CLI'), ['seal', '--utf8', '--passphrase-file', tempFile('p', '')],
  { input: Buffer.from(text), maxBuffer: 1 << 28 });

// Work given to a worker of the page's own script, as the page gives it: a
// fresh worker for each request, ready before it is timed; milliseconds
// until the answer, median of runs. An Import's file comes as the text of its
// bytes, all ASCII, and goes to the worker as a File, as the picker's does.
async function inWorker(page, request, times) {
  return page.evaluate(async (req, n) => {
    const script = URL.createObjectURL(new Blob([document.getElementById('txtseal-script').textContent]));
    const bytes = req.fileText === undefined ? undefined : Uint8Array.from(req.fileText, (c) => c.charCodeAt(0));
    const took = [];
    for (let i = 0; i < n; ++i) {
      const worker = new Worker(script);
      const ask = (r) => new Promise((resolve) => {
        worker.onmessage = (e) => resolve(e.data);
        worker.postMessage(r);
      });
      await ask({ id: 0, op: 'save', format: 0, text: '', lineBreaks: 0, password: '' }); // the module is ready
      const { fileText, ...rest } = req;
      const request = bytes ? { ...rest, file: new File([bytes], 'file.txt') } : rest;
      const start = performance.now();
      const reply = await ask({ ...request, id: i + 1 });
      took.push(performance.now() - start);
      worker.terminate();
      if (!reply.ok) throw new Error(reply.message);
    }
    return took.sort((a, b) => a - b)[Math.floor(n / 2)];
  }, request, times);
}

// Starts a 10 ms timer on the page's thread; later, the largest gap it saw.
const startTicks = (page) => page.evaluate(() => {
  window.benchGap = 0;
  let last = performance.now();
  window.benchTimer = setInterval(() => {
    const now = performance.now();
    window.benchGap = Math.max(window.benchGap, now - last);
    last = now;
  }, 10);
});
const stopTicks = (page) => page.evaluate(() => {
  clearInterval(window.benchTimer);
  return window.benchGap;
});

// Once the page has drawn a frame with the content box laid out.
const laidOut = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
  document.getElementById('content').getBoundingClientRect();
  resolve();
})));

async function main() {
  const pageFile = env('TXTSEAL_PAGE');
  const url = pathToFileURL(pageFile).href;
  const bytes = fs.readFileSync(pageFile);
  console.log(`${'figure'.padEnd(66)} ${'measured'.padStart(16)}   goal`);
  row('txtseal.html', `${(bytes.length / 1000).toFixed(1)} KB`, 'at most 250 KB');
  row('txtseal.html gzipped', `${(zlib.gzipSync(bytes, { level: 9 }).length / 1000).toFixed(1)} KB`, '');

  const browser = await launch();
  try {
    // Load: a new tab each time; the page's own clock from its navigation to
    // the load event, then a worker made from the page's script as the page
    // makes its own, until it answers a first seal.
    const loads = [];
    const workers = [];
    for (let i = 0; i < runs; ++i) {
      const page = await browser.newPage();
      await page.goto(url, { waitUntil: 'load' });
      const [load, worker] = await page.evaluate(async () => {
        const start = performance.now();
        const script = document.getElementById('txtseal-script').textContent;
        const w = new Worker(URL.createObjectURL(new Blob([script])));
        await new Promise((resolve) => {
          w.onmessage = resolve;
          w.postMessage({ id: 1, op: 'save', format: 0, text: 'abc', lineBreaks: 0, password: '' });
        });
        w.terminate();
        return [performance.getEntriesByType('navigation')[0].loadEventEnd, performance.now() - start];
      });
      loads.push(load);
      workers.push(worker);
      await page.close();
    }
    row('load from file://, navigation to the load event', ms(median(loads)), '');
    row('  then a worker of its script, made until it has sealed', ms(median(workers)), '');
    row('  together', ms(median(loads) + median(workers)), 'under 500 ms');

    const opened = await openPage(browser, url);
    const { page } = opened;
    const w = windowOf(opened);
    // The page's box holds line breaks as LF and its Save writes them as CR LF.
    const text = sixteenMiB();
    const boxText = text.replace(/\r\n/g, '\n');
    row('16 MiB sealed in the worker (text to file)',
      ms(await inWorker(page, { op: 'save', format: 0, text: boxText, lineBreaks: 0, password: '' }, runs)), 'under 1 s');
    const sealed = cliSeal(text);
    row('16 MiB unsealed in the worker (file to text)',
      ms(await inWorker(page, { op: 'import', fileText: sealed.toString('latin1'), password: '', limit: 2 ** 31 }, runs)),
      'under 1 s');

    // Through the window, with as much text as its box takes: the box, Save,
    // the download; Import, the box. The text is laid out in the box before
    // Save starts, which the row above Save times on its own.
    const limit = windowForm().contentLimit;
    const full = boxText.slice(0, limit - 1) + 'x';
    const fullFile = cliSeal(full.replace(/\n/g, '\r\n'));
    const size = `${(limit / 1e6).toFixed(0)} M characters (${(fullFile.length / 2 ** 21).toFixed(1)} MiB of text)`;
    let start = Date.now();
    await w.setContent(full);
    await laidOut(page);
    row(`${size}: set into the box and laid out`, ms(Date.now() - start), '');
    start = Date.now();
    const saved = await w.save('big.txt', 0);
    row(`${size}: Save, sealed, OK to the download`, ms(Date.now() - start), '');
    if (!saved.file || !saved.file.equals(fullFile)) console.log('  (the saved file is not txtseal-cli\'s!)');
    const file = tempFile('big.txt', fullFile);
    await w.setContent('(before)');
    start = Date.now();
    await w.importFile(file);
    const imported = Date.now() - start;
    await laidOut(page);
    row(`${size}: Import, chosen to the text in the box`, ms(imported), '');
    row('  and until the box has laid it out', ms(Date.now() - start), '');
    await w.setContent('');

    // scrypt: an encryption of one byte is one scrypt at work factor 18.
    const worker = await inWorker(page, { op: 'save', format: 1, text: 'x', lineBreaks: 0, password: 'passphrase' }, 3);
    const passphraseFile = tempFile('passphrase', 'passphrase\n');
    const plain = tempFile('plain', 'x');
    const native = [];
    for (let i = 0; i < 3; ++i) {
      const s = process.hrtime.bigint();
      execFileSync(env('TXTSEAL_CLI'), ['encrypt', '--passphrase-file', passphraseFile, '-o', `${plain}.age`, plain]);
      native.push(Number(process.hrtime.bigint() - s) / 1e6);
    }
    row('scrypt at 18 in the worker (an encryption of one byte)', ms(worker), '');
    row('scrypt at 18 natively (txtseal-cli encrypt of one byte)', ms(median(native)), '');
    row('  the worker against the native program', `${(worker / median(native)).toFixed(2)} x`, 'within 1.3 x');

    // The page's thread while the key is derived in the worker, in a page of
    // its own, past the large texts above and what their memory costs.
    await page.close();
    const fresh = await openPage(browser, url);
    const { page: page2 } = fresh;
    const w2 = windowOf(fresh);
    await responsiveness(page2, w2);
  } finally {
    await browser.close();
  }
}

// The largest gaps of the page's timer during strong Saves and Imports, the
// median of runs and the worst.
async function responsiveness(page, w) {
  const saves = [];
  const imports = [];
  const plain = [];
  for (let i = 0; i < runs; ++i) {
    // The same steps with no key to derive: the dialog and the download alone.
    await w.setPassword('');
    await w.setContent('abc');
    await startTicks(page);
    await w.save('sealed.txt', 0);
    plain.push(await stopTicks(page));
    await w.setPassword('passphrase');
    await w.setContent('中文 text');
    await startTicks(page);
    const strong = await w.save('strong.txt', 1);
    saves.push(await stopTicks(page));
    await w.setContent('(before)');
    await startTicks(page);
    await w.importFile(tempFile('strong.txt', strong.file));
    imports.push(await stopTicks(page));
  }
  const spins = [];
  for (let i = 0; i < runs; ++i) {
    await startTicks(page);
    await page.evaluate(() => new Promise((resolve) => {
      const spin = 'const end = performance.now() + 1000; while (performance.now() < end); postMessage(0);';
      const worker = new Worker(URL.createObjectURL(new Blob([spin])));
      worker.onmessage = () => {
        worker.terminate();
        resolve();
      };
    }));
    spins.push(await stopTicks(page));
  }
  const figure = (gaps) => `${ms(median(gaps))}, ${ms(Math.max(...gaps))}`;
  row('largest gap of a 10 ms timer beside a worker spinning for 1 s', figure(spins), '(the machine alone)');
  row('largest gap of a 10 ms timer during a sealed Save of 3 bytes', figure(plain), '(the dialog, the download)');
  row('largest gap of a 10 ms timer during a strong Save (median, worst)', figure(saves), 'at most 100 ms');
  row('largest gap of a 10 ms timer during a strong Import (median, worst)', figure(imports), 'at most 100 ms');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
