// The age reader on any input: armor, header, MAC and the STREAM payload run
// with the test vectors' file key, so that parsing is reached without a key
// derivation; the passphrase path runs only for files asking for the least
// scrypt work. Whatever the input, a failure releases no text, and telling
// the format or inspecting the header never crashes.
#include <cstddef>
#include <cstdint>

#include "age.h"
#include "age_detail.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView file(data, size);
  (void)age::looksLikeAge(file);
  checkReleasesNothingOnFailure(age::detail::decryptWithFileKey(file, kFileKey));

  const age::Info info = age::inspect(file);
  if (info.status == age::Status::Ok && info.workFactor <= 2) {
    checkReleasesNothingOnFailure(age::decrypt(file, kPassphrase));
  }
  return 0;
}
