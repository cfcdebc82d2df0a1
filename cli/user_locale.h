// What the user's locale decides for texts: the character set that texts
// and password files are read and written in, decided here once.
#pragma once

#include <optional>

#include "text_edge.h"

namespace txtseal::cli {

// The charset given on the command line (--utf8, --cp936), or else the
// locale's: UTF-8 in a UTF-8 locale (on Windows, the ANSI code page 65001),
// converted at the edge as the windows convert; in any other (C, POSIX, a
// code page 936 locale; on Windows code page 936 and the code pages of other
// languages), the bytes as they are, which are what the window on such a
// system writes.
[[nodiscard]] Charset textCharset(std::optional<Charset> given);

}  // namespace txtseal::cli
