// The widgets hold Unicode; the core and the files hold bytes of code page
// 936 (GBK), the code page Chinese Windows writes its files in, so that a
// file saved on either system imports on the other. These functions are the
// one place where the two meet; the conversion itself is the core's
// (code_page_936.h), which the command line program shares.
#pragma once

#include <QString>
#include <optional>

#include "text/text.h"

namespace txtseal::ui::qt {

// Code page 936 as Windows converts it, user-defined areas included: those
// codes stand for characters of the Private Use Area, U+E000 to U+E864, so a
// file that uses them reads and writes the same on both systems.
//
// The text's bytes in code page 936; nothing when a character has no exact
// form there. It is never replaced by "?" or a look-alike.
std::optional<Text> toCodePage(const QString& text);
// A byte sequence that is not code page 936 becomes U+FFFD, one per byte.
// With `exact`, also tells whether every byte was shown as what it stands for:
// false when some became U+FFFD, which no code of code page 936 stands for.
QString fromCodePage(const Text& text, bool* exact = nullptr);

}  // namespace txtseal::ui::qt
