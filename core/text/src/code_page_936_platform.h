// What each system's conversion (code_page_936_iconv.cpp, code_page_936_win.cpp)
// gives code_page_936.cpp, which handles what is the same everywhere: empty
// texts, the zero byte, and the out-parameters' defaults.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace txtseal::codepage::platform {

// As fromUtf8, for UTF-8 that is not empty and holds no zero byte. *failedAt,
// when given, is already 0.
[[nodiscard]] std::optional<Text> fromUtf8(std::string_view utf8, std::size_t* failedAt);

// As toUtf8, for bytes that are not empty. *exact, when given, is already true.
[[nodiscard]] std::string toUtf8(std::string_view bytes, bool* exact);

}  // namespace txtseal::codepage::platform
