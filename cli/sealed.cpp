// seal and unseal: the sealed format, streamed a piece at a time.
#include <array>
#include <cstring>

#include "command_io.h"
#include "commands.h"
#include "messages.h"
#include "passphrase.h"
#include "sealed/seal.h"
#include "text_edge.h"

namespace txtseal::cli {

namespace {

std::string passwordPrompt() { return tr("Password (empty for the default key): "); }

[[noreturn]] void checkCodeMismatch(const std::string& path) {
  fail(tr("%s: the check code does not fit: a wrong password, or not a sealed file; nothing written", nameOf(path)));
}

std::string_view chars(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Whether the text of a regular file that ends at `end` ends in the check code.
bool endsInCheckCode(files::Reader& input, const std::string& path, std::uint64_t end, const Text& checkCode) {
  if (end < checkCode.size()) return false;
  std::array<std::uint8_t, static_cast<std::size_t>(kCheckCodeLength)> tail{};
  std::size_t got = 0;
  if (const files::Outcome read = input.readAt(end - checkCode.size(), tail, got); !read) {
    fail(tr("%s: cannot read: %s", nameOf(path), reasonOf(read)));
  }
  return got == checkCode.size() && std::memcmp(tail.data(), checkCode.view().data(), got) == 0;
}

// Where a regular file's first zero byte is, or its size.
std::uint64_t textEnd(files::Reader& input, const std::string& path, std::uint64_t size) {
  Bytes buffer(std::size_t{1} << 20);
  for (std::uint64_t offset = 0; offset < size;) {
    std::size_t got = 0;
    if (const files::Outcome read = input.readAt(offset, buffer, got); !read) {
      fail(tr("%s: cannot read: %s", nameOf(path), reasonOf(read)));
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
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  const Text key = sealedKey(o.passphraseFile, o.charset, passwordPrompt(), true);
  files::Output output = openOutput(o.output);
  IntoCodePage text(o.charset, in);
  Bytes piece(kPieceSize);
  std::string sealed;
  for (bool last = false; !last;) {
    const std::size_t got = readSome(input, in, piece);
    last = got == 0;
    const std::string plain = text.take(chars({piece.data(), got}), last);
    sealed.resize(2 * plain.size());
    sealPiece(viewBytes(Text(plain)), sealed.data());
    write(output, o.output, viewOf(sealed));
  }
  write(output, o.output, viewBytes(makeCheckCode(key)));
  commit(output, o.output);
  return kExitOk;
}

int unseal(const Options& o) {
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  const Text key = sealedKey(o.passphraseFile, o.charset, passwordPrompt(), false);
  const Text checkCode = makeCheckCode(key);
  // A file's check code can be looked at before anything is read through:
  // at its end, or, if a zero byte ends the text sooner, at that byte.
  if (const std::optional<std::uint64_t> size = input.size();
      size && !endsInCheckCode(input, in, *size, checkCode)) {
    const std::uint64_t end = textEnd(input, in, *size);
    if (end == *size || !endsInCheckCode(input, in, end, checkCode)) checkCodeMismatch(in);
  }
  files::Output output = openOutput(o.output);
  OutOfCodePage text(o.charset, in);
  Unsealer unsealer(checkCode);
  Bytes sealed(2 * kPieceSize);
  Bytes plain(Unsealer::maxOutput(sealed.size()));
  for (bool last = false; !last;) {
    const std::size_t got = readSome(input, in, sealed);
    last = got == 0;
    const std::size_t n = unsealer.feed(chars({sealed.data(), got}), plain.data());
    // Checked at the end: a file changed meanwhile, or a pipe, is known only
    // then, and an output not committed leaves nothing behind.
    if (last && !unsealer.fits()) checkCodeMismatch(in);
    write(output, o.output, viewOf(text.take(chars({plain.data(), n}), last)));
  }
  commit(output, o.output);
  return kExitOk;
}

}  // namespace txtseal::cli
