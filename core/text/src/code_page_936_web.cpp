// Code page 936 for the web page, as the Linux program converts it: glibc's
// CP936 table of the machine that built the page (written into
// code_page_936_web_table.inc by make_code_page_936_web_table), read the way
// glibc reads, with the user-defined areas laid over it as the Linux backend
// lays them. The browser's own GBK decoder differs from both desktops on
// user-defined codes, so it is not used.
#include <cstdint>
#include <string>
#include <vector>

#include "code_page_936_platform.h"
#include "text/utf8.h"
#include "user_defined_areas.h"

namespace txtseal::codepage {

namespace {

#include "code_page_936_web_table.inc"

constexpr int kTrails = kTrailLast - kTrailFirst + 1;

// The character glibc reads for a two-byte code; 0 for none.
char16_t twoByteCharacter(std::uint8_t lead, std::uint8_t trail) {
  if (lead < kLeadFirst || lead > kLeadLast || trail < kTrailFirst || trail > kTrailLast) return 0;
  return kTwoByteCodes[(lead - kLeadFirst) * kTrails + (trail - kTrailFirst)];
}

// The code glibc writes for each character of the Basic Multilingual Plane
// from U+0080 up (one byte when below 0x100); 0 for none. Made once, from the
// tables read backwards.
const std::vector<std::uint16_t>& codesOfCharacters() {
  static const std::vector<std::uint16_t> codes = [] {
    std::vector<std::uint16_t> table(0x10000, 0);
    const auto give = [&](char16_t c, std::uint16_t code) {
      if (c != 0 && table[c] == 0) table[c] = code;
    };
    for (int b = 0x80; b < 0x100; ++b) give(kSingleBytes[b - 0x80], static_cast<std::uint16_t>(b));
    for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
      for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
        give(kTwoByteCodes[(lead - kLeadFirst) * kTrails + (trail - kTrailFirst)],
             static_cast<std::uint16_t>(lead << 8 | trail));
      }
    }
    for (std::size_t i = 0; i < kWrittenOtherwiseCount; ++i) {
      table[kWrittenOtherwise[i].character] = kWrittenOtherwise[i].code;
    }
    return table;
  }();
  return codes;
}

bool dropped(char32_t c) {
  for (std::size_t i = 0; i < kDroppedCount; ++i) {
    if (c >= kDropped[i][0] && c <= kDropped[i][1]) return true;
  }
  return false;
}

// The character that starts the UTF-8 at in, and its length; a length of 0
// when the bytes there are no well-formed character.
struct Decoded {
  char32_t c = 0;
  std::size_t length = 0;
};

Decoded decodeUtf8(const std::uint8_t* in, std::size_t left) {
  const std::uint8_t b = in[0];
  const std::size_t length = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
  if (length == 0 || length > left || !isValidUtf8({in, length})) return {};
  if (length == 1) return {b, 1};
  char32_t c = b & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (in[i] & 0x3Fu);
  return {c, length};
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

namespace platform {

std::optional<Text> fromUtf8(std::string_view utf8, std::size_t* failedAt) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::vector<std::uint16_t>& codes = codesOfCharacters();
  // No character takes more bytes in code page 936 than in UTF-8.
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded d = decodeUtf8(in + i, utf8.size() - i);
    char userDefined[2];
    if (d.length == 0) {
      if (failedAt) *failedAt = i;
      return std::nullopt;
    }
    const std::uint16_t code = d.c < 0x80 || d.c > 0xFFFF ? 0 : codes[d.c];
    if (d.c < 0x80) {
      out += static_cast<char>(d.c);
    } else if (code >= 0x100) {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else if (code != 0) {
      out += static_cast<char>(code);
    } else if (userDefinedCode(d.c, userDefined)) {
      out.append(userDefined, 2);
    } else if (!dropped(d.c)) {
      if (failedAt) *failedAt = i;
      return std::nullopt;
    }
    i += d.length;
  }
  return Text(std::move(out));
}

std::string toUtf8(std::string_view bytes, bool* exact) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::string out;
  // At most three bytes of UTF-8 for each byte.
  out.reserve(3 * bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = in[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // glibc reads a two-byte code, else the byte alone; the user-defined
    // codes, which it does not read, come after.
    const std::uint8_t next = i + 1 < bytes.size() ? in[i + 1] : 0;
    if (const char16_t c = i + 1 < bytes.size() ? twoByteCharacter(b, next) : 0; c != 0) {
      appendUtf8(out, c);
      i += 2;
    } else if (const char16_t alone = kSingleBytes[b - 0x80]; alone != 0) {
      appendUtf8(out, alone);
      ++i;
    } else if (const char16_t userDefined = i + 1 < bytes.size() ? userDefinedCharacter(b, next) : 0;
               userDefined != 0) {
      appendUtf8(out, userDefined);
      i += 2;
    } else {
      // Not code page 936 (or cut short at the end): one replacement, one byte on.
      appendUtf8(out, 0xFFFD);
      if (exact) *exact = false;
      ++i;
    }
  }
  return out;
}

}  // namespace platform
}  // namespace txtseal::codepage
