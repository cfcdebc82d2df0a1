// Files encrypted with a passphrase in the age v1 format (age-encryption.org/v1):
// a random file key wrapped by an scrypt stanza, a header MAC, and the text
// in ChaCha20-Poly1305 chunks. Real encryption, unlike the sealed format.
//
// Written ASCII-armored; read armored or binary. Reading is strict: any file
// but the one well-formed encoding of its contents is refused, and nothing of
// the text is handed out unless the whole file verifies. These are the whole
// buffers' forms of encryptor.h and decryptor.h, which write and read the
// same files a piece at a time and on which these run.
#pragma once

#include <memory>

#include "text/text.h"

namespace txtseal::age {

// scrypt's work factor is the base-two logarithm of its cost N. Each step up
// doubles the time and the memory it takes: 18 is about a second and 256 MiB;
// 22, the most this reads, is 4 GiB.
inline constexpr int kDefaultWorkFactor = 18;
inline constexpr int kMaxWorkFactor = 22;

enum class Status {
  Ok,
  WrongPassphrase,     // the passphrase does not open the file key
  NotForPassphrase,    // the file is encrypted to someone's key, not with a passphrase
  DamagedArmor,        // the text around the armored file is not strict armor
  DamagedHeader,       // the header is out of the format
  DamagedMac,          // the header was changed after it was written
  DamagedPayload,      // the encrypted text was changed, cut short or added to
  WorkFactorTooHigh,   // the file asks for more scrypt work than kMaxWorkFactor
  OutOfMemory,         // scrypt or the text itself did not fit in memory
  CryptoFailure,       // the crypto library failed, or refused a work factor below 1
};

[[nodiscard]] constexpr bool isDamaged(Status s) {
  return s == Status::DamagedArmor || s == Status::DamagedHeader || s == Status::DamagedMac ||
         s == Status::DamagedPayload;
}

struct Encrypted {
  Status status = Status::CryptoFailure;
  Bytes file;  // the armored file, LF line ends; empty unless Ok
};

struct Decrypted {
  Status status = Status::CryptoFailure;
  Bytes plain;  // empty unless Ok
};

struct Info {
  Status status = Status::CryptoFailure;
  // The scrypt work factor when status is Ok or WorkFactorTooHigh (0 when it
  // is too large to tell).
  int workFactor = 0;
};

// The passphrase is taken as the bytes given (UTF-8 by convention, not
// normalised). workFactor from 1 to kMaxWorkFactor.
[[nodiscard]] Encrypted encrypt(ByteView plain, ByteView passphrase, int workFactor = kDefaultWorkFactor);

[[nodiscard]] Decrypted decrypt(ByteView file, ByteView passphrase);

// What can be told of a file without its passphrase: whether its armor and
// header are well-formed and made for a passphrase, and its work factor. The
// header's MAC and the payload are checked only by decryption.
[[nodiscard]] Info inspect(ByteView file);

// The same for a file read a piece at a time: the armor is read to its end,
// the header until it is complete.
class Inspector {
 public:
  Inspector();
  ~Inspector();
  Inspector(Inspector&&) noexcept;
  Inspector& operator=(Inspector&&) noexcept;

  // Takes the next piece of the file. False once the answer is known (the
  // armor or the header failed, or a binary file's header is read): more of
  // the file would change nothing.
  bool update(ByteView piece);
  // The file has ended, or update said false.
  [[nodiscard]] Info finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace txtseal::age
