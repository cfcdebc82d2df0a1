// The Windows program: starts the window system, shows the main window and
// runs its message loop until the window is closed.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "encoding.h"
#include "handles.h"
#include "main_window.h"

namespace {

// The shell's "open" may hand the address to COM; it wants an apartment.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

// The arguments after the program's name, as UTF-8: a file named by "Open
// with", by a file association or by dropping it on the program, quoted
// where it has spaces.
std::vector<std::string> programArguments() {
  int count = 0;
  const txtseal::ui::win32::UniqueArguments arguments(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> utf8;
  for (int i = 1; arguments && i < count; ++i) utf8.push_back(txtseal::ui::win32::narrow(arguments.get()[i]));
  return utf8;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const auto window = txtseal::ui::win32::MainWindow::create(instance);
  if (!window) return 1;
  window->show();
  window->startWith(programArguments());
  return window->run();
}
