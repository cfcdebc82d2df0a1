#include "encoding.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace txtseal::ui::win32 {

namespace {

int checkedLength(std::size_t n) { return n > INT_MAX ? -1 : static_cast<int>(n); }

// Code pages that hold every Unicode character. Windows refuses the
// best-fit flag and the used-default pointer for them: every text would be
// refused. A lone surrogate is their one character without a form.
bool holdsAllOfUnicode(UINT codePage) { return codePage == CP_UTF8 || codePage == 54936; }

}  // namespace

std::optional<Text> toAnsi(std::wstring_view wide) {
  if (wide.empty()) return Text();
  const int n = checkedLength(wide.size());
  if (n < 0) return std::nullopt;
  const UINT codePage = GetACP();
  const bool complete = holdsAllOfUnicode(codePage);
  const DWORD flags = complete ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* const usedDefaultAt = complete ? nullptr : &usedDefault;
  // The size first: UTF-8 takes up to three bytes for one UTF-16 unit.
  const int size = WideCharToMultiByte(codePage, flags, wide.data(), n, nullptr, 0, nullptr, usedDefaultAt);
  if (size <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(codePage, flags, wide.data(), n, out.data(), size, nullptr, usedDefaultAt) != size ||
      usedDefault) {
    return std::nullopt;
  }
  // A U+0000 cannot come from an edit box; a text would end there anyway.
  return Text(std::move(out));
}

bool isExactAnsi(const Text& text) {
  const int n = checkedLength(text.size());
  if (n == 0) return true;
  return n > 0 && MultiByteToWideChar(GetACP(), MB_ERR_INVALID_CHARS, text.c_str(), n, nullptr, 0) > 0;
}

std::optional<std::string> toUtf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int n = checkedLength(wide.size());
  if (n < 0) return std::nullopt;
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), n, out.data(), size, nullptr, nullptr) != size) {
    return std::nullopt;
  }
  return out;
}

std::wstring fromAnsi(const Text& text, bool* exact) {
  if (exact) *exact = true;
  const int n = checkedLength(text.size());
  if (n <= 0) return {};
  const UINT codePage = GetACP();
  DWORD flags = MB_ERR_INVALID_CHARS;
  int size = MultiByteToWideChar(codePage, flags, text.c_str(), n, nullptr, 0);
  if (size <= 0) {
    // Some bytes are no character of the code page: shown as the system's
    // replacement for them, and said so.
    if (exact) *exact = false;
    flags = 0;
    size = MultiByteToWideChar(codePage, flags, text.c_str(), n, nullptr, 0);
    if (size <= 0) return {};
  }
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  out.resize(static_cast<std::size_t>(
      std::max(0, MultiByteToWideChar(codePage, flags, text.c_str(), n, out.data(), size))));
  return out;
}

}  // namespace txtseal::ui::win32
