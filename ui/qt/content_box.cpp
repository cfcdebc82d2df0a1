#include "content_box.h"

#include <QApplication>
#include <QTextCursor>
#include <algorithm>

#include "content_lines.h"

namespace txtseal::ui::qt {

void ContentBox::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
  const QString text = source->text();
  // What the selection frees, a CR LF in it counted once: a little less
  // than it may be.
  const QTextCursor cursor = textCursor();
  const qsizetype room = limit_ - contentLength(*document()) + cursor.selectionEnd() - cursor.selectionStart();
  const qsizetype fits = fittingLength(text, std::max<qsizetype>(room, 0));
  if (fits == text.size()) return QPlainTextEdit::insertFromMimeData(source);
  QApplication::beep();
  QMimeData part;
  part.setText(text.first(fits));
  QPlainTextEdit::insertFromMimeData(&part);
}

}  // namespace txtseal::ui::qt
