// The Linux program: starts Qt, shows the main window with the file it was
// started with and runs the event loop until the window is closed.
//
//   txtseal [FILE]
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <string>
#include <vector>

#include "main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("txtseal"));
  QApplication::setApplicationVersion(QStringLiteral(TXTSEAL_VERSION));
  // The desktop entry's name without ".desktop": the desktop (Wayland's
  // above all) matches the window to its entry and icon by it.
  QGuiApplication::setDesktopFileName(QStringLiteral(TXTSEAL_APP_ID));
  // Qt's own dialogs and buttons in the user's language, where Qt has it.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtTexts);
  }

  // What follows the program's name once Qt has taken its own options out
  // of argv (-platform, -style, ...), byte for byte: a file name on Linux
  // need not be UTF-8, and QApplication::arguments() would turn such bytes
  // into replacement characters, naming another file.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  txtseal::ui::qt::MainWindow window;
  window.showStartedWith(arguments);
  return QApplication::exec();
}
