#include "import.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "age/age.h"
#include "age/decryptor.h"
#include "crypto/crypto.h"
#include "format/format.h"
#include "messages.h"
#include "sealed/seal.h"
#include "sealed/text_end.h"
#include "text/utf8.h"

namespace txtseal::ui {

namespace {

constexpr std::size_t kScanChunk = std::size_t{1} << 20;
constexpr std::size_t kStartPiece = 4096;
// An encrypted file is read in pieces of one sealed chunk, its text and tag.
constexpr std::size_t kStrongPiece = 64 * 1024 + 16;

StrongFileRead refused(age::Status status) { return {StrongFileRead::Outcome::Refused, status, {}, {}, 0}; }

StrongFileRead tooLong(std::uint64_t textBytes) {
  return {StrongFileRead::Outcome::TooLong, age::Status::Ok, {}, {}, textBytes};
}

struct SealedFileRead {
  enum class Outcome {
    Text,      // the file's text, which ends in the check code
    NoMatch,   // the text does not end in the check code
    TooLong,   // the text holds more than the bytes asked for; textBytes says how many
    Failed,    // the file could not be read; reason says why
  };
  Outcome outcome = Outcome::Failed;
  Text text;
  std::string reason;
  std::uint64_t textBytes = 0;
};

SealedFileRead failed(std::string reason) { return {SealedFileRead::Outcome::Failed, {}, std::move(reason), 0}; }

// The file's first pass, in pieces of a small buffer: its format from its
// start, and for a file that is no age file where its text ends and how, so
// that a text that cannot be sealed for the key, or is too long, is refused
// without ever being held.
struct Scan {
  std::optional<FormatDetector> detector;  // nothing when the file could not be read
  std::string reason;
};

Scan scan(FileReader& file) {
  Scan result;
  FormatDetector detector;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(
      std::clamp<std::int64_t>(file.size(), 1, static_cast<std::int64_t>(kScanChunk))));
  for (std::int64_t at = 0;;) {
    // The start in small pieces: an age file is told by its first bytes and
    // read on by its own reader.
    const std::span<std::uint8_t> into =
        detector.startKnown() ? std::span(chunk) : std::span(chunk).first(std::min(chunk.size(), kStartPiece));
    const std::optional<std::size_t> got = file.readAt(at, into, result.reason);
    if (!got) return result;
    if (*got == 0 || !detector.feed({chunk.data(), *got})) break;
    at += static_cast<std::int64_t>(*got);
    // A file that grows while it is read is not followed past the limit.
    if (at >= kFileSizeLimit) {
      result.reason = std::string(messages::kFileTooLarge);
      return result;
    }
  }
  result.detector.emplace(std::move(detector));
  return result;
}

// The second pass: the text itself, read once into its own storage, when its
// end is the key's check code. The caller still unseals it: the file may
// change between the two passes.
SealedFileRead readSealedText(FileReader& file, const SealedTextEnd& end, const Text& checkCode,
                              std::uint64_t mostTextBytes) {
  if (!end.endsIn(checkCode)) return {SealedFileRead::Outcome::NoMatch, {}, {}, 0};
  // Two hex digits for each byte of the text.
  const std::uint64_t textBytes = (end.length() - checkCode.size()) / 2;
  if (textBytes > mostTextBytes) return {SealedFileRead::Outcome::TooLong, {}, {}, textBytes};
  std::string bytes(static_cast<std::size_t>(end.length()), '\0');
  std::size_t done = 0;
  std::string reason;
  while (done < bytes.size()) {
    const std::optional<std::size_t> got = file.readAt(
        static_cast<std::int64_t>(done),
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()) + done, bytes.size() - done), reason);
    if (!got) return failed(std::move(reason));
    if (*got == 0) break;  // cut meanwhile
    done += *got;
  }
  bytes.resize(done);
  return {SealedFileRead::Outcome::Text, Text(std::move(bytes)), {}, 0};
}

}  // namespace

StrongFileRead readStrongFile(FileReader& file, ByteView passphrase, std::uint64_t mostTextBytes) {
  age::Decryptor decryptor;
  Bytes piece(kStrongPiece);
  Bytes text;
  std::int64_t at = 0;
  std::string reason;
  // The next piece into `piece`: its size, 0 at the file's end, nothing when
  // reading failed.
  const auto next = [&]() -> std::optional<std::size_t> {
    // A file that grows while it is read is not followed past the limit.
    if (at >= kFileSizeLimit) {
      reason = std::string(messages::kFileTooLarge);
      return std::nullopt;
    }
    const std::optional<std::size_t> got = file.readAt(at, piece, reason);
    if (got) at += static_cast<std::int64_t>(*got);
    return got;
  };
  const auto failedRead = [&] {
    return StrongFileRead{StrongFileRead::Outcome::Failed, {}, {}, std::move(reason), 0};
  };

  while (!decryptor.headerReady()) {
    const std::optional<std::size_t> got = next();
    if (!got) return failedRead();
    // A file that ends inside its header is told so by finish.
    const age::Status status = *got == 0 ? decryptor.finish(text) : decryptor.update({piece.data(), *got}, text);
    if (status != age::Status::Ok) return refused(status);
    if (*got == 0) return refused(age::Status::DamagedHeader);
  }
  if (const age::Info info = decryptor.info(); info.status != age::Status::Ok) return refused(info.status);
  const std::optional<std::uint64_t> size = decryptor.binaryTextSize(static_cast<std::uint64_t>(file.size()));
  if (size && *size > mostTextBytes) return tooLong(*size);
  if (const age::Status status = decryptor.unlock(passphrase); status != age::Status::Ok) return refused(status);

  // What came with the header is opened by the first update.
  bool reserved = false;
  age::Status status = decryptor.update({}, text);
  while (status == age::Status::Ok) {
    if (text.size() > mostTextBytes) {
      crypto::wipe(text);
      return tooLong(text.size());
    }
    // The text's whole size is taken only once its first chunk has verified.
    if (!reserved && !text.empty()) {
      reserved = true;
      if (size) text.reserve(static_cast<std::size_t>(*size));
    }
    const std::optional<std::size_t> got = next();
    if (!got) {
      crypto::wipe(text);
      return failedRead();
    }
    if (*got == 0) break;
    status = decryptor.update({piece.data(), *got}, text);
  }
  if (status == age::Status::Ok) status = decryptor.finish(text);
  if (status != age::Status::Ok || text.size() > mostTextBytes) {
    crypto::wipe(text);
    return status != age::Status::Ok ? refused(status) : tooLong(text.size());
  }
  return {StrongFileRead::Outcome::Text, status, std::move(text), {}, 0};
}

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

namespace {

// A text of n bytes makes n / 3 UTF-16 code units at least, in code page
// 936, in UTF-8 or in any code page Windows converts through: no character
// takes more than three bytes for each of its units. A text can be refused by
// its size in bytes on this alone, before it is read.
constexpr std::uint64_t kMostBytesPerUnit = 3;

std::uint64_t leastUnits(std::uint64_t bytes) {
  return bytes / kMostBytesPerUnit + (bytes % kMostBytesPerUnit != 0);
}

std::uint64_t mostTextBytes(std::size_t limit) {
  const std::uint64_t units = limit;
  return units > UINT64_MAX / kMostBytesPerUnit ? UINT64_MAX : units * kMostBytesPerUnit;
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

Imported refusal(std::string_view message) {
  Imported imported;
  imported.message = std::string(message);
  return imported;
}

Imported cannotRead(const std::string& path, const std::string& reason) {
  std::string message = std::string(messages::kCannotRead) + path;
  if (!reason.empty()) message += "\n" + reason;
  return refusal(message);
}

// The box is never given a longer text than it takes: it keeps its own.
Imported tooLong(std::uint64_t characters, bool atLeast, const ContentBox& box) {
  std::string message(messages::kTextTooLong);
  const std::string length =
      (atLeast ? std::string(messages::kTextTooLongAtLeast) : std::string()) + groupedDigits(characters);
  replaceOnce(message, "{length}", length);
  replaceOnce(message, "{limit}", groupedDigits(box.limit));
  return refusal(message);
}

Imported text(FileFormat format, bool utf8, std::string bytes) {
  Imported imported;
  imported.ok = true;
  imported.format = format;
  imported.utf8 = utf8;
  imported.text = std::move(bytes);
  return imported;
}

// A character is a byte at least: the characters are counted only when the
// bytes are too many.
std::optional<Imported> tooLongFor(std::size_t bytes, const std::function<std::size_t()>& characters,
                                   const ContentBox& box) {
  if (bytes <= box.limit) return std::nullopt;
  const std::size_t length = characters();
  if (length <= box.limit) return std::nullopt;
  return tooLong(length, false, box);
}

Imported importStrong(FileReader& file, const std::string& path, const Passwords& passwords, const ContentBox& box) {
  if (!passwords.utf8) return refusal(messages::kPasswordNotUnicode);
  if (passwords.utf8->empty()) return refusal(messages::kStrongFileNeedsPassword);
  const std::string& passphrase = *passwords.utf8;
  StrongFileRead read = readStrongFile(
      file, {reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size()}, mostTextBytes(box.limit));
  switch (read.outcome) {
    case StrongFileRead::Outcome::Failed: return cannotRead(path, read.reason);
    case StrongFileRead::Outcome::Refused: return refusal(messageFor(read.status));
    case StrongFileRead::Outcome::TooLong: return tooLong(leastUnits(read.textBytes), true, box);
    case StrongFileRead::Outcome::Text: break;
  }
  const Bytes& plain = read.text;
  std::string bytes(reinterpret_cast<const char*>(plain.data()), plain.size());
  if (isValidUtf8(plain)) {
    if (auto refused = tooLongFor(plain.size(), [&] { return utf16Length(plain); }, box)) return *refused;
    return text(FileFormat::Strong, true, std::move(bytes));
  }
  // Made by another tool from a text in code page 936, perhaps. A zero byte
  // would end a text there, so such a plaintext is not shown either.
  const Text codePage(bytes);
  if (codePage.size() != plain.size() || !box.showsExactly(codePage)) {
    return refusal(messages::kStrongTextNotShowable);
  }
  if (auto refused = tooLongFor(codePage.size(), [&] { return box.lengthOf(codePage); }, box)) return *refused;
  return text(FileFormat::Strong, false, std::move(bytes));
}

Imported importSealed(FileReader& file, const std::string& path, const SealedTextEnd& end,
                      const Passwords& passwords, const ContentBox& box) {
  if (!passwords.codePage) return refusal(messages::kPasswordNotRepresentable);
  const Text key = keyFor(*passwords.codePage);
  const std::optional<Text> checkCode = checkCodeFor(key);
  if (!checkCode) return refusal(messages::kCheckCodeUnavailable);
  SealedFileRead read = readSealedText(file, end, *checkCode, mostTextBytes(box.limit));
  switch (read.outcome) {
    case SealedFileRead::Outcome::Failed: return cannotRead(path, read.reason);
    case SealedFileRead::Outcome::NoMatch: return refusal(messages::kKeyDoesNotFit);
    case SealedFileRead::Outcome::TooLong: return tooLong(leastUnits(read.textBytes), true, box);
    case SealedFileRead::Outcome::Text: break;
  }
  std::optional<Text> plain = tryUnsealText(read.text, key);
  read.text = Text();  // the sealed bytes are not needed beside the text
  if (!plain) return refusal(messages::kKeyDoesNotFit);
  if (auto refused = tooLongFor(plain->size(), [&] { return box.lengthOf(*plain); }, box)) return *refused;
  return text(FileFormat::Sealed, false, plain->str());
}

}  // namespace

Imported importFile(FileReader& file, const std::string& path, const Passwords& passwords, const ContentBox& box) {
  // The file's content decides its format, never the dialog's type list.
  const Scan scanned = scan(file);
  if (!scanned.detector) return cannotRead(path, scanned.reason);
  const FormatDetector& detector = *scanned.detector;
  switch (detector.format()) {
    case Format::AgeArmored:
    case Format::AgeBinary: return importStrong(file, path, passwords, box);
    case Format::Sealed: return importSealed(file, path, detector.textEnd(), passwords, box);
    case Format::Neither: break;
  }
  return refusal(messages::kNeitherFormat);
}

}  // namespace txtseal::ui
