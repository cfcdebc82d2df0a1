// The page: the window's controls, its dialogs, files in and out, and the
// worker that does the slow work. What the commands do is the flow's
// (txtsealFlow); this only turns the page's events into its calls and gives
// it the page's parts.
function txtsealPage(form, scriptText) {
  const $ = (id) => document.getElementById(id);
  const content = $('content');
  const password = $('password');
  const windowArea = $('window');

  // The worker runs this same script, made from its text: no file to fetch.
  // Each command gets a fresh one, started while the page waits for the
  // next: what a command leaves in a worker (memory grown for a large text,
  // the 256 MiB of a key's derivation, which slow the next derivation in the
  // same worker by half) goes with it.
  const workerScript = URL.createObjectURL(new Blob([scriptText], { type: 'text/javascript' }));
  const pending = new Map();
  let nextId = 1;
  // A worker that cannot start (a browser without workers, or whose policy
  // forbids them) or whose script fails answers every request, then and
  // later, with the failure, rather than leave the window busy for good.
  const broken = { ok: false, message: form.messages.cryptoFailed };
  let workerFailed = false;
  function startWorker() {
    let started;
    try {
      started = new Worker(workerScript);
    } catch (e) {
      workerFailed = true;
      return null;
    }
    started.onmessage = (event) => {
      const done = pending.get(event.data.id);
      pending.delete(event.data.id);
      if (pending.size === 0) {
        setBusy(false);
        started.terminate();
        worker = startWorker();
      }
      done(event.data);
    };
    started.onerror = (event) => {
      event.preventDefault();
      workerFailed = true;
      const failed = [...pending.values()];
      pending.clear();
      setBusy(false);
      for (const done of failed) done(broken);
    };
    return started;
  }
  let worker = startWorker();

  // While the worker works, the window takes no input and shows it is busy;
  // it keeps painting and answering. A cover over the page takes the pointer
  // and shows the wait cursor, and keys and edits are refused: nothing about
  // the content box itself changes, which with a long text would have the
  // browser lay it all out again, for seconds.
  const cover = $('busy');
  let busy = false;
  function setBusy(now) {
    busy = now;
    cover.hidden = !now;
    windowArea.setAttribute('aria-busy', String(now));
  }
  for (const kind of ['keydown', 'keypress', 'beforeinput', 'paste', 'cut', 'drop']) {
    document.addEventListener(kind, (event) => {
      if (!busy) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    }, true);
  }

  // Typing goes in as far as the box takes it, as a paste does.
  content.maxLength = form.contentLimit;
  let modified = false;
  content.addEventListener('input', () => { modified = true; });

  // Dialogs answer with a promise; Esc closes each as its cancel does.
  function runDialog(dialog) {
    return new Promise((resolve) => {
      dialog.addEventListener('close', () => resolve(dialog.returnValue), { once: true });
      dialog.returnValue = '';
      dialog.showModal();
    });
  }

  const ui = {
    work(request, transfer = []) {
      if (workerFailed) return Promise.resolve(broken);
      return new Promise((resolve) => {
        request.id = nextId++;
        pending.set(request.id, resolve);
        setBusy(true);
        worker.postMessage(request, transfer);
      });
    },
    content: () => content.value,
    contentModified: () => modified,
    setContent(text) {
      content.value = text;
      modified = false;
    },
    password: () => password.value,
    async showMessage(message) {
      $('message-text').textContent = message;
      const focused = document.activeElement;
      await runDialog($('message'));
      if (focused) focused.focus();
    },
    // A yes or a no; no is the default, and Esc answers it.
    async confirm(question) {
      $('question-text').textContent = question;
      const focused = document.activeElement;
      const answer = await runDialog($('question'));
      if (focused) focused.focus();
      return answer === 'yes';
    },
    async chooseSaveFile(name, format) {
      const nameBox = $('save-name');
      const type = $('save-type');
      nameBox.value = name;
      type.selectedIndex = format;
      const answer = await runDialog($('save-dialog'));
      content.focus();
      if (answer !== 'ok' || nameBox.value.trim() === '') return null;
      let chosen = nameBox.value.trim();
      if (!/\.[^.]+$/.test(chosen)) chosen += form.defaultSuffix;
      return { name: chosen, format: type.selectedIndex };
    },
    chooseOpenFile() {
      const picker = $('file');
      return new Promise((resolve) => {
        const done = () => {
          picker.removeEventListener('change', done);
          picker.removeEventListener('cancel', done);
          resolve(picker.files.length > 0 ? picker.files[0] : null);
        };
        picker.value = '';
        picker.addEventListener('change', done);
        picker.addEventListener('cancel', done);
        picker.click();
      });
    },
    download(bytes, name) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    },
  };
  const flow = txtsealFlow(ui, form);

  $('import').addEventListener('click', () => flow.onImport());
  $('save').addEventListener('click', () => flow.onSave());
  document.addEventListener('dragover', (event) => {
    if (event.dataTransfer.types.includes('Files')) event.preventDefault();
  });
  document.addEventListener('drop', (event) => {
    if (event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    flow.onFilesDropped([...event.dataTransfer.files]);
  });

  // Tab and Shift+Tab go round the form's order, as in the windows.
  const order = form.tabOrder.map($);
  windowArea.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const at = order.indexOf(document.activeElement);
    if (at < 0) return;
    event.preventDefault();
    order[(at + (event.shiftKey ? order.length - 1 : 1)) % order.length].focus();
  });

  // Leaving with text typed since the last Save or Import asks first; the
  // browser words the question.
  window.addEventListener('beforeunload', (event) => {
    if (flow.unsavedText()) event.preventDefault();
  });

  // Served from a web server, the page can be installed and then works
  // offline; opened as a file, it asks for nothing.
  if (location.protocol === 'https:' || location.protocol === 'http:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.append(manifest);
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  $(form.initialFocus).focus();
}
