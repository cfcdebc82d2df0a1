#include "text_edge.h"

#include <cstring>

#include "command_io.h"
#include "text/code_page_936.h"

namespace txtseal::cli {

namespace {

std::string position(std::uint64_t offset) { return "at byte " + std::to_string(offset); }

}  // namespace

std::string IntoCodePage::take(std::string_view piece, bool last) {
  if (charset_ == Charset::CodePage936) {
    // A text ends at its first zero byte, in the window as in the format:
    // what follows would be lost without a word.
    if (const std::size_t zero = piece.find('\0'); zero != std::string_view::npos) {
      fail(nameOf(name_) + ": a zero byte " + position(offset_ + zero) + ", which no text holds; nothing written");
    }
    offset_ += piece.size();
    return std::string(piece);
  }
  waiting_.append(piece);
  const std::size_t ready = last ? waiting_.size() : codepage::convertibleUtf8(waiting_);
  std::size_t failedAt = 0;
  std::optional<Text> converted = codepage::fromUtf8(std::string_view(waiting_).substr(0, ready), &failedAt);
  if (!converted) {
    fail(nameOf(name_) + ": " + position(offset_ + failedAt) +
         ": not UTF-8, or a character that code page 936 cannot hold; nothing written");
  }
  waiting_.erase(0, ready);
  offset_ += ready;
  return converted->str();
}

std::string OutOfCodePage::take(std::string_view piece, bool last) {
  if (charset_ == Charset::CodePage936) return std::string(piece);
  waiting_.append(piece);
  const std::size_t ready = last ? waiting_.size() : codepage::convertibleCodePage(waiting_);
  bool exact = true;
  std::string utf8 = codepage::toUtf8(std::string_view(waiting_).substr(0, ready), &exact);
  if (!exact) {
    fail(nameOf(name_) + ": the text holds bytes that are no character of code page 936; with --cp936 "
         "they come out as they are; nothing written");
  }
  waiting_.erase(0, ready);
  return utf8;
}

}  // namespace txtseal::cli
