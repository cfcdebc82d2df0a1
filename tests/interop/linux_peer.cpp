// The Linux program's side of the interoperability test: drives the real Qt
// window under the offscreen platform to save a text into a file, or to import
// a file and write out the text the window then shows.
//
//   linux_peer save   FILE PASSWORD TEXT_FILE [TYPE]   enters TEXT_FILE's text (UTF-8) and saves it as FILE
//   linux_peer import FILE PASSWORD OUT_FILE [TYPE]    imports FILE and writes the box's text to OUT_FILE
//
// TYPE is the entry chosen in the file dialog's type list, from 0 (the sealed
// type; 1 is the encrypted one); without it the entry the dialog offers stays.
// The text is typed, a line break as Enter; a long one is pasted instead, as
// a user brings it. Either way each line break becomes CR LF in the box. The
// box's text is written as UTF-8 with its line breaks as the box holds them.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdio>

#include "form.h"
#include "main_window.h"
#include "qt_toolkit.h"
#include "window_driver.h"

using namespace txtseal;
using namespace txtseal::qttest;
using txtseal::ui::Role;

namespace {

// Longer texts would take minutes to type one key at a time.
constexpr qsizetype kLongestTyped = 4096;

int fail(const QString& why) {
  std::fprintf(stderr, "linux_peer: %s\n", why.toUtf8().constData());
  return 1;
}

void enterText(QPlainTextEdit& box, const QString& text) {
  box.setFocus();
  if (text.size() <= kLongestTyped) {
    // Enter breaks a line with CR LF, so a CR LF of the text is one Enter.
    typeText(box, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return;
  }
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if ((args.size() != 5 && args.size() != 6) || (args[1] != "save" && args[1] != "import")) {
    return fail("usage: linux_peer save|import FILE PASSWORD TEXT_FILE [TYPE]");
  }
  const bool save = args[1] == "save";
  const QString file = args[2];
  bool typeGiven = args.size() == 6;
  const int type = typeGiven ? args[5].toInt(&typeGiven) : 0;
  if (args.size() == 6 && !typeGiven) return fail("TYPE is a number: " + args[5]);

  ui::qt::MainWindow window;
  window.showCentred();
  if (!QTest::qWaitForWindowExposed(&window)) return fail("the window did not show");
  auto& content = *static_cast<QPlainTextEdit*>(window.control(Role::ContentBox));
  auto& password = *static_cast<QLineEdit*>(window.control(Role::PasswordBox));
  password.setFocus();
  typeText(password, args[3]);

  if (save) {
    QFile in(args[4]);
    if (!in.open(QIODevice::ReadOnly)) return fail("cannot read " + args[4]);
    const QByteArray text = in.readAll();
    enterText(content, QString::fromUtf8(text));
    // Each line break entered is one CR LF in the box.
    const QByteArray expected = QByteArray(text).replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    const std::optional<std::string> entered = ui::qt::QtToolkit(window, content, password).contentUtf8();
    if (!entered || QByteArray::fromStdString(*entered) != expected) {
      return fail("the box holds another text than was entered");
    }
  }

  // A message box would say the command failed; it is answered and reported.
  QString said;
  {
    ModalScript script({typeGiven ? chooseFile(file, type) : chooseFile(file), answerMessage(QMessageBox::Ok, &said)});
    QTest::mouseClick(window.control(save ? Role::SaveButton : Role::ImportButton), Qt::LeftButton);
  }
  if (!said.isEmpty()) return fail("the program said: " + said);

  if (save) {
    if (!content.toPlainText().isEmpty()) return fail("Save left text in the box");
    if (!QFile::exists(file)) return fail("Save wrote no " + file);
  } else {
    const std::optional<std::string> shown = ui::qt::QtToolkit(window, content, password).contentUtf8();
    QFile out(args[4]);
    if (!shown || !out.open(QIODevice::WriteOnly) ||
        out.write(shown->data(), static_cast<qint64>(shown->size())) != static_cast<qint64>(shown->size())) {
      return fail("cannot write " + args[4]);
    }
  }
  content.document()->setModified(false);
  return 0;
}
