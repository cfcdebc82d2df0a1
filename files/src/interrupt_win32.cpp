#include <windows.h>

#include <atomic>
#include <cwchar>

#include "files/interrupt.h"
#include "interrupt_slots.h"

namespace txtseal::files::interrupt {

namespace {

enum class Kind { Temporary, CutBack };

struct Work {
  Kind kind = Kind::Temporary;
  std::atomic<HANDLE> file{INVALID_HANDLE_VALUE};  // the temporary while open, or the file to cut back
  std::uint64_t start = 0;
  wchar_t name[MAX_PATH + 1] = {};
};

// The console's handler runs on a thread of its own.
Slots<Work> slots;

// The status a console program ends with on Ctrl+C.
constexpr UINT kInterruptedStatus = 0xC000013A;

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      takeBack();
      // At once, so that the program's own thread writes nothing more.
      TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void installHandlers() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void takeBack() noexcept {
  slots.forEachArmed([](const Work& work) {
    const HANDLE file = work.file.load();
    if (work.kind == Kind::CutBack) {
      LARGE_INTEGER at{};
      at.QuadPart = static_cast<LONGLONG>(work.start);
      if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    } else if (file != INVALID_HANDLE_VALUE) {
      // Deleted as the handle closes, when the program ends.
      FILE_DISPOSITION_INFO dispose{};
      dispose.DeleteFile = TRUE;
      SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    } else {
      DeleteFileW(work.name);
    }
  });
}

Registration Registration::temporary(HANDLE file, const std::wstring& name) {
  if (name.size() >= MAX_PATH + 1) return {};
  return Registration(slots.arm([&](Work& work) {
    work.kind = Kind::Temporary;
    work.file.store(file);
    name.copy(work.name, name.size());
    work.name[name.size()] = L'\0';
  }));
}

void Registration::closed() noexcept {
  if (slot_ >= 0) slots.work(slot_).file.store(INVALID_HANDLE_VALUE);
}

Registration Registration::cutBack(HANDLE file, std::uint64_t start) {
  return Registration(slots.arm([&](Work& work) {
    work.kind = Kind::CutBack;
    work.file.store(file);
    work.start = start;
  }));
}

void Registration::release() noexcept {
  if (slot_ < 0) return;
  slots.release(slot_);
  slot_ = -1;
}

}  // namespace txtseal::files::interrupt
