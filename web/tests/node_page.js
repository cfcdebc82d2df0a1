// The page's worker and flow under node, on the page's module built for node:
// what the browser gives them is stood in for by plain objects (a file of
// bytes, a worker's scope), so their steps run without a browser.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { pathToFileURL } = require('node:url');
const { env } = require('./browser.js');

// The primitives the backends call, as the page's script sets them.
async function loadPrimitives() {
  const modules = process.env.NODE_PATH;
  const load = (name) => import(pathToFileURL(path.join(modules, name)).href);
  const [{ md5 }, { scrypt }, { hmac }, { sha256 }, { chacha20poly1305 }, { equalBytes }] = await Promise.all([
    load('@noble/hashes/legacy.js'), load('@noble/hashes/scrypt.js'), load('@noble/hashes/hmac.js'),
    load('@noble/hashes/sha2.js'), load('@noble/ciphers/chacha.js'), load('@noble/ciphers/utils.js')]);
  globalThis.txtsealPrimitives = { md5, scrypt, hmac, sha256, chacha20poly1305, equalBytes };
}

// A file as the page's picker gives one, of these bytes; one that fails is
// read as a file removed since it was chosen.
function pageFile(name, bytes, { fails = false } = {}) {
  const data = Buffer.from(bytes);
  return {
    name,
    size: data.length,
    slice: (start, end) => ({ data: data.subarray(start, end), fails }),
  };
}

// The worker's synchronous reader, for the files above.
class FileReaderSync {
  readAsArrayBuffer(blob) {
    if (blob.fails) throw new Error('The requested file could not be read.');
    return blob.data.buffer.slice(blob.data.byteOffset, blob.data.byteOffset + blob.data.length);
  }
}

const source = (name) => fs.readFileSync(path.join(env('TXTSEAL_SOURCE'), 'web', 'src', name), 'utf8');

// The page's form, its worker on a module of its own, and its flow's maker:
// work(request) answers as the page's worker does.
async function nodePage() {
  await loadPrimitives();
  globalThis.FileReaderSync = FileReaderSync;
  globalThis.createTxtsealModule = require(env('TXTSEAL_MODULE_NODE'));
  const form = JSON.parse(fs.readFileSync(env('TXTSEAL_FORM'), 'utf8'));
  vm.runInThisContext(`${source('worker.js')}\n${source('flow.js')}\nglobalThis.txtsealWorker = txtsealWorker;
globalThis.txtsealFlow = txtsealFlow;`);
  const scope = {};
  globalThis.txtsealWorker(scope, form);
  let answer;
  scope.postMessage = (reply) => answer(reply);
  let nextId = 1;
  const work = (request) => new Promise((resolve) => {
    answer = resolve;
    scope.onmessage({ data: { ...request, id: nextId++ } });
  });
  return { form, work, flow: (ui) => globalThis.txtsealFlow(ui, form) };
}

module.exports = { nodePage, pageFile };
