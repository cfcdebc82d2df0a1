#include "file_reading.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "age/age.h"
#include "age/decryptor.h"
#include "crypto/crypto.h"
#include "format/format.h"
#include "messages.h"

namespace txtseal::ui {

namespace {

constexpr std::size_t kScanChunk = std::size_t{1} << 20;
// An encrypted file is read in pieces of one sealed chunk, its text and tag.
constexpr std::size_t kStrongPiece = 64 * 1024 + 16;

SealedFileRead failed(std::string reason) { return {SealedFileRead::Outcome::Failed, {}, std::move(reason), 0}; }

StrongFileRead refused(age::Status status) { return {StrongFileRead::Outcome::Refused, status, {}, {}, 0}; }

StrongFileRead tooLong(std::uint64_t textBytes) {
  return {StrongFileRead::Outcome::TooLong, age::Status::Ok, {}, {}, textBytes};
}

}  // namespace

std::optional<FileFormat> formatOfFile(FileReader& file, std::string& reason) {
  FormatDetector detector;
  std::vector<std::uint8_t> chunk(4096);
  for (std::int64_t at = 0; !detector.startKnown();) {
    const std::optional<std::size_t> got = file.readAt(at, chunk, reason);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    detector.feed({chunk.data(), *got});
    at += static_cast<std::int64_t>(*got);
  }
  return isAge(detector.format()) ? FileFormat::Strong : FileFormat::Sealed;
}

SealedFileRead readSealedFile(FileReader& file, const Text& checkCode, std::uint64_t mostTextBytes) {
  const std::size_t tailLength = checkCode.size();
  // Pass one: where the text ends, and its last bytes.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(
      std::clamp<std::int64_t>(file.size(), 1, static_cast<std::int64_t>(kScanChunk))));
  std::string tail;  // at most tailLength bytes, the last ones seen
  std::int64_t end = 0;
  std::string reason;
  for (;;) {
    const std::optional<std::size_t> got = file.readAt(end, chunk, reason);
    if (!got) return failed(std::move(reason));
    if (*got == 0) break;
    const void* zero = std::memchr(chunk.data(), 0, *got);
    const std::size_t n =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - chunk.data()) : *got;
    // Only the last tailLength bytes of the chunk can end up in the tail.
    const std::size_t keep = std::min(n, tailLength);
    tail.append(reinterpret_cast<const char*>(chunk.data() + n - keep), keep);
    if (tail.size() > tailLength) tail.erase(0, tail.size() - tailLength);
    end += static_cast<std::int64_t>(n);
    if (zero) break;
    // A file that grows while it is read is not followed past the limit.
    if (end >= kFileSizeLimit) return failed(std::string(messages::kFileTooLarge));
  }
  if (tailLength == 0 || tail != checkCode.view()) return {SealedFileRead::Outcome::NoMatch, {}, {}, 0};
  // Two hex digits for each byte of the text.
  const std::uint64_t textBytes = static_cast<std::uint64_t>(end - static_cast<std::int64_t>(tailLength)) / 2;
  if (textBytes > mostTextBytes) return {SealedFileRead::Outcome::TooLong, {}, {}, textBytes};

  // Pass two: the text itself, read once into its own storage.
  std::string bytes(static_cast<std::size_t>(end), '\0');
  std::size_t done = 0;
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

}  // namespace txtseal::ui
