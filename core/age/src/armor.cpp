#include "armor.h"

#include <algorithm>
#include <cstring>

#include "base64.h"

namespace txtseal::age::armor {

namespace {

constexpr std::size_t kLineChars = 64;

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isSpace(char c) { return isSpace(static_cast<std::uint8_t>(c)); }

std::size_t skipSpace(ByteView text, std::size_t pos) {
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  return pos;
}

bool startsWith(ByteView text, std::size_t pos, std::string_view what) {
  return text.size() - pos >= what.size() && std::memcmp(text.data() + pos, what.data(), what.size()) == 0;
}

void append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

}  // namespace

std::size_t armoredSize(std::size_t binarySize) {
  const std::size_t encoded = base64::encodedSize(binarySize, base64::Padding::Required);
  const std::size_t lines = (encoded + kLineChars - 1) / kLineChars;
  return kBeginLine.size() + 1 + encoded + lines + kEndLine.size() + 1;
}

void Encoder::begin(Bytes& out) {
  append(out, kBeginLine);
  out.push_back('\n');
}

void Encoder::write(ByteView bytes, Bytes& out) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  if (pendingSize_ + n < kLineBytes) {
    if (n > 0) std::memcpy(pending_.data() + pendingSize_, p, n);
    pendingSize_ += n;
    return;
  }
  // All the full lines this completes, in one step of the buffer.
  const std::size_t lines = (pendingSize_ + n) / kLineBytes;
  const std::size_t at = out.size();
  out.resize(at + lines * (kLineChars + 1));
  char* to = reinterpret_cast<char*>(out.data() + at);
  const auto line = [&to](const std::uint8_t* from) {
    base64::encode({from, kLineBytes}, base64::Padding::Required, to);
    to[kLineChars] = '\n';
    to += kLineChars + 1;
  };
  if (pendingSize_ > 0) {
    const std::size_t take = kLineBytes - pendingSize_;
    std::memcpy(pending_.data() + pendingSize_, p, take);
    p += take;
    n -= take;
    line(pending_.data());
  }
  for (; n >= kLineBytes; n -= kLineBytes, p += kLineBytes) line(p);
  if (n > 0) std::memcpy(pending_.data(), p, n);
  pendingSize_ = n;
}

void Encoder::finish(Bytes& out) {
  if (pendingSize_ > 0) {
    const std::size_t at = out.size();
    const std::size_t chars = base64::encodedSize(pendingSize_, base64::Padding::Required);
    out.resize(at + chars + 1);
    base64::encode({pending_.data(), pendingSize_}, base64::Padding::Required,
                   reinterpret_cast<char*>(out.data() + at));
    out[at + chars] = '\n';
    pendingSize_ = 0;
  }
  append(out, kEndLine);
  out.push_back('\n');
}

bool Reader::fail() {
  state_ = State::Failed;
  return false;
}

// A line of data with its line end: 64 characters, or fewer (or padded) as
// the last.
bool Reader::dataLine(std::string_view line, Bytes& out, std::size_t& written) {
  if (lastDataLine_) return fail();  // a short or padded line was not the last
  if (line.size() < eol_ + 1 || (eol_ == 2 && line[line.size() - 2] != '\r')) return fail();
  const std::string_view data = line.substr(0, line.size() - eol_);
  if (data.size() > kLineChars) return fail();
  lastDataLine_ = data.size() < kLineChars || data.back() == '=';
  if (!lastDataLine_) {
    // A full line: 48 bytes, no padding to look at.
    if (!base64::decodeGroups(data, out.data() + written)) return fail();
    written += kLineChars / 4 * 3;
    return true;
  }
  const auto size = base64::decodedSize(data, base64::Padding::Required);
  if (!size) return fail();
  base64::decode(data, base64::Padding::Required, out.data() + written);
  written += *size;
  return true;
}

bool Reader::update(ByteView text, Bytes& out) {
  if (state_ == State::Failed) return false;
  const std::uint8_t* p = text.data();
  const std::uint8_t* const end = p + text.size();
  // Every data line holds at least as many characters as bytes, so the held
  // line and the text bound what this decodes; decoding goes straight in.
  std::size_t written = out.size();
  out.resize(written + (lineSize_ + text.size()) / 4 * 3 + 3);
  bool ok = true;
  while (ok && p < end) {
    if (state_ == State::Leading) {
      while (p < end && isSpace(*p)) ++p;
      if (p < end) state_ = State::Begin;
      continue;
    }
    if (state_ == State::Trailing) {
      for (; ok && p < end; ++p) {
        if (!isSpace(*p)) ok = fail();
      }
      continue;
    }
    // Full data lines, the bulk of a file, straight from the text: 64
    // characters of the alphabet (so neither the end line nor padding) and
    // the line end. Any other line takes the way below.
    if (state_ == State::Data && lineSize_ == 0 && !lastDataLine_) {
      const std::size_t full = kLineChars + eol_;
      while (static_cast<std::size_t>(end - p) >= full && p[full - 1] == '\n' && (eol_ == 1 || p[kLineChars] == '\r') &&
             base64::decodeGroups({reinterpret_cast<const char*>(p), kLineChars}, out.data() + written)) {
        written += kLineChars / 4 * 3;
        p += full;
      }
      if (p == end) break;
    }
    // The current line: read in place when the text holds all of it, else
    // gathered, up to its line feed or as much as any line can be.
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const std::size_t available = static_cast<std::size_t>((nl != nullptr ? nl + 1 : end) - p);
    std::string_view line;
    if (lineSize_ == 0 && nl != nullptr && available <= kMaxLine) {
      line = {reinterpret_cast<const char*>(p), available};
      p += available;
    } else {
      const std::size_t take = std::min(available, kMaxLine - lineSize_);
      std::memcpy(line_.data() + lineSize_, p, take);
      lineSize_ += take;
      p += take;
      line = {line_.data(), lineSize_};
    }
    const bool complete = line.back() == '\n';

    if (state_ == State::Begin) {
      if (!complete) {
        if (line.size() == kMaxLine) ok = fail();
        continue;  // else the text ran out inside the line
      }
      lineSize_ = 0;
      const std::string_view eol = line.substr(std::min(line.size(), kBeginLine.size()));
      if (!line.starts_with(kBeginLine) || (eol != "\n" && eol != "\r\n")) {
        ok = fail();
        continue;
      }
      eol_ = eol.size();
      state_ = State::Data;
      continue;
    }
    // The end line needs no line end of its own: white space follows it.
    if (line.starts_with(kEndLine)) {
      lineSize_ = 0;
      state_ = State::Trailing;
      if (!std::all_of(line.begin() + kEndLine.size(), line.end(), [](char c) { return isSpace(c); })) ok = fail();
      continue;
    }
    if (!complete) {
      if (line.size() == kMaxLine) ok = fail();
      continue;
    }
    lineSize_ = 0;
    ok = dataLine(line, out, written);
  }
  out.resize(written);
  return ok;
}

bool startsArmored(ByteView text) {
  const std::size_t pos = skipSpace(text, 0);
  if (!startsWith(text, pos, kBeginLine)) return false;
  const std::size_t eol = pos + kBeginLine.size();
  return startsWith(text, eol, "\n") || startsWith(text, eol, "\r\n");
}

std::optional<Bytes> decode(ByteView text) {
  Bytes out;
  Reader reader;
  if (!reader.update(text, out) || !reader.finish()) return std::nullopt;
  return out;
}

}  // namespace txtseal::age::armor
