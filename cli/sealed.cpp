// seal and unseal: the sealed format, streamed a piece at a time.
#include <array>
#include <cstring>

#include "command_io.h"
#include "commands.h"
#include "passphrase.h"
#include "sealed/seal.h"
#include "text/code_page_936.h"

namespace txtseal::cli {

namespace {

constexpr std::string_view kPasswordPrompt = "Password (empty for the default key): ";
const std::string kCheckCodeMismatch =
    ": the check code does not fit: a wrong password, or not a sealed file; nothing written";

std::string position(std::uint64_t offset) { return "at byte " + std::to_string(offset); }

// --utf8 converts whole texts: a character of code page 936 may straddle
// any two pieces.
int sealUtf8(const Options& o) {
  const std::string& in = o.files.front();
  Text plain;
  {
    const std::string bytes = readWhole(in);
    std::size_t failedAt = 0;
    std::optional<Text> converted = codepage::fromUtf8(bytes, &failedAt);
    if (!converted) {
      fail(nameOf(in) + ": " + position(failedAt) +
           ": not UTF-8, or a character that code page 936 cannot hold; nothing written");
    }
    plain = std::move(*converted);
  }
  const Text key = sealedKey(o.passphraseFile, o.utf8, kPasswordPrompt, true);
  const Text sealed = sealText(plain, key);
  plain = Text();
  writeWhole(o.output, viewBytes(sealed));
  return kExitOk;
}

int unsealUtf8(const Options& o) {
  const std::string& in = o.files.front();
  // The file's text is its bytes up to the first zero byte, as the window reads it.
  const Text sealed(readWhole(in));
  const Text key = sealedKey(o.passphraseFile, o.utf8, kPasswordPrompt, false);
  std::optional<Text> plain = tryUnsealText(sealed, key);
  if (!plain) fail(nameOf(in) + kCheckCodeMismatch);
  bool exact = true;
  const std::string utf8 = codepage::toUtf8(plain->view(), &exact);
  if (!exact) {
    fail(nameOf(in) + ": the text holds bytes that are no character of code page 936; without --utf8 "
         "they come out as they are; nothing written");
  }
  writeWhole(o.output, viewOf(utf8));
  return kExitOk;
}

// Whether the text of a regular file that ends at `end` ends in the check code.
bool endsInCheckCode(files::Reader& input, const std::string& path, std::uint64_t end, const Text& checkCode) {
  if (end < checkCode.size()) return false;
  std::array<std::uint8_t, static_cast<std::size_t>(kCheckCodeLength)> tail{};
  std::size_t got = 0;
  if (const files::Outcome read = input.readAt(end - checkCode.size(), tail, got); !read) {
    fail(nameOf(path) + ": cannot read: " + reasonOf(read));
  }
  return got == checkCode.size() && std::memcmp(tail.data(), checkCode.view().data(), got) == 0;
}

// Where a regular file's first zero byte is, or its size.
std::uint64_t textEnd(files::Reader& input, const std::string& path, std::uint64_t size) {
  Bytes buffer(std::size_t{1} << 20);
  for (std::uint64_t offset = 0; offset < size;) {
    std::size_t got = 0;
    if (const files::Outcome read = input.readAt(offset, buffer, got); !read) {
      fail(nameOf(path) + ": cannot read: " + reasonOf(read));
    }
    if (got == 0) return offset;
    if (const void* zero = std::memchr(buffer.data(), 0, got)) {
      return offset + static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - buffer.data());
    }
    offset += got;
  }
  return size;
}

}  // namespace

int seal(const Options& o) {
  if (o.utf8) return sealUtf8(o);
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  const Text key = sealedKey(o.passphraseFile, o.utf8, kPasswordPrompt, true);
  files::Output output = openOutput(o.output);
  Bytes plain(kPieceSize);
  std::string sealed(2 * kPieceSize, '\0');
  std::uint64_t offset = 0;
  while (const std::size_t got = readSome(input, in, plain)) {
    // A text ends at its first zero byte, in the window as in the format:
    // what follows would be lost without a word.
    if (const void* zero = std::memchr(plain.data(), 0, got)) {
      const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - plain.data());
      fail(nameOf(in) + ": a zero byte " + position(offset + at) + ", which no text holds; nothing written");
    }
    sealPiece({plain.data(), got}, sealed.data());
    write(output, o.output, viewOf(std::string_view(sealed).substr(0, 2 * got)));
    offset += got;
  }
  write(output, o.output, viewBytes(makeCheckCode(key)));
  commit(output, o.output);
  return kExitOk;
}

int unseal(const Options& o) {
  if (o.utf8) return unsealUtf8(o);
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  const Text key = sealedKey(o.passphraseFile, o.utf8, kPasswordPrompt, false);
  const Text checkCode = makeCheckCode(key);
  // A file's check code can be looked at before anything is read through:
  // at its end, or, if a zero byte ends the text sooner, at that byte.
  if (const std::optional<std::uint64_t> size = input.size();
      size && !endsInCheckCode(input, in, *size, checkCode)) {
    const std::uint64_t end = textEnd(input, in, *size);
    if (end == *size || !endsInCheckCode(input, in, end, checkCode)) fail(nameOf(in) + kCheckCodeMismatch);
  }
  files::Output output = openOutput(o.output);
  Unsealer unsealer(checkCode);
  Bytes sealed(2 * kPieceSize);
  Bytes plain(Unsealer::maxOutput(sealed.size()));
  while (const std::size_t got = readSome(input, in, sealed)) {
    const std::size_t n = unsealer.feed({reinterpret_cast<const char*>(sealed.data()), got}, plain.data());
    write(output, o.output, {plain.data(), n});
  }
  // Checked again at the end: a file changed meanwhile, or a pipe, is known
  // only now, and an output not committed leaves nothing behind.
  if (!unsealer.fits()) fail(nameOf(in) + kCheckCodeMismatch);
  commit(output, o.output);
  return kExitOk;
}

}  // namespace txtseal::cli
