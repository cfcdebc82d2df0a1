// Which format a file is in, told one way for every program: an age file by
// its start, a sealed text by its end. Read a piece at a time, so that an age
// file is known from its first bytes and a file of any size is read once.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "text/text.h"

namespace txtseal {

enum class Format {
  AgeArmored,  // white space, then the armor's begin line
  AgeBinary,   // the binary format's first line, at once
  Sealed,      // no age file, and its text ends as a sealed text ends
  Neither,     // no age file, and no password can make it a sealed text
};

[[nodiscard]] constexpr bool isAge(Format format) {
  return format == Format::AgeArmored || format == Format::AgeBinary;
}

class SealedTextEnd;

class FormatDetector {
 public:
  FormatDetector();
  ~FormatDetector();
  FormatDetector(FormatDetector&&) noexcept;
  FormatDetector& operator=(FormatDetector&&) noexcept;

  // Takes the next bytes of the file. False once the format is known (an age
  // file from its start, a text ended by a zero byte): more changes nothing.
  bool feed(ByteView piece);
  // Whether the start has shown an age file or shown that it is none; a
  // reader that only tells age files apart may stop there.
  [[nodiscard]] bool startKnown() const;
  // The format, once the file has ended or feed said false.
  [[nodiscard]] Format format() const;
  // For a file that is no age file: where its text ends and how.
  [[nodiscard]] const SealedTextEnd& textEnd() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The format of a whole file in memory.
[[nodiscard]] Format detectFormat(ByteView file);

}  // namespace txtseal
