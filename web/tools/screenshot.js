// The page's screenshots for the documentation, in headless chromium: the
// window on a desktop (with a small margin around it) and the whole screen
// of a phone held upright, each with the sample text and password the
// desktop screenshots show.
//
//   node screenshot.js PAGE.html DOCS_DIR
'use strict';
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { launch, openPage, windowOf } = require('../tests/browser.js');

const sample = '这是一段要加密保存的文字。\n第二行：明天上午十点开会。';
const password = 'my密码2024';
const margin = 8;

async function shoot(browser, url, viewport, out, clipToWindow) {
  const opened = await openPage(browser, url, viewport);
  const w = windowOf(opened);
  await w.setContent(sample);
  await w.setPassword(password);
  await opened.page.$eval('#content', (box) => box.setSelectionRange(box.value.length, box.value.length));
  let clip;
  if (clipToWindow) {
    const r = await opened.page.$eval('#window', (e) => e.getBoundingClientRect().toJSON());
    clip = { x: r.x - margin, y: r.y - margin, width: r.width + 2 * margin, height: r.height + 2 * margin };
  }
  await opened.page.screenshot({ path: out, clip });
  await opened.page.close();
  console.log(`screenshot: wrote ${out}`);
}

async function main() {
  const [page, docs] = process.argv.slice(2);
  if (!page || !docs) throw new Error('usage: node screenshot.js PAGE.html DOCS_DIR');
  const url = pathToFileURL(page).href;
  const browser = await launch();
  try {
    await shoot(browser, url, { width: 800, height: 600 }, path.join(docs, 'screenshot-web-desktop.png'), true);
    await shoot(browser, url, { width: 390, height: 760, isMobile: true, hasTouch: true },
      path.join(docs, 'screenshot-web-phone.png'), false);
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
