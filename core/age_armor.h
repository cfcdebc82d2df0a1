// The ASCII armor of an encrypted file: its bytes in padded base64, 64
// characters a line, between a begin and an end line.
//
// Written with LF line ends. Read strictly, so that one file has one armored
// form: white space only before the begin line and after the end line, no
// armor headers, every line but the last data line exactly 64 characters,
// canonical base64, and one kind of line end (LF or CR LF) throughout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text.h"

namespace txtseal::age::armor {

inline constexpr std::string_view kBeginLine = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view kEndLine = "-----END AGE ENCRYPTED FILE-----";

// The armored size of a file of binarySize bytes, as Writer writes it.
[[nodiscard]] std::size_t armoredSize(std::size_t binarySize);

// Appends the armored form of the bytes written to it to out, a line at a
// time, so that the binary file is never held whole.
class Writer {
 public:
  // Appends the begin line.
  explicit Writer(Bytes& out);
  void write(ByteView bytes);
  // Appends the last data line and the end line.
  void finish();

 private:
  static constexpr std::size_t kLineBytes = 48;
  void line(const std::uint8_t* bytes, std::size_t n);
  Bytes& out_;
  std::array<std::uint8_t, kLineBytes> pending_{};
  std::size_t pendingSize_ = 0;
};

// True when text, after white space, starts with the begin line.
[[nodiscard]] bool startsArmored(ByteView text);

// The bytes an armored file holds, or nothing when its armor is not strict.
[[nodiscard]] std::optional<Bytes> decode(ByteView text);

}  // namespace txtseal::age::armor
