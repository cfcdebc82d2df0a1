#include "commands.h"

#include <new>
#include <string>

#include "form.h"
#include "messages.h"
#include "seal.h"
#include "sealed_file.h"

namespace txtseal::ui {

void Commands::prepareDialog(FileDialogKind kind) {
  dialog_.kind = kind;
  dialog_.filter = kFileFilter;
  dialog_.initialDirectory = toolkit_.programDirectory();
  dialog_.defaultSuffix = kDefaultSuffix;
}

bool Commands::runDialog() {
  std::optional<std::string> chosen = toolkit_.runFileDialog(dialog_);
  if (!chosen) return false;  // Cancel keeps the earlier name
  dialog_.fileName = std::move(*chosen);
  return true;
}

// The password, or the default key when the password box is empty; any byte
// counts, a lone space too.
std::optional<Text> Commands::decideKey() {
  std::optional<Text> password = toolkit_.passwordText();
  if (!password) {
    toolkit_.showMessage(std::string(messages::kPasswordNotRepresentable));
    return std::nullopt;
  }
  return password->empty() ? Text(kDefaultKey) : std::move(*password);
}

namespace {

// The check code needs the platform's MD5; without it nothing could ever be
// imported, and a saved file could never be read again.
std::optional<Text> checkCodeFor(const Text& key) {
  Text checkCode = makeCheckCode(key);
  if (checkCode.size() != static_cast<std::size_t>(kCheckCodeLength)) return std::nullopt;
  return checkCode;
}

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

void Commands::onImport() {
  guardMemory(toolkit_, [this] {
    prepareDialog(FileDialogKind::Open);
    // A password that cannot be a key is told before a file is asked for.
    const std::optional<Text> key = decideKey();
    if (!key) return;
    const std::optional<Text> checkCode = checkCodeFor(*key);
    if (!checkCode) {
      toolkit_.showMessage(std::string(messages::kCheckCodeUnavailable));
      return;
    }
    if (!runDialog()) return;
    importChosenFile(dialog_.fileName, *key, *checkCode);
  });
}

void Commands::importChosenFile(const std::string& path, const Text& key, const Text& checkCode) {
  const auto cannotRead = [&](const std::string& reason) {
    std::string message = std::string(messages::kCannotRead) + path;
    if (!reason.empty()) message += "\n" + reason;
    toolkit_.showMessage(message);
  };
  FileOpened opened = toolkit_.openFile(path);
  if (!opened.reader) return cannotRead(opened.reason);
  SealedFileRead read = readSealedFile(*opened.reader, checkCode);
  opened.reader.reset();  // closed before anything is shown
  switch (read.outcome) {
    case SealedFileRead::Outcome::Failed: return cannotRead(read.reason);
    case SealedFileRead::Outcome::NoMatch: return toolkit_.showMessage(std::string(messages::kKeyDoesNotFit));
    case SealedFileRead::Outcome::Text: break;
  }
  std::optional<Text> plain = tryUnsealText(read.text, key);
  read.text = Text();  // the sealed bytes are not needed beside the box's text
  if (!plain) return toolkit_.showMessage(std::string(messages::kKeyDoesNotFit));
  if (!toolkit_.setContentText(*plain)) toolkit_.showMessage(std::string(messages::kBytesNotShown));
}

void Commands::onSave() {
  guardMemory(toolkit_, [this] { save(); });
}

void Commands::save() {
  prepareDialog(FileDialogKind::Save);
  const std::optional<Text> key = decideKey();
  if (!key) return;
  // Refused before the dialog, so the user is not asked for a file in vain.
  const std::optional<Text> plain = toolkit_.contentText();
  if (!plain) {
    toolkit_.showMessage(std::string(messages::kTextNotRepresentable));
    return;
  }
  if (!checkCodeFor(*key)) {
    toolkit_.showMessage(std::string(messages::kCheckCodeUnavailable) + "\n" + std::string(messages::kNotSaved));
    return;
  }
  if (!runDialog()) return;

  const Text sealed = sealText(*plain, *key);
  const FileWritten written = toolkit_.writeWholeFile(dialog_.fileName, viewBytes(sealed));
  if (!written.ok) {
    std::string message = std::string(messages::kCannotSave) + dialog_.fileName;
    if (!written.reason.empty()) message += "\n" + written.reason;
    message += "\n";
    message += messages::kNotSaved;
    toolkit_.showMessage(message);
    return;
  }
  toolkit_.setContentText(Text());
}

void Commands::onCreditPressed() { toolkit_.openWebAddress(kCreditAddress); }

bool Commands::mayClose() {
  if (!toolkit_.contentModified()) return true;
  const std::optional<Text> content = toolkit_.contentText();
  if (content && content->empty()) return true;
  return toolkit_.confirm(std::string(messages::kConfirmClose));
}

}  // namespace txtseal::ui
