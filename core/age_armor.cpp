#include "age_armor.h"

#include <cstring>

#include "age_base64.h"

namespace txtseal::age::armor {

namespace {

constexpr std::size_t kLineChars = 64;

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skipSpace(ByteView text, std::size_t pos) {
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  return pos;
}

std::string_view chars(ByteView text, std::size_t pos, std::size_t n) {
  return {reinterpret_cast<const char*>(text.data()) + pos, n};
}

bool startsWith(ByteView text, std::size_t pos, std::string_view what) {
  return text.size() - pos >= what.size() && chars(text, pos, what.size()) == what;
}

// The length of the line end at pos: 1 for LF, 2 for CR LF, 0 for neither.
std::size_t lineEndAt(ByteView text, std::size_t pos) {
  if (startsWith(text, pos, "\n")) return 1;
  if (startsWith(text, pos, "\r\n")) return 2;
  return 0;
}

void append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

}  // namespace

std::size_t armoredSize(std::size_t binarySize) {
  const std::size_t encoded = base64::encodedSize(binarySize, base64::Padding::Required);
  const std::size_t lines = (encoded + kLineChars - 1) / kLineChars;
  return kBeginLine.size() + 1 + encoded + lines + kEndLine.size() + 1;
}

Writer::Writer(Bytes& out) : out_(out) {
  append(out_, kBeginLine);
  out_.push_back('\n');
}

void Writer::line(const std::uint8_t* bytes, std::size_t n) {
  const std::size_t at = out_.size();
  const std::size_t chars = base64::encodedSize(n, base64::Padding::Required);
  out_.resize(at + chars + 1);
  base64::encode({bytes, n}, base64::Padding::Required, reinterpret_cast<char*>(out_.data() + at));
  out_[at + chars] = '\n';
}

void Writer::write(ByteView bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(n, kLineBytes - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, p, take);
    pendingSize_ += take;
    p += take;
    n -= take;
    if (pendingSize_ < kLineBytes) return;
    line(pending_.data(), kLineBytes);
    pendingSize_ = 0;
  }
  for (; n >= kLineBytes; n -= kLineBytes, p += kLineBytes) line(p, kLineBytes);
  std::memcpy(pending_.data(), p, n);
  pendingSize_ = n;
}

void Writer::finish() {
  if (pendingSize_ > 0) line(pending_.data(), pendingSize_);
  pendingSize_ = 0;
  append(out_, kEndLine);
  out_.push_back('\n');
}

bool startsArmored(ByteView text) {
  const std::size_t pos = skipSpace(text, 0);
  return startsWith(text, pos, kBeginLine) && lineEndAt(text, pos + kBeginLine.size()) != 0;
}

std::optional<Bytes> decode(ByteView text) {
  std::size_t pos = skipSpace(text, 0);
  if (!startsWith(text, pos, kBeginLine)) return std::nullopt;
  pos += kBeginLine.size();
  const std::size_t eol = lineEndAt(text, pos);
  if (eol == 0) return std::nullopt;
  pos += eol;

  // Every data line holds at least as many characters as bytes, so the
  // text's size bounds the decoded size; decoding goes straight in.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t written = 0;
  bool lastDataLine = false;
  while (!startsWith(text, pos, kEndLine)) {
    if (lastDataLine) return std::nullopt;  // a short or padded line was not the last
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
    if (nl == nullptr) return std::nullopt;  // no end line
    const std::size_t lineEnd = static_cast<std::size_t>(nl - text.data()) + 1;
    if (lineEnd - pos < eol + 1 || lineEndAt(text, lineEnd - eol) != eol) return std::nullopt;
    const std::size_t length = lineEnd - eol - pos;
    if (length > kLineChars) return std::nullopt;
    const std::string_view line = chars(text, pos, length);
    lastDataLine = length < kLineChars || line.back() == '=';
    if (!lastDataLine) {
      // A full line: 48 bytes, no padding to look at.
      if (!base64::decodeGroups(line, out.data() + written)) return std::nullopt;
      written += kLineChars / 4 * 3;
    } else {
      const auto size = base64::decodedSize(line, base64::Padding::Required);
      if (!size) return std::nullopt;
      base64::decode(line, base64::Padding::Required, out.data() + written);
      written += *size;
    }
    pos = lineEnd;
  }
  pos += kEndLine.size();
  if (skipSpace(text, pos) != text.size()) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace txtseal::age::armor
