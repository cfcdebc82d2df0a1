// The program's one window: its frame, controls, keyboard handling and the
// binding of control events to the commands.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "form.h"
#include "handles.h"
#include "win32_toolkit.h"

namespace txtseal::ui::win32 {

class MainWindow {
 public:
  // Creates the window hidden, with its controls. Null if the system refuses.
  // Its content box takes contentLimit at most, the product's own but where
  // a benchmark wants more.
  static std::unique_ptr<MainWindow> create(HINSTANCE instance, std::size_t contentLimit = kContentLimit);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window centred on the primary screen, focus in the content box.
  void show();
  // The program's arguments after its name, UTF-8 ("Open with", a file
  // dropped on the program): the commands take them once the window shows.
  void startWith(std::vector<std::string> arguments);
  // Runs the message loop until the window is destroyed; the exit code.
  int run();

  // Keys that mean the same anywhere in the window: Tab order, Esc, Enter
  // outside the content box, F1. True when the key was taken.
  bool handleKey(const MSG& msg);

  [[nodiscard]] HWND handle() const { return window_; }
  [[nodiscard]] HWND control(Role role) const { return controls_[static_cast<std::size_t>(role)]; }
  [[nodiscard]] Toolkit& toolkit() { return toolkit_; }

 private:
  MainWindow() = default;
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Every control's: what screen readers ask, files dropped on the content
  // box, the press on the credit link.
  static LRESULT CALLBACK controlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR index,
                                      DWORD_PTR self);
  LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Files dropped on the window or the content box, taken like a click on a
  // button: not while a command runs.
  void filesDropped(HDROP drop);
  bool createControls(std::size_t contentLimit);
  // Places and sizes everything for the given DPI and makes its fonts.
  void layout(UINT dpi);
  [[nodiscard]] const ControlForm* formOf(HWND control) const;

  HWND window_ = nullptr;
  std::array<HWND, kControls.size()> controls_{};
  UINT dpi_ = 96;
  UniqueFont guiFont_;
  UniqueFont creditFont_;
  Win32Toolkit toolkit_;
  Commands commands_{toolkit_};
  std::vector<std::string> arguments_;  // until the window shows
};

}  // namespace txtseal::ui::win32
