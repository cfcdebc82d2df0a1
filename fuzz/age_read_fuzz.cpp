// The age reader on any input: armor, header, MAC and the STREAM payload run
// with the test vectors' file key, so that parsing is reached without a key
// derivation; the passphrase path runs only for files asking for the least
// scrypt work. Whatever the input, a failure releases no text, and telling
// the format or inspecting the header never crashes. The streaming decryptor,
// fed the same file in pieces, must agree on whether it opens and on its text.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <algorithm>

#include "age/age.h"
#include "age_detail.h"
#include "age/streaming.h"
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
  (void)age::looksLikeAge(file);
  const age::Decrypted whole = age::detail::decryptWithFileKey(file, kFileKey);
  checkReleasesNothingOnFailure(whole);
  // Pieces of one byte reach every state at every boundary; a size from the
  // input itself varies where the boundaries fall.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{1} + size % 251}) {
    const std::optional<Bytes> streamed = decryptInPieces(file, piece);
    fuzz::check(streamed.has_value() == (whole.status == age::Status::Ok),
                "the streaming decryptor and decrypt disagree on whether the file opens");
    fuzz::check(!streamed || *streamed == whole.plain, "the streaming decryptor gives another text");
  }

  const age::Info info = age::inspect(file);
  if (info.status == age::Status::Ok && info.workFactor <= 2) {
    checkReleasesNothingOnFailure(age::decrypt(file, kPassphrase));
  }
  return 0;
}
