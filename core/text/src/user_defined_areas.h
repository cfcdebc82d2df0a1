// The user-defined areas of code page 936: the codes that Windows maps to
// the Private Use Area and that other conversions leave out or map elsewhere.
// Every conversion that is not Windows' own lays this table over its own.
#pragma once

#include <cstdint>

namespace txtseal::codepage {

// The character a user-defined code stands for; 0 for any other two bytes.
[[nodiscard]] char16_t userDefinedCharacter(std::uint8_t lead, std::uint8_t trail);

// The user-defined code of a character of the Private Use Area, written to
// `out`; false when it has none.
[[nodiscard]] bool userDefinedCode(char32_t c, char* out);

}  // namespace txtseal::codepage
