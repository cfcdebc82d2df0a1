// Writing the age passphrase format a piece at a time, for texts too large
// to hold whole: each call appends what it produces to a buffer of the
// caller's, who writes it out and clears it between calls. Nothing calls
// back into the caller, so the caller's own errors never pass through here.
// A status once not Ok stays, and nothing further comes out.
#pragma once

#include <memory>

#include "age/age.h"

namespace txtseal::age {

class Encryptor {
 public:
  Encryptor();
  ~Encryptor();
  Encryptor(Encryptor&&) noexcept;
  Encryptor& operator=(Encryptor&&) noexcept;

  // Derives the key from the passphrase, which takes scrypt's time and memory
  // for workFactor (1 to kMaxWorkFactor), and appends the header: armored,
  // after the begin line; else binary. Once only, before the rest.
  [[nodiscard]] Status start(ByteView passphrase, int workFactor, bool armored, Bytes& out);

  // Appends each chunk that plain completes; the last full one is held back
  // until it is known not to be the final one.
  [[nodiscard]] Status update(ByteView plain, Bytes& out);

  // Appends the final chunk, and for armor the last data line and the end
  // line. The encryptor is done after it.
  [[nodiscard]] Status finish(Bytes& out);

 private:
  struct State;
  Status fail(Status s);
  std::unique_ptr<State> state_;
};

}  // namespace txtseal::age
