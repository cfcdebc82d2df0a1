// Makes the page: one self-contained HTML file that holds its style, its
// script (the crypto primitives, the core compiled to WebAssembly, the worker,
// the flow and the page) and nothing it would have to fetch; and beside it in
// site/ what a web server needs for the installable page, which works offline
// once visited (a web app manifest, a service worker, icons).
//
//   node make_page.js --form FORM.json --module MODULE.js --icons DIR
//                     --modules NODE_MODULES --out PAGE.html --site DIR
//
// The captions, places, Tab order and messages come from the window's form
// (FORM.json, written by page_form from ui/form.h and ui/messages.h).
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const source = path.join(__dirname, '..', 'src');

function options(argv) {
  const named = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || argv[i + 1] === undefined) throw new Error(`usage: see ${__filename}`);
    named[argv[i].slice(2)] = argv[i + 1];
  }
  for (const required of ['form', 'module', 'icons', 'modules', 'out', 'site']) {
    if (!named[required]) throw new Error(`make_page.js: --${required} is missing`);
  }
  return named;
}

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

const sha256 = (text) => crypto.createHash('sha256').update(text, 'utf8').digest('base64');

// The primitives from the npm packages, in one script that sets a global.
async function bundlePrimitives(modules) {
  const esbuild = require(path.join(modules, 'esbuild'));
  const built = await esbuild.build({
    entryPoints: [path.join(source, 'primitives.js')],
    nodePaths: [modules],
    bundle: true,
    minify: true,
    format: 'iife',
    target: 'es2020',
    write: false,
    legalComments: 'none',
  });
  return built.outputFiles[0].text;
}

// Where the form puts each control in the window's client area, which the
// desktop's layout in page.css places them by.
function placeRules(form) {
  const place = (c) => `--left: ${c.left}px; --top: ${c.top}px; --width: ${c.width}px; --height: ${c.height}px;`;
  const rules = [`#window { --width: ${form.clientWidth}px; --height: ${form.clientHeight}px; }`];
  for (const [role, c] of Object.entries(form.controls)) rules.push(`#${role} { ${place(c)} }`);
  rules.push(`#credit { color: ${form.creditColor}; --font-size: ${form.creditCharHeight}px; }`);
  return `${rules.join('\n')}\n`;
}

async function main() {
  const o = options(process.argv.slice(2));
  const form = JSON.parse(fs.readFileSync(o.form, 'utf8'));
  const read = (name) => fs.readFileSync(path.join(source, name), 'utf8');

  // One script for the page and for its worker, which is made from its text.
  const script = [
    await bundlePrimitives(o.modules),
    fs.readFileSync(o.module, 'utf8'),
    `const txtsealForm = ${JSON.stringify(form)};`,
    read('worker.js'),
    read('flow.js'),
    read('page.js'),
    `if (typeof document === 'undefined') txtsealWorker(self, txtsealForm);
else txtsealPage(txtsealForm, document.getElementById('txtseal-script').textContent);`,
  ].join('\n');
  // Text that would end the script element early, or change how it is read.
  for (const bad of ['</script', '<!--']) {
    if (script.toLowerCase().includes(bad)) throw new Error(`make_page.js: the script holds "${bad}"`);
  }
  const style = read('page.css') + placeRules(form);

  // Only the inlined script and style, the WebAssembly they compile, the
  // worker made from a blob and, served from a web server, the service worker
  // and manifest beside the page: nothing else may load, and nothing may be sent.
  const csp = [
    "default-src 'none'",
    `script-src 'sha256-${sha256(`\n${script}\n`)}' 'wasm-unsafe-eval'`,
    `style-src 'sha256-${sha256(`\n${style}\n`)}'`,
    'img-src data:',
    "worker-src blob: 'self'",
    "manifest-src 'self'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');

  // What the page holds of others' work, and their terms, at its top.
  const license = (name) => fs.readFileSync(path.join(o.modules, name, 'LICENSE'), 'utf8').trim();
  const notices = `<!--
txtseal: MIT license, see LICENSE in its source.

This page contains @noble/hashes, under these terms:

${license('@noble/hashes')}

and @noble/ciphers, under these:

${license('@noble/ciphers')}

Its WebAssembly contains emscripten's runtime and the C and C++ libraries it
builds with (musl: MIT; libc++ and libc++abi: Apache-2.0 WITH LLVM-exception;
emscripten: MIT), whose terms are in the copyright file of Debian's emscripten
package (/usr/share/doc/emscripten/copyright).
-->`;

  const icon = fs.readFileSync(path.join(o.icons, 'icon-32.png')).toString('base64');
  const values = {
    csp,
    title: form.title,
    icon: `data:image/png;base64,${icon}`,
    creditAddress: form.creditAddress,
  };
  const lookup = (name) => {
    if (name in values) return escapeHtml(values[name]);
    const found = name.split('.').reduce((at, key) => (at === undefined ? at : at[key]), form);
    if (typeof found !== 'string') throw new Error(`make_page.js: nothing for {{${name}}}`);
    return escapeHtml(found);
  };
  const options_ = form.fileTypes
    .map((type, i) => `<option value="${i}">${escapeHtml(type.description)}</option>`)
    .join('');
  // The style and the script go in as they are, the rest escaped.
  const page = read('page.html').replace(/\{\{([\w.]+)\}\}/g, (_, name) => {
    if (name === 'style') return style;
    if (name === 'script') return script;
    if (name === 'fileTypeOptions') return options_;
    if (name === 'notices') return notices;
    return lookup(name);
  });
  fs.writeFileSync(o.out, page);

  // The installable page: the same file, its manifest, icons and the service
  // worker that keeps them; a new page makes a new cache.
  fs.mkdirSync(o.site, { recursive: true });
  const pageName = path.basename(o.out);
  fs.writeFileSync(path.join(o.site, pageName), page);
  const icons = [192, 512].map((size) => {
    fs.copyFileSync(path.join(o.icons, `icon-${size}.png`), path.join(o.site, `icon-${size}.png`));
    return { src: `icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png' };
  });
  const manifest = {
    name: form.title,
    short_name: form.title,
    lang: 'zh-CN',
    start_url: pageName,
    scope: './',
    display: 'standalone',
    background_color: '#f0f0f0',
    theme_color: '#f0f0f0',
    icons,
  };
  fs.writeFileSync(path.join(o.site, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');
  const kept = [pageName, 'manifest.webmanifest', ...icons.map((i) => i.src)];
  const version = crypto.createHash('sha256').update(page).digest('hex').slice(0, 16);
  fs.writeFileSync(
    path.join(o.site, 'sw.js'),
    read('sw.js').replace('{{version}}', version).replace('{{files}}', JSON.stringify(kept)),
  );
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
