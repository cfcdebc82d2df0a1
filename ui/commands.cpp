#include "commands.h"

#include <new>
#include <string>
#include <utility>

#include "form.h"
#include "messages.h"
#include "save.h"

namespace txtseal::ui {

namespace {

// Running out of memory on a huge file is told, and the box keeps its text.
template <typename Command>
void guardMemory(Toolkit& toolkit, Command command) {
  try {
    command();
  } catch (const std::bad_alloc&) {
    toolkit.showMessage(std::string(messages::kOutOfMemory));
  }
}

}  // namespace

void Commands::run(const std::function<void()>& command) {
  if (busy_) return;
  command();
  if (std::exchange(closeHeld_, false)) toolkit_.closeWindow();
}

bool Commands::onCloseRequested() {
  // Closing now would end the command under its work.
  if (busy_) {
    closeHeld_ = true;
    return false;
  }
  return mayLoseText(messages::kConfirmClose);
}

void Commands::busyWork(const std::function<void()>& work) {
  struct Busy {
    bool& busy;
    explicit Busy(bool& b) : busy(b) { busy = true; }
    ~Busy() { busy = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
  } const running(busy_);
  toolkit_.runBusy(work);
}

bool Commands::mayLoseText(std::string_view question) {
  if (!toolkit_.contentModified()) return true;
  const std::optional<Text> content = toolkit_.contentText();
  if (content && content->empty()) return true;
  return toolkit_.confirm(std::string(question));
}

void Commands::prepareDialog(FileDialogKind kind) {
  dialog_.kind = kind;
  dialog_.filter = kFileFilter;
  // The program's folder where the user keeps the program with the files (a
  // portable copy); the documents where the program is installed.
  dialog_.initialDirectory = toolkit_.programDirectory();
  if (!toolkit_.canWriteIn(dialog_.initialDirectory)) dialog_.initialDirectory = toolkit_.documentsDirectory();
  dialog_.defaultSuffix = kDefaultSuffix;
  // Editing an encrypted file and saving it never falls back to the sealed
  // format unnoticed: Save offers first the format of the last file.
  dialog_.filterIndex = static_cast<std::size_t>(lastFormat_);
}

// The format of the entry selected on OK.
std::optional<FileFormat> Commands::runDialog() {
  std::optional<ChosenFile> chosen = toolkit_.runFileDialog(dialog_);
  if (!chosen) return std::nullopt;  // Cancel keeps the earlier name
  dialog_.fileName = std::move(chosen->path);
  return chosen->filterIndex == static_cast<std::size_t>(FileFormat::Strong) ? FileFormat::Strong
                                                                             : FileFormat::Sealed;
}

Passwords Commands::passwords() { return {toolkit_.passwordText(), toolkit_.passwordUtf8()}; }

ContentBox Commands::contentBox() {
  return {toolkit_.contentLimit(), [this](const Text& text) { return toolkit_.contentLength(text); },
          [this](const Text& text) { return toolkit_.showsExactly(text); }};
}

void Commands::onImport() {
  guardMemory(toolkit_, [this] {
    prepareDialog(FileDialogKind::Open);
    if (!runDialog()) return;
    importChosenFile(dialog_.fileName);
  });
}

void Commands::onStartedWith(const std::vector<std::string>& arguments) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
      return toolkit_.showMessage(std::string(messages::kUnknownOption) + argument);
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() > 1) return toolkit_.showMessage(std::string(messages::kOneFileAtATime));
  if (paths.size() == 1) importNamedFile(paths.front());
}

void Commands::onFilesDropped(const std::vector<std::string>& paths) {
  if (paths.size() > 1) return toolkit_.showMessage(std::string(messages::kOneFileAtATime));
  if (paths.size() == 1) importNamedFile(paths.front());
}

// A file named from outside the dialog becomes the dialog's file name, so
// the next Import or Save offers it.
void Commands::importNamedFile(const std::string& path) {
  guardMemory(toolkit_, [&] {
    dialog_.fileName = path;
    importChosenFile(path);
  });
}

void Commands::importChosenFile(const std::string& path) {
  // The boxes are read here, on the window's thread; the file away from it.
  const Passwords keys = passwords();
  const ContentBox box = contentBox();
  Imported imported;
  busyWork([&] {
    FileOpened opened = toolkit_.openFile(path);
    if (!opened.reader) {
      imported.message = std::string(messages::kCannotRead) + path;
      if (!opened.reason.empty()) imported.message += "\n" + opened.reason;
      return;
    }
    imported = importFile(*opened.reader, path, keys, box);
  });
  if (!imported.ok) return toolkit_.showMessage(imported.message);
  // Typed text is not lost unasked; a no keeps it, as a failed Import does.
  if (!mayLoseText(messages::kConfirmReplace)) return;
  lastFormat_ = imported.format;
  if (imported.utf8) {
    toolkit_.setContentUtf8(imported.text);
  } else if (!toolkit_.setContentText(Text(std::move(imported.text)))) {
    toolkit_.showMessage(std::string(messages::kBytesNotShown));
  }
}

void Commands::onSave() {
  guardMemory(toolkit_, [this] { save(); });
}

void Commands::save() {
  prepareDialog(FileDialogKind::Save);
  // The format is the entry chosen in the dialog, so what the text and the
  // password must be is known only then.
  const std::optional<FileFormat> format = runDialog();
  if (!format) return;
  // The boxes are taken here; the text's conversion, the key's derivation,
  // the writing and its sync happen away from the window's thread.
  SaveInput input{*format, passwords(), std::nullopt, std::nullopt};
  const bool strong = *format == FileFormat::Strong;
  const Toolkit::Later content = strong ? toolkit_.contentUtf8Later() : toolkit_.contentTextLater();
  SavedFile saved;
  FileWritten written;
  const std::string path = dialog_.fileName;
  busyWork([&] {
    std::optional<std::string> text = content();
    if (strong) {
      input.utf8 = std::move(text);
    } else if (text) {
      input.codePage = Text(std::move(*text));
    }
    saved = makeSavedFile(input);
    if (saved.ok) written = toolkit_.writeWholeFile(path, saved.bytes);
  });
  if (!saved.ok) return toolkit_.showMessage(saved.message);
  if (!written.ok) {
    std::string message = std::string(messages::kCannotSave) + path;
    if (!written.reason.empty()) message += "\n" + written.reason;
    return toolkit_.showMessage(message + "\n" + std::string(messages::kNotSaved));
  }
  lastFormat_ = *format;
  toolkit_.setContentText(Text());
}

void Commands::onCreditPressed() { toolkit_.openWebAddress(kCreditAddress); }

}  // namespace txtseal::ui
