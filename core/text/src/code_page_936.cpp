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

}  // namespace txtseal::codepage
