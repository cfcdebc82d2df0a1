#include "win32_toolkit.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

#include <optional>
#include <string>
#include <utility>

#include "busy_work.h"
#include "encoding.h"
#include "form.h"
#include "handles.h"

namespace txtseal::ui::win32 {

namespace {

std::wstring windowText(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The dialog's file-name buffer: MAX_PATH characters, the last one for the terminator.
constexpr std::size_t kFileNameBuffer = MAX_PATH;

// The window's state while work runs: disabled, so that it takes no input,
// and under the wait cursor. The control that had the focus gets it back.
class BusyWindow {
 public:
  BusyWindow(HWND window, bool& busy) : window_(window), busy_(busy), wasBusy_(std::exchange(busy, true)) {
    const HWND focus = GetFocus();
    if (focus && (focus == window || IsChild(window, focus))) focus_ = focus;
    EnableWindow(window_, FALSE);
    cursor_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
  ~BusyWindow() {
    busy_ = wasBusy_;
    if (busy_) return;
    EnableWindow(window_, TRUE);
    if (focus_ && IsWindow(focus_)) SetFocus(focus_);
    SetCursor(cursor_ ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
  }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  HWND window_;
  bool& busy_;
  bool wasBusy_;
  HWND focus_ = nullptr;
  HCURSOR cursor_ = nullptr;
};

// Mouse and keyboard input for the window or its controls. The system keys
// and the frame's mouse messages are not counted: through them Alt+F4 and
// the close box ask to close, which the window holds while busy.
bool isInputFor(HWND window, const MSG& msg) {
  const UINT m = msg.message;
  const bool systemKey = m == WM_SYSKEYDOWN || m == WM_SYSKEYUP || m == WM_SYSCHAR || m == WM_SYSDEADCHAR;
  const bool keyboard = m >= WM_KEYFIRST && m <= WM_KEYLAST && !systemKey;
  const bool mouse = m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
  return (keyboard || mouse) && msg.hwnd && (msg.hwnd == window || IsChild(window, msg.hwnd));
}

// Handles the thread's messages until `done` is signalled, so that the
// window paints and answers other programs. Its input is dropped, but for the
// keys that mean the same anywhere (Esc asks to close). A request to quit is
// passed on to the loop outside.
void handleMessagesUntil(HANDLE done, HWND window, const Win32Toolkit::KeyHandler& keys) {
  std::optional<int> quit;
  for (;;) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = static_cast<int>(msg.wParam);
      } else if (isInputFor(window, msg)) {
        if (keys && msg.message == WM_KEYDOWN) keys(msg);
      } else {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    // MWMO_INPUTAVAILABLE: input that a peek saw but left in the queue wakes it too.
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke != WAIT_OBJECT_0 + 1) break;  // done; or the wait failed, and the caller waits by joining
  }
  if (quit) PostQuitMessage(*quit);
}

}  // namespace

std::optional<Text> Win32Toolkit::contentText() { return toAnsi(windowText(contentBox_)); }

bool Win32Toolkit::setContentText(const Text& text) {
  bool exact = true;
  SetWindowTextW(contentBox_, fromAnsi(text, &exact).c_str());
  SendMessageW(contentBox_, EM_SETMODIFY, FALSE, 0);
  return exact;
}

bool Win32Toolkit::showsExactly(const Text& text) { return isExactAnsi(text); }

std::size_t Win32Toolkit::contentLength(const Text& text) { return fromAnsi(text).size(); }

bool Win32Toolkit::contentModified() { return SendMessageW(contentBox_, EM_GETMODIFY, 0, 0) != 0; }

std::optional<Text> Win32Toolkit::passwordText() { return toAnsi(windowText(passwordBox_)); }

// Line breaks stay as the box holds them, CR LF.
std::optional<std::string> Win32Toolkit::contentUtf8() { return toUtf8(windowText(contentBox_)); }

Toolkit::Later Win32Toolkit::contentTextLater() {
  return [wide = windowText(contentBox_)]() -> std::optional<std::string> {
    std::optional<Text> text = toAnsi(wide);
    if (!text) return std::nullopt;
    return text->str();
  };
}

Toolkit::Later Win32Toolkit::contentUtf8Later() {
  return [wide = windowText(contentBox_)] { return toUtf8(wide); };
}

void Win32Toolkit::setContentUtf8(std::string_view text) {
  SetWindowTextW(contentBox_, widen(text).c_str());
  SendMessageW(contentBox_, EM_SETMODIFY, FALSE, 0);
}

std::optional<std::string> Win32Toolkit::passwordUtf8() { return toUtf8(windowText(passwordBox_)); }

void Win32Toolkit::runBusy(const std::function<void()>& work) {
  const BusyWindow busy(window_, busy_);
  const UniqueEvent done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return work();  // without an event to wait on, the work runs here and the window waits
  runOnWorker(
      work, [&] { SetEvent(done.get()); }, [&] { handleMessagesUntil(done.get(), window_, keys_); });
}

void Win32Toolkit::closeWindow() { PostMessageW(window_, WM_CLOSE, 0, 0); }

std::string Win32Toolkit::documentsDirectory() {
  wchar_t* documents = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents) == S_OK) folder = narrow(documents);
  CoTaskMemFree(documents);
  if (!folder.empty()) return folder;
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  return profile ? narrow(profile) : std::string();
}

std::string Win32Toolkit::programDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return directoryOf(narrow(path));
}

std::optional<ChosenFile> Win32Toolkit::runFileDialog(const FileDialog& dialog) {
  // "description\0pattern\0...\0\0"
  std::wstring filter;
  for (const FilterEntry& entry : prepareFilter(dialog.filter)) {
    filter += widen(entry.description);
    filter += L'\0';
    filter += widen(entry.pattern);
    filter += L'\0';
  }
  filter += L'\0';

  wchar_t fileName[kFileNameBuffer] = {};
  const std::wstring last = widen(dialog.fileName);
  last.copy(fileName, kFileNameBuffer - 1);
  const std::wstring folder = widen(dialog.initialDirectory);
  // The suffix comes with its leading dot; the dialog wants it without.
  std::wstring suffix = widen(dialog.defaultSuffix);
  if (!suffix.empty() && suffix.front() == L'.') suffix.erase(0, 1);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window_;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(dialog.filterIndex) + 1;  // counts from 1
  ofn.lpstrFile = fileName;
  ofn.nMaxFile = static_cast<DWORD>(kFileNameBuffer);
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  bool chosen = false;
  if (dialog.kind == FileDialogKind::Open) {
    // The open dialog prefers the name with the suffix to the name as typed
    // (and takes a typed "noext" for "noext.txt"), so it gets no suffix and
    // no file-must-exist rule: the name is resolved below, where the typed
    // one wins, and a name that is not there is told by the read.
    chosen = GetOpenFileNameW(&ofn) != FALSE;
  } else {
    ofn.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
    chosen = GetSaveFileNameW(&ofn) != FALSE;
  }
  if (!chosen) return std::nullopt;
  std::wstring path = fileName;
  if (dialog.kind == FileDialogKind::Open && !suffix.empty()) {
    const DWORD typed = GetFileAttributesW(path.c_str());
    const std::size_t nameStart = path.find_last_of(L"\\/") + 1;
    const bool hasSuffix = path.find(L'.', nameStart) != std::wstring::npos;
    if (typed == INVALID_FILE_ATTRIBUTES && !hasSuffix) {
      const std::wstring suffixed = path + L"." + suffix;
      if (GetFileAttributesW(suffixed.c_str()) != INVALID_FILE_ATTRIBUTES) path = suffixed;
    }
  }
  // 0 would be the custom filter, which the dialog is not given.
  return ChosenFile{narrow(path), ofn.nFilterIndex > 0 ? ofn.nFilterIndex - 1 : 0};
}

void Win32Toolkit::showMessage(const std::string& message) {
  MessageBoxW(window_, widen(message).c_str(), widen(kWindowTitle).c_str(), MB_OK | MB_ICONWARNING);
}

bool Win32Toolkit::confirm(const std::string& question) {
  return MessageBoxW(window_, widen(question).c_str(), widen(kWindowTitle).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void Win32Toolkit::openWebAddress(std::string_view address) {
  ShellExecuteW(window_, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace txtseal::ui::win32
