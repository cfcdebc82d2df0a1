// What a program that is stopped from outside takes back before it ends:
// Ctrl+C, a kill, a closed terminal (SIGINT, SIGTERM, SIGHUP; on Windows
// Ctrl+C, Ctrl+Break and a closed console). A temporary file that would have
// replaced a file is removed, and standard output that is a file is cut back
// to where the command began writing, so that no part of an unfinished result
// stays behind. The program then ends as the signal ends any program.
//
// The outputs (replace.h, output.h) register what they would leave behind
// while they may leave it; only a program that installs the handlers acts on
// it: the command line program does, the windows hold their saves on their
// own and clean up a crash's leftovers on the next save.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace txtseal::files::interrupt {

// Once, early in the program. A signal the program was told to ignore (a
// SIGHUP under nohup) stays ignored.
void installHandlers();

// Does what the handlers do, at once: for a program that must end another
// way, such as a terminal's prompt ending on a signal of its own.
void takeBack() noexcept;

// One thing to take back while the object lives. Move-only; a default one
// holds nothing.
class Registration {
 public:
  Registration() = default;
  ~Registration() { release(); }
  Registration(Registration&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  Registration& operator=(Registration&& other) noexcept {
    if (this != &other) {
      release();
      slot_ = other.slot_;
      other.slot_ = -1;
    }
    return *this;
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

#ifdef _WIN32
  // A temporary file: deleted through its handle while it is open (which
  // needs DELETE access), by its name once it is closed.
  [[nodiscard]] static Registration temporary(HANDLE file, const std::wstring& name);
  // The temporary's handle is closed now: from here it goes by its name.
  void closed() noexcept;
  // A file written from `start`: cut back there.
  [[nodiscard]] static Registration cutBack(HANDLE file, std::uint64_t start);
#else
  // A temporary file, by its folder and its name there.
  [[nodiscard]] static Registration temporary(int folder, const char* name);
  // A file written from `start`: cut back there.
  [[nodiscard]] static Registration cutBack(int fd, std::uint64_t start);
#endif

  // Nothing to take back any more: the file is in place, or removed.
  void release() noexcept;

 private:
  explicit Registration(int slot) : slot_(slot) {}
  int slot_ = -1;
};

}  // namespace txtseal::files::interrupt
