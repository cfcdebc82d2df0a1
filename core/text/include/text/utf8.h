// UTF-8 as the encrypted format holds its texts.
#pragma once

#include "text/text.h"

namespace txtseal {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
[[nodiscard]] bool isValidUtf8(ByteView bytes) noexcept;

}  // namespace txtseal
