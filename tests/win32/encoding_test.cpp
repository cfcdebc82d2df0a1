// The texts' conversion between the edit boxes' UTF-16 and the bytes of the
// system's ANSI code page. The program runs under whatever code page the
// system has; each case names the code page it holds for, and ctest runs
// this program once per code page that Wine can be set to (936, 1252 and
// UTF-8, 65001).
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "encoding.h"

using namespace txtseal;
using namespace txtseal::ui::win32;

namespace {

std::string hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X ", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

// A long text of characters that take three bytes each in UTF-8.
std::wstring manyChinese() {
  std::wstring s;
  for (int i = 0; i < 5000; ++i) s += static_cast<wchar_t>(0x4E00 + i);
  return s;
}

std::string manyChineseUtf8() { return narrow(manyChinese()); }

struct ToAnsiRow {
  UINT codePage;
  const char* what;
  std::wstring text;
  std::optional<std::string> bytes;  // nothing: refused
};

std::vector<ToAnsiRow> toAnsiRows() {
  return {
      {936, "Chinese", L"中文abc\r\n", std::string("\xD6\xD0\xCE\xC4" "abc\r\n")},
      {936, "emoji", L"表情\U0001F600", std::nullopt},
      {936, "Korean", L"한국어", std::nullopt},
      {1252, "accented Latin", L"café", std::string("caf\xE9")},
      {1252, "Chinese", L"中文", std::nullopt},
      {1252, "a letter that only best-fits", L"\u0101", std::nullopt},
      {CP_UTF8, "Chinese", L"中文", std::string("\xE4\xB8\xAD\xE6\x96\x87")},
      {CP_UTF8, "emoji and Korean", L"\U0001F600한", std::string("\xF0\x9F\x98\x80\xED\x95\x9C")},
      {CP_UTF8, "three bytes for every unit", manyChinese(), manyChineseUtf8()},
      {CP_UTF8, "lone high surrogate", std::wstring(L"a") + L'\xD800' + L"b", std::nullopt},
      {CP_UTF8, "lone low surrogate at the end", std::wstring(L"a") + L'\xDC00', std::nullopt},
  };
}

struct FromAnsiRow {
  UINT codePage;
  const char* what;
  std::string bytes;
  bool exact;
  std::wstring startsWith;  // what the exact part shows as
};

std::vector<FromAnsiRow> fromAnsiRows() {
  return {
      {936, "Chinese", "\xD6\xD0\xCE\xC4", true, L"中文"},
      {936, "the euro sign of 0x80", "\x80", true, L"€"},
      {936, "a lead byte cut off at the end", "ab\x81", false, L"ab"},
      {936, "a lead byte before a space", "ab\x81 ", false, L"ab"},
      {936, "0xFF", "ab\xFF", false, L"ab"},
      {CP_UTF8, "Chinese and an emoji", "\xE4\xB8\xAD\xF0\x9F\x98\x80", true, L"中\U0001F600"},
      {CP_UTF8, "a cut sequence", "ab\xE4\xB8", false, L"ab"},
      {CP_UTF8, "a byte that starts nothing", "ab\x80", false, L"ab"},
      {CP_UTF8, "an encoded surrogate", "ab\xED\xA0\x80", false, L"ab"},
      {1252, "accented Latin", "caf\xE9", true, L"café"},
  };
}

}  // namespace

// The cases below skip code pages they have no rows for; a run meant for one
// code page fails here instead when the system did not take it.
TEST(Encoding, RunsUnderTheCodePageItWasStartedFor) {
  char expected[16] = {};
  const DWORD n = GetEnvironmentVariableA("TXTSEAL_EXPECTED_CODE_PAGE", expected, sizeof expected);
  if (n == 0 || n >= sizeof expected) GTEST_SKIP() << "runs under any code page";
  EXPECT_EQ(std::to_string(GetACP()), expected);
}

TEST(Encoding, ToAnsiGivesExactBytesOrRefuses) {
  const UINT codePage = GetACP();
  int ran = 0;
  for (const ToAnsiRow& row : toAnsiRows()) {
    if (row.codePage != codePage) continue;
    SCOPED_TRACE(row.what);
    ++ran;
    const std::optional<Text> bytes = toAnsi(row.text);
    ASSERT_EQ(bytes.has_value(), row.bytes.has_value()) << (bytes ? hex(bytes->view()) : "refused");
    if (!bytes) continue;
    EXPECT_EQ(bytes->view(), *row.bytes) << hex(bytes->view());
    // And back, unchanged.
    bool exact = false;
    EXPECT_EQ(fromAnsi(*bytes, &exact), row.text);
    EXPECT_TRUE(exact);
  }
  if (ran == 0) GTEST_SKIP() << "no cases for code page " << codePage;
}

TEST(Encoding, FromAnsiTellsWhetherEveryByteWasACharacter) {
  const UINT codePage = GetACP();
  int ran = 0;
  for (const FromAnsiRow& row : fromAnsiRows()) {
    if (row.codePage != codePage) continue;
    SCOPED_TRACE(row.what);
    ++ran;
    bool exact = !row.exact;
    const std::wstring shown = fromAnsi(Text(row.bytes), &exact);
    EXPECT_EQ(exact, row.exact) << narrow(shown);
    EXPECT_EQ(isExactAnsi(Text(row.bytes)), row.exact) << "tells the same without converting";
    EXPECT_TRUE(shown.starts_with(row.startsWith)) << narrow(shown);
    EXPECT_GT(shown.size(), row.exact ? 0u : row.startsWith.size()) << "every byte shows as something";
  }
  if (ran == 0) GTEST_SKIP() << "no cases for code page " << codePage;
}

TEST(Encoding, EmptyTextsStayEmptyAndExact) {
  EXPECT_EQ(toAnsi(L"").value_or(Text("(refused)")).view(), "");
  bool exact = false;
  EXPECT_EQ(fromAnsi(Text(), &exact), L"");
  EXPECT_TRUE(exact);
  EXPECT_TRUE(isExactAnsi(Text()));
  EXPECT_EQ(toUtf8(L"").value_or("(refused)"), "");
}

// The encrypted format's texts are UTF-8 under every code page.
TEST(Encoding, ToUtf8IsExactOrRefusesALoneSurrogate) {
  struct Row {
    const char* what;
    std::wstring text;
    std::optional<std::string> utf8;
  };
  const Row rows[] = {
      {"Chinese, CR LF and an emoji", L"中文\r\n\U0001F600",
       std::string("\xE4\xB8\xAD\xE6\x96\x87\r\n\xF0\x9F\x98\x80")},
      {"three bytes for every unit", manyChinese(), manyChineseUtf8()},
      {"lone high surrogate", std::wstring(L"a") + L'\xD800' + L"b", std::nullopt},
      {"lone low surrogate at the end", std::wstring(L"a") + L'\xDC00', std::nullopt},
      {"surrogates in the wrong order", std::wstring(L"\xDE00\xD83D"), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::optional<std::string> utf8 = toUtf8(row.text);
    ASSERT_EQ(utf8.has_value(), row.utf8.has_value()) << (utf8 ? hex(*utf8) : "refused");
    if (utf8) {
      EXPECT_EQ(hex(*utf8), hex(*row.utf8));
    }
  }
}
