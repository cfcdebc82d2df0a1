/*
 * Reads and writes the text header. parse walks the bytes with a cursor: the version line, stanzas
 * each made of an argument line and base64 body lines, then the "--- " MAC line; it records where
 * the MAC input ends and where the payload begins. writeStart writes the same layout up to "---".
 * computeMac and macMatches both derive an HMAC-SHA-256 key from the file key with HKDF and run it
 * over that text. Parsed stanza arguments are views into the bytes given to parse, so those bytes
 * must outlive the Header.
 */
#include "header.h"

#include <cstring>

#include "base64.h"
#include "crypto/crypto.h"

namespace txtseal::age::header {

namespace {

constexpr std::size_t kBodyLineChars = 64;
// Unpadded base64 of 32 bytes needs 43 characters, since 32 × 4 / 3 rounds up to 43.
constexpr std::size_t kMacChars = 43;  // 32 bytes, unpadded

struct Reader {
  ByteView bytes;
  std::size_t pos = 0;

  bool startsWith(std::string_view s) const {
    // The length check comes first, so memcmp never reads past the end of bytes.
    return bytes.size() - pos >= s.size() && std::memcmp(bytes.data() + pos, s.data(), s.size()) == 0;
  }
  // The rest of the current line without its line feed; nothing when no line
  // feed ends it.
  std::optional<std::string_view> line() {
    // Only the rest of the bytes is searched; a last line without a line feed yields nothing, so a
    // cut-off header fails to parse.
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(bytes.data() + pos, '\n', bytes.size() - pos));
    if (nl == nullptr) return std::nullopt;
    const std::size_t end = static_cast<std::size_t>(nl - bytes.data());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + pos, end - pos);
    pos = end + 1;
    return text;
  }
};

bool isVisible(char c) { return c >= 0x21 && c <= 0x7E; }

// "-> " followed by words of visible characters, one space apart.
std::optional<std::vector<std::string_view>> parseArgs(std::string_view line) {
  std::vector<std::string_view> args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = line.find(' ', start);
    const std::string_view word = line.substr(start, space == std::string_view::npos ? space : space - start);
    if (word.empty()) return std::nullopt;
    for (const char c : word) {
      if (!isVisible(c)) return std::nullopt;
    }
    args.push_back(word);
    if (space == std::string_view::npos) return args;
    start = space + 1;
  }
}

// Body lines of 64 characters, up to and including the first shorter one,
// which may be empty.
std::optional<Bytes> parseBody(Reader& r) {
  std::string text;
  for (;;) {
    const auto line = r.line();
    if (!line || line->size() > kBodyLineChars) return std::nullopt;
    text += *line;
    if (line->size() < kBodyLineChars) break;
  }
  return base64::decode(text, base64::Padding::None);
}

}  // namespace

std::optional<Header> parse(ByteView file) {
  Reader r{file};
  if (!r.startsWith(kVersionLine)) return std::nullopt;
  r.pos += kVersionLine.size();
  Header h;
  while (r.startsWith("-> ")) {
    r.pos += 3;
    const auto line = r.line();
    if (!line) return std::nullopt;
    auto args = parseArgs(*line);
    if (!args) return std::nullopt;
    auto body = parseBody(r);
    if (!body) return std::nullopt;
    h.stanzas.push_back({std::move(*args), std::move(*body)});
  }
  // At least one stanza is required before the MAC line.
  if (h.stanzas.empty() || !r.startsWith("--- ")) return std::nullopt;
  // The MAC covers the bytes up to "---" but not the space after it: with "--- " at offset P, it
  // covers bytes 0 to P + 2.
  h.macInputSize = r.pos + 3;
  r.pos += 4;
  const auto macText = r.line();
  if (!macText || macText->size() != kMacChars) return std::nullopt;
  const auto mac = base64::decode(*macText, base64::Padding::None);
  if (!mac || mac->size() != kMacSize) return std::nullopt;
  std::memcpy(h.mac.data(), mac->data(), kMacSize);
  // pos now sits just past the MAC line's line feed, where the payload starts.
  h.size = r.pos;
  return h;
}

std::string writeStart(std::span<const Stanza> stanzas) {
  std::string text(kVersionLine);
  for (const Stanza& stanza : stanzas) {
    text += "->";
    for (const std::string_view arg : stanza.args) text.append(" ").append(arg);
    text += '\n';
    std::string body(base64::encodedSize(stanza.body.size(), base64::Padding::None), '\0');
    base64::encode(stanza.body, base64::Padding::None, body.data());
    // Full lines, then a shorter last one: an empty one after a full line.
    std::size_t at = 0;
    // Example: a 48-byte body is 64 characters, one full line followed by an empty line; a 32-byte
    // body is a single 43-character line.
    for (; body.size() - at >= kBodyLineChars; at += kBodyLineChars) text.append(body, at, kBodyLineChars) += '\n';
    text.append(body, at) += '\n';
  }
  // The header ends at "---" with no space, because this text is exactly what the MAC covers; the
  // caller appends the space and MAC.
  return text + "---";
}

namespace {

std::optional<crypto::HmacSha256> macFor(ByteView fileKey) {
  crypto::SecretBytes key(crypto::HmacSha256::kSize);
  // The HMAC key comes from HKDF-SHA-256 with an empty salt and the label "header".
  if (!crypto::hkdfSha256(fileKey, {}, "header", key.span())) return std::nullopt;
  return crypto::HmacSha256::create(key.view());
}

}  // namespace

bool computeMac(ByteView fileKey, ByteView macInput, std::span<std::uint8_t, kMacSize> mac) {
  auto hmac = macFor(fileKey);
  return hmac && hmac->update(macInput) && hmac->finish(mac);
}

bool macMatches(ByteView fileKey, ByteView macInput, ByteView mac) {
  auto hmac = macFor(fileKey);
  return hmac && hmac->update(macInput) && hmac->verify(mac);
}

}  // namespace txtseal::age::header
