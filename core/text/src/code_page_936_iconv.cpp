#include "code_page_936_platform.h"
#include "user_defined_areas.h"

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
    if (errno != EILSEQ || d.length == 0 || outLeft < 2 || !userDefinedCode(d.c, to)) return fail();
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
        inLeft >= 2 ? userDefinedCharacter(static_cast<std::uint8_t>(in[0]), static_cast<std::uint8_t>(in[1])) : 0;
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
