/*
 * Tells an age file from its first bytes and any other file from how its text ends. Each piece
 * goes to State::readStart while the start is unknown. Unless that start turned out to be age, the
 * same piece then goes to a SealedTextEnd, which tracks where the text ends. format() answers from
 * the start, or else from whether the text ends like a check code.
 */
#include "format/format.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "armor.h"
#include "header.h"
#include "sealed/text_end.h"

namespace txtseal {

namespace {

constexpr std::string_view kBeginLine = age::armor::kBeginLine;
constexpr std::string_view kBinaryStart = age::header::kIntro;

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether `seen` can still grow into `line`.
bool beginsLike(std::string_view seen, std::string_view line) {
  // Compares only the shared prefix: a seen of 3 bytes is checked against the line's first 3, and
  // a seen longer than the line only over the line's length.
  return line.substr(0, std::min(seen.size(), line.size())) == seen.substr(0, std::min(seen.size(), line.size()));
}

}  // namespace

struct FormatDetector::State {
  enum class Start { Unknown, Armored, Binary, NoAge };
  Start start = Start::Unknown;
  bool leadingSpace = false;  // white space came first: only armor may follow it
  std::string head;           // after the white space, until the start is known
  SealedTextEnd text;
  bool ended = false;         // a zero byte ended the text

  void readStart(ByteView piece) {
    std::size_t i = 0;
    if (head.empty()) {
      while (i < piece.size() && isSpace(piece[i])) ++i;
      leadingSpace = leadingSpace || i > 0;
      // A piece of nothing but white space leaves head empty, so the next piece keeps skipping.
      if (i == piece.size()) return;
    }
    // head never grows past the begin line's length.
    const std::size_t take = std::min(piece.size() - i, kBeginLine.size() - head.size());
    head.append(reinterpret_cast<const char*>(piece.data()) + i, take);
    const bool armor = beginsLike(head, kBeginLine);
    const bool binary = !leadingSpace && beginsLike(head, kBinaryStart);
    if (armor && head.size() >= kBeginLine.size()) {
      start = Start::Armored;
    } else if (binary && head.size() >= kBinaryStart.size()) {
      start = Start::Binary;
    } else if (!armor && !binary) {
      start = Start::NoAge;
    }
  }

  [[nodiscard]] bool known() const {
    // A file with no age start is settled only by a zero byte; until then, more bytes can change
    // its end.
    return start == Start::Armored || start == Start::Binary || (start == Start::NoAge && ended);
  }
};

FormatDetector::FormatDetector() : state_(std::make_unique<State>()) {}
FormatDetector::~FormatDetector() = default;
FormatDetector::FormatDetector(FormatDetector&&) noexcept = default;
FormatDetector& FormatDetector::operator=(FormatDetector&&) noexcept = default;

bool FormatDetector::feed(ByteView piece) {
  State& s = *state_;
  if (s.known()) return false;
  if (s.start == State::Start::Unknown) s.readStart(piece);
  if (s.start == State::Start::Armored || s.start == State::Start::Binary) return false;
  // The whole piece goes in, bytes already copied into head included.
  s.ended = !s.text.feed(piece);
  return !s.known();
}

bool FormatDetector::startKnown() const { return state_->start != State::Start::Unknown; }

Format FormatDetector::format() const {
  switch (state_->start) {
    case State::Start::Armored: return Format::AgeArmored;
    case State::Start::Binary: return Format::AgeBinary;
    case State::Start::Unknown:
    case State::Start::NoAge: break;
  }
  // Unknown ends here when the file ended before its start was settled.
  return state_->text.endsLikeCheckCode() ? Format::Sealed : Format::Neither;
}

const SealedTextEnd& FormatDetector::textEnd() const { return state_->text; }

Format detectFormat(ByteView file) {
  FormatDetector detector;
  detector.feed(file);
  return detector.format();
}

}  // namespace txtseal
