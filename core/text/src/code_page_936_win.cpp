#include <windows.h>

#include <algorithm>
#include <climits>

#include "code_page_936_platform.h"

namespace txtseal::codepage {

namespace {

constexpr UINT kCodePage = 936;
// Windows writes this character of the Private Use Area as the single byte
// 0xFF, which it never reads back as it: refused, as the text would not come
// back the same (and as on Linux, where it has no code at all).
constexpr wchar_t kOneWayCharacter = 0xF8F5;

int checkedLength(std::size_t n) { return n > INT_MAX ? -1 : static_cast<int>(n); }

std::optional<std::wstring> widen(std::string_view utf8) {
  const int n = checkedLength(utf8.size());
  if (n <= 0) return std::nullopt;
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, wide.data(), size) != size) {
    return std::nullopt;
  }
  return wide;
}

// The bytes of wide in code page 936, or nothing when one has no exact form.
std::optional<std::string> narrowExactly(std::wstring_view wide) {
  if (wide.find(kOneWayCharacter) != std::wstring_view::npos) return std::nullopt;
  const int n = checkedLength(wide.size());
  if (n <= 0) return std::nullopt;
  BOOL usedDefault = FALSE;
  const int size =
      WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr, &usedDefault);
  if (size <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), n, out.data(), size, nullptr,
                          &usedDefault) != size ||
      usedDefault) {
    return std::nullopt;
  }
  return out;
}

// The length of the UTF-8 character that starts with the byte b.
std::size_t sequenceLength(unsigned char b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

// Where the first character that has no form lies: found one character at
// a time, which only a refused text pays for.
std::size_t firstFailure(std::string_view utf8) {
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    const std::optional<std::wstring> wide = widen(utf8.substr(at, length));
    if (!wide || !narrowExactly(*wide)) return at;
    at += length;
  }
  return at;
}

}  // namespace

namespace platform {

std::optional<Text> fromUtf8(std::string_view utf8, std::size_t* failedAt) {
  std::optional<std::string> bytes;
  if (const std::optional<std::wstring> wide = widen(utf8)) bytes = narrowExactly(*wide);
  if (!bytes) {
    if (failedAt) *failedAt = firstFailure(utf8);
    return std::nullopt;
  }
  return Text(std::move(*bytes));
}

std::string toUtf8(std::string_view bytes, bool* exact) {
  const int n = checkedLength(bytes.size());
  if (n <= 0) return {};
  DWORD flags = MB_ERR_INVALID_CHARS;
  int size = MultiByteToWideChar(kCodePage, flags, bytes.data(), n, nullptr, 0);
  if (size <= 0) {
    // Some bytes are no character of the code page: the system's
    // replacement for them, and said so.
    if (exact) *exact = false;
    flags = 0;
    size = MultiByteToWideChar(kCodePage, flags, bytes.data(), n, nullptr, 0);
    if (size <= 0) return {};
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(kCodePage, flags, bytes.data(), n, wide.data(), size) != size) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace platform
}  // namespace txtseal::codepage
