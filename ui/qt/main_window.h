// The program's one window on Qt: its frame, controls, keyboard handling and
// the binding of control events to the commands.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "form.h"
#include "qt_toolkit.h"

class QDropEvent;
class QKeyEvent;

namespace txtseal::ui::qt {

class MainWindow final : public QWidget {
 public:
  // Builds the window hidden, with its controls; its content box takes
  // contentLimit at most, the product's own but where a test wants less.
  explicit MainWindow(std::size_t contentLimit = kContentLimit);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window centred on the primary screen, focus in the content box.
  void showCentred();
  // The program's start: shows the window centred and, once it shows, hands
  // the commands the arguments after the program's name, each with the
  // bytes the system gave (a file name there is imported).
  void showStartedWith(std::vector<std::string> arguments);

  // A control by its role; each also carries its form name as object name.
  [[nodiscard]] QWidget* control(Role role) const { return controls_[static_cast<std::size_t>(role)]; }
  [[nodiscard]] Commands& commands() { return commands_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Files dragged onto the window, anywhere: the edit boxes hand theirs on
  // through eventFilter and keep taking dragged text as text.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createControls();
  // Keys that mean the same anywhere in the window: Tab order, Esc, Enter
  // outside the content box, F1. True when the key was taken.
  bool handleKey(const QKeyEvent& key);
  // Whether the window takes a drop or a command from outside now: not while
  // a command's work runs or one of its dialogs is open.
  [[nodiscard]] bool takesInput() const;
  // A drag of local files, offered for a copy or a link (never a move: the
  // file stays where it is), is accepted; the drop imports the files once
  // the drop is over. True when the event was one of files.
  bool takeFileDrag(QDropEvent& event);
  [[nodiscard]] const ControlForm* formOf(const QWidget* widget) const;

  std::array<QWidget*, kControls.size()> controls_{};  // children, owned by the window
  QPlainTextEdit* contentBox_;
  QLineEdit* passwordBox_;
  QtToolkit toolkit_;
  Commands commands_{toolkit_};
};

}  // namespace txtseal::ui::qt
