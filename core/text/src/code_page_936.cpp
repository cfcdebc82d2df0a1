#include "text/code_page_936.h"

#include "code_page_936_platform.h"

namespace txtseal::codepage {

std::optional<Text> fromUtf8(std::string_view utf8, std::size_t* failedAt) {
  if (failedAt) *failedAt = 0;
  if (utf8.empty()) return Text();
  // A text ends at its first zero byte; a U+0000 would cut it short.
  if (const std::size_t zero = utf8.find('\0'); zero != std::string_view::npos) {
    if (failedAt) *failedAt = zero;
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
