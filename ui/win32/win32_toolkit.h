// The toolkit interface over the real Win32 window: its edit boxes, the
// common file dialog, files, message boxes and the shell.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

#include "toolkit.h"

namespace txtseal::ui::win32 {

class Win32Toolkit final : public Toolkit {
 public:
  // The window's keys that mean the same anywhere (Esc asks to close), which
  // runBusy still hands to the window while it drops all other input.
  using KeyHandler = std::function<bool(const MSG&)>;

  void attach(HWND window, HWND contentBox, HWND passwordBox, KeyHandler keys) {
    window_ = window;
    contentBox_ = contentBox;
    passwordBox_ = passwordBox;
    keys_ = std::move(keys);
  }

  std::optional<Text> contentText() override;
  bool setContentText(const Text& text) override;
  bool showsExactly(const Text& text) override;
  bool contentModified() override;
  std::optional<Text> passwordText() override;
  std::optional<std::string> contentUtf8() override;
  void setContentUtf8(std::string_view text) override;
  std::optional<std::string> passwordUtf8() override;
  void runBusy(const std::function<void()>& work) override;
  std::string programDirectory() override;
  std::optional<ChosenFile> runFileDialog(const FileDialog& dialog) override;
  FileOpened openFile(const std::string& path) override;
  FileWritten writeWholeFile(const std::string& path, ByteView bytes) override;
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
  bool busy_ = false;
};

}  // namespace txtseal::ui::win32
