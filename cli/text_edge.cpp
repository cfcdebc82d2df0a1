#include "text_edge.h"

#include <cstring>

#include "command_io.h"
#include "messages.h"
#include "text/code_page_936.h"

namespace txtseal::cli {

std::string IntoCodePage::take(std::string_view piece, bool last) {
  if (charset_ == Charset::CodePage936) {
    // A text ends at its first zero byte, in the window as in the format:
    // what follows would be lost without a word.
    if (const std::size_t zero = piece.find('\0'); zero != std::string_view::npos) {
      fail(tr("%s: a zero byte at byte %s, which no text holds; nothing written", nameOf(name_),
              std::to_string(offset_ + zero)));
    }
    offset_ += piece.size();
    return std::string(piece);
  }
  waiting_.append(piece);
  const std::size_t ready = last ? waiting_.size() : codepage::convertibleUtf8(waiting_);
  std::size_t failedAt = 0;
  std::optional<Text> converted = codepage::fromUtf8(std::string_view(waiting_).substr(0, ready), &failedAt);
  if (!converted) {
    fail(tr("%s: at byte %s: not UTF-8, or a character that code page 936 cannot hold; nothing written",
            nameOf(name_), std::to_string(offset_ + failedAt)));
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
    fail(tr("%s: the text holds bytes that are no character of code page 936; with --cp936 they come out as "
            "they are; nothing written",
            nameOf(name_)));
  }
  waiting_.erase(0, ready);
  return utf8;
}

}  // namespace txtseal::cli
