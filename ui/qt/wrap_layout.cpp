#include "wrap_layout.h"

#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <algorithm>

namespace txtseal::ui::qt {

namespace {

// The longest run of characters without a break opportunity that the content
// box still wraps at word boundaries. Before each line it fills, Qt's word
// wrapping looks for the end of the word that would overflow it and only then
// falls back to breaking anywhere; in a run of n characters that costs
// n * n / (characters per line): minutes for a few MiB of letters without a
// space. A box whose text holds a longer run wraps anywhere, which costs what
// the line holds. 200 characters are a few lines of the box: longer than any
// word a reader wants kept whole, short enough to keep the search cheap.
constexpr qsizetype kLongestWordWrappedRun = 200;

// Characters after which a line always breaks: the box's own line marks and
// the control characters a pasted text may bring.
bool isHardBreak(QChar c) {
  switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
      return true;
    default:
      return false;
  }
}

// True when the line holds a run longer than kLongestWordWrappedRun without
// a break opportunity, by the Unicode line breaking rules that Qt's layout
// follows too. The rules are applied piece by piece, so that a long run shows
// at once; each piece reaches far enough into the next to hold a long run
// that starts in it.
bool lineHasUnbreakableRun(QStringView line) {
  constexpr qsizetype kPiece = 16 * 1024;
  for (qsizetype from = 0; from < line.size(); from += kPiece) {
    const QStringView piece = line.sliced(from, std::min(line.size() - from, kPiece + kLongestWordWrappedRun + 1));
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, piece);
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
      if (at - last > kLongestWordWrappedRun) return true;
      last = at;
    }
  }
  return false;
}

// The same for a text of many lines. Only lines longer than the bound are
// looked at closely.
bool hasUnbreakableRun(QStringView text) {
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isHardBreak(text[i])) continue;
    if (i - lineStart > kLongestWordWrappedRun && lineHasUnbreakableRun(text.sliced(lineStart, i - lineStart))) {
      return true;
    }
    lineStart = i + 1;
  }
  return false;
}

// How the box wraps once `added` characters at `from` have changed: the mode
// it had, unless the change may have made or removed a long run.
QTextOption::WrapMode fittingWrapMode(QTextDocument& document, QTextOption::WrapMode mode, int from, int added) {
  // The end of the last block counts as a character of its own.
  const int length = document.characterCount() - 1;
  bool longRun = false;
  if (length <= kLongestWordWrappedRun) {
    longRun = false;  // no room for a long run: an emptied box wraps words again
  } else if (from == 0 && added >= length) {
    longRun = hasUnbreakableRun(document.toRawText());  // a new text
  } else if (mode == QTextOption::WrapAnywhere) {
    // A long run may have gone, but finding out would read the whole text
    // on every key.
    return mode;
  } else {
    // A run longer than the bound that holds a changed character shows as
    // one with that many characters on either side of the change.
    QTextCursor near(&document);
    near.setPosition(std::max(0, from - static_cast<int>(kLongestWordWrappedRun)));
    near.setPosition(std::min(length, from + added + static_cast<int>(kLongestWordWrappedRun)),
                     QTextCursor::KeepAnchor);
    longRun = hasUnbreakableRun(near.selectedText());
  }
  return longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

}  // namespace

void WrapChoosingLayout::documentChanged(int from, int removed, int added) {
  if (switching_) return;  // the new mode's relayout of the whole text, done below
  const QTextOption::WrapMode mode = fittingWrapMode(*document(), box_.wordWrapMode(), from, added);
  if (mode == box_.wordWrapMode()) {
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
    return;
  }
  switching_ = true;
  box_.setWordWrapMode(mode);
  switching_ = false;
  // Every block anew; blocks out of sight are laid out when shown.
  QPlainTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
}

}  // namespace txtseal::ui::qt
