// The content box: how it wraps, and every text coming out as it went in,
// line breaks of every kind included, through typing, pasting and undo.
#include "window_test.h"

namespace txtseal::qttest {

class TextTest final : public WindowTest {
  Q_OBJECT

 private slots:
  void longLinesWrapInsteadOfScrollingSideways() {
    typeIntoContent(QString(400, u'字'));
    QVERIFY(contentBox().document()->documentLayout()->documentSize().width() <= contentBox().viewport()->width());
    QVERIFY(contentBox().document()->firstBlock().layout()->lineCount() > 1);
  }

  // Qt's word wrapping takes time in the square of the length of a run
  // without a break opportunity: a text holding a long one wraps anywhere,
  // and every other keeps its words whole.
  void aRunWithoutBreaksWrapsAnywhereAndOtherTextByWords() {
    qt::QtToolkit toolkit(*window_, contentBox(), passwordBox());
    const std::string run(5000, 'x');
    const std::string word(150, 'w');  // a few lines of the box: still kept whole where it fits
    std::string words;
    for (int i = 0; i < 200; ++i) words += "some words of a text ";
    std::string chinese;
    for (int i = 0; i < 5000; ++i) chinese += "\xD6\xD0";  // 中: a break between any two
    struct Row {
      const char* what;
      std::string text;
      QTextOption::WrapMode mode;
    };
    const Row rows[] = {
        {"letters only", run, QTextOption::WrapAnywhere},
        {"a run among words", "some words " + run + " and more", QTextOption::WrapAnywhere},
        {"words", words, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"Chinese without spaces", chinese, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"long words parted by a lone LF, a lone CR, CR LF",
         word + "\n" + word + "\r" + word + "\r\n" + word + " " + word, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"nothing", "", QTextOption::WrapAtWordBoundaryOrAnywhere},
    };
    for (const Row& r : rows) {
      toolkit.setContentText(Text(r.text));
      QVERIFY2(wrapMode() == r.mode, r.what);
      QVERIFY2(linesFitTheBox(), r.what);
      QVERIFY2(toolkit.contentText().value_or(Text("(refused)")).view() == r.text, r.what);
    }
  }

  void typedTextGetsTheWrapThatFitsItToo() {
    qt::QtToolkit toolkit(*window_, contentBox(), passwordBox());
    // Typing after a text with a long run goes on wrapping anywhere.
    toolkit.setContentText(Text(std::string(5000, 'x')));
    contentBox().moveCursor(QTextCursor::End);
    typeIntoContent(QStringLiteral("y z"));
    QCOMPARE(wrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(toolkit.contentText().value_or(Text("(refused)")).view(), std::string(5000, 'x') + "y z");

    // An emptied box, as Save leaves it, wraps typed words whole: every line
    // but the last ends after a space.
    toolkit.setContentText(Text());
    typeIntoContent(QStringLiteral("a few words typed one after the other ").repeated(5));
    QCOMPARE(wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QVERIFY(linesFitTheBox());
    const QTextBlock block = contentBox().document()->firstBlock();
    QVERIFY(block.layout()->lineCount() > 2);
    for (int i = 0; i + 1 < block.layout()->lineCount(); ++i) {
      const QTextLine line = block.layout()->lineAt(i);
      QCOMPARE(block.text().at(line.textStart() + line.textLength() - 1), QChar(u' '));
    }

    // A long run typed or pasted into it makes it wrap anywhere.
    typeText(contentBox(), QString(300, u'x'));
    QCOMPARE(wrapMode(), QTextOption::WrapAnywhere);
    toolkit.setContentText(Text("short"));
    contentBox().moveCursor(QTextCursor::End);
    contentBox().insertPlainText(QString(5000, u'y'));
    QCOMPARE(wrapMode(), QTextOption::WrapAnywhere);
    QVERIFY(linesFitTheBox());
  }

  void everyTextComesOutOfTheBoxAsItWentInEachLineABlock() {
    // Texts as the Windows program may have saved them, with CR LF, and a CR
    // or an LF on its own, which only its edit box keeps apart; and in the
    // encrypted type the other characters Qt breaks blocks at.
    qt::QtToolkit toolkit(*window_, contentBox(), passwordBox());
    QByteArray manyLfLines;
    for (int i = 0; i < 1000; ++i) manyLfLines += "a line of its own\n";
    struct Row {
      QByteArray text;  // UTF-8
      int blocks;
    };
    const Row rows[] = {
        {manyLfLines, 1001},
        {"第一\r\n\r\nend", 3},  // after a text of LF lines, CR LF again
        {"lone\nLF, lone\rCR, LF CR\n\r, CR CR LF\r\r\n", 7},
        {"paragraph\u2029separator, frame marks \uFDD0 \uFDD1, line separator\u2028 next line\u0085", 4},
        {"\ttab  two spaces €", 1},
        {"", 1},
    };
    for (const Row& r : rows) {
      toolkit.setContentUtf8(r.text.toStdString());
      QVERIFY(!toolkit.contentModified());
      QVERIFY2(!contentBox().document()->isUndoAvailable(), "nothing to undo after an import");
      QCOMPARE(contentBox().blockCount(), r.blocks);
      QCOMPARE(contentUtf8(), r.text);
    }
    // The code page's path too.
    toolkit.setContentText(Text("\xB5\xDA\xD2\xBB\nA\rB\r\n"));
    QCOMPARE(contentBox().blockCount(), 4);
    QCOMPARE(toolkit.contentText().value_or(Text("(refused)")).view(), std::string_view("\xB5\xDA\xD2\xBB\nA\rB\r\n"));
  }

  // Breaks typed or pasted are CR LF; the others stay where they were, as the
  // lines they end are split, joined, and the edits undone and done again.
  void lineBreaksHoldThroughTypingPastingJoiningAndUndo() {
    qt::QtToolkit toolkit(*window_, contentBox(), passwordBox());
    toolkit.setContentText(Text("one\ntwo\rthree\r\nfour"));
    QCOMPARE(contentBox().blockCount(), 4);
    QPlainTextEdit& box = contentBox();
    box.setFocus();
    const auto text = [&] { return QByteArray(toolkit.contentText().value_or(Text("(refused)")).c_str()); };
    const auto placeCursor = [&](int block, int column, int toBlock = -1, int toColumn = 0) {
      QTextCursor cursor(box.document()->findBlockByNumber(block));
      cursor.setPosition(cursor.position() + column);
      if (toBlock >= 0) {
        cursor.setPosition(box.document()->findBlockByNumber(toBlock).position() + toColumn, QTextCursor::KeepAnchor);
      }
      box.setTextCursor(cursor);
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      QTest::keyClick(&box, k, modifiers);
    };
    const auto undo = [&] { QTest::keySequence(&box, QKeySequence::Undo); };
    struct Step {
      const char* what;
      std::function<void()> edit;
      QByteArray text;
    };
    const Step steps[] = {
        {"Enter inside the line after the LF", [&] { placeCursor(1, 2), key(Qt::Key_Return); },
         "one\ntw\r\no\rthree\r\nfour"},
        {"Shift+Enter at the start of the line after the CR",
         [&] { placeCursor(3, 0), key(Qt::Key_Return, Qt::ShiftModifier); },
         "one\ntw\r\no\r\r\nthree\r\nfour"},
        {"both undone", [&] { undo(), undo(); },
         "one\ntwo\rthree\r\nfour"},
        {"Backspace joins the lines either side of the CR", [&] { placeCursor(2, 0), key(Qt::Key_Backspace); },
         "one\ntwothree\r\nfour"},
        {"Delete joins the lines either side of the LF", [&] { placeCursor(0, 3), key(Qt::Key_Delete); },
         "onetwothree\r\nfour"},
        {"both undone", [&] { undo(), undo(); },
         "one\ntwo\rthree\r\nfour"},
        {"and the first done again", [&] { QTest::keySequence(&box, QKeySequence::Redo); }, "one\ntwothree\r\nfour"},
        {"undone once more", undo, "one\ntwo\rthree\r\nfour"},
        {"a paste inside the line after the CR",
         [&] {
           QApplication::clipboard()->setText(QStringLiteral("X\nY\rZ"));
           placeCursor(2, 2), QTest::keySequence(&box, QKeySequence::Paste);
         },
         "one\ntwo\rthX\r\nY\r\nZree\r\nfour"},
        {"a selection from inside the first line to inside the fifth, deleted",
         [&] { placeCursor(0, 1, 4, 1), key(Qt::Key_Delete); }, "oree\r\nfour"},
        {"undone", undo, "one\ntwo\rthX\r\nY\r\nZree\r\nfour"},
    };
    for (const Step& step : steps) {
      step.edit();
      QVERIFY2(text() == step.text,
               qPrintable(QStringLiteral("%1: %2").arg(step.what, QString::fromLatin1(text().toPercentEncoding()))));
      // Every line its own block.
      const qsizetype breaks = step.text.count('\n') + step.text.count('\r') - step.text.count("\r\n");
      QCOMPARE(box.blockCount(), static_cast<int>(breaks + 1));
    }
  }
};

}  // namespace txtseal::qttest

QTEST_MAIN(txtseal::qttest::TextTest)
#include "window_text_test.moc"
