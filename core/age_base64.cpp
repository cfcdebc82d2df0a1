#include "age_base64.h"

#include <array>

namespace txtseal::age::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeValues() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = makeValues();

std::uint8_t valueOf(char c) { return kValues[static_cast<unsigned char>(c)]; }

// The characters that carry data: text without its padding.
std::string_view dataOf(std::string_view text, Padding padding) {
  if (padding == Padding::None) return text;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return text.substr(0, text.size() - pad);
}

}  // namespace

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
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
  }
  if (n == 0) return;
  const std::uint32_t v = std::uint32_t{p[0]} << 16 | (n == 2 ? std::uint32_t{p[1]} << 8 : 0);
  *out++ = kAlphabet[v >> 18];
  *out++ = kAlphabet[(v >> 12) & 63];
  if (n == 2) *out++ = kAlphabet[(v >> 6) & 63];
  if (padding == Padding::Required) {
    *out++ = '=';
    if (n == 1) *out = '=';
  }
}

std::optional<std::size_t> decodedSize(std::string_view text, Padding padding) {
  if (padding == Padding::Required && text.size() % 4 != 0) return std::nullopt;
  const std::string_view data = dataOf(text, padding);
  const std::size_t rest = data.size() % 4;
  if (rest == 1) return std::nullopt;
  for (const char c : data) {
    if (valueOf(c) == kInvalid) return std::nullopt;
  }
  // The last character of a partial group carries bits past the last byte,
  // which a canonical encoding leaves at zero.
  if (rest == 2 && (valueOf(data.back()) & 0x0F) != 0) return std::nullopt;
  if (rest == 3 && (valueOf(data.back()) & 0x03) != 0) return std::nullopt;
  return data.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1);
}

void decode(std::string_view text, Padding padding, std::uint8_t* out) {
  const std::string_view data = dataOf(text, padding);
  const char* p = data.data();
  std::size_t n = data.size();
  for (; n >= 4; n -= 4, p += 4, out += 3) {
    const std::uint32_t v = std::uint32_t{valueOf(p[0])} << 18 | std::uint32_t{valueOf(p[1])} << 12 |
                            std::uint32_t{valueOf(p[2])} << 6 | valueOf(p[3]);
    out[0] = static_cast<std::uint8_t>(v >> 16);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v);
  }
  if (n < 2) return;
  const std::uint32_t v = std::uint32_t{valueOf(p[0])} << 18 | std::uint32_t{valueOf(p[1])} << 12 |
                          (n == 3 ? std::uint32_t{valueOf(p[2])} << 6 : 0);
  out[0] = static_cast<std::uint8_t>(v >> 16);
  if (n == 3) out[1] = static_cast<std::uint8_t>(v >> 8);
}

bool decodeGroups(std::string_view text, std::uint8_t* out) {
  // Valid values fit in six bits, so one check of all of them at the end
  // finds any character outside the alphabet.
  std::uint8_t seen = 0;
  const char* p = text.data();
  for (std::size_t n = text.size() / 4; n > 0; --n, p += 4, out += 3) {
    const std::uint8_t a = valueOf(p[0]), b = valueOf(p[1]), c = valueOf(p[2]), d = valueOf(p[3]);
    seen |= a | b | c | d;
    const std::uint32_t v = std::uint32_t{a} << 18 | std::uint32_t{b} << 12 | std::uint32_t{c} << 6 | d;
    out[0] = static_cast<std::uint8_t>(v >> 16);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v);
  }
  return text.size() % 4 == 0 && (seen & 0xC0) == 0;
}

std::optional<Bytes> decode(std::string_view text, Padding padding) {
  const auto size = decodedSize(text, padding);
  if (!size) return std::nullopt;
  Bytes out(*size);
  decode(text, padding, out.data());
  return out;
}

}  // namespace txtseal::age::base64
