// What the code page conversion makes of every code and every character,
// written the same way by the Linux build (glibc's iconv) and the web build
// (the page's table), so that the web tests compare the two whole:
//
//   every string of one and of two bytes: toUtf8's text and whether it was
//     exact, then fromUtf8 of that text back;
//   every character from U+0001 to U+10FFFF (surrogates aside), every
//     string of one and of two bytes taken as UTF-8, and the three-byte
//     strings that start as surrogates, overlong forms, four-byte characters
//     and those past U+10FFFF do: fromUtf8's bytes, or where it failed.
//
// One line each, bytes in hex. The Linux build writes to standard output;
// the web build answers codepage_dump() with the text.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "text/code_page_936.h"

namespace {

using namespace txtseal;

void hexOf(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
}

void fromUtf8Line(std::string& out, std::string_view utf8) {
  std::size_t failedAt = 0;
  const auto bytes = codepage::fromUtf8(utf8, &failedAt);
  if (bytes) {
    hexOf(out, bytes->view());
  } else {
    out += "failed at " + std::to_string(failedAt);
  }
}

void codeLine(std::string& out, std::string_view bytes) {
  out += "code ";
  hexOf(out, bytes);
  bool exact = false;
  const std::string utf8 = codepage::toUtf8(bytes, &exact);
  out += exact ? " exact " : " inexact ";
  hexOf(out, utf8);
  out += " back ";
  fromUtf8Line(out, utf8);
  out += '\n';
}

void utf8Line(std::string& out, const char* what, std::string_view utf8) {
  out += what;
  hexOf(out, utf8);
  out += ' ';
  fromUtf8Line(out, utf8);
  out += '\n';
}

std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::string dump() {
  std::string out;
  for (int b = 0; b < 0x100; ++b) codeLine(out, std::string(1, static_cast<char>(b)));
  for (int code = 0; code < 0x10000; ++code) {
    codeLine(out, std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
  }
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c < 0xD800 || c > 0xDFFF) utf8Line(out, "character ", utf8Of(c));
  }
  for (int b = 0; b < 0x100; ++b) utf8Line(out, "utf8 ", std::string(1, static_cast<char>(b)));
  for (int code = 0; code < 0x10000; ++code) {
    utf8Line(out, "utf8 ", std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
  }
  for (const int lead : {0xE0, 0xED, 0xF0, 0xF4}) {
    for (int second = 0x80; second < 0xC0; ++second) {
      for (int third = 0x80; third < 0xC0; ++third) {
        utf8Line(out, "utf8 ", std::string{static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)});
      }
    }
  }
  return out;
}

}  // namespace

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE const char* codepage_dump(std::size_t* size) {
  static const std::string text = dump();
  *size = text.size();
  return text.data();
}
#else
int main() {
  const std::string text = dump();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
#endif
