// The toolkit interface over the real Qt window: its text boxes, Qt's file
// dialog, files, message boxes and the desktop's browser.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstddef>
#include <functional>

#include "toolkit.h"

class QKeyEvent;

namespace txtseal::ui::qt {

// The most the content box takes (Toolkit::contentLimit), measured with
// bench/run-ui-bench.sh linux under the offscreen platform. Lines of 76
// characters, LF or CR LF, or of 57 Chinese ones: at 16 MiB an Import takes
// about 1 s and 320 MiB at its peak, a key press 15 ms; at 64 MiB 4.5 s,
// 1.1 GiB and 50 ms. One line without a break opportunity is laid out whole
// at every key: 0.2 s a key at 1 MiB, 4.7 s (and 840 MiB) at 16 MiB, and
// Qt's layout of a block fails outright somewhere between 100 and 150 million
// characters. 16 million keeps every shape of text in memory and well clear
// of that failure, and usual texts quick.
inline constexpr std::size_t kContentLimit = 16'000'000;

class QtToolkit final : public Toolkit {
 public:
  // The window's keys that mean the same anywhere (Esc asks to close), which
  // runBusy still hands to the window while it drops all other input.
  using KeyHandler = std::function<void(const QKeyEvent&)>;

  QtToolkit(QWidget& window, QPlainTextEdit& contentBox, QLineEdit& passwordBox, KeyHandler keys = {},
            std::size_t contentLimit = kContentLimit)
      : window_(window),
        contentBox_(contentBox),
        passwordBox_(passwordBox),
        keys_(std::move(keys)),
        contentLimit_(contentLimit) {}

  std::optional<Text> contentText() override;
  bool setContentText(const Text& text) override;
  bool showsExactly(const Text& text) override;
  std::size_t contentLimit() override { return contentLimit_; }
  std::size_t contentLength(const Text& text) override;
  bool contentModified() override;
  std::optional<Text> passwordText() override;
  std::optional<std::string> contentUtf8() override;
  Later contentTextLater() override;
  Later contentUtf8Later() override;
  void setContentUtf8(std::string_view text) override;
  std::optional<std::string> passwordUtf8() override;
  void runBusy(const std::function<void()>& work) override;
  void closeWindow() override;
  std::string programDirectory() override;
  std::string documentsDirectory() override;
  std::optional<ChosenFile> runFileDialog(const FileDialog& dialog) override;
  void showMessage(const std::string& message) override;
  bool confirm(const std::string& question) override;
  void openWebAddress(std::string_view address) override;

  // While runBusy's work runs. The window holds a request to close meanwhile
  // and carries it out when the command is done.
  [[nodiscard]] bool busy() const { return busy_; }

 private:
  QWidget& window_;
  QPlainTextEdit& contentBox_;
  QLineEdit& passwordBox_;
  KeyHandler keys_;
  std::size_t contentLimit_;
  bool busy_ = false;
};

}  // namespace txtseal::ui::qt
