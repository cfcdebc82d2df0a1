#include "file_reading.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "messages.h"

namespace txtseal::ui {

namespace {

constexpr std::size_t kScanChunk = std::size_t{1} << 20;

SealedFileRead failed(std::string reason) { return {SealedFileRead::Outcome::Failed, {}, std::move(reason)}; }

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

std::optional<Bytes> readWholeFile(FileReader& file, std::string& reason) {
  Bytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.size(), 0)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::optional<std::size_t> got =
        file.readAt(static_cast<std::int64_t>(done), std::span(bytes).subspan(done), reason);
    if (!got) return std::nullopt;
    if (*got == 0) break;  // cut meanwhile
    done += *got;
  }
  bytes.resize(done);
  return bytes;
}

SealedFileRead readSealedFile(FileReader& file, const Text& checkCode) {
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
  if (tailLength == 0 || tail != checkCode.view()) return {SealedFileRead::Outcome::NoMatch, {}, {}};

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
  return {SealedFileRead::Outcome::Text, Text(std::move(bytes)), {}};
}

}  // namespace txtseal::ui
