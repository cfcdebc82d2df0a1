// The real Qt window under the offscreen platform: its widgets, real key and
// mouse events, Qt's own file dialog and message boxes, real files.
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "age/age.h"
#include "form.h"
#include "main_window.h"
#include "messages.h"
#include "qt_text.h"
#include "small_file_system.h"
#include "window_driver.h"

using namespace txtseal;
using namespace txtseal::ui;
using namespace txtseal::qttest;
using txtseal::ui::qt::fromUtf8;

namespace {

// The sample as the box shows it, and its bytes in code page 936 (GBK) with
// CR LF line breaks, worked out with iconv -t CP936: 第 B5DA, 一 D2BB,
// 行 D0D0, 二 B6FE, € 80.
const QString kSample = QStringLiteral("第一行\n第二行 €");
const QByteArray kSampleBytes("\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB5\xDA\xB6\xFE\xD0\xD0 \x80");
// "密码" is C3DC C2EB in GBK; md5sum gives D2293E30F0C964C5..., so its check
// code is characters 3 to 11.
const QString kPassword = QStringLiteral("密码");
const QByteArray kPasswordCheckCode("293E30F0C");

// The sealed format worked out here: each byte XOR 0xB2 as "%02X", then the
// check code.
QByteArray sealed(const QByteArray& plain, const QByteArray& checkCode) {
  QByteArray out;
  for (const char c : plain) out += QByteArray::number(static_cast<uchar>(c) ^ 0xB2, 16).rightJustified(2, '0').toUpper();
  return out + checkCode;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The entries of the dialog's type list, as it shows them.
const QString kSealedType = QStringLiteral("文本文件（.txt）");
const QString kStrongType = QStringLiteral("强加密文本（age 格式）（.txt）");

ByteView viewOf(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// An encrypted file's text by the core's own reader; nothing when the
// password does not open it.
std::optional<QByteArray> decrypted(const QByteArray& file, const QString& password) {
  const age::Decrypted d = age::decrypt(viewOf(file), viewOf(password.toUtf8()));
  if (d.status != age::Status::Ok) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(d.plain.data()), static_cast<qsizetype>(d.plain.size()));
}

// An encrypted file by the core's own writer, with a small work factor so
// that the tests that only read it are quick.
QByteArray encrypted(const QByteArray& plain, const QString& password) {
  const age::Encrypted e = age::encrypt(viewOf(plain), viewOf(password.toUtf8()), 10);
  return QByteArray(reinterpret_cast<const char*>(e.file.data()), static_cast<qsizetype>(e.file.size()));
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Calls back on each event an object receives.
class EventWatcher : public QObject {
 public:
  explicit EventWatcher(std::function<void(QObject*, QEvent*)> seen) : seen_(std::move(seen)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    seen_(watched, event);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> seen_;
};

// Records the addresses the desktop is asked to open.
class AddressRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<qt::MainWindow> window_;
  std::unique_ptr<QTemporaryDir> folder_;

  QPlainTextEdit& contentBox() { return *static_cast<QPlainTextEdit*>(window_->control(Role::ContentBox)); }
  QLineEdit& passwordBox() { return *static_cast<QLineEdit*>(window_->control(Role::PasswordBox)); }
  QWidget& button(Role role) { return *window_->control(role); }
  QWidget* focused() { return window_->focusWidget(); }
  QString path(const QString& name) { return folder_->filePath(name); }

  // Clicks the button and answers the dialogs it opens; fails when a step
  // was left over.
  void click(Role role, std::deque<ModalScript::Step> steps) {
    ModalScript script(std::move(steps));
    QTest::mouseClick(&button(role), Qt::LeftButton);
    QVERIFY2(script.done(), "a dialog the test expected did not open");
  }
  void saveAs(const QString& file) {
    click(Role::SaveButton, {chooseFile(file), answerMessage(QMessageBox::Yes)});
  }
  void typeIntoContent(const QString& text) {
    contentBox().setFocus();
    typeText(contentBox(), text);
  }
  // Lays out every block of the content box, as it would be drawn: true when
  // no line reaches past its right edge.
  bool linesFitTheBox() {
    QAbstractTextDocumentLayout& layout = *contentBox().document()->documentLayout();
    for (QTextBlock block = contentBox().document()->begin(); block.isValid(); block = block.next()) {
      layout.blockBoundingRect(block);
    }
    return layout.documentSize().width() <= contentBox().viewport()->width();
  }
  QTextOption::WrapMode wrapMode() { return contentBox().wordWrapMode(); }
  // The box's text as the encrypted type takes it: UTF-8, line breaks as held.
  QByteArray contentUtf8() {
    const std::optional<std::string> text = qt::QtToolkit(*window_, contentBox(), passwordBox()).contentUtf8();
    return text ? QByteArray::fromStdString(*text) : QByteArray("(refused)");
  }
  // The type the next Save offers, seen in its dialog, which is cancelled.
  QString typeSaveOffers() {
    FileDialogSeen seen;
    click(Role::SaveButton, {cancelFileDialog(&seen)});
    return seen.selectedNameFilter;
  }

 private slots:
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    window_ = std::make_unique<qt::MainWindow>();
    window_->showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    // Closes without the question: the tests leave text behind.
    contentBox().document()->setModified(false);
    window_.reset();
    folder_.reset();
  }

  void windowAndControlsAreAsTheFormDescribes() {
    QCOMPARE(window_->windowTitle(), fromUtf8(kWindowTitle));
    QVERIFY2(!window_->windowIcon().availableSizes().isEmpty(), "the program's icon");
    // A fixed size, and no maximise box.
    QCOMPARE(window_->size(), QSize(kClientWidth, kClientHeight));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
    // Centred by the form's formula on the primary screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Point origin = centredOrigin(screen.width(), screen.height());
    QCOMPARE(window_->frameGeometry().topLeft(), QPoint(origin.x, origin.y));
    QCOMPARE(centredOrigin(1024, 768).x, 300);
    QCOMPARE(centredOrigin(1024, 768).y, 209);

    for (const ControlForm& form : kControls) {
      QWidget* widget = window_->control(form.role);
      const QString what = fromUtf8(form.name);
      QVERIFY2(widget == window_->findChild<QWidget*>(what), qPrintable(what));
      QCOMPARE(widget->geometry(), QRect(form.place.left, form.place.top, form.place.width, form.place.height));
      QVERIFY2(widget->isVisible(), qPrintable(what));
      QString text;
      if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
      if (auto* push = qobject_cast<QPushButton*>(widget)) {
        text = push->text();
        QVERIFY2(!push->isDefault() && !push->autoDefault(), "no default button");
      }
      if (auto* line = qobject_cast<QLineEdit*>(widget)) text = line->text();
      if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) text = box->toPlainText();
      QCOMPARE(text, fromUtf8(form.text));
    }

    // The content box wraps at its right edge and has no scroll bars.
    QCOMPARE(contentBox().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(contentBox().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(contentBox().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(contentBox().palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(contentBox().palette().color(QPalette::Text), QColor(Qt::black));
    // The password shows as typed, with no length cut.
    QCOMPARE(passwordBox().echoMode(), QLineEdit::Normal);
    QCOMPARE(passwordBox().maxLength(), std::numeric_limits<int>::max());

    auto& link = *static_cast<QLabel*>(window_->control(Role::CreditLink));
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(link.font().pixelSize(), kCreditLinkCharHeight);
    QVERIFY(link.font().underline());
    QCOMPARE(link.font().weight(), QFont::Normal);
    QCOMPARE(link.font().family(), window_->font().family());
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY2(!link.autoFillBackground(), "the window shows through");
    QCOMPARE(link.textFormat(), Qt::PlainText);

    QCOMPARE(focused(), &contentBox());
  }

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

  void tabMovesAlongTheOrderAndWraps() {
    typeIntoContent(QStringLiteral("字"));
    const Role forward[] = {Role::ImportButton, Role::SaveButton, Role::PasswordBox, Role::ContentBox};
    for (const Role role : forward) {
      QTest::keyClick(focused(), Qt::Key_Tab);
      QCOMPARE(focused(), window_->control(role));
    }
    const Role backward[] = {Role::PasswordBox, Role::SaveButton, Role::ImportButton, Role::ContentBox};
    for (const Role role : backward) {
      QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(focused(), window_->control(role));
    }
    // Neither Tab nor Ctrl+Tab is ever typed into the box.
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(focused(), &contentBox());
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("字"));
  }

  void escapeClosesAndShiftEscapeDoesNot() {
    QTest::keyClick(&contentBox(), Qt::Key_Escape, Qt::ShiftModifier);
    QVERIFY(window_->isVisible());
    QTest::keyClick(&contentBox(), Qt::Key_Escape);
    QVERIFY(!window_->isVisible());
  }

  void closingWithUnsavedTextAsksFirst() {
    typeIntoContent(QStringLiteral("未保存"));
    QString question;
    {
      ModalScript script({answerMessage(QMessageBox::No, &question)});
      QTest::keyClick(&contentBox(), Qt::Key_Escape);
      QVERIFY(script.done());
    }
    QCOMPARE(question, fromUtf8(messages::kConfirmClose));
    QVERIFY(window_->isVisible());
    {
      ModalScript script({answerMessage(QMessageBox::Yes)});
      window_->close();
      QVERIFY(script.done());
    }
    QVERIFY(!window_->isVisible());
  }

  void enterBreaksLinesOnlyInTheContentBox() {
    typeIntoContent(QStringLiteral("一\n二"));
    QTest::keyClick(&contentBox(), Qt::Key_Return, Qt::ShiftModifier);
    typeText(contentBox(), QStringLiteral("三"));
    // Typed breaks read as CR LF, Shift+Enter's too.
    QCOMPARE(window_->commands().fileDialog().fileName, std::string());
    const std::optional<Text> text = qt::QtToolkit(*window_, contentBox(), passwordBox()).contentText();
    QVERIFY(text.has_value());
    QCOMPARE(QByteArray(text->c_str()), QByteArray("\xD2\xBB\r\n\xB6\xFE\r\n\xC8\xFD"));

    // Enter on a button clicks nothing: no dialog opens. Space does.
    button(Role::ImportButton).setFocus();
    QTest::keyClick(&button(Role::ImportButton), Qt::Key_Return);
    QTest::keyClick(&button(Role::ImportButton), Qt::Key_F1);
    FileDialogSeen seen;
    ModalScript script({cancelFileDialog(&seen)});
    QTest::keyClick(&button(Role::ImportButton), Qt::Key_Space);
    QVERIFY(script.done());
    QVERIFY(!seen.save);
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

  // Where the program's folder takes no files (an installed program), the
  // dialogs open in the desktop's documents folder, or the home folder.
  void theDocumentsFolderIsTheDesktopsOrTheHome() {
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(folder_->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    QVERIFY(QDir(folder_->path()).mkpath(QStringLiteral("config")));
    QVERIFY(QDir(folder_->path()).mkpath(QStringLiteral("我的文档")));
    QVERIFY(writeBytes(path(QStringLiteral("config/user-dirs.dirs")),
                       QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/我的文档\"\n")));
    qt::QtToolkit toolkit(*window_, contentBox(), passwordBox());
    const std::string documents = toolkit.documentsDirectory();
    QVERIFY(QDir(folder_->path()).rmdir(QStringLiteral("我的文档")));
    const std::string homeFolder = toolkit.documentsDirectory();
    qputenv("HOME", home);
    if (config.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", config);
    }
    QCOMPARE(QString::fromStdString(documents), path(QStringLiteral("我的文档")));
    QCOMPARE(QString::fromStdString(homeFolder), folder_->path());
  }

  void saveThenImportRestoresChineseTextWithLineBreaks() {
    typeIntoContent(kSample);
    passwordBox().setText(kPassword);
    const QString file = path(QStringLiteral("笔记.txt"));
    FileDialogSeen saveDialog;
    click(Role::SaveButton, {chooseFile(file, &saveDialog)});

    QVERIFY(saveDialog.save);
    QCOMPARE(saveDialog.directory, QCoreApplication::applicationDirPath());
    QCOMPARE(saveDialog.nameFilters, (QStringList{kSealedType + " (*.txt)", kStrongType + " (*.txt)"}));
    // A fresh window offers the sealed type, shown by its description alone.
    QCOMPARE(saveDialog.selectedNameFilter, kSealedType);
    QCOMPARE(saveDialog.defaultSuffix, QStringLiteral("txt"));
    QVERIFY(saveDialog.confirmsOverwrite);
    QVERIFY2(!saveDialog.desktopsOwn, "Qt's own dialog, which asks after adding the suffix");
    QCOMPARE(saveDialog.fileName, QString());
    QCOMPARE(fileBytes(file), sealed(kSampleBytes, kPasswordCheckCode));
    QCOMPARE(contentBox().toPlainText(), QString());

    // The next dialog offers the file just saved.
    FileDialogSeen importDialog;
    click(Role::ImportButton, {chooseFile(file, &importDialog)});
    QVERIFY(!importDialog.save);
    QCOMPARE(importDialog.directory, folder_->path());
    QCOMPARE(importDialog.fileName, QStringLiteral("笔记.txt"));
    QCOMPARE(contentBox().toPlainText(), kSample);
    QVERIFY(!contentBox().document()->isModified());
  }

  void theSuffixIsAddedAndAnExistingFileIsReplacedOnlyWhenConfirmed() {
    typeIntoContent(QStringLiteral("abc"));
    const QString file = path(QStringLiteral("note.txt"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    // Declining the overwrite question leaves the dialog open; cancel it.
    click(Role::SaveButton, {chooseFile(path(QStringLiteral("note"))), answerMessage(QMessageBox::No),
                             cancelFileDialog()});
    QCOMPARE(fileBytes(file), QByteArray());
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("abc"));

    saveAs(path(QStringLiteral("note")));
    // "abc" with the default key: the published vector.
    QCOMPARE(fileBytes(file), QByteArray("D3D0D130E959E48"));
  }

  void importOpensTheNameTypedAndAddsTheSuffixOnlyWhereThatAlone() {
    // Each file holds its own name, sealed with the default key.
    const QByteArray defaultCheckCode("30E959E48");  // from "abc"'s published vector
    for (const char* name : {"noext", "note.txt", "both", "both.txt"}) {
      QFile out(path(QString::fromUtf8(name)));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(sealed(name, defaultCheckCode));
    }
    struct Row {
      const char* typed;
      const char* opened;  // nullptr: the dialog refuses the name
    };
    const Row rows[] = {
        {"noext", "noext"},        // no dot, and no noext.txt
        {"note", "note.txt"},      // no file "note": the suffix makes the name
        {"both", "both"},          // the name as typed comes first
        {"both.txt", "both.txt"},
        {"missing", nullptr},
    };
    for (const Row& r : rows) {
      contentBox().setPlainText(QStringLiteral("before"));
      // A refused name leaves the dialog open with Qt's message over it.
      QString refusal;
      {
        ModalScript script({chooseFile(path(QString::fromUtf8(r.typed))), answerMessage(QMessageBox::Ok, &refusal),
                            cancelFileDialog()});
        QTest::mouseClick(&button(Role::ImportButton), Qt::LeftButton);
      }
      if (r.opened) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(contentBox().toPlainText(), QString::fromUtf8(r.opened));
        QCOMPARE(window_->commands().fileDialog().fileName, path(QString::fromUtf8(r.opened)).toStdString());
      } else {
        // Named as typed, not with a suffix the user never wrote.
        QCOMPARE(refusal.section(u'\n', 0, 0), QString::fromUtf8(r.typed));
        QCOMPARE(contentBox().toPlainText(), QStringLiteral("before"));
      }
    }
  }

  void aWrongKeyOrACancelKeepsTheBox() {
    const QString file = path(QStringLiteral("a.txt"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(sealed(kSampleBytes, kPasswordCheckCode));
    out.close();

    typeIntoContent(QStringLiteral("留着"));
    passwordBox().setText(QStringLiteral("错误"));
    QString message;
    click(Role::ImportButton, {chooseFile(file), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, fromUtf8(messages::kKeyDoesNotFit));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("留着"));

    click(Role::ImportButton, {cancelFileDialog()});
    click(Role::SaveButton, {cancelFileDialog()});
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("留着"));
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
  }

  // A draft is replaced only when the user says so; a note that was never
  // sealed is told apart from a wrong password.
  void importAsksBeforeReplacingTypedTextAndTellsAPlainNote() {
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, sealed(kSampleBytes, kPasswordCheckCode)));
    const QString note = path(QStringLiteral("note.txt"));
    QVERIFY(writeBytes(note, QByteArray("an ordinary note\r\n")));
    typeIntoContent(QStringLiteral("草稿"));
    passwordBox().setText(kPassword);
    QString question;
    click(Role::ImportButton, {chooseFile(file), answerMessage(QMessageBox::No, &question)});
    QCOMPARE(question, fromUtf8(messages::kConfirmReplace));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("草稿"));
    QVERIFY(contentBox().document()->isModified());

    QString message;
    click(Role::ImportButton, {chooseFile(note), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, fromUtf8(messages::kNeitherFormat));

    click(Role::ImportButton, {chooseFile(file), answerMessage(QMessageBox::Yes)});
    QCOMPARE(contentBox().toPlainText(), kSample);
    QVERIFY(!contentBox().document()->isModified());
  }

  // A window whose box takes 40 characters, as the program's takes its own
  // limit: counted in characters, a CR LF as two, not in the file's bytes.
  void aTextLongerThanTheBoxTakesIsRefusedAndAPasteCutToFit() {
    window_ = std::make_unique<qt::MainWindow>(40);
    window_->showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QByteArray zi("\xD7\xD6");  // 字 in GBK
    const QByteArray defaultCheckCode("30E959E48");  // from "abc"'s published vector
    const QString over = path(QStringLiteral("over.txt"));
    const QString fits = path(QStringLiteral("fits.txt"));
    QVERIFY(writeBytes(over, sealed(zi.repeated(39) + "\r\n", defaultCheckCode)));
    QVERIFY(writeBytes(fits, sealed(zi.repeated(38) + "\r\n", defaultCheckCode)));

    typeIntoContent(QStringLiteral("留着"));
    QString message;
    click(Role::ImportButton, {chooseFile(over), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, QStringLiteral("文本长度：41 个字符，超出了本窗口能显示的上限（40 个字符），未导入。"
                                     "这样的文件请用命令行程序 txtseal-cli 处理。"));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("留着"));
    QVERIFY(contentBox().document()->isModified());

    // 78 bytes, 40 characters; the typed text may go.
    click(Role::ImportButton, {chooseFile(fits), answerMessage(QMessageBox::Yes)});
    const QString full = QString(38, u'字') + u'\n';
    QCOMPARE(contentBox().toPlainText(), full);

    // A full box takes no paste; two characters selected make room for two.
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    contentBox().setFocus();
    contentBox().moveCursor(QTextCursor::End);
    QTest::keySequence(&contentBox(), QKeySequence::Paste);
    QCOMPARE(contentBox().toPlainText(), full);
    contentBox().moveCursor(QTextCursor::Start);
    contentBox().moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
    contentBox().moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
    QTest::keySequence(&contentBox(), QKeySequence::Paste);
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("ab") + full.mid(2));
  }

  void failuresAreToldAndLoseNothing() {
    // A file marked read-only is kept, by root too.
    const QString locked = path(QStringLiteral("locked.txt"));
    QFile out(locked);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("old");
    out.close();
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    typeIntoContent(QStringLiteral("新的"));
    QString message;
    click(Role::SaveButton, {chooseFile(locked), answerMessage(QMessageBox::Yes),
                             answerMessage(QMessageBox::Ok, &message)});
    QVERIFY2(message.startsWith(fromUtf8(messages::kCannotSave) + locked + "\n"), qPrintable(message));
    QVERIFY2(message.endsWith("\n" + fromUtf8(messages::kNotSaved)), qPrintable(message));
    QCOMPARE(fileBytes(locked), QByteArray("old"));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("新的"));

    // A file of 2 GiB (sparse, so it takes no room) is refused whole.
    const QString huge = path(QStringLiteral("huge.txt"));
    QFile big(huge);
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(kFileSizeLimit));
    big.close();
    click(Role::ImportButton, {chooseFile(huge), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, fromUtf8(messages::kCannotRead) + huge + "\n" + fromUtf8(messages::kFileTooLarge));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("新的"));
  }

  // The sealed type's refusals come once the file is chosen, since the type
  // is chosen there; the text's refusal names the type that takes it.
  void textThatCodePage936CannotHoldIsRefusedOnceTheFileIsChosen() {
    const QString file = path(QStringLiteral("earlier.txt"));
    typeIntoContent(QStringLiteral("abc"));
    click(Role::SaveButton, {chooseFile(file)});
    const QByteArray before = fileBytes(file);
    QCOMPARE(before, QByteArray("D3D0D130E959E48"));

    struct Row {
      const char* what;
      Role button;
      QString text;
      QString password;
      QString message;
    };
    const Row rows[] = {
        {"text on Save", Role::SaveButton, QStringLiteral("笑😀"), QString(),
         fromUtf8(messages::kTextNotRepresentable) + "\n" + fromUtf8(messages::kStrongKeepsAnyCharacter)},
        {"password on Save", Role::SaveButton, QStringLiteral("abc"), QStringLiteral("😀"),
         fromUtf8(messages::kPasswordNotRepresentable)},
        {"password on Import", Role::ImportButton, QStringLiteral("abc"), QStringLiteral("😀"),
         fromUtf8(messages::kPasswordNotRepresentable)},
    };
    for (const Row& r : rows) {
      contentBox().setPlainText(r.text);
      passwordBox().setText(r.password);
      QString message;
      const bool save = r.button == Role::SaveButton;
      click(r.button, save ? std::deque<ModalScript::Step>{chooseFile(file), answerMessage(QMessageBox::Yes),
                                                           answerMessage(QMessageBox::Ok, &message)}
                           : std::deque<ModalScript::Step>{chooseFile(file), answerMessage(QMessageBox::Ok, &message)});
      QVERIFY2(message == r.message, r.what);
      QVERIFY2(contentBox().toPlainText() == r.text, r.what);
      QVERIFY2(fileBytes(file) == before, r.what);
    }
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), QStringList{QStringLiteral("earlier.txt")});

    // The encrypted type takes any character, in the text and in the password.
    contentBox().setPlainText(QStringLiteral("笑😀"));
    passwordBox().setText(QStringLiteral("😀 密码"));
    const QString strong = path(QStringLiteral("strong.txt"));
    click(Role::SaveButton, {chooseFile(strong, 1)});
    QCOMPARE(decrypted(fileBytes(strong), QStringLiteral("😀 密码")), std::optional<QByteArray>("笑😀"));
  }

  void theCreditLinkOpensThePageOnEachLeftPress() {
    AddressRecorder recorder;
    // The desktop's own handler, where the product sends the address.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QWidget& link = *window_->control(Role::CreditLink);
    QWindow* window = window_->windowHandle();
    const QPoint at = link.geometry().center();

    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QCOMPARE(recorder.opened.size(), 1);  // on the press, before the release
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QCOMPARE(recorder.opened.size(), 2);
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QCOMPARE(recorder.opened.size(), 3);  // a double click opens it once
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    QCOMPARE(recorder.opened.size(), 3);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    for (const QUrl& url : recorder.opened) QCOMPARE(url, QUrl(fromUtf8(kCreditAddress)));
  }

  // A Save over a file on a disk that is really full: the system's reason is
  // told, and neither the text nor the old file is lost.
  void aSaveOntoAFullDiskIsToldAndLosesNothing() {
    const SmallFileSystem disk;
    if (!disk.mounted()) QSKIP(disk.reason().c_str());
    const QString file = disk.path(QStringLiteral("note.txt"));
    const QByteArray old = sealed(kSampleBytes, kPasswordCheckCode);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(old), old.size());
    out.close();
    QVERIFY(disk.fill());

    typeIntoContent(QStringLiteral("新的文本"));
    QString message;
    click(Role::SaveButton,
          {chooseFile(file), answerMessage(QMessageBox::Yes), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, fromUtf8(messages::kCannotSave) + file + "\n" + QString::fromLocal8Bit(std::strerror(ENOSPC)) +
                          "\n" + fromUtf8(messages::kNotSaved));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("新的文本"));
    QCOMPARE(fileBytes(file), old);
    QCOMPARE(disk.entries(), (QStringList{QStringLiteral("filler"), QStringLiteral("note.txt")}));
  }
  // The encrypted type. Its files are checked with the core's own reader;
  // the files given to the window are made by the core's writer.

  // Typed with Enter, so read as CR LF; characters of no code page; more
  // than one armor line.
  static QString strongSample() { return QStringLiteral("第一行：你好，世界！\n第二行 Text 123 😀\n\n最后一行，带标点。"); }
  static QByteArray strongSampleBytes() { return strongSample().toUtf8().replace("\n", "\r\n"); }

  void strongSaveWritesAnArmoredFileThatImportsAgain() {
    typeIntoContent(strongSample());
    passwordBox().setText(kPassword);
    const QString file = path(QStringLiteral("强加密.txt"));
    FileDialogSeen saveDialog;
    QElapsedTimer clock;
    clock.start();
    click(Role::SaveButton, {chooseFile(file, 1, &saveDialog)});
    const qint64 saveMs = clock.elapsed();
    QCOMPARE(saveDialog.selectedNameFilter, kSealedType);  // what a fresh window offers
    QCOMPARE(contentBox().toPlainText(), QString());

    const QByteArray written = fileBytes(file);
    QVERIFY2(written.startsWith("-----BEGIN AGE ENCRYPTED FILE-----\n"), written.left(40).constData());
    QCOMPARE(age::inspect(viewOf(written)).workFactor, age::kDefaultWorkFactor);
    QCOMPARE(decrypted(written, kPassword), std::optional<QByteArray>(strongSampleBytes()));

    contentBox().setPlainText(QStringLiteral("导入前的内容"));
    clock.restart();
    click(Role::ImportButton, {chooseFile(file)});
    const qint64 importMs = clock.elapsed();
    QCOMPARE(contentUtf8(), strongSampleBytes());
    QCOMPARE(contentBox().toPlainText(), strongSample());
    QVERIFY(!contentBox().document()->isModified());
    qInfo("[ figures ] a strong Save of %lld bytes took %lld ms, its Import %lld ms (work factor %d), dialogs included",
          static_cast<long long>(strongSampleBytes().size()), static_cast<long long>(saveMs),
          static_cast<long long>(importMs), age::kDefaultWorkFactor);
  }

  // Import tells the format by the file's content, whichever entry is
  // selected; Save then offers the type of the file imported.
  void importTellsTheFormatByContentAndSaveOffersItNext() {
    struct Row {
      const char* what;
      QByteArray file;
      int typeChosen;  // in the open dialog
      QByteArray shows;
      QString offered;
    };
    const Row rows[] = {
        {"encrypted", encrypted(strongSampleBytes(), kPassword), 0, strongSampleBytes(), kStrongType},
        {"sealed", sealed(kSampleBytes, kPasswordCheckCode), 1, kSample.toUtf8().replace("\n", "\r\n"), kSealedType},
        {"encrypted, an empty text", encrypted(QByteArray(), kPassword), 1, QByteArray(), kStrongType},
        // Not UTF-8, as another tool may have written it: shown all the same.
        {"encrypted, a text in code page 936", encrypted(kSampleBytes, kPassword), 0,
         kSample.toUtf8().replace("\n", "\r\n"), kStrongType},
    };
    int n = 0;
    for (const Row& r : rows) {
      const QString file = path(QStringLiteral("import-%1.txt").arg(++n));
      QVERIFY(writeBytes(file, r.file));
      contentBox().setPlainText(QStringLiteral("导入前的内容"));
      passwordBox().setText(kPassword);
      click(Role::ImportButton, {chooseFile(file, r.typeChosen)});
      QVERIFY2(contentUtf8() == r.shows, r.what);
      QVERIFY2(!contentBox().document()->isModified(), r.what);
      QVERIFY2(typeSaveOffers() == r.offered, r.what);
    }
  }

  void strongRefusalsSaySoAndLoseNothing() {
    // Long enough that the armor's last line lies in the encrypted text.
    const QByteArray good = encrypted(strongSampleBytes().repeated(3), kPassword);
    QByteArray changed = good;
    const qsizetype lastLine = changed.lastIndexOf('\n', changed.lastIndexOf("-----END") - 2) + 1;
    changed[lastLine] = changed[lastLine] == 'A' ? 'B' : 'A';
    QVERIFY(age::isDamaged(age::decrypt(viewOf(changed), viewOf(kPassword.toUtf8())).status));
    const QByteArray cut = good.left(good.lastIndexOf("-----END"));

    struct ImportRow {
      const char* what;
      QByteArray file;
      QString password;
      std::string_view message;
    };
    const ImportRow imports[] = {
        {"another passphrase", good, QStringLiteral("别的密码"), messages::kKeyDoesNotFit},
        {"no passphrase", good, QString(), messages::kStrongFileNeedsPassword},
        {"a character of the encrypted text changed", changed, kPassword, messages::kStrongFileDamaged},
        {"cut short", cut, kPassword, messages::kStrongFileDamaged},
        // Neither UTF-8 nor code page 936: a byte that starts no character.
        {"a text that cannot be shown", encrypted("ab\xFF", kPassword), kPassword, messages::kStrongTextNotShowable},
    };
    int n = 0;
    for (const ImportRow& r : imports) {
      const QString file = path(QStringLiteral("refused-%1.txt").arg(++n));
      QVERIFY(writeBytes(file, r.file));
      const QString kept = QStringLiteral("原有内容 %1\n第二行").arg(n);
      contentBox().setPlainText(kept);
      passwordBox().setText(r.password);
      QString message;
      click(Role::ImportButton, {chooseFile(file), answerMessage(QMessageBox::Ok, &message)});
      QVERIFY2(message == fromUtf8(r.message), r.what);
      QVERIFY2(contentBox().toPlainText() == kept, r.what);
    }
    // The type offered stays that of the last file that opened.
    QCOMPARE(typeSaveOffers(), kSealedType);

    struct SaveRow {
      const char* what;
      QString text;
      QString password;
      QString message;
    };
    const SaveRow saves[] = {
        // The built-in key protects nothing, so the encrypted type wants a password.
        {"no password", strongSample(), QString(), fromUtf8(messages::kStrongNeedsPassword)},
        {"half a surrogate pair", QStringLiteral("前") + QChar(0xD83D) + QStringLiteral("后"), kPassword,
         fromUtf8(messages::kTextNotUnicode)},
    };
    for (const SaveRow& r : saves) {
      const QString file = path(QStringLiteral("not-saved.txt"));
      contentBox().setPlainText(r.text);
      passwordBox().setText(r.password);
      QString message;
      click(Role::SaveButton, {chooseFile(file, 1), answerMessage(QMessageBox::Ok, &message)});
      QVERIFY2(message == r.message, qPrintable(QString::fromUtf8(r.what) + ": " + message));
      QVERIFY2(contentBox().toPlainText() == r.text, r.what);
      QVERIFY2(!QFile::exists(file), r.what);
    }
  }

  // The key takes about a second to derive, on a thread of its own.
  // Meanwhile the window paints and its timers run, it takes no input, and it
  // holds a request to close until the command is done; then the usual close
  // path runs, after the file is written whole.
  void theWindowAnswersWhileTheKeyIsDerivedAndClosesAfterwards() {
    struct Row {
      const char* what;
      bool saveFails;  // into a read-only file
    };
    const Row rows[] = {{"the save completes", false}, {"the save fails", true}};
    int n = 0;
    for (const Row& r : rows) {
      window_ = std::make_unique<qt::MainWindow>();
      window_->showCentred();
      QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
      const QString file = path(QStringLiteral("busy-%1.txt").arg(++n));
      if (r.saveFails) {
        QVERIFY(writeBytes(file, "old"));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
      }
      // Typed, so that closing asks about it while it is not saved.
      const QString typed = QStringLiteral("密钥派生时输入的文本 Typed");
      typeIntoContent(typed);
      passwordBox().setText(kPassword);

      // What the file held when the window went away.
      std::optional<QByteArray> fileWhenHidden;
      EventWatcher hidden([&](QObject*, QEvent* event) {
        if (event->type() == QEvent::Hide) fileWhenHidden = fileBytes(file);
      });
      window_->installEventFilter(&hidden);
      int paints = 0;
      EventWatcher painted([&](QObject*, QEvent* event) { paints += event->type() == QEvent::Paint; });
      contentBox().viewport()->installEventFilter(&painted);

      // A timer of the window's thread, which runs while the work does.
      int ticksWhileBusy = 0;
      int paintsAtFirstTick = 0;
      int paintsWhileBusy = 0;
      qint64 longestGapMs = 0;
      bool closedWhileBusy = false;
      bool askedToClose = false;
      QElapsedTimer sinceTick;
      QTimer ticks;
      ticks.setInterval(10);
      QObject::connect(&ticks, &QTimer::timeout, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        const bool busy = cursor && cursor->shape() == Qt::WaitCursor;
        if (!busy) {
          sinceTick.invalidate();
          return;
        }
        if (sinceTick.isValid()) longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.start();
        if (ticksWhileBusy++ == 0) paintsAtFirstTick = paints;
        paintsWhileBusy = paints - paintsAtFirstTick;
        contentBox().viewport()->update();
        closedWhileBusy |= !window_->isVisible();
        // A question to close, asked now, is refused so that the test goes on.
        if (auto* asked = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          closedWhileBusy = true;
          asked->reject();
        }
        if (askedToClose) return;
        askedToClose = true;
        // Typing, a click and requests to close, from the window manager and
        // by Esc: none of them acts now. Outside the timer, which is not run
        // again while it runs, so that it sees a dialog they may open.
        QTimer::singleShot(0, window_.get(), [&] {
          typeText(contentBox(), QStringLiteral("x字"));
          QTest::mouseClick(&button(Role::ImportButton), Qt::LeftButton);
          QCloseEvent close;
          QCoreApplication::sendEvent(window_->windowHandle(), &close);
          QTest::keyClick(&contentBox(), Qt::Key_Escape);
          closedWhileBusy |= !window_->isVisible();
        });
      });
      ticks.start();

      QString said;
      QString question;
      std::deque<ModalScript::Step> steps{chooseFile(file, 1)};
      if (r.saveFails) {
        steps.push_back(answerMessage(QMessageBox::Yes));  // replace it
        steps.push_back(answerMessage(QMessageBox::Ok, &said));
        steps.push_back(answerMessage(QMessageBox::No, &question));  // the held close asks; the text stays
      }
      {
        ModalScript script(std::move(steps));
        QTest::mouseClick(&button(Role::SaveButton), Qt::LeftButton);
        QTRY_VERIFY2(script.done(), r.what);
        if (!r.saveFails) QTRY_VERIFY2(!window_->isVisible(), "the held close did not close the window");
        QTest::qWait(100);
      }
      ticks.stop();
      window_->removeEventFilter(&hidden);

      QVERIFY2(ticksWhileBusy >= 2, r.what);
      QVERIFY2(paintsWhileBusy >= 1, r.what);
      QVERIFY2(!closedWhileBusy, r.what);
      QVERIFY2(QGuiApplication::overrideCursor() == nullptr, r.what);
      qInfo("[ figures ] %s: %d timer ticks of 10 ms while busy, the longest gap %lld ms", r.what, ticksWhileBusy,
            static_cast<long long>(longestGapMs));
      if (!r.saveFails) {
        QVERIFY(fileWhenHidden.has_value());
        QCOMPARE(decrypted(*fileWhenHidden, kPassword), std::optional<QByteArray>(typed.toUtf8()));
        continue;
      }
      // The save's failure is told first; then the held close asks about the
      // text, which is kept as it was typed.
      QVERIFY2(said.startsWith(fromUtf8(messages::kCannotSave)), qPrintable(said));
      QCOMPARE(question, fromUtf8(messages::kConfirmClose));
      QVERIFY(window_->isVisible());
      QCOMPARE(contentBox().toPlainText(), typed);
      QCOMPARE(fileBytes(file), QByteArray("old"));
      // And it takes input again.
      typeIntoContent(QStringLiteral("!"));
      QCOMPARE(contentBox().toPlainText(), typed + "!");
    }
  }

  // Work that fails on its thread fails on the window's, which then is no
  // longer busy.
  void busyWorkRunsOnItsOwnThreadAndItsFailureComesBack() {
    qt::QtToolkit toolkit(*window_, contentBox(), passwordBox());
    std::thread::id ranOn;
    toolkit.runBusy([&] { ranOn = std::this_thread::get_id(); });
    QVERIFY(ranOn != std::thread::id());
    QVERIFY(ranOn != std::this_thread::get_id());
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, toolkit.runBusy([] { throw std::bad_alloc(); }));
    QVERIFY(!toolkit.busy());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    typeIntoContent(QStringLiteral("仍可输入"));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("仍可输入"));
  }
  // Files from outside the window, imported as after Import's dialog: named
  // on the command line (the desktop's "Open with") and dropped on the
  // window. Drops come as the platform hands them to the window: to its
  // native window at a point, which Qt passes to the widget under it.
 private:
  // What became of a drag.
  struct Dragged {
    bool entered = false;  // accepted on entering
    bool taken = false;    // the drop accepted
    Qt::DropAction action = Qt::IgnoreAction;
  };
  Dragged dragAndDrop(QPoint at, const QMimeData& data,
                      Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    QWindow& window = *window_->windowHandle();
    Dragged seen;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    seen.entered = enter.isAccepted();
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    seen.taken = drop.isAccepted();
    seen.action = drop.dropAction();
    // The import comes after the drop's end, as a queued call.
    QCoreApplication::processEvents();
    return seen;
  }
  static std::unique_ptr<QMimeData> filesData(const QStringList& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    // As file managers offer it too: the paths as text, which the boxes
    // would otherwise insert.
    data->setText(files.join(u'\n'));
    return data;
  }
  QPoint centreOf(Role role) { return window_->control(role)->geometry().center(); }
  // Bare window left of the Import button.
  static QPoint background() { return {10, 300}; }

  // A new window started as the program starts it, with these arguments;
  // the dialogs it opens meanwhile are answered by the steps.
  void startWith(std::vector<std::string> arguments, std::deque<ModalScript::Step> steps) {
    ModalScript script(std::move(steps));
    window_ = std::make_unique<qt::MainWindow>();
    window_->showStartedWith(std::move(arguments));
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCoreApplication::processEvents();
    QVERIFY2(script.done(), "a message the test expected was not shown");
  }

  // The files the drop and start tests use: the sample sealed with the
  // password and with the default key, and encrypted.
  struct OutsideFiles {
    QString sealedWithPassword, sealedWithDefaultKey, strong;
  };
  OutsideFiles writeOutsideFiles() {
    OutsideFiles f{path(QStringLiteral("密封 文件.txt")), path(QStringLiteral("默认 密钥.txt")),
                   path(QStringLiteral("强加密 文件.txt"))};
    writeBytes(f.sealedWithPassword, sealed(kSampleBytes, kPasswordCheckCode));
    writeBytes(f.sealedWithDefaultKey, sealed(kSampleBytes, "30E959E48"));  // from "abc"'s published vector
    writeBytes(f.strong, encrypted(strongSampleBytes(), kPassword));
    return f;
  }

 private slots:
  void filesDroppedAnywhereOnTheWindowAreImportedOneAtATime() {
    const OutsideFiles f = writeOutsideFiles();
    const QString before = QStringLiteral("拖放前的内容");
    struct Row {
      const char* what;
      QPoint at;
      QStringList files;
      QString password;
      QString shows;
      std::string_view says;  // empty: no message
    };
    const Row rows[] = {
        {"a sealed file on the content box", centreOf(Role::ContentBox), {f.sealedWithPassword}, kPassword, kSample,
         {}},
        {"an encrypted file on the window, its password typed", background(), {f.strong}, kPassword, strongSample(),
         {}},
        {"a sealed file on the password box", centreOf(Role::PasswordBox), {f.sealedWithDefaultKey}, QString(),
         kSample, {}},
        {"a sealed file on a button", centreOf(Role::SaveButton), {f.sealedWithDefaultKey}, QString(), kSample, {}},
        {"a key that does not fit", centreOf(Role::ContentBox), {f.sealedWithPassword}, QStringLiteral("错误"),
         before, messages::kKeyDoesNotFit},
        {"two files on the content box", centreOf(Role::ContentBox), {f.sealedWithDefaultKey, f.strong}, kPassword,
         before, messages::kOneFileAtATime},
        {"two files on the window", background(), {f.strong, f.sealedWithDefaultKey}, kPassword, before,
         messages::kOneFileAtATime},
    };
    for (const Row& r : rows) {
      contentBox().setPlainText(before);
      passwordBox().setText(r.password);
      QString said;
      ModalScript script(r.says.empty() ? std::deque<ModalScript::Step>{}
                                        : std::deque<ModalScript::Step>{answerMessage(QMessageBox::Ok, &said)});
      const std::unique_ptr<QMimeData> data = filesData(r.files);
      const Dragged dragged = dragAndDrop(r.at, *data);
      QVERIFY2(dragged.entered && dragged.taken, r.what);
      // A copy: the program a file comes from never removes it.
      QVERIFY2(dragged.action == Qt::CopyAction, r.what);
      QVERIFY2(script.done(), r.what);
      QVERIFY2(said == fromUtf8(r.says), r.what);
      QVERIFY2(contentBox().toPlainText() == r.shows, r.what);
      for (const QString& file : r.files) QVERIFY2(QFile::exists(file), r.what);
    }
    // The file last dropped alone, imported or not, is the one Import offers next.
    FileDialogSeen seen;
    click(Role::ImportButton, {cancelFileDialog(&seen)});
    QCOMPARE(seen.fileName, QFileInfo(f.sealedWithPassword).fileName());
  }

  // Text dragged into an edit box goes on being text, and a drag that is
  // not of local files, or that only a move would take, is not the window's.
  void draggedTextStaysTextAndOnlyLocalFilesAreTaken() {
    const OutsideFiles f = writeOutsideFiles();
    QMimeData text;
    text.setText(QStringLiteral("拖入的文字"));
    contentBox().clear();
    Dragged dragged = dragAndDrop(centreOf(Role::ContentBox), text, Qt::CopyAction);
    QVERIFY(dragged.taken);
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("拖入的文字"));
    passwordBox().clear();
    QVERIFY(dragAndDrop(centreOf(Role::PasswordBox), text, Qt::CopyAction).taken);
    QCOMPARE(passwordBox().text(), QStringLiteral("拖入的文字"));
    QVERIFY(!dragAndDrop(background(), text, Qt::CopyAction).entered);

    // A link from a browser: its address is text for the boxes, nothing for
    // the window.
    QMimeData link;
    link.setUrls({QUrl(fromUtf8(kCreditAddress))});
    link.setText(fromUtf8(kCreditAddress));
    contentBox().clear();
    QVERIFY(dragAndDrop(centreOf(Role::ContentBox), link, Qt::CopyAction).taken);
    QCOMPARE(contentBox().toPlainText(), fromUtf8(kCreditAddress));
    dragged = dragAndDrop(background(), link, Qt::CopyAction);
    QVERIFY(!dragged.entered && !dragged.taken);

    // Offered as a move only, which would let the file manager remove the
    // file: not taken, and not inserted as its path either. A link is.
    const std::unique_ptr<QMimeData> file = filesData({f.sealedWithDefaultKey});
    contentBox().setPlainText(QStringLiteral("留着"));
    passwordBox().clear();
    for (const QPoint at : {centreOf(Role::ContentBox), background()}) {
      dragged = dragAndDrop(at, *file, Qt::MoveAction);
      QVERIFY(!dragged.entered && !dragged.taken);
    }
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("留着"));
    dragged = dragAndDrop(centreOf(Role::ContentBox), *file, Qt::LinkAction | Qt::MoveAction);
    QVERIFY(dragged.taken);
    QCOMPARE(dragged.action, Qt::LinkAction);
    QCOMPARE(contentBox().toPlainText(), kSample);
  }

  // While a message is open or a key is derived, the window takes no drop:
  // a file dropped meanwhile is never imported afterwards.
  void aDropWhileAMessageIsOpenOrTheKeyIsDerivedIsNotTaken() {
    const OutsideFiles f = writeOutsideFiles();
    const std::unique_ptr<QMimeData> one = filesData({f.sealedWithDefaultKey});
    const std::unique_ptr<QMimeData> two = filesData({f.sealedWithDefaultKey, f.strong});
    const QString before = QStringLiteral("拖放前的内容");
    contentBox().setPlainText(before);
    std::optional<Dragged> meanwhile;
    QString said;
    {
      ModalScript script({[&](QWidget& message) {
        meanwhile = dragAndDrop(background(), *one);
        answerMessage(QMessageBox::Ok, &said)(message);
      }});
      QVERIFY(dragAndDrop(centreOf(Role::ContentBox), *two).taken);
      QVERIFY(script.done());
    }
    QCOMPARE(said, fromUtf8(messages::kOneFileAtATime));
    QVERIFY(meanwhile.has_value());
    QVERIFY(!meanwhile->entered && !meanwhile->taken);
    QCoreApplication::processEvents();
    QCOMPARE(contentBox().toPlainText(), before);

    // The default work factor: about a second to derive the key.
    const age::Encrypted slow = age::encrypt(viewOf(strongSampleBytes()), viewOf(kPassword.toUtf8()));
    QVERIFY(writeBytes(f.strong, QByteArray(reinterpret_cast<const char*>(slow.file.data()),
                                            static_cast<qsizetype>(slow.file.size()))));
    passwordBox().setText(kPassword);
    const std::unique_ptr<QMimeData> strong = filesData({f.strong});
    meanwhile.reset();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      if (meanwhile || !cursor || cursor->shape() != Qt::WaitCursor) return;
      meanwhile = dragAndDrop(centreOf(Role::ContentBox), *one);
    });
    poll.start();
    QVERIFY(dragAndDrop(centreOf(Role::ContentBox), *strong).taken);
    poll.stop();
    QVERIFY2(meanwhile.has_value(), "the window was never seen busy");
    QVERIFY(!meanwhile->entered && !meanwhile->taken);
    QCoreApplication::processEvents();
    QCOMPARE(contentBox().toPlainText(), strongSample());
  }

  // The program started with arguments, through the start-up the program's
  // entry uses. Nothing can be typed before, so the password box is empty.
  void aFileNamedAtStartIsImportedOnceTheWindowShows() {
    const OutsideFiles f = writeOutsideFiles();
    struct Row {
      const char* what;
      std::vector<std::string> arguments;
      QString shows;
      std::string_view says;
      QString alsoSays;
    };
    const std::string sealedFile = f.sealedWithDefaultKey.toStdString();
    const Row rows[] = {
        {"nothing", {}, QString(), {}, {}},
        {"a sealed file", {sealedFile}, kSample, {}, {}},
        {"a file sealed with a password", {f.sealedWithPassword.toStdString()}, QString(), messages::kKeyDoesNotFit,
         {}},
        {"an encrypted file", {f.strong.toStdString()}, QString(), messages::kStrongFileNeedsPassword, {}},
        {"two files", {sealedFile, f.strong.toStdString()}, QString(), messages::kOneFileAtATime, {}},
        {"an unknown option", {"--verbose", sealedFile}, QString(), messages::kUnknownOption,
         QStringLiteral("--verbose")},
        {"a file that is not there", {path(QStringLiteral("无此文件.txt")).toStdString()}, QString(),
         messages::kCannotRead, path(QStringLiteral("无此文件.txt"))},
    };
    for (const Row& r : rows) {
      QString said;
      bool windowShown = false;
      std::deque<ModalScript::Step> steps;
      if (!r.says.empty()) {
        steps.push_back([&](QWidget& message) {
          windowShown = window_->isVisible();
          answerMessage(QMessageBox::Ok, &said)(message);
        });
      }
      startWith(r.arguments, std::move(steps));
      if (QTest::currentTestFailed()) return;
      QVERIFY2(said.startsWith(fromUtf8(r.says) + r.alsoSays), r.what);
      QVERIFY2(r.says.empty() || windowShown, r.what);
      QVERIFY2(contentBox().toPlainText() == r.shows, r.what);
      QVERIFY2(!contentBox().document()->isModified(), r.what);
      QVERIFY2(window_->isVisible(), r.what);
    }

    // The file named at start is the one Import offers next: with the
    // password typed, OK on the offered name opens it.
    startWith({f.strong.toStdString()}, {answerMessage(QMessageBox::Ok)});
    passwordBox().setText(kPassword);
    FileDialogSeen seen;
    click(Role::ImportButton, {chooseFile(QString(), &seen)});
    QCOMPARE(seen.fileName, QFileInfo(f.strong).fileName());
    QCOMPARE(contentBox().toPlainText(), strongSample());
  }

  // A file's name on Linux is bytes, UTF-8 or not; one that is not opens
  // from the command line and from a drop all the same.
  void aFileWhoseNameIsNotUtf8OpensFromTheCommandLineAndADrop() {
    // "第" in GBK, as a name made on a system of that code page.
    const std::string name = QFile::encodeName(folder_->path()).toStdString() + "/\xB5\xDA.txt";
    {
      std::ofstream out(name, std::ios::binary);
      out << sealed(kSampleBytes, "30E959E48").toStdString();
    }
    // A message would name the file with replacement characters.
    QString said;
    ModalScript answer({answerMessage(QMessageBox::Ok, &said), answerMessage(QMessageBox::Ok, &said)});
    startWith({name}, {});
    QCOMPARE(said, QString());
    QCOMPARE(contentBox().toPlainText(), kSample);

    contentBox().clear();
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(name).toPercentEncoding("/"))});
    const bool taken = dragAndDrop(centreOf(Role::ContentBox), data).taken;
    // By its bytes: QTemporaryDir would name it with replacement characters.
    std::remove(name.c_str());
    QVERIFY(taken);
    QCOMPARE(said, QString());
    QCOMPARE(contentBox().toPlainText(), kSample);
  }

  // What a screen reader learns of each control, through Qt's accessibility
  // interfaces, which its bridge to the desktop's screen readers presents.
  void screenReadersHearEachControlsNameAndRole() {
    struct Row {
      Role role;
      QString name;
      QAccessible::Role accessibleRole;
    };
    const Row rows[] = {
        {Role::ContentBox, QStringLiteral("文本内容"), QAccessible::EditableText},
        {Role::PasswordCaption, QStringLiteral("自定义加密密码"), QAccessible::StaticText},
        {Role::PasswordBox, QStringLiteral("自定义加密密码"), QAccessible::EditableText},
        {Role::ImportButton, QStringLiteral("导入"), QAccessible::Button},
        {Role::SaveButton, QStringLiteral("保存"), QAccessible::Button},
        {Role::CreditLink, QStringLiteral("Tovrel原创"), QAccessible::Link},
    };
    // The window itself, named by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(window && window->isValid());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), fromUtf8(kWindowTitle));
    for (const Row& r : rows) {
      QAccessibleInterface* object = QAccessible::queryAccessibleInterface(window_->control(r.role));
      const QByteArray what = fromUtf8(control(r.role).name).toUtf8();
      QVERIFY2(object && object->isValid(), what.constData());
      QVERIFY2(object->text(QAccessible::Name) == r.name, what.constData());
      QVERIFY2(object->role() == r.accessibleRole, what.constData());
    }

    // The password box is labelled by its caption.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&passwordBox());
    QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(window_->control(Role::PasswordCaption));
    const auto labels = box->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.front().first, caption);

    // The link's press action opens the page, as a press of the mouse does.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(window_->control(Role::CreditLink));
    QVERIFY(link->state().linked);
    QVERIFY(!link->state().focusable);
    QAccessibleActionInterface* actions = link->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    QCOMPARE(actions->localizedActionName(QAccessibleActionInterface::pressAction()),
             fromUtf8(messages::kLinkDefaultAction));
    AddressRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    actions->doAction(QAccessibleActionInterface::pressAction());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(fromUtf8(kCreditAddress))});
  }
};

QTEST_MAIN(WindowTest)
#include "main_window_test.moc"
