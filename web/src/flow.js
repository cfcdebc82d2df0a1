// The window's commands for the page: Import (the file picker, or a file
// dropped on the page) and Save (the save dialog, then a download), as the
// windows' commands do them (ui/commands.cpp), here because the browser's
// pickers and dialogs answer later where the windows' wait. What a file is
// made of or made into is the core's, in the worker; this holds what passes
// from one command to the next and the order of the steps:
//
//   - no command starts while another runs;
//   - Import reads the file first, then asks before it replaces text typed
//     since the last Save or Import, and a no keeps the box;
//   - every failure is told and keeps the box as it was;
//   - Save offers first the format of the last file imported or saved, so an
//     encrypted text is never saved in the sealed format unnoticed, and the
//     name last chosen;
//   - a completed Save empties the box.
//
// `ui` is the page's (page.js); its dialogs and the worker answer with promises.
function txtsealFlow(ui, form) {
  const Sealed = 0;
  const CrLf = 0;
  let lastFormat = Sealed; // the format Save offers first
  let fileName = '';       // the last file chosen, imported or saved
  let lineBreaks = CrLf;   // how the box's line breaks are written to a file
  let running = false;

  async function tell(message) {
    if (message) await ui.showMessage(message);
  }

  // Text typed or changed since the last Save or Import.
  const unsavedText = () => ui.contentModified() && ui.content() !== '';

  async function run(command) {
    if (running) return;
    running = true;
    try {
      await command();
    } finally {
      running = false;
    }
  }

  async function importFile(file) {
    fileName = file.name;
    const reply = await ui.work({ op: 'import', file, password: ui.password(), limit: form.contentLimit });
    if (!reply.ok) return tell(reply.message);
    if (unsavedText() && !(await ui.confirm(form.messages.confirmReplace))) return undefined;
    lastFormat = reply.format;
    lineBreaks = reply.lineBreaks;
    ui.setContent(reply.text);
    return tell(reply.message);
  }

  async function save() {
    const chosen = await ui.chooseSaveFile(fileName, lastFormat);
    if (!chosen) return undefined;
    fileName = chosen.name;
    const reply = await ui.work({ op: 'save', format: chosen.format, text: ui.content(), lineBreaks,
      password: ui.password() });
    if (!reply.ok) return tell(reply.message);
    ui.download(reply.file, chosen.name);
    lastFormat = chosen.format;
    // A new text is written as the windows write theirs.
    lineBreaks = CrLf;
    ui.setContent('');
    return undefined;
  }

  return {
    onImport: () => run(async () => {
      const file = await ui.chooseOpenFile();
      if (file) await importFile(file);
    }),
    onSave: () => run(save),
    onFilesDropped: (files) => run(async () => {
      if (files.length > 1) return tell(form.messages.oneFileAtATime);
      if (files.length === 1) await importFile(files[0]);
      return undefined;
    }),
    // Whether leaving the page now would lose text: the browser then asks.
    unsavedText: () => unsavedText() || running,
  };
}
