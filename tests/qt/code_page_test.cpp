#include "code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "text_print.h"

using namespace txtseal;
using namespace txtseal::ui::qt;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

Text bytes(const char* b) { return Text(std::string(b)); }

}  // namespace

// Rows whose bytes come from Windows' code page 936 (MultiByteToWideChar),
// which glibc's CP936 matches wherever both define a character.
TEST(CodePage, ConvertsBothWaysExactly) {
  struct Row {
    const char16_t* text;
    const char* bytes;
  };
  const Row rows[] = {
      {u"", ""},
      {u"abc ~\t", "abc ~\t"},
      {u"中文", "\xD6\xD0\xCE\xC4"},
      {u"€", "\x80"},                  // the one byte of 936 above 0x7F
      {u"\u3000、。", "\xA1\xA1\xA1\xA2\xA1\xA3"},
      {u"\u4E02", "\x81\x40"},         // the first two-byte code
      {u"\u4E04", "\x81\x41"},
      {u"中\uE000文\uE4C5", "\xD6\xD0\xAA\xA1\xCE\xC4\xFE\xFE"},  // user-defined codes among others
  };
  for (const Row& r : rows) {
    const QString text = QString::fromUtf16(r.text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(toCodePage(text), bytes(r.bytes));
    bool exact = false;
    EXPECT_EQ(fromCodePage(bytes(r.bytes), &exact), text);
    EXPECT_TRUE(exact);
  }
}

// Windows maps the user-defined areas of code page 936, which glibc's CP936
// leaves out, to the Private Use Area. The first and the last code of each
// area, the codes around the trail byte 0x7F that none has, and from one row
// to the next, as MultiByteToWideChar and WideCharToMultiByte convert them
// under Wine; then ordinary codes next to the areas, which stay as they are.
TEST(CodePage, UserDefinedCodesAreThePrivateUseAreaAsOnWindows) {
  struct Row {
    const char* bytes;
    char16_t c;
  };
  const Row rows[] = {
      {"\xAA\xA1", 0xE000}, {"\xAF\xFE", 0xE233}, {"\xF8\xA1", 0xE234}, {"\xFE\xFE", 0xE4C5}, {"\xA1\x40", 0xE4C6},
      {"\xA7\xA0", 0xE765}, {"\xA2\xAB", 0xE766}, {"\xA2\xB0", 0xE76B}, {"\xA2\xE3", 0xE76C}, {"\xA2\xE4", 0xE76D},
      {"\xA2\xEF", 0xE76E}, {"\xA2\xF0", 0xE76F}, {"\xA2\xFD", 0xE770}, {"\xA2\xFE", 0xE771}, {"\xA4\xF4", 0xE772},
      {"\xA4\xFE", 0xE77C}, {"\xA5\xF7", 0xE77D}, {"\xA5\xFE", 0xE784}, {"\xA6\xB9", 0xE785}, {"\xA6\xC0", 0xE78C},
      {"\xA6\xD9", 0xE78D}, {"\xA6\xDF", 0xE793}, {"\xA6\xEC", 0xE794}, {"\xA6\xED", 0xE795}, {"\xA6\xF3", 0xE796},
      {"\xA6\xF6", 0xE797}, {"\xA6\xFE", 0xE79F}, {"\xA7\xC2", 0xE7A0}, {"\xA7\xD0", 0xE7AE}, {"\xA7\xF2", 0xE7AF},
      {"\xA7\xFE", 0xE7BB}, {"\xA8\x96", 0xE7BC}, {"\xA8\xA0", 0xE7C6}, {"\xA8\xBC", 0xE7C7}, {"\xA8\xBF", 0xE7C8},
      {"\xA8\xC1", 0xE7C9}, {"\xA8\xC4", 0xE7CC}, {"\xA8\xEA", 0xE7CD}, {"\xA8\xFE", 0xE7E1}, {"\xA9\x58", 0xE7E2},
      {"\xA9\x5B", 0xE7E3}, {"\xA9\x5D", 0xE7E4}, {"\xA9\x5F", 0xE7E6}, {"\xA9\x89", 0xE7E7}, {"\xA9\x95", 0xE7F3},
      {"\xA9\x97", 0xE7F4}, {"\xA9\xA3", 0xE800}, {"\xA9\xF0", 0xE801}, {"\xA9\xFE", 0xE80F}, {"\xD7\xFA", 0xE810},
      {"\xD7\xFE", 0xE814}, {"\xFE\x50", 0xE815}, {"\xFE\xA0", 0xE864},
      {"\xA1\x7E", 0xE504}, {"\xA1\x80", 0xE505}, {"\xA1\xA0", 0xE525}, {"\xA2\x40", 0xE526},
      {"\xAA\xFE", 0xE05D}, {"\xAB\xA1", 0xE05E}, {"\xFE\x7E", 0xE843}, {"\xFE\x80", 0xE844},
      // Neighbours.
      {"\xAA\xA0", 0x7371}, {"\xF8\xA0", 0x9D42}, {"\xA7\xA1", 0x0410}, {"\xA2\xAA", 0x2179}, {"\xA2\xB1", 0x2488},
      {"\xA4\xF3", 0x3093}, {"\xA8\x95", 0x301E}, {"\xA8\xA1", 0x0101}, {"\xA9\x59", 0x2121}, {"\xD7\xF9", 0x5EA7},
      {"\xFE\x4F", 0xFA29},
  };
  for (const Row& r : rows) {
    const QString c(QChar(r.c));
    SCOPED_TRACE(static_cast<int>(r.c));
    bool exact = false;
    EXPECT_EQ(fromCodePage(bytes(r.bytes), &exact), c);
    EXPECT_TRUE(exact);
    EXPECT_EQ(toCodePage(c), bytes(r.bytes));
  }
  // Trail bytes no code has, in the areas' rows.
  EXPECT_EQ(fromCodePage(bytes("\xA1\x7F")), QString::fromUtf16(u"\uFFFD\u007F"));
  EXPECT_EQ(fromCodePage(bytes("\xAF\xFF")), QString::fromUtf16(u"\uFFFD\uFFFD"));
}

TEST(CodePage, EveryUserDefinedCodeGoesBothWays) {
  // Of all two-byte codes, 2,149 stand for characters of the Private Use
  // Area: U+E000 to U+E864, one each, and each is written back as its code.
  int userDefined = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const Text code(std::string{static_cast<char>(lead), static_cast<char>(trail)});
      const QString c = fromCodePage(code);
      if (c.size() != 1 || c[0].unicode() < 0xE000 || c[0].unicode() > 0xF8FF) continue;
      ++userDefined;
      EXPECT_LE(c[0].unicode(), 0xE864) << lead << ' ' << trail;
      EXPECT_EQ(toCodePage(c), code) << lead << ' ' << trail;
    }
  }
  EXPECT_EQ(userDefined, 0xE864 - 0xE000 + 1);
  for (char16_t c = 0xE000; c <= 0xE864; ++c) {
    const std::optional<Text> code = toCodePage(QString(QChar(c)));
    ASSERT_TRUE(code.has_value()) << static_cast<int>(c);
    EXPECT_EQ(fromCodePage(*code), QString(QChar(c)));
  }
  // The rest of the Private Use Area has no code. Windows writes U+F8F5 as
  // the byte 0xFF, but reads that byte as none: refused, as it would not
  // come back.
  for (const char16_t c : {u'\uE865', u'\uF8F5', u'\uF8FF'}) {
    EXPECT_EQ(toCodePage(QString(QChar(c))), std::nullopt) << static_cast<int>(c);
  }
}

TEST(CodePage, RefusesWhatItCannotHold) {
  const char16_t* rows[] = {
      u"笑😀",           // outside the code page
      u"한",              // Hangul: not in 936
      u"\u2028",          // the line and next-line separators
      u"\u0085",
      u"a\U000E0041b",   // a tag character, which a conversion could drop unseen
      u"\U000E007F",
  };
  for (const char16_t* row : rows) {
    EXPECT_EQ(toCodePage(QString::fromUtf16(row)), std::nullopt);
  }
  // A lone surrogate.
  EXPECT_EQ(toCodePage(QString(QChar(u'a')) + QChar(0xD800) + QChar(u'b')), std::nullopt);
  // A U+0000 would end the text short.
  EXPECT_EQ(toCodePage(QString(QChar(u'a')) + QChar(u'\0') + QChar(u'b')), std::nullopt);
}

TEST(CodePage, BytesThatAreNotCodePage936BecomeReplacementCharacters) {
  struct Row {
    const char* bytes;
    const char16_t* shown;
  };
  const Row rows[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xD6\xD0\xCE", u"中\uFFFD"},  // a lead byte cut off at the end
      {"\xD6\x20", u"\uFFFD "},        // a lead byte followed by a byte that no code has there
      {"\xAA", u"\uFFFD"},             // the lead byte of a user-defined code, alone
  };
  for (const Row& r : rows) {
    bool exact = true;
    EXPECT_EQ(fromCodePage(bytes(r.bytes), &exact), QString::fromUtf16(r.shown)) << r.bytes;
    EXPECT_FALSE(exact) << r.bytes;
  }
}
