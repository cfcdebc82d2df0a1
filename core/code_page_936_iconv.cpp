#include "code_page_936_platform.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace txtseal::codepage {

namespace {

constexpr const char* kCodePage = "CP936";
constexpr const char* kUtf8 = "UTF-8";

// A conversion descriptor, released with the object.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  [[nodiscard]] bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as it can; false when it stopped at a sequence it
  // cannot convert (errno tells why), with in and out past what was done.
  bool convert(char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
    return iconv(cd_, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
  }

 private:
  iconv_t cd_;
};

// The user-defined areas of code page 936, which glibc's CP936 leaves out and
// Windows maps to the Private Use Area: rectangles of lead and trail bytes,
// numbered row by row from `first` (0x7F is never a trail byte). Found by
// converting every two-byte code and every character from U+E000 to U+F8FF
// both ways with MultiByteToWideChar and WideCharToMultiByte of code page 936
// under Wine 8.0: these 2,149 codes are where its table and glibc's differ.
// Both directions agree with each other, but for U+F8F5, which Windows writes
// as the single byte 0xFF and never reads back; it stays refused here.
struct UserDefinedArea {
  std::uint8_t leadFirst, leadLast, trailFirst, trailLast;
  char16_t first;

  [[nodiscard]] constexpr bool skipsDelete() const { return trailFirst < 0x7F && 0x7F <= trailLast; }
  [[nodiscard]] constexpr int rowLength() const { return trailLast - trailFirst + 1 - (skipsDelete() ? 1 : 0); }
  [[nodiscard]] constexpr int size() const { return (leadLast - leadFirst + 1) * rowLength(); }
};

constexpr UserDefinedArea kUserDefinedAreas[] = {
    {0xAA, 0xAF, 0xA1, 0xFE, 0xE000},  // U+E000..U+E233
    {0xF8, 0xFE, 0xA1, 0xFE, 0xE234},  // U+E234..U+E4C5
    {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6},  // U+E4C6..U+E765
    {0xA2, 0xA2, 0xAB, 0xB0, 0xE766},  // U+E766..U+E76B
    {0xA2, 0xA2, 0xE3, 0xE4, 0xE76C},  // U+E76C..U+E76D
    {0xA2, 0xA2, 0xEF, 0xF0, 0xE76E},  // U+E76E..U+E76F
    {0xA2, 0xA2, 0xFD, 0xFE, 0xE770},  // U+E770..U+E771
    {0xA4, 0xA4, 0xF4, 0xFE, 0xE772},  // U+E772..U+E77C
    {0xA5, 0xA5, 0xF7, 0xFE, 0xE77D},  // U+E77D..U+E784
    {0xA6, 0xA6, 0xB9, 0xC0, 0xE785},  // U+E785..U+E78C
    {0xA6, 0xA6, 0xD9, 0xDF, 0xE78D},  // U+E78D..U+E793
    {0xA6, 0xA6, 0xEC, 0xED, 0xE794},  // U+E794..U+E795
    {0xA6, 0xA6, 0xF3, 0xF3, 0xE796},  // U+E796
    {0xA6, 0xA6, 0xF6, 0xFE, 0xE797},  // U+E797..U+E79F
    {0xA7, 0xA7, 0xC2, 0xD0, 0xE7A0},  // U+E7A0..U+E7AE
    {0xA7, 0xA7, 0xF2, 0xFE, 0xE7AF},  // U+E7AF..U+E7BB
    {0xA8, 0xA8, 0x96, 0xA0, 0xE7BC},  // U+E7BC..U+E7C6
    {0xA8, 0xA8, 0xBC, 0xBC, 0xE7C7},  // U+E7C7
    {0xA8, 0xA8, 0xBF, 0xBF, 0xE7C8},  // U+E7C8
    {0xA8, 0xA8, 0xC1, 0xC4, 0xE7C9},  // U+E7C9..U+E7CC
    {0xA8, 0xA8, 0xEA, 0xFE, 0xE7CD},  // U+E7CD..U+E7E1
    {0xA9, 0xA9, 0x58, 0x58, 0xE7E2},  // U+E7E2
    {0xA9, 0xA9, 0x5B, 0x5B, 0xE7E3},  // U+E7E3
    {0xA9, 0xA9, 0x5D, 0x5F, 0xE7E4},  // U+E7E4..U+E7E6
    {0xA9, 0xA9, 0x89, 0x95, 0xE7E7},  // U+E7E7..U+E7F3
    {0xA9, 0xA9, 0x97, 0xA3, 0xE7F4},  // U+E7F4..U+E800
    {0xA9, 0xA9, 0xF0, 0xFE, 0xE801},  // U+E801..U+E80F
    {0xD7, 0xD7, 0xFA, 0xFE, 0xE810},  // U+E810..U+E814
    {0xFE, 0xFE, 0x50, 0xA0, 0xE815},  // U+E815..U+E864
};

// The character a user-defined code stands for; 0 for any other two bytes.
char16_t fromUserDefined(std::uint8_t lead, std::uint8_t trail) {
  if (trail == 0x7F) return 0;
  for (const UserDefinedArea& area : kUserDefinedAreas) {
    if (lead < area.leadFirst || lead > area.leadLast || trail < area.trailFirst || trail > area.trailLast) continue;
    const int column = trail - area.trailFirst - (area.skipsDelete() && trail > 0x7F ? 1 : 0);
    return static_cast<char16_t>(area.first + (lead - area.leadFirst) * area.rowLength() + column);
  }
  return 0;
}

// The user-defined code of a character of the Private Use Area, written to
// `out`; false when it has none.
bool toUserDefined(char32_t c, char* out) {
  for (const UserDefinedArea& area : kUserDefinedAreas) {
    if (c < area.first || c - area.first >= static_cast<char32_t>(area.size())) continue;
    const int index = static_cast<int>(c - area.first);
    int trail = area.trailFirst + index % area.rowLength();
    if (area.skipsDelete() && trail >= 0x7F) ++trail;
    out[0] = static_cast<char>(area.leadFirst + index / area.rowLength());
    out[1] = static_cast<char>(trail);
    return true;
  }
  return false;
}

// The character that starts the well-formed UTF-8 at in, and its length;
// a length of 0 when the bytes are no character.
struct Decoded {
  char32_t c = 0;
  std::size_t length = 0;
};

Decoded decodeUtf8(const unsigned char* in, std::size_t left) {
  if (left == 0) return {};
  const unsigned char b = in[0];
  std::size_t length = 0;
  char32_t c = 0;
  if (b < 0x80) return {b, 1};
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    c = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    c = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    c = b & 0x07u;
  } else {
    return {};
  }
  if (left < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((in[i] & 0xC0) != 0x80) return {};
    c = (c << 6) | (in[i] & 0x3Fu);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

// U+FFFD, written where a byte is no character.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

namespace platform {

std::optional<Text> fromUtf8(std::string_view utf8, std::size_t* failedAt) {
  Converter converter(kCodePage, kUtf8);
  if (!converter.valid()) return std::nullopt;
  // One pass: no character takes more bytes in code page 936 than in UTF-8.
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  const auto fail = [&] {
    if (failedAt) *failedAt = static_cast<std::size_t>(in - utf8.data());
    return std::nullopt;
  };
  for (;;) {
    const bool done = converter.convert(in, inLeft, to, outLeft);
    if (done) break;
    // glibc stops at the characters of the user-defined areas, three bytes of
    // UTF-8 each that take two.
    const Decoded d = decodeUtf8(reinterpret_cast<const unsigned char*>(in), inLeft);
    if (errno != EILSEQ || d.length == 0 || outLeft < 2 || !toUserDefined(d.c, to)) return fail();
    in += d.length;
    inLeft -= d.length;
    to += 2;
    outLeft -= 2;
  }
  out.resize(out.size() - outLeft);
  return Text(std::move(out));
}

std::string toUtf8(std::string_view bytes, bool* exact) {
  Converter converter(kUtf8, kCodePage);
  // At most three bytes of UTF-8 for each byte: a two-byte code is a
  // character of the Basic Multilingual Plane, a lone byte at most U+FFFD.
  std::string out(3 * bytes.size(), '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* to = out.data();
  while (inLeft > 0) {
    std::size_t outLeft = static_cast<std::size_t>(out.data() + out.size() - to);
    if (converter.valid() && converter.convert(in, inLeft, to, outLeft)) break;
    // glibc stops at the codes of the user-defined areas.
    const char32_t userDefined =
        inLeft >= 2 ? fromUserDefined(static_cast<std::uint8_t>(in[0]), static_cast<std::uint8_t>(in[1])) : 0;
    if (userDefined != 0) {
      *to++ = static_cast<char>(0xE0 | (userDefined >> 12));
      *to++ = static_cast<char>(0x80 | ((userDefined >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (userDefined & 0x3F));
      in += 2;
      inLeft -= 2;
      continue;
    }
    // Not code page 936 (or cut short at the end): one replacement, one byte on.
    for (const char c : std::string_view(kReplacement)) *to++ = c;
    if (exact) *exact = false;
    ++in;
    --inLeft;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

}  // namespace platform
}  // namespace txtseal::codepage
