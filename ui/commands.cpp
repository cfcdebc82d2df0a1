#include "commands.h"

#include <cstdint>
#include <new>
#include <string>

#include "age/age.h"
#include "file_reading.h"
#include "form.h"
#include "messages.h"
#include "sealed/seal.h"
#include "text/utf8.h"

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

// A text of n bytes makes n / 3 UTF-16 code units at least, in code page
// 936, in UTF-8 or in any code page Windows converts through: no character
// takes more than three bytes for each of its units. A text can be refused by
// its size in bytes on this alone, before it is read.
constexpr std::uint64_t kMostBytesPerUnit = 3;

std::uint64_t leastUnits(std::uint64_t bytes) {
  return bytes / kMostBytesPerUnit + (bytes % kMostBytesPerUnit != 0);
}

// 12345678 as "12,345,678".
std::string groupedDigits(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

void replaceOnce(std::string& text, std::string_view mark, const std::string& by) {
  if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), by);
}

ByteView viewOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// What the user is told when an encrypted file does not open.
std::string_view messageFor(age::Status status) {
  switch (status) {
    case age::Status::WrongPassphrase: return messages::kKeyDoesNotFit;
    case age::Status::NotForPassphrase: return messages::kStrongFileNotForPassword;
    case age::Status::WorkFactorTooHigh: return messages::kStrongWorkFactorTooHigh;
    case age::Status::OutOfMemory: return messages::kOutOfMemory;
    case age::Status::CryptoFailure: return messages::kCryptoFailed;
    case age::Status::Ok: break;
    default: break;
  }
  return messages::kStrongFileDamaged;
}

}  // namespace

void Commands::prepareDialog(FileDialogKind kind) {
  dialog_.kind = kind;
  dialog_.filter = kFileFilter;
  dialog_.initialDirectory = toolkit_.programDirectory();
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

// The password, or the default key when the password box is empty; any byte
// counts, a lone space too.
std::optional<Text> Commands::decideKey() {
  std::optional<Text> password = toolkit_.passwordText();
  if (!password) {
    toolkit_.showMessage(std::string(messages::kPasswordNotRepresentable));
    return std::nullopt;
  }
  return keyFor(std::move(*password));
}

void Commands::cannotRead(const std::string& path, const std::string& reason) {
  std::string message = std::string(messages::kCannotRead) + path;
  if (!reason.empty()) message += "\n" + reason;
  toolkit_.showMessage(message);
}

std::uint64_t Commands::mostTextBytes() {
  const std::uint64_t limit = toolkit_.contentLimit();
  return limit > UINT64_MAX / kMostBytesPerUnit ? UINT64_MAX : limit * kMostBytesPerUnit;
}

// A character is a byte at least: the characters are counted only when the
// bytes are too many.
bool Commands::fitsContent(std::size_t bytes, const std::function<std::size_t()>& characters) {
  const std::size_t limit = toolkit_.contentLimit();
  if (bytes <= limit) return true;
  const std::size_t length = characters();
  if (length <= limit) return true;
  textTooLong(length, false);
  return false;
}

// The box is not touched: it keeps its text.
void Commands::textTooLong(std::uint64_t characters, bool atLeast) {
  std::string message(messages::kTextTooLong);
  const std::string length =
      (atLeast ? std::string(messages::kTextTooLongAtLeast) : std::string()) + groupedDigits(characters);
  replaceOnce(message, "{length}", length);
  replaceOnce(message, "{limit}", groupedDigits(toolkit_.contentLimit()));
  toolkit_.showMessage(message);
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

// The file's content decides its format, never the dialog's type list.
void Commands::importChosenFile(const std::string& path) {
  FileOpened opened = toolkit_.openFile(path);
  if (!opened.reader) return cannotRead(path, opened.reason);
  std::string reason;
  const std::optional<FileFormat> format = formatOfFile(*opened.reader, reason);
  if (!format) return cannotRead(path, reason);
  if (*format == FileFormat::Strong) {
    importStrong(*opened.reader, path);
  } else {
    importSealed(*opened.reader, path);
  }
}

void Commands::importSealed(FileReader& file, const std::string& path) {
  const std::optional<Text> key = decideKey();
  if (!key) return;
  const std::optional<Text> checkCode = checkCodeFor(*key);
  if (!checkCode) return toolkit_.showMessage(std::string(messages::kCheckCodeUnavailable));
  SealedFileRead read = readSealedFile(file, *checkCode, mostTextBytes());
  switch (read.outcome) {
    case SealedFileRead::Outcome::Failed: return cannotRead(path, read.reason);
    case SealedFileRead::Outcome::NoMatch: return toolkit_.showMessage(std::string(messages::kKeyDoesNotFit));
    case SealedFileRead::Outcome::TooLong: return textTooLong(leastUnits(read.textBytes), true);
    case SealedFileRead::Outcome::Text: break;
  }
  std::optional<Text> plain = tryUnsealText(read.text, *key);
  read.text = Text();  // the sealed bytes are not needed beside the box's text
  if (!plain) return toolkit_.showMessage(std::string(messages::kKeyDoesNotFit));
  if (!fitsContent(plain->size(), [&] { return toolkit_.contentLength(*plain); })) return;
  lastFormat_ = FileFormat::Sealed;
  if (!toolkit_.setContentText(*plain)) toolkit_.showMessage(std::string(messages::kBytesNotShown));
}

void Commands::importStrong(FileReader& file, const std::string& path) {
  const std::optional<std::string> passphrase = toolkit_.passwordUtf8();
  if (!passphrase) return toolkit_.showMessage(std::string(messages::kPasswordNotUnicode));
  if (passphrase->empty()) return toolkit_.showMessage(std::string(messages::kStrongFileNeedsPassword));

  // Reading and the key's derivation both take their time; the box is set
  // here afterwards, on the window's thread.
  StrongFileRead read;
  const std::uint64_t mostBytes = mostTextBytes();
  toolkit_.runBusy([&] { read = readStrongFile(file, viewOf(*passphrase), mostBytes); });
  switch (read.outcome) {
    case StrongFileRead::Outcome::Failed: return cannotRead(path, read.reason);
    case StrongFileRead::Outcome::Refused: return toolkit_.showMessage(std::string(messageFor(read.status)));
    case StrongFileRead::Outcome::TooLong: return textTooLong(leastUnits(read.textBytes), true);
    case StrongFileRead::Outcome::Text: break;
  }
  const Bytes& plain = read.text;
  if (isValidUtf8(plain)) {
    if (!fitsContent(plain.size(), [&] { return utf16Length(plain); })) return;
    toolkit_.setContentUtf8(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
  } else {
    // Made by another tool from a text in code page 936, perhaps. A zero byte
    // would end a text there, so such a plaintext is not shown either.
    const Text text(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    if (text.size() != plain.size() || !toolkit_.showsExactly(text)) {
      return toolkit_.showMessage(std::string(messages::kStrongTextNotShowable));
    }
    if (!fitsContent(text.size(), [&] { return toolkit_.contentLength(text); })) return;
    toolkit_.setContentText(text);
  }
  lastFormat_ = FileFormat::Strong;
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
  const std::optional<Bytes> file = *format == FileFormat::Strong ? encryptContent() : sealContent();
  if (!file || !writeFile(*file)) return;
  lastFormat_ = *format;
  toolkit_.setContentText(Text());
}

std::optional<Bytes> Commands::sealContent() {
  const std::optional<Text> key = decideKey();
  if (!key) return std::nullopt;
  const std::optional<Text> plain = toolkit_.contentText();
  if (!plain) {
    toolkit_.showMessage(std::string(messages::kTextNotRepresentable) + "\n" +
                         std::string(messages::kStrongKeepsAnyCharacter));
    return std::nullopt;
  }
  if (!checkCodeFor(*key)) {
    toolkit_.showMessage(std::string(messages::kCheckCodeUnavailable) + "\n" + std::string(messages::kNotSaved));
    return std::nullopt;
  }
  return textToBytes(sealText(*plain, *key));
}

std::optional<Bytes> Commands::encryptContent() {
  // The built-in key protects nothing, so it is never used here.
  const std::optional<std::string> passphrase = toolkit_.passwordUtf8();
  if (!passphrase || passphrase->empty()) {
    toolkit_.showMessage(std::string(passphrase ? messages::kStrongNeedsPassword : messages::kPasswordNotUnicode));
    return std::nullopt;
  }
  const std::optional<std::string> plain = toolkit_.contentUtf8();
  if (!plain) {
    toolkit_.showMessage(std::string(messages::kTextNotUnicode));
    return std::nullopt;
  }
  age::Encrypted encrypted;
  toolkit_.runBusy([&] { encrypted = age::encrypt(viewOf(*plain), viewOf(*passphrase)); });
  if (encrypted.status != age::Status::Ok) {
    toolkit_.showMessage(std::string(messageFor(encrypted.status)) + "\n" + std::string(messages::kNotSaved));
    return std::nullopt;
  }
  return std::move(encrypted.file);
}

bool Commands::writeFile(ByteView bytes) {
  const FileWritten written = toolkit_.writeWholeFile(dialog_.fileName, bytes);
  if (written.ok) return true;
  std::string message = std::string(messages::kCannotSave) + dialog_.fileName;
  if (!written.reason.empty()) message += "\n" + written.reason;
  message += "\n";
  message += messages::kNotSaved;
  toolkit_.showMessage(message);
  return false;
}

void Commands::onCreditPressed() { toolkit_.openWebAddress(kCreditAddress); }

bool Commands::mayClose() {
  if (!toolkit_.contentModified()) return true;
  const std::optional<Text> content = toolkit_.contentText();
  if (content && content->empty()) return true;
  return toolkit_.confirm(std::string(messages::kConfirmClose));
}

}  // namespace txtseal::ui
