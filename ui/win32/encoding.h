// Conversions at the window layer's boundary: UTF-16 for the window system,
// UTF-8 for the portable layer's paths and messages, and the ANSI code page
// for the texts that files hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/system.h"
#include "text/text.h"

namespace txtseal::ui::win32 {

// UTF-8 and UTF-16 for the system's calls, and the system's words for an
// error code, as every program converts them (files/system.h).
using files::narrow;
using files::systemReason;
using files::widen;

// The text in the system's ANSI code page, or nothing when a character has
// no exact form there: never a "?" or a best-fit look-alike.
std::optional<Text> toAnsi(std::wstring_view wide);
// The text's bytes as characters of the system's ANSI code page. Bytes that
// are no character there come out as the system's replacement character,
// and *exact (when given) becomes false.
std::wstring fromAnsi(const Text& text, bool* exact = nullptr);
// Whether every byte of the text is part of a character of the ANSI code
// page: fromAnsi's *exact, without converting.
bool isExactAnsi(const Text& text);

// The text as UTF-8, or nothing when it holds a lone surrogate, which UTF-8
// has no form for. Unlike narrow, never replaces anything.
std::optional<std::string> toUtf8(std::wstring_view wide);

}  // namespace txtseal::ui::win32
