// The real Qt window under the offscreen platform: its widgets, real key and
// mouse events, Qt's own file dialog and message boxes, real files. What the
// tests of each behaviour share: a fresh window and folder for each test, and
// the helpers that drive the window.
#pragma once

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

namespace txtseal::qttest {

using namespace txtseal::ui;
using txtseal::ui::qt::fromUtf8;

// The sample as the box shows it, and its bytes in code page 936 (GBK) with
// CR LF line breaks, worked out with iconv -t CP936: 第 B5DA, 一 D2BB,
// 行 D0D0, 二 B6FE, € 80.
inline const QString kSample = QStringLiteral("第一行\n第二行 €");
inline const QByteArray kSampleBytes("\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB5\xDA\xB6\xFE\xD0\xD0 \x80");
// "密码" is C3DC C2EB in GBK; md5sum gives D2293E30F0C964C5..., so its check
// code is characters 3 to 11.
inline const QString kPassword = QStringLiteral("密码");
inline const QByteArray kPasswordCheckCode("293E30F0C");

// The sealed format worked out here: each byte XOR 0xB2 as "%02X", then the
// check code.
inline QByteArray sealed(const QByteArray& plain, const QByteArray& checkCode) {
  QByteArray out;
  for (const char c : plain) out += QByteArray::number(static_cast<uchar>(c) ^ 0xB2, 16).rightJustified(2, '0').toUpper();
  return out + checkCode;
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The entries of the dialog's type list, as it shows them.
inline const QString kSealedType = QStringLiteral("文本文件（.txt）");
inline const QString kStrongType = QStringLiteral("强加密文本（age 格式）（.txt）");

inline ByteView viewOf(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// An encrypted file's text by the core's own reader; nothing when the
// password does not open it.
inline std::optional<QByteArray> decrypted(const QByteArray& file, const QString& password) {
  const age::Decrypted d = age::decrypt(viewOf(file), viewOf(password.toUtf8()));
  if (d.status != age::Status::Ok) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(d.plain.data()), static_cast<qsizetype>(d.plain.size()));
}

// An encrypted file by the core's own writer, with a small work factor so
// that the tests that only read it are quick.
inline QByteArray encrypted(const QByteArray& plain, const QString& password) {
  const age::Encrypted e = age::encrypt(viewOf(plain), viewOf(password.toUtf8()), 10);
  return QByteArray(reinterpret_cast<const char*>(e.file.data()), static_cast<qsizetype>(e.file.size()));
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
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


class WindowTest : public QObject {  Q_OBJECT

 protected:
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

  // The encrypted type. Its files are checked with the core's own reader;
  // the files given to the window are made by the core's writer.

  // Typed with Enter, so read as CR LF; characters of no code page; more
  // than one armor line.
  static QString strongSample() { return QStringLiteral("第一行：你好，世界！\n第二行 Text 123 😀\n\n最后一行，带标点。"); }
  static QByteArray strongSampleBytes() { return strongSample().toUtf8().replace("\n", "\r\n"); }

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
};

}  // namespace txtseal::qttest
