// Where the command line's texts meet the files' code page: the bytes as
// they are, or UTF-8 converted exactly as the windows convert (user-defined
// codes included), refusing what code page 936 cannot hold. Texts come a
// piece at a time: a character cut by a piece's end waits for the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace txtseal::cli {

enum class Charset { CodePage936, Utf8 };

// A text on its way into a file: code page 936 bytes from the user's.
class IntoCodePage {
 public:
  IntoCodePage(Charset charset, std::string inputName) : charset_(charset), name_(std::move(inputName)) {}
  // The code page 936 bytes that what has come so far completes; at the
  // last piece, all of them. Fails (io.h) on a byte no text holds.
  [[nodiscard]] std::string take(std::string_view piece, bool last);

 private:
  Charset charset_;
  std::string name_;
  std::string waiting_;
  std::uint64_t offset_ = 0;  // of waiting_ in the input
};

// A text on its way out of a file: the user's bytes from code page 936.
class OutOfCodePage {
 public:
  OutOfCodePage(Charset charset, std::string inputName) : charset_(charset), name_(std::move(inputName)) {}
  [[nodiscard]] std::string take(std::string_view piece, bool last);

 private:
  Charset charset_;
  std::string name_;
  std::string waiting_;
};

}  // namespace txtseal::cli
