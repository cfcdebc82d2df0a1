// Where a sealed file's text ends, and how: the text is the file's bytes up
// to its first zero byte, as the windows read it, and a sealed text ends in
// its nine-character check code. Read a piece at a time, so that a file that
// cannot be a sealed text for a key is refused without being held.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "sealed/seal.h"
#include "text/text.h"

namespace txtseal {

class SealedTextEnd {
 public:
  // Takes the next bytes of the file. False once a zero byte has ended the
  // text: what follows is no part of it.
  bool feed(ByteView piece);

  // The text's length so far, in bytes.
  [[nodiscard]] std::uint64_t length() const { return length_; }
  // The text's last bytes, at most kCheckCodeLength of them.
  [[nodiscard]] std::string_view last() const { return {tail_.data(), tailSize_}; }
  // Whether the text ends as every sealed text ends, in nine upper-case hex
  // digits; a text that does not can be no sealed text under any key.
  [[nodiscard]] bool endsLikeCheckCode() const;
  // Whether it ends in this key's check code.
  [[nodiscard]] bool endsIn(const Text& checkCode) const;

 private:
  static constexpr std::size_t kKept = static_cast<std::size_t>(kCheckCodeLength);
  std::array<char, kKept> tail_{};
  std::size_t tailSize_ = 0;
  std::uint64_t length_ = 0;
  bool ended_ = false;
};

}  // namespace txtseal
