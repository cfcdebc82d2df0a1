#include <gtest/gtest.h>

#include <string_view>

#include "text/utf8.h"

using namespace txtseal;

namespace {

ByteView bytesOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace

// The boundaries of well-formed UTF-8 as the Unicode standard's table of
// well-formed byte sequences draws them.
TEST(Utf8, WellFormedSequencesOnly) {
  struct Row {
    const char* what;
    std::string_view bytes;
    bool valid;
  };
  const Row rows[] = {
      {"empty", "", true},
      {"ASCII with CR LF", "a\r\nb", true},
      {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", true},
      {"an emoji", "\xF0\x9F\x98\x80", true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"overlong two bytes", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"last before the surrogates", "\xED\x9F\xBF", true},
      {"a lone continuation byte", "\x80", false},
      {"cut short", "\xE4\xB8", false},
      {"GBK bytes", "\xD6\xD0\xCE\xC4", false},
      {"0xFF", "\xFF", false},
  };
  for (const Row& r : rows) EXPECT_EQ(isValidUtf8(bytesOf(r.bytes)), r.valid) << r.what;
}

TEST(Utf8, Utf16LengthCountsSurrogatePairsTwice) {
  struct Row {
    std::string_view bytes;
    std::size_t units;
  };
  const Row rows[] = {
      {"", 0},
      {"a\r\nb", 4},
      {"\xE4\xB8\xAD\xE6\x96\x87", 2},          // 中文
      {"\xC3\xA9\xF0\x9F\x98\x80x", 4},        // é, an emoji as a pair, x
      {"\xF4\x8F\xBF\xBF\xEF\xBF\xBF", 3},    // U+10FFFF, U+FFFF
  };
  for (const Row& r : rows) EXPECT_EQ(utf16Length(bytesOf(r.bytes)), r.units) << r.units;
}
