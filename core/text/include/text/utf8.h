// UTF-8 as the encrypted format holds its texts.
#pragma once

#include "text/text.h"

namespace txtseal {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
[[nodiscard]] bool isValidUtf8(ByteView bytes) noexcept;

// How many UTF-16 code units well-formed UTF-8 makes: one for each character,
// two for one past U+FFFF. It never exceeds the bytes' count.
[[nodiscard]] std::size_t utf16Length(ByteView utf8) noexcept;

}  // namespace txtseal
