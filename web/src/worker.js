// The page's worker: the core, compiled to WebAssembly, does the slow work
// here (the key's derivation takes about a second, a large text its share),
// so the page keeps answering. Each request names an operation of the core's
// page interface (page_api.cpp) and is answered with its result; files come
// and go as transferred bytes, texts and passwords as strings.
function txtsealWorker(scope, form) {
  const ready = createTxtsealModule();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // Copies bytes into the module's memory; freed by the caller.
  function place(module, bytes) {
    const at = module._malloc(Math.max(bytes.length, 1));
    if (at === 0) throw new RangeError('no memory');
    module.HEAPU8.set(bytes, at);
    return at;
  }

  const calls = {
    open: (module, request) => [new Uint8Array(request.file), request.password, module._txtseal_open],
    seal: (module, request) => [encoder.encode(request.text), request.password, module._txtseal_seal],
    encrypt: (module, request) => [encoder.encode(request.text), request.password, module._txtseal_encrypt],
  };

  function run(module, request) {
    const [input, password, call] = calls[request.op](module, request);
    const passwordBytes = encoder.encode(password);
    const held = [];
    let result = 0;
    try {
      held.push(place(module, input));
      held.push(place(module, passwordBytes));
      result = call(held[0], input.length, held[1], passwordBytes.length);
      const heap = module.HEAPU8;
      const part = (pointer, size) => heap.subarray(pointer, pointer + size);
      const reply = {
        ok: module._txtseal_result_ok(result) === 1,
        format: module._txtseal_result_format(result),
        message: decoder.decode(part(module._txtseal_result_message(result), module._txtseal_result_message_size(result))),
      };
      const data = part(module._txtseal_result_data(result), module._txtseal_result_data_size(result));
      if (request.op === 'open') reply.text = decoder.decode(data);
      else reply.file = data.slice().buffer;
      return reply;
    } finally {
      module._txtseal_result_free(result);
      // The text and the password leave nothing behind in the module's memory.
      const sizes = [input.length, passwordBytes.length];
      held.forEach((at, i) => {
        module.HEAPU8.fill(0, at, at + sizes[i]);
        module._free(at);
      });
      passwordBytes.fill(0);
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
