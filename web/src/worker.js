// The page's worker: the core, compiled to WebAssembly, does Import's and
// Save's work here (the key's derivation takes about a second, a large text
// its share), so the page keeps answering. A request is one of the core's
// two steps (page_api.cpp):
//
//   { op: 'import', file, password, limit }
//       the file (a File) read a piece at a time, as the windows read theirs:
//       { ok, format, lineBreaks, text, message }
//   { op: 'save', format, text, lineBreaks, password }
//       { ok, file, message }, the file's bytes transferred
//
// Whether a string of the page is well-formed (no lone surrogate) is told
// here, before it is made UTF-8, which would hide it.
function txtsealWorker(scope, form) {
  const ready = createTxtsealModule();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const wellFormed = (s) => (s.isWellFormed ? s.isWellFormed() : !/[\uD800-\uDFFF]/u.test(s));

  // Copies bytes into the module's memory; wiped there and here, and freed, by run.
  function place(module, held, bytes) {
    const at = module._malloc(Math.max(bytes.length, 1));
    if (at === 0) throw new RangeError('no memory');
    module.HEAPU8.set(bytes, at);
    held.push([at, bytes]);
    return at;
  }

  // The file, read as the core asks.
  function fileOf(file) {
    const reader = new FileReaderSync();
    return {
      size: file.size,
      read: (offset, size) => new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + size))),
    };
  }

  function call(module, request, held) {
    const password = encoder.encode(request.password);
    const passwordAt = place(module, held, password);
    const passwordWellFormed = wellFormed(request.password) ? 1 : 0;
    if (request.op === 'import') {
      const name = encoder.encode(request.file.name);
      module.txtsealFile = fileOf(request.file);
      return module._txtseal_import(place(module, held, name), name.length, passwordAt, password.length,
        passwordWellFormed, request.limit);
    }
    const text = encoder.encode(request.text);
    return module._txtseal_save(request.format, place(module, held, text), text.length,
      wellFormed(request.text) ? 1 : 0, request.lineBreaks, passwordAt, password.length, passwordWellFormed);
  }

  function run(module, request) {
    const held = [];
    let result = 0;
    try {
      result = call(module, request, held);
      const heap = module.HEAPU8;
      const part = (pointer, size) => heap.subarray(pointer, pointer + size);
      const reply = {
        ok: module._txtseal_result_ok(result) === 1,
        format: module._txtseal_result_format(result),
        lineBreaks: module._txtseal_result_line_breaks(result),
        message: decoder.decode(part(module._txtseal_result_message(result), module._txtseal_result_message_size(result))),
      };
      if (reply.ok) {
        const data = part(module._txtseal_result_data(result), module._txtseal_result_data_size(result));
        if (request.op === 'import') reply.text = decoder.decode(data);
        else reply.file = data.slice().buffer;
      }
      return reply;
    } finally {
      module._txtseal_result_free(result);
      delete module.txtsealFile;
      // The text and the password leave nothing behind in the module's memory.
      for (const [at, bytes] of held) {
        module.HEAPU8.fill(0, at, at + bytes.length);
        module._free(at);
        bytes.fill(0);
      }
    }
  }

  scope.onmessage = async (event) => {
    const request = event.data;
    let reply;
    try {
      reply = run(await ready, request);
    } catch (e) {
      // A buffer the browser would not give; or the module failed, which is
      // told as the windows tell their crypto library's failure.
      reply = { ok: false, message: e instanceof RangeError ? form.messages.outOfMemory : form.messages.cryptoFailed };
    }
    reply.id = request.id;
    scope.postMessage(reply, reply.file ? [reply.file] : []);
  };
}
