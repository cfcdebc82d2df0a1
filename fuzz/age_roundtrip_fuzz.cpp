// Encrypting any text with any passphrase and decrypting the file gives the
// text back, and any other passphrase opens nothing.
//
// Input: a byte that says how long the passphrase is, the passphrase, then
// the text. The work factor is 1: scrypt's cost is not what is fuzzed here.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "age/age.h"
#include "format/format.h"
#include "fuzz_check.h"

using namespace txtseal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t passphraseLength = std::min<std::size_t>(data[0], size - 1);
  const ByteView passphrase(data + 1, passphraseLength);
  const ByteView plain(data + 1 + passphraseLength, size - 1 - passphraseLength);

  const age::Encrypted encrypted = age::encrypt(plain, passphrase, 1);
  fuzz::check(encrypted.status == age::Status::Ok, "encryption failed");
  fuzz::check(detectFormat(encrypted.file) == Format::AgeArmored, "an encrypted file is not told as one");

  const age::Decrypted decrypted = age::decrypt(encrypted.file, passphrase);
  fuzz::check(decrypted.status == age::Status::Ok &&
                  std::equal(decrypted.plain.begin(), decrypted.plain.end(), plain.begin(), plain.end()),
              "the text did not come back");

  Bytes other(passphrase.begin(), passphrase.end());
  other.push_back('!');
  const age::Decrypted wrong = age::decrypt(encrypted.file, other);
  fuzz::check(wrong.status == age::Status::WrongPassphrase && wrong.plain.empty(),
              "another passphrase was not refused");
  return 0;
}
