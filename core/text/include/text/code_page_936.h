// Code page 936 (GBK), the code page the files' texts are written in, and
// UTF-8, the one the rest of the world speaks: the conversion every front end
// makes at its edge, written once. On Windows it is the system's own table;
// elsewhere glibc's CP936, which matches it wherever both define a character,
// plus the user-defined areas that glibc leaves out.
//
// The user-defined codes stand for characters of the Private Use Area, U+E000
// to U+E864, as Windows maps them, so a file that uses them reads and writes
// the same on both systems.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace txtseal::codepage {

// The text's bytes in code page 936; nothing when a character has no exact
// form there (it is never replaced by "?" or a look-alike), when utf8 is not
// well-formed UTF-8, or when it holds U+0000, which would end a text short.
// failedAt, when given, is set to the offset in utf8 of the first character
// that could not be converted.
[[nodiscard]] std::optional<Text> fromUtf8(std::string_view utf8, std::size_t* failedAt = nullptr);

// The bytes as UTF-8. A byte sequence that is no character of code page 936
// becomes U+FFFD, one per byte; exact, when given, tells whether none did.
[[nodiscard]] std::string toUtf8(std::string_view bytes, bool* exact = nullptr);

// For a text converted a piece at a time: how much of what has come can be
// converted now and give what converting the whole would give; the rest
// waits for the next piece.
//
// UTF-8: up to the end of the last whole character, so that a character the
// piece cuts waits for its other bytes.
[[nodiscard]] std::size_t convertibleUtf8(std::string_view utf8);
// Code page 936: up to the last byte below 0x40, which can be neither the
// first nor the second byte of a two-byte code; bytes without one wait.
[[nodiscard]] std::size_t convertibleCodePage(std::string_view bytes);

}  // namespace txtseal::codepage
