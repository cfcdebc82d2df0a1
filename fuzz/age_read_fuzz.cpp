// The age reader on any input: armor, header, MAC and the STREAM payload run
// with the test vectors' file key, so that parsing is reached without a key
// derivation; the passphrase path runs only for files asking for the least
// scrypt work. Whatever the input, a failure releases no text, and telling
// the format or inspecting the header never crashes. However the file is cut
// into pieces, the decryptor must agree on whether it opens and on its text,
// and the inspector and the format detector on what they tell.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <algorithm>

#include "age/age.h"
#include "age/decryptor.h"
#include "age/encryptor.h"
#include "format/format.h"
#include "fuzz_check.h"

using namespace txtseal;

namespace {

// "YELLOW SUBMARINE", the file key of the public test vectors, so that their
// files, the seeds, decrypt.
constexpr std::uint8_t kFileKey[16] = {'Y', 'E', 'L', 'L', 'O', 'W', ' ', 'S',
                                       'U', 'B', 'M', 'A', 'R', 'I', 'N', 'E'};
const Bytes kPassphrase = {'p', 'a', 's', 's'};

void checkReleasesNothingOnFailure(const age::Decrypted& d) {
  fuzz::check(d.status == age::Status::Ok || d.plain.empty(), "a failed decryption released text");
}

// The file through the streaming decryptor in pieces of `piece` bytes; the
// text, or nothing when it does not open.
std::optional<Bytes> decryptInPieces(ByteView file, std::size_t piece) {
  age::Decryptor decryptor;
  Bytes plain;
  bool unlocked = false;
  for (std::size_t at = 0; at < file.size(); at += piece) {
    if (decryptor.update(file.subspan(at, std::min(piece, file.size() - at)), plain) != age::Status::Ok) {
      return std::nullopt;
    }
    if (!unlocked && decryptor.headerReady()) {
      if (age::detail::unlockWithFileKey(decryptor, kFileKey) != age::Status::Ok) return std::nullopt;
      unlocked = true;
      if (decryptor.update({}, plain) != age::Status::Ok) return std::nullopt;
    }
  }
  if (!unlocked || decryptor.finish(plain) != age::Status::Ok) return std::nullopt;
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView file(data, size);
  const std::optional<Bytes> whole = decryptInPieces(file, std::max<std::size_t>(size, 1));
  const age::Info info = age::inspect(file);
  const Format format = detectFormat(file);
  // Pieces of one byte reach every state at every boundary; a size from the
  // input itself varies where the boundaries fall.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{1} + size % 251}) {
    const std::optional<Bytes> streamed = decryptInPieces(file, piece);
    fuzz::check(streamed.has_value() == whole.has_value(), "the decryptor's outcome depends on the pieces");
    fuzz::check(!streamed || *streamed == *whole, "the decryptor's text depends on the pieces");
    age::Inspector inspector;
    FormatDetector detector;
    for (std::size_t at = 0; at < size; at += piece) {
      const ByteView part = file.subspan(at, std::min(piece, size - at));
      inspector.update(part);
      detector.feed(part);
    }
    const age::Info inPieces = inspector.finish();
    fuzz::check(inPieces.status == info.status && inPieces.workFactor == info.workFactor,
                "the inspector's answer depends on the pieces");
    fuzz::check(detector.format() == format, "the format depends on the pieces");
  }

  if (info.status == age::Status::Ok && info.workFactor <= 2) {
    checkReleasesNothingOnFailure(age::decrypt(file, kPassphrase));
  }
  fuzz::check(!whole || isAge(format), "a file that opens is not told as an age file");
  return 0;
}
