#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "files/interrupt.h"
#include "interrupt_slots.h"

namespace txtseal::files::interrupt {

namespace {

enum class Kind { Temporary, CutBack };

struct Work {
  Kind kind = Kind::Temporary;
  int fd = -1;  // the temporary's folder, or the file to cut back
  off_t start = 0;
  char name[NAME_MAX + 1] = {};
};

Slots<Work> slots;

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
  slots.forEachArmed([](const Work& work) {
    if (work.kind == Kind::Temporary) {
      ::unlinkat(work.fd, work.name, 0);
    } else {
      ::ftruncate(work.fd, work.start);
    }
  });
  errno = saved;
}

Registration Registration::temporary(int folder, const char* name) {
  const std::size_t length = std::strlen(name);
  if (length >= sizeof Work::name) return {};
  return Registration(slots.arm([&](Work& work) {
    work.kind = Kind::Temporary;
    work.fd = folder;
    std::memcpy(work.name, name, length + 1);
  }));
}

Registration Registration::cutBack(int fd, std::uint64_t start) {
  return Registration(slots.arm([&](Work& work) {
    work.kind = Kind::CutBack;
    work.fd = fd;
    work.start = static_cast<off_t>(start);
  }));
}

void Registration::release() noexcept {
  if (slot_ < 0) return;
  slots.release(slot_);
  slot_ = -1;
}

}  // namespace txtseal::files::interrupt
