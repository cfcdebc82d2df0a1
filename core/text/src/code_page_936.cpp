#include "text/code_page_936.h"

#include "code_page_936_platform.h"

namespace txtseal::codepage {

namespace {

// Where the text holds a tag character, U+E0000 to U+E007F (F3 A0 80 80 to
// F3 A0 81 BF), or npos. Code page 936 has none of them, yet glibc's
// conversion drops them without a word, which would lose them from a file.
std::size_t firstTagCharacter(std::string_view utf8) {
  for (std::size_t at = utf8.find('\xF3'); at != std::string_view::npos; at = utf8.find('\xF3', at + 1)) {
    if (utf8.size() - at >= 4 && utf8[at + 1] == '\xA0' && (utf8[at + 2] == '\x80' || utf8[at + 2] == '\x81')) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<Text> fromUtf8(std::string_view utf8, std::size_t* failedAt) {
  if (failedAt) *failedAt = 0;
  if (utf8.empty()) return Text();
  // A text ends at its first zero byte; a U+0000 would cut it short.
  if (const std::size_t zero = utf8.find('\0'); zero != std::string_view::npos) {
    if (failedAt) *failedAt = zero;
    return std::nullopt;
  }
  if (const std::size_t tag = firstTagCharacter(utf8); tag != std::string_view::npos) {
    // A character before it that the code page lacks is the first to tell.
    std::size_t before = 0;
    if (!platform::fromUtf8(utf8.substr(0, tag), &before)) {
      if (failedAt) *failedAt = before;
    } else if (failedAt) {
      *failedAt = tag;
    }
    return std::nullopt;
  }
  return platform::fromUtf8(utf8, failedAt);
}

std::string toUtf8(std::string_view bytes, bool* exact) {
  if (exact) *exact = true;
  if (bytes.empty()) return {};
  return platform::toUtf8(bytes, exact);
}

std::size_t convertibleUtf8(std::string_view utf8) {
  // The last character's first byte, at most three continuation bytes back.
  std::size_t start = utf8.size();
  for (std::size_t back = 0; back < 4 && start > 0; ++back) {
    const auto b = static_cast<unsigned char>(utf8[--start]);
    if ((b & 0xC0) != 0x80) {
      const std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      return utf8.size() - start < length ? start : utf8.size();
    }
  }
  return utf8.size();  // no character's start that near: nothing to wait for
}

std::size_t convertibleCodePage(std::string_view bytes) {
  for (std::size_t i = bytes.size(); i > 0; --i) {
    if (static_cast<unsigned char>(bytes[i - 1]) < 0x40) return i;
  }
  return 0;
}

}  // namespace txtseal::codepage
