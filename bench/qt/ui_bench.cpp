// Times Save and Import of large texts on the real Linux window: Chinese in
// lines of 60 characters, and one line of letters without a break opportunity,
// which the text box must still wrap at its right edge. Then, for each shape
// of text that costs the box most or as usual, at the size given: Import,
// the memory it takes, and a key press in the box afterwards, the figures
// the content box's limit is decided by.
//
// The file dialog is answered by the benchmark; everything else is the real
// Qt layer. bench/run-ui-bench.sh linux runs it under the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

#include "commands.h"
#include "main_window.h"
#include "responsiveness.h"
#include "sealed/seal.h"
#include "text_shapes.h"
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

// The process's resident memory and its peak since the last reset, in MiB.
struct Memory {
  double resident = 0;
  double peak = 0;
};

Memory memory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) m.resident = std::stod(line.substr(6)) / 1024;
    if (line.starts_with("VmHWM:")) m.peak = std::stod(line.substr(6)) / 1024;
  }
  return m;
}

// The peak starts again from what the process holds now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Imports each shape of text at `bytes` through the commands, with the file
// dialog answered, and presses keys in the box after it.
void timeShapes(ui::qt::MainWindow& window, QPlainTextEdit& box, TimingToolkit& toolkit, ui::Commands& commands,
                std::size_t bytes) {
  std::printf("\neach shape at %zu KiB in code page 936: Import, memory, a key press in the middle of the text\n",
              bytes >> 10);
  for (const TextShape& shape : kTextShapes) {
    if (!shapeWanted(shape)) continue;
    const Text text = shapedText(shape, bytes);
    const Bytes sealed = textToBytes(sealText(text, Text(kDefaultKey)));
    if (!toolkit.writeWholeFile(toolkit.path(), sealed).ok) return;
    box.clear();
    box.document()->setModified(false);
    QApplication::processEvents();
    // What the last shape freed goes back to the system, so that each starts
    // from what the window itself holds.
    malloc_trim(0);
    resetPeak();
    const Memory before = memory();
    auto start = Clock::now();
    commands.onImport();
    const double imported = msSince(start);
    start = Clock::now();
    QApplication::processEvents();
    const double drawn = msSince(start);
    const Memory after = memory();

    // Into the middle of the middle block, as a user would click there.
    const QTextBlock middle = box.document()->findBlockByNumber(box.document()->blockCount() / 2);
    QTextCursor cursor(middle);
    cursor.setPosition(middle.position() + middle.length() / 2);
    box.setTextCursor(cursor);
    box.setFocus();
    QApplication::processEvents();
    std::vector<double> keys;
    for (int i = 0; i < 5; ++i) {
      start = Clock::now();
      QTest::keyClick(&box, Qt::Key_X);
      QApplication::processEvents();
      keys.push_back(msSince(start));
    }
    std::sort(keys.begin(), keys.end());
    std::printf("  %s: %d blocks\n", shape.name, box.document()->blockCount());
    std::printf("    import %8.1f ms, then drawn in %6.1f ms; memory %6.0f MiB at its peak, %6.0f MiB held after "
                "(%6.0f before)\n",
                imported, drawn, after.peak, after.resident, before.resident);
    std::printf("    a key press and its drawing: %6.1f ms (the median of 5, the slowest %6.1f ms)\n", keys[2],
                keys[4]);
  }
  box.clear();
  box.document()->setModified(false);
  QApplication::processEvents();
  (void)window;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 4;
  // Sizes in KiB for the shapes, when given: the first argument is then the
  // sample's only.
  std::vector<std::size_t> shapeKiB;
  for (int i = 2; i < argc; ++i) shapeKiB.push_back(std::stoul(argv[i]));
  if (shapeKiB.empty()) shapeKiB.push_back(mib << 10);

  // The box's limit lifted, to measure past it.
  std::printf("the content box's limit: %zu characters; lifted here\n", ui::qt::kContentLimit);
  ui::qt::MainWindow window(std::size_t{1} << 40);
  window.showCentred();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  auto& box = *static_cast<QPlainTextEdit*>(window.control(ui::Role::ContentBox));
  auto& password = *static_cast<QLineEdit*>(window.control(ui::Role::PasswordBox));

  const QString path = QDir::temp().filePath(QStringLiteral("txtseal-ui-bench.txt"));
  ui::qt::QtToolkit real(window, box, password, {}, std::size_t{1} << 40);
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
  for (const std::size_t kib : shapeKiB) timeShapes(window, box, toolkit, commands, kib << 10);

  // The window's answers: a timer on its thread, every 10 ms.
  QTimer timer;
  std::vector<Clock::time_point> ticks;
  QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
  AnswerMeter meter{[&] {
                      ticks.clear();
                      timer.start(10);
                    },
                    [&] {
                      timer.stop();
                      return ticks;
                    }};
  measureAnswersAtTheLimit(
      commands, toolkit, meter, ui::qt::kContentLimit,
      [&](const Text& text) {
        real.setContentText(text);
        QApplication::processEvents();
      },
      [&](const std::string& utf8) { password.setText(QString::fromStdString(utf8)); });
  box.document()->setModified(false);
  QFile::remove(path);
  return toolkit.messages == 0 ? 0 : 1;
}
