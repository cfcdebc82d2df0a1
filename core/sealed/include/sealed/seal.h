// The sealed text, the tool's own format and the one it writes by default:
//
//   hex body    2 * n bytes  each plain byte XOR kByteMask, as "%02X"
//   check code  9 bytes      characters 3 to 11 of the key's MD5 digest, upper-cased
//
// No header, separator or terminator. The key decides only the check code;
// the body is the same for every key, so a sealed text hides its content from
// a casual look and tells whether a key fits, but it is not encryption.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace txtseal {

// The key used when the password box is empty.
inline constexpr std::string_view kDefaultKey = "v38k%tw!mq,zb-d=x&p?h;ncy&";
// Every byte is combined with this by exclusive or, then cut to its low byte.
inline constexpr int kByteMask = 6834;
inline constexpr Count kCheckCodeLength = 9;

// Nine upper-case hex digits; empty when the digest cannot be computed.
[[nodiscard]] Text makeCheckCode(const Text& key);

// The key a password gives: the password itself, any byte counting (a lone
// space too), or kDefaultKey when it is empty.
[[nodiscard]] Text keyFor(Text password);

// The key's check code, or nothing when the system offers no digest to
// compute it: then nothing sealed could ever be read again, so nothing is
// sealed, and nothing is unsealed either.
[[nodiscard]] std::optional<Text> checkCodeFor(const Text& key);

// The body followed by the key's check code: 2 * n + 9 bytes of ASCII.
[[nodiscard]] Text sealText(const Text& plain, const Text& key);

// The plain text, or nothing when the check code at the end is not the key's
// (a wrong key, a text never sealed, anything changed or added at its end).
// A sealed empty text gives an empty text, which is not the same as nothing.
[[nodiscard]] std::optional<Text> tryUnsealText(const Text& sealed, const Text& key);

// As tryUnsealText, with the empty text for a key that does not fit.
[[nodiscard]] Text unsealText(const Text& sealed, const Text& key);

// Sealing a text that comes in pieces: the body of each piece in turn, then
// the check code, make the bytes sealText makes of the whole. Writes
// 2 * plain.size() characters to out. The pieces must hold no zero byte.
void sealPiece(ByteView plain, char* out);

// Unsealing a sealed text that comes in pieces, with the result tryUnsealText
// gives for the whole: the same plain bytes, and at the end whether the check
// code fits. Holds back the last bytes seen, which may be the check code.
class Unsealer {
 public:
  // checkCode is makeCheckCode(key); an empty one (no digest) fits nothing.
  explicit Unsealer(Text checkCode);

  // The most bytes one feed of n bytes writes.
  [[nodiscard]] static constexpr std::size_t maxOutput(std::size_t n) { return n / 2 + kHeld / 2 + 1; }

  // Takes the next bytes of the sealed text and writes the plain bytes they
  // complete to out, which has room for maxOutput(in.size()). Returns how many
  // it wrote. A zero byte ends the text, as it ends a C string: it and all that
  // follows are ignored.
  std::size_t feed(std::string_view in, std::uint8_t* out);

  // Once the last piece is in: whether the text ended in the check code.
  [[nodiscard]] bool fits() const;

 private:
  // The bytes that may yet be the check code, and the odd byte of a pair
  // whose second byte has not come yet.
  static constexpr std::size_t kHeld = static_cast<std::size_t>(kCheckCodeLength) + 1;
  std::size_t decode(const char* in, std::size_t n, std::uint8_t* out);

  Text checkCode_;
  std::array<char, kHeld + 2> held_{};
  std::size_t heldSize_ = 0;
  bool ended_ = false;       // a zero byte came: the text is complete
  bool plainEnded_ = false;  // a pair decoded to zero: no more plain bytes
};

}  // namespace txtseal
