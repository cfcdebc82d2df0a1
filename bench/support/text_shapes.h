// Texts of the shapes that cost a content box the most or the usual amount,
// made to a size in code page 936, for the window benchmarks that look for
// the largest text a box holds with the window still usable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/code_page_936.h"
#include "text/text.h"

namespace txtseal::bench {

struct TextShape {
  const char* name;
  std::string_view line;       // UTF-8, repeated; empty: one line of letters without a break opportunity
  std::string_view lineBreak;  // after each line
};

inline constexpr std::string_view kBase64Line =
    "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0";

inline constexpr std::array<TextShape, 4> kTextShapes = {{
    {"one line without a break opportunity", "", ""},
    {"lines of 76 base64 characters, LF", kBase64Line, "\n"},
    {"lines of 76 base64 characters, CR LF", kBase64Line, "\r\n"},
    {"Chinese, lines of 57 characters, CR LF",
     "密封的文本只在密码相符时才会显示出来，"
     "密封的文本只在密码相符时才会显示出来，"
     "密封的文本只在密码相符时才会显示出来，",
     "\r\n"},
}};

// Whether the run measures the shape: TXTSEAL_BENCH_SHAPES=lines takes the
// shapes with line breaks alone, =line the one line alone; unset, all. One
// line grows dear long before the others do.
inline bool shapeWanted(const TextShape& shape) {
  const char* chosen = std::getenv("TXTSEAL_BENCH_SHAPES");
  if (!chosen || !*chosen) return true;
  return std::string_view(chosen) == (shape.line.empty() ? "line" : "lines");
}

// The shape's text of `bytes` bytes in code page 936, or a few less where a
// line would not fit whole.
inline Text shapedText(const TextShape& shape, std::size_t bytes) {
  std::string text;
  if (shape.line.empty()) {
    text.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>('a' + i % 26);
    return Text(std::move(text));
  }
  const std::string line = codepage::fromUtf8(shape.line).value_or(Text()).str() + std::string(shape.lineBreak);
  text.reserve(bytes);
  while (text.size() + line.size() <= bytes) text += line;
  return Text(std::move(text));
}

}  // namespace txtseal::bench
