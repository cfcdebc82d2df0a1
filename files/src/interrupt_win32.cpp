#include <windows.h>

#include <atomic>
#include <cwchar>

#include "files/interrupt.h"

namespace txtseal::files::interrupt {

namespace {

enum class Kind { Temporary, CutBack };

// What the console's handler finds to take back. Filled before it is armed
// and disarmed before it is emptied; the handler runs on a thread of its own.
struct Slot {
  std::atomic<int> state{0};  // kFree, kBusy or kArmed
  Kind kind = Kind::Temporary;
  std::atomic<HANDLE> file{INVALID_HANDLE_VALUE};  // the temporary while open, or the file to cut back
  std::uint64_t start = 0;
  wchar_t name[MAX_PATH + 1] = {};
};

constexpr int kFree = 0;
constexpr int kBusy = 1;
constexpr int kArmed = 2;
constexpr int kSlots = 8;

// The one place the console's handler can find its work.
Slot slots[kSlots];

int claim() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kBusy)) return i;
  }
  return -1;
}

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
  for (Slot& slot : slots) {
    if (slot.state.load() != kArmed) continue;
    const HANDLE file = slot.file.load();
    if (slot.kind == Kind::CutBack) {
      LARGE_INTEGER at{};
      at.QuadPart = static_cast<LONGLONG>(slot.start);
      if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    } else if (file != INVALID_HANDLE_VALUE) {
      // Deleted as the handle closes, when the program ends.
      FILE_DISPOSITION_INFO dispose{};
      dispose.DeleteFile = TRUE;
      SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    } else {
      DeleteFileW(slot.name);
    }
  }
}

Registration Registration::temporary(HANDLE file, const std::wstring& name) {
  const int i = name.size() < MAX_PATH + 1 ? claim() : -1;
  if (i < 0) return {};
  Slot& slot = slots[i];
  slot.kind = Kind::Temporary;
  slot.file.store(file);
  name.copy(slot.name, name.size());
  slot.name[name.size()] = L'\0';
  slot.state.store(kArmed);
  return Registration(i);
}

void Registration::closed() noexcept {
  if (slot_ >= 0) slots[slot_].file.store(INVALID_HANDLE_VALUE);
}

Registration Registration::cutBack(HANDLE file, std::uint64_t start) {
  const int i = claim();
  if (i < 0) return {};
  Slot& slot = slots[i];
  slot.kind = Kind::CutBack;
  slot.file.store(file);
  slot.start = start;
  slot.state.store(kArmed);
  return Registration(i);
}

void Registration::release() noexcept {
  if (slot_ < 0) return;
  Slot& slot = slots[slot_];
  slot.state.store(kBusy);
  slot.file.store(INVALID_HANDLE_VALUE);
  slot.name[0] = L'\0';
  slot.state.store(kFree);
  slot_ = -1;
}

}  // namespace txtseal::files::interrupt
