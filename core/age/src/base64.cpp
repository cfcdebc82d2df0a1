/*
 * Converts between bytes and standard-alphabet base64 with lookup tables built at compile time.
 * decodedSize does all the checking (length, alphabet, padding, zero trailing bits), and the
 * pointer form of decode assumes text it has already accepted. decodeGroups is the one decoder
 * that checks as it goes, for text of whole unpadded groups only. The optional-returning decode
 * runs decodedSize and decode in that order.
 */
#include "base64.h"

#include <array>
#include <cstring>

namespace txtseal::age::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Each of the 256 byte values maps to its 6-bit value, or to kInvalid; '=' is outside the alphabet
// here, so padding has to be stripped by dataOf before lookup.
constexpr std::array<std::uint8_t, 256> makeValues() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = makeValues();

// Every 12-bit value as its two characters, so that three bytes take two
// look-ups to encode.
constexpr std::array<char, 2 * 4096> makePairs() {
  std::array<char, 2 * 4096> pairs{};
  for (std::size_t v = 0; v < 4096; ++v) {
    // The high six bits pick the first character and the low six the second, e.g. v = 65 (binary
    // 000001 000001) gives "BB".
    pairs[2 * v] = kAlphabet[v >> 6];
    pairs[2 * v + 1] = kAlphabet[v & 63];
  }
  return pairs;
}
constexpr std::array<char, 2 * 4096> kPairs = makePairs();

// A character's value already shifted into its place in a group's 24 bits,
// one table per place; a character outside the alphabet sets bit 31, which
// no valid group does.
constexpr std::uint32_t kInvalidBit = 0x80000000;
constexpr std::array<std::uint32_t, 256> makePlaced(unsigned shift) {
  std::array<std::uint32_t, 256> placed{};
  for (std::size_t c = 0; c < 256; ++c) {
    // For example, 'B' in the first place (shift 18) becomes 1 << 18.
    placed[c] = kValues[c] == kInvalid ? kInvalidBit : std::uint32_t{kValues[c]} << shift;
  }
  return placed;
}
constexpr std::array<std::uint32_t, 256> kPlaced0 = makePlaced(18);
constexpr std::array<std::uint32_t, 256> kPlaced1 = makePlaced(12);
constexpr std::array<std::uint32_t, 256> kPlaced2 = makePlaced(6);
constexpr std::array<std::uint32_t, 256> kPlaced3 = makePlaced(0);

std::uint8_t valueOf(char c) { return kValues[static_cast<unsigned char>(c)]; }

// The characters that carry data: text without its padding.
std::string_view dataOf(std::string_view text, Padding padding) {
  // Without padding the text is returned whole, so any '=' in it later fails as a character
  // outside the alphabet.
  if (padding == Padding::None) return text;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return text.substr(0, text.size() - pad);
}

}  // namespace

// For example, 5 bytes give 4 characters plus 4 padded (8) or 2 + 1 unpadded (7).
std::size_t encodedSize(std::size_t bytes, Padding padding) {
  const std::size_t whole = bytes / 3 * 4;
  const std::size_t rest = bytes % 3;
  if (rest == 0) return whole;
  return whole + (padding == Padding::Required ? 4 : rest + 1);
}

void encode(ByteView in, Padding padding, char* out) {
  const std::uint8_t* p = in.data();
  std::size_t n = in.size();
  for (; n >= 3; n -= 3, p += 3, out += 4) {
    const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (v & 0xFFF)], 2);
  }
  if (n == 0) return;
  // A tail of one or two bytes; the missing low bits are zero, so the output is the canonical
  // encoding that decodedSize accepts.
  const std::uint32_t v = std::uint32_t{p[0]} << 16 | (n == 2 ? std::uint32_t{p[1]} << 8 : 0);
  *out++ = kAlphabet[v >> 18];
  *out++ = kAlphabet[(v >> 12) & 63];
  if (n == 2) *out++ = kAlphabet[(v >> 6) & 63];
  // One byte left takes two '=', two bytes take one.
  if (padding == Padding::Required) {
    *out++ = '=';
    if (n == 1) *out = '=';
  }
}

std::optional<std::size_t> decodedSize(std::string_view text, Padding padding) {
  if (padding == Padding::Required && text.size() % 4 != 0) return std::nullopt;
  const std::string_view data = dataOf(text, padding);
  const std::size_t rest = data.size() % 4;
  // One leftover character holds only 6 bits, not a whole byte.
  if (rest == 1) return std::nullopt;
  for (const char c : data) {
    if (valueOf(c) == kInvalid) return std::nullopt;
  }
  // The last character of a partial group carries bits past the last byte,
  // which a canonical encoding leaves at zero.
  if (rest == 2 && (valueOf(data.back()) & 0x0F) != 0) return std::nullopt;
  if (rest == 3 && (valueOf(data.back()) & 0x03) != 0) return std::nullopt;
  // For example, "QUI" has rest 3 and gives 2 bytes; 11 characters give 6 + 2 = 8.
  return data.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1);
}

void decode(std::string_view text, Padding padding, std::uint8_t* out) {
  const std::string_view data = dataOf(text, padding);
  const char* p = data.data();
  std::size_t n = data.size();
  // No check here: an invalid character's 0xFF would spill into neighbouring bits, which is why
  // decodedSize must run first.
  for (; n >= 4; n -= 4, p += 4, out += 3) {
    const std::uint32_t v = std::uint32_t{valueOf(p[0])} << 18 | std::uint32_t{valueOf(p[1])} << 12 |
                            std::uint32_t{valueOf(p[2])} << 6 | valueOf(p[3]);
    out[0] = static_cast<std::uint8_t>(v >> 16);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v);
  }
  // A rest of 1 was refused by decodedSize, so under two characters means nothing is left.
  if (n < 2) return;
  const std::uint32_t v = std::uint32_t{valueOf(p[0])} << 18 | std::uint32_t{valueOf(p[1])} << 12 |
                          (n == 3 ? std::uint32_t{valueOf(p[2])} << 6 : 0);
  out[0] = static_cast<std::uint8_t>(v >> 16);
  if (n == 3) out[1] = static_cast<std::uint8_t>(v >> 8);
}

bool decodeGroups(std::string_view text, std::uint8_t* out) {
  // One check of all the groups at the end finds any character outside the
  // alphabet.
  std::uint32_t seen = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t n = text.size() / 4; n > 0; --n, p += 4, out += 3) {
    // Bytes are written even for a bad group, so on false the caller must discard out.
    const std::uint32_t v = kPlaced0[p[0]] | kPlaced1[p[1]] | kPlaced2[p[2]] | kPlaced3[p[3]];
    seen |= v;
    out[0] = static_cast<std::uint8_t>(v >> 16);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v);
  }
  // Characters past the last whole group are never decoded, so a length not a multiple of 4 is
  // refused here.
  return text.size() % 4 == 0 && (seen & kInvalidBit) == 0;
}

std::optional<Bytes> decode(std::string_view text, Padding padding) {
  const auto size = decodedSize(text, padding);
  if (!size) return std::nullopt;
  Bytes out(*size);
  decode(text, padding, out.data());
  return out;
}

}  // namespace txtseal::age::base64
