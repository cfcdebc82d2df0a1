// The toolkit interface over the real Win32 window: its edit boxes, the
// common file dialog, files, message boxes and the shell.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <utility>

#include "toolkit.h"

namespace txtseal::ui::win32 {

// The most the content box takes (Toolkit::contentLimit), measured with
// bench/run-ui-bench.sh windows under Wine 8, whose edit box works over the
// whole text at every key. Lines of 76 characters, LF or CR LF, or of 57
// Chinese ones: at 4 million characters an Import takes 5 to 6 s and a key
// press 0.1 s, at 8 million 14 s and 0.2 s; memory stays under 200 MiB. One
// line without a break is wrapped in a time that grows with the square of its
// length, 0.5 s at 16 KiB, 8 s at 64 KiB, 36 s at 128 KiB: far below any limit
// that still takes the texts of a few MiB the two programs pass each other.
inline constexpr std::size_t kContentLimit = 4'000'000;

class Win32Toolkit final : public Toolkit {
 public:
  // The window's keys that mean the same anywhere (Esc asks to close), which
  // runBusy still hands to the window while it drops all other input.
  using KeyHandler = std::function<bool(const MSG&)>;

  void attach(HWND window, HWND contentBox, HWND passwordBox, KeyHandler keys,
              std::size_t contentLimit = kContentLimit) {
    window_ = window;
    contentBox_ = contentBox;
    passwordBox_ = passwordBox;
    keys_ = std::move(keys);
    contentLimit_ = contentLimit;
  }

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
  HWND window_ = nullptr;
  HWND contentBox_ = nullptr;
  HWND passwordBox_ = nullptr;
  KeyHandler keys_;
  std::size_t contentLimit_ = kContentLimit;
  bool busy_ = false;
};

}  // namespace txtseal::ui::win32
