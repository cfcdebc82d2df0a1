// Reading the age passphrase format a piece at a time, armored or binary:
// each call appends the text it verified to a buffer of the caller's, who
// writes it out or keeps it and clears it between calls. Nothing calls back
// into the caller. A status once not Ok stays, and nothing further comes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <optional>

#include "age/age.h"

namespace txtseal::age {

class Decryptor;

namespace detail {
// For tests only: unlock with a given file key in place of the passphrase,
// so that files wrapped for other recipients still run through the armor,
// header, MAC and payload checks.
Status unlockWithFileKey(Decryptor& decryptor, ByteView fileKey);
}  // namespace detail

// Reads a file, armored or binary, given in pieces of any size:
//
//   update() with the file's first pieces until headerReady() (or the file
//   ends: finish() then tells why it holds no header); info() to refuse a
//   file before asking for its passphrase; unlock(); update() with the rest,
//   then finish().
//
// The text comes out a verified chunk at a time, one chunk behind the input,
// since which chunk is the final one shows only at the file's end. So text
// handed out before a failure is genuine but may be incomplete: the file
// verifies only when finish() says Ok.
//
// A file damaged in more than one place may be reported by the first damage
// read, where decrypt, which sees the whole file first, names its armor.
class Decryptor {
 public:
  // How much header is read looking for its MAC line before the file is
  // taken as damaged.
  static constexpr std::size_t kMaxHeaderSize = std::size_t{1} << 20;

  Decryptor();
  ~Decryptor();
  Decryptor(Decryptor&&) noexcept;
  Decryptor& operator=(Decryptor&&) noexcept;

  // Takes the next piece of the file; once unlocked, appends the text of the
  // chunks it completes to plain.
  [[nodiscard]] Status update(ByteView file, Bytes& plain);

  // True once the whole header has been read and parsed.
  [[nodiscard]] bool headerReady() const;

  // Whether the file is read as armor, once its first bytes have told: a
  // binary file starts with the format's name, anything else is armor.
  [[nodiscard]] std::optional<bool> armored() const;

  // What inspect tells of the file, from its header alone: its status and
  // work factor once headerReady(); before it, the failure so far or else
  // DamagedHeader, as the header is not complete.
  [[nodiscard]] Info info() const;

  // For a binary file of fileSize bytes, once headerReady(): the size of the
  // text its payload holds, known before any of the payload is read. Nothing
  // for an armored file, whose size tells too little, or for a size that no
  // well-formed payload has.
  [[nodiscard]] std::optional<std::uint64_t> binaryTextSize(std::uint64_t fileSize) const;

  // Derives the key from the passphrase (scrypt's time and memory), unwraps
  // the file key and checks the header's MAC; once headerReady(). After
  // WrongPassphrase another passphrase may be tried.
  [[nodiscard]] Status unlock(ByteView passphrase);

  // The file has ended: appends the final chunk's text to plain when it
  // verifies. Ok only for a whole, well-formed file.
  [[nodiscard]] Status finish(Bytes& plain);

 private:
  struct State;
  friend Status detail::unlockWithFileKey(Decryptor& decryptor, ByteView fileKey);
  std::unique_ptr<State> state_;
};

}  // namespace txtseal::age
