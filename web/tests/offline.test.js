// The installable page served from a web server on this machine: it offers
// its manifest, its service worker keeps it, and once the server is gone
// the page opens and works all the same.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { test } = require('node:test');
const { env, launch, openPage, windowOf } = require('./browser.js');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png' };

// A static server of the site's folder on the loopback address; what it served.
function serve(folder) {
  const served = [];
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(folder, name);
    served.push(name);
    if (name.includes('..') || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, served })));
}

test('served once, the page is installable and then works with the server stopped', async () => {
  const { server, served } = await serve(env('TXTSEAL_SITE'));
  const url = `http://127.0.0.1:${server.address().port}/txtseal.html`;
  const browser = await launch();
  try {
    const opened = await openPage(browser, url);
    const { page } = opened;
    // Installed: the worker is active and the page under its control.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload({ waitUntil: 'load' });
    assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the page is not controlled');
    const manifest = await page.evaluate(() => document.querySelector('link[rel=manifest]').href);
    assert.ok(served.includes('manifest.webmanifest') && served.includes('sw.js'), `served: ${served}`);
    assert.match(manifest, /manifest\.webmanifest$/);
    const { errors } = await page.createCDPSession().then((cdp) => cdp.send('Page.getAppManifest'));
    assert.deepStrictEqual(errors, []);

    await new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    });
    await page.reload({ waitUntil: 'load' });
    const w = windowOf(opened);
    await w.setContent('abc');
    const saved = await w.save('offline.txt', 0);
    assert.strictEqual(saved.file?.toString('latin1'), 'D3D0D130E959E48', saved.message);
  } finally {
    await browser.close();
    server.closeAllConnections();
    server.close();
  }
});
