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

#include "text/text.h"

namespace txtseal::age::armor {

inline constexpr std::string_view kBeginLine = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view kEndLine = "-----END AGE ENCRYPTED FILE-----";

// The armored size of a file of binarySize bytes, as Encoder writes it.
[[nodiscard]] std::size_t armoredSize(std::size_t binarySize);

// Armors bytes given in pieces, appending whole lines to the buffer each
// call is given, so that the binary file is never held whole.
class Encoder {
 public:
  // Appends the begin line.
  void begin(Bytes& out);
  void write(ByteView bytes, Bytes& out);
  // Appends the last data line and the end line.
  void finish(Bytes& out);

 private:
  static constexpr std::size_t kLineBytes = 48;
  std::array<std::uint8_t, kLineBytes> pending_{};
  std::size_t pendingSize_ = 0;
};

// An Encoder that always appends to the same buffer.
class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) { encoder_.begin(out_); }
  void write(ByteView bytes) { encoder_.write(bytes, out_); }
  void finish() { encoder_.finish(out_); }

 private:
  Bytes& out_;
  Encoder encoder_;
};

// Reads armor given in pieces, line by line, as strictly as decode: a line
// split between pieces is held until its end comes.
class Reader {
 public:
  // Appends the bytes of the data lines completed by text to out. False
  // once the armor is found not strict, and from then on.
  [[nodiscard]] bool update(ByteView text, Bytes& out);
  // Whether the armor ended well: its end line came, then white space only.
  [[nodiscard]] bool finish() const { return state_ == State::Trailing; }

 private:
  // A data line of 64 characters and its CR LF.
  static constexpr std::size_t kMaxLine = 66;
  enum class State { Leading, Begin, Data, Trailing, Failed };
  bool fail();
  bool dataLine(std::string_view line, Bytes& out, std::size_t& written);
  State state_ = State::Leading;
  std::size_t eol_ = 0;  // 1 for LF, 2 for CR LF, once the begin line is read
  bool lastDataLine_ = false;
  std::array<char, kMaxLine> line_{};
  std::size_t lineSize_ = 0;
};

// True when text, after white space, starts with the begin line.
[[nodiscard]] bool startsArmored(ByteView text);

// The bytes an armored file holds, or nothing when its armor is not strict.
[[nodiscard]] std::optional<Bytes> decode(ByteView text);

}  // namespace txtseal::age::armor
