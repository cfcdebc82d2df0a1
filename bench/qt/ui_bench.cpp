// Times Save and Import of large texts on the real Linux window: Chinese in
// lines of 60 characters, and one line of letters without a break opportunity,
// which the text box must still wrap at its right edge.
//
// The file dialog is answered by the benchmark; everything else is the real
// Qt layer. bench/run-ui-bench.sh linux runs it under the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <string>
#include <vector>

#include "commands.h"
#include "main_window.h"
#include "timing_toolkit.h"

using namespace txtseal;
using namespace txtseal::bench;

namespace {

// Letters a to z over and over, one line: one byte each in code page 936.
QString unbrokenLine(std::size_t codePageBytes) {
  QString text(static_cast<qsizetype>(codePageBytes), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(static_cast<char16_t>(u'a' + i % 26));
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 4;

  ui::qt::MainWindow window;
  window.showCentred();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  auto& box = *static_cast<QPlainTextEdit*>(window.control(ui::Role::ContentBox));
  auto& password = *static_cast<QLineEdit*>(window.control(ui::Role::PasswordBox));

  const QString path = QDir::temp().filePath(QStringLiteral("txtseal-ui-bench.txt"));
  ui::qt::QtToolkit real(window, box, password);
  // Only whole commands are timed here, so no conversion is redone.
  const auto untimed = [](const Text&) { return 0.0; };
  TimingToolkit toolkit(real, path.toStdString(), untimed, untimed);
  ui::Commands commands(toolkit);

  struct Case {
    std::string what;
    QString text;
  };
  const Case cases[] = {
      {std::to_string(mib) + " MiB in code page 936, lines of 60 characters",
       QString::fromStdU16String(sampleText(mib << 20))},
      {"1 MiB of letters in one line without a break opportunity", unbrokenLine(std::size_t{1} << 20)},
      {"4 MiB of letters in one line without a break opportunity", unbrokenLine(std::size_t{4} << 20)},
  };
  for (const Case& c : cases) {
    std::printf("text: %lld characters, %s\n", static_cast<long long>(c.text.size()), c.what.c_str());
    // Import ends with the text in the box; the box draws it when the events
    // are next handled, which the user waits for as well.
    std::vector<double> drawn;
    runRounds(
        commands, toolkit, [&] { box.setPlainText(c.text); },
        [&] {
          const auto start = Clock::now();
          QApplication::processEvents();
          drawn.push_back(msSince(start));
          box.clear();
          QApplication::processEvents();
        },
        false);
    std::printf("  then drawing the imported text:");
    for (const double ms : drawn) std::printf(" %.1f ms", ms);
    std::printf("\n");
  }
  box.document()->setModified(false);
  QFile::remove(path);
  return toolkit.messages == 0 ? 0 : 1;
}
