#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "files/interrupt.h"

namespace txtseal::files::interrupt {

namespace {

enum class Kind { Temporary, CutBack };

// What a handler finds to take back. Filled before it is armed and disarmed
// before it is emptied, so that a signal arriving between two steps sees a
// whole entry or none.
struct Slot {
  std::atomic<int> state{0};  // kFree, kBusy or kArmed
  Kind kind = Kind::Temporary;
  int fd = -1;  // the temporary's folder, or the file to cut back
  off_t start = 0;
  char name[NAME_MAX + 1] = {};
};

constexpr int kFree = 0;
constexpr int kBusy = 1;
constexpr int kArmed = 2;
// A program has one output at a time; a few to spare.
constexpr int kSlots = 8;

// The one place a signal handler can find its work: the platform leaves no
// other way to hand it over.
Slot slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

int claim() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kBusy)) return i;
  }
  return -1;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void takeBackAndEnd(int signal) {
  takeBack();
  // The default action ends the program as the signal would have, once this
  // handler returns and the signal is no longer blocked.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void installHandlers() {
  for (const int signal : kSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = takeBackAndEnd;
    sigemptyset(&action.sa_mask);
    // The others wait while one takes back.
    for (const int other : kSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signal, &action, nullptr);
  }
}

void takeBack() noexcept {
  const int saved = errno;
  for (Slot& slot : slots) {
    if (slot.state.load() != kArmed) continue;
    if (slot.kind == Kind::Temporary) {
      ::unlinkat(slot.fd, slot.name, 0);
    } else {
      ::ftruncate(slot.fd, slot.start);
    }
  }
  errno = saved;
}

Registration Registration::temporary(int folder, const char* name) {
  const std::size_t length = std::strlen(name);
  const int i = length < sizeof Slot::name ? claim() : -1;
  if (i < 0) return {};
  Slot& slot = slots[i];
  slot.kind = Kind::Temporary;
  slot.fd = folder;
  std::memcpy(slot.name, name, length + 1);
  slot.state.store(kArmed);
  return Registration(i);
}

Registration Registration::cutBack(int fd, std::uint64_t start) {
  const int i = claim();
  if (i < 0) return {};
  Slot& slot = slots[i];
  slot.kind = Kind::CutBack;
  slot.fd = fd;
  slot.start = static_cast<off_t>(start);
  slot.state.store(kArmed);
  return Registration(i);
}

void Registration::release() noexcept {
  if (slot_ < 0) return;
  Slot& slot = slots[slot_];
  slot.state.store(kBusy);
  slot.fd = -1;
  slot.name[0] = '\0';
  slot.state.store(kFree);
  slot_ = -1;
}

}  // namespace txtseal::files::interrupt
