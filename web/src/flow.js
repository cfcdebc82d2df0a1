// Import and Save for now: the steps the windows take for one whole file,
// told through the page (ui) and done by the worker. The windows' command
// steps take this place later.
function txtsealFlow(ui, form) {
  const Sealed = 0;
  const Strong = 1;
  let lastFormat = Sealed; // the format Save offers first
  let fileName = '';       // the last file chosen, imported or saved

  async function tell(message) {
    if (message) await ui.showMessage(message);
  }

  async function importFile(file) {
    let bytes;
    try {
      bytes = await file.arrayBuffer();
    } catch (e) {
      return tell(form.messages.cannotRead + file.name + (e && e.message ? '\n' + e.message : ''));
    }
    fileName = file.name;
    const reply = await ui.work({ op: 'open', file: bytes, password: ui.password() }, [bytes]);
    if (!reply.ok) return tell(reply.message);
    ui.setContent(reply.text);
    lastFormat = reply.format;
    return tell(reply.message);
  }

  async function save() {
    const chosen = await ui.chooseSaveFile(fileName, lastFormat);
    if (!chosen) return;
    fileName = chosen.name;
    const password = ui.password();
    const text = ui.content();
    if (chosen.format === Strong) {
      // The page's strings may hold a lone surrogate, which is no character.
      if (!password.isWellFormed()) return tell(form.messages.passwordNotUnicode);
      if (!text.isWellFormed()) return tell(form.messages.textNotUnicode);
    }
    const reply = await ui.work({ op: chosen.format === Strong ? 'encrypt' : 'seal', text, password });
    if (!reply.ok) return tell(reply.message);
    ui.download(reply.file, chosen.name);
    lastFormat = chosen.format;
    ui.setContent('');
  }

  return {
    onImport: async () => {
      const file = await ui.chooseOpenFile();
      if (file) await importFile(file);
    },
    onSave: save,
    onFilesDropped: async (files) => {
      if (files.length > 1) return tell(form.messages.oneFileAtATime);
      if (files.length === 1) await importFile(files[0]);
    },
  };
}
