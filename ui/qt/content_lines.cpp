#include "content_lines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace txtseal::ui::qt {

namespace {

// The line breaks Qt's text insertion makes a block of, by what they were in
// the text. The number is the block format's mark; CR LF, the usual one, is
// the format without it.
enum class Break : int { CrLf, Lf, Cr, ParagraphSeparator, FrameStart, FrameEnd };

// The characters of each, by the numbers above.
constexpr std::array<std::u16string_view, 6> kBreakText = {
    u"\r\n", u"\n", u"\r", u"\u2029", u"\uFDD0", u"\uFDD1",
};

constexpr int kBreakProperty = QTextFormat::UserProperty + 1;
constexpr char16_t kBlockSeparator = QChar::ParagraphSeparator;

// The line break a block starts after; the first block's is never read.
Break breakBefore(const QTextBlock& block) {
  const int mark = block.blockFormat().intProperty(kBreakProperty);
  return mark > 0 && mark < static_cast<int>(kBreakText.size()) ? static_cast<Break>(mark) : Break::CrLf;
}

// The line break that starts at text[i] and how many characters it takes;
// none for any other character.
std::optional<Break> breakAt(QStringView text, qsizetype i, qsizetype& length) {
  length = 1;
  switch (text[i].unicode()) {
    case u'\r':
      if (i + 1 < text.size() && text[i + 1] == u'\n') {
        length = 2;
        return Break::CrLf;
      }
      return Break::Cr;
    case u'\n': return Break::Lf;
    case kBlockSeparator: return Break::ParagraphSeparator;
    case 0xFDD0: return Break::FrameStart;
    case 0xFDD1: return Break::FrameEnd;
    default: return std::nullopt;
  }
}

// Blocks in a row after the same line break, which one format change marks.
struct Run {
  Break kind;
  int firstPosition;
  int lastPosition;
  qsizetype lastBlock;
};

}  // namespace

void setContentLines(QPlainTextEdit& box, const QString& text) {
  // One pass: each line break becomes one block separator, and the blocks
  // after other breaks than CR LF are noted by runs.
  QString lines(text.size(), Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(lines.data());
  char16_t* out = begin;
  std::vector<Run> runs;
  qsizetype block = 0;
  for (qsizetype i = 0, length = 1; i < text.size(); i += length) {
    const std::optional<Break> kind = breakAt(text, i, length);
    if (!kind) {
      *out++ = text[i].unicode();
      continue;
    }
    *out++ = kBlockSeparator;
    ++block;
    if (*kind == Break::CrLf) continue;
    const auto position = static_cast<int>(out - begin);
    if (!runs.empty() && runs.back().kind == *kind && runs.back().lastBlock == block - 1) {
      runs.back().lastPosition = position;
      runs.back().lastBlock = block;
    } else {
      runs.push_back({*kind, position, position, block});
    }
  }
  lines.truncate(out - begin);
  box.setPlainText(lines);
  if (runs.empty()) return;

  QTextDocument& document = *box.document();
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (const Run& run : runs) {
    cursor.setPosition(run.firstPosition);
    cursor.setPosition(run.lastPosition, QTextCursor::KeepAnchor);
    QTextBlockFormat format;
    format.setProperty(kBreakProperty, static_cast<int>(run.kind));
    cursor.setBlockFormat(format);
  }
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undo);
}

QString contentLines(const QTextDocument& document) {
  const QString raw = document.toRawText();
  // A block separator stands for two characters at most.
  QString text(raw.size() + document.blockCount() - 1, Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
  char16_t* out = begin;
  QTextBlock block = document.begin();
  for (const QChar c : raw) {
    if (c != kBlockSeparator) {
      *out++ = c.unicode();
      continue;
    }
    block = block.next();
    for (const char16_t b : kBreakText[static_cast<std::size_t>(breakBefore(block))]) *out++ = b;
  }
  text.truncate(out - begin);
  return text;
}

QTextBlockFormat typedBreakFormat(QTextBlockFormat format) {
  format.clearProperty(kBreakProperty);
  return format;
}

qsizetype contentLength(const QTextDocument& document) {
  // Each block separator counts once in the characters; a CR LF is two.
  qsizetype length = document.characterCount() - 1;
  for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
    if (breakBefore(block) == Break::CrLf) ++length;
  }
  return length;
}

qsizetype fittingLength(QStringView text, qsizetype room) {
  qsizetype used = 0;
  qsizetype i = 0;
  for (qsizetype length = 1; i < text.size(); i += length) {
    // Every line break pasted becomes a CR LF.
    const qsizetype size = breakAt(text, i, length) ? 2 : 1;
    if (used + size > room) break;
    used += size;
  }
  if (i < text.size() && i > 0 && text[i - 1].isHighSurrogate()) --i;
  return i;
}

}  // namespace txtseal::ui::qt
