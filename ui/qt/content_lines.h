// The content box's lines. A text box keeps its lines as blocks, and Qt makes
// a block of every CR LF, CR, LF and paragraph separator alike. The Windows
// program's texts break their lines with CR LF, but an imported or pasted
// text may hold a CR or an LF on its own, and every text must come out of the
// box exactly as it went in. So every line break becomes a block break, and a
// block whose line break before it was not a CR LF carries which one it was
// in its block format.
//
// The format holds through editing: undo and redo restore it, a block split
// in two keeps it on its first half, and two lines joined keep the first
// one's. A line break typed or pasted starts a block without it: a CR LF.
//
// A line of its own for every line matters beyond the bytes: the box lays out
// a whole block again at each change to it, so a text held as one block, or
// one line without breaks, takes longer at every key the longer it is.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QTextBlockFormat>
#include <QTextDocument>

namespace txtseal::ui::qt {

// Replaces the box's text, each line break a block break, with nothing to
// undo: what setPlainText does for a text of CR LF lines.
void setContentLines(QPlainTextEdit& box, const QString& text);

// The box's text with each line break as it came into the box.
QString contentLines(const QTextDocument& document);

// The format of the block that a line break typed in a block of this format
// starts: the same, but for the line break, which is a CR LF.
QTextBlockFormat typedBreakFormat(QTextBlockFormat format);

// The length of the box's text as contentLines gives it, in UTF-16 code units.
qsizetype contentLength(const QTextDocument& document);

// How much of a text pasted into the box fits in room code units once there,
// each of its line breaks a CR LF: all of it, or the longest start that does,
// never cutting a character in two.
qsizetype fittingLength(QStringView text, qsizetype room);

}  // namespace txtseal::ui::qt
