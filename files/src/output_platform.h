// What each system gives output.cpp, which decides what an output does with
// its bytes: the streams and devices written into, standard output's kind,
// and the unnamed temporary file that holds a result until its commit.
#pragma once

#include <cerrno>
#include <cstdint>

#include "files/interrupt.h"
#include "files/replace.h"

namespace txtseal::files::output {

#ifdef _WIN32
using Native = HANDLE;
inline const Native kNone = INVALID_HANDLE_VALUE;
inline constexpr SystemError kClosedError = ERROR_INVALID_HANDLE;
#else
using Native = int;
inline constexpr Native kNone = -1;
inline constexpr SystemError kClosedError = EBADF;
#endif

// A stream, file or device written into; closed with the object when it was
// opened here, left open when it is standard output. Move-only.
class Sink {
 public:
  Sink() = default;
  Sink(Native native, bool owned) : native_(native), owned_(owned) {}
  Sink(Sink&& other) noexcept : native_(other.native_), owned_(other.owned_) { other.native_ = kNone; }
  Sink& operator=(Sink&& other) noexcept {
    if (this != &other) {
      (void)close();
      native_ = other.native_;
      owned_ = other.owned_;
      other.native_ = kNone;
    }
    return *this;
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { (void)close(); }

  [[nodiscard]] Native native() const { return native_; }
  // Every byte, or the failure.
  Outcome write(ByteView bytes);
  // Closes a sink opened here, with the failure the system reports only now.
  Outcome close();

 private:
  Native native_ = kNone;
  bool owned_ = false;
};

// What an output does with its bytes.
enum class Kind {
  Direct,   // written as they come: nobody sees them, or they can be taken back
  Held,     // handed over at the commit
};

// Standard output, and what it takes: a regular file that ends where writing
// starts is Direct with `start` to cut back to; a device that keeps nothing is
// Direct without; anything else is Held.
struct StandardOutput {
  Sink sink;
  Kind kind = Kind::Held;
  bool cutBack = false;
  std::uint64_t start = 0;
};
[[nodiscard]] StandardOutput standardOutput();

// A device, pipe or socket by its name, opened for writing, with what it takes.
[[nodiscard]] Outcome openDevice(const Path& path, Sink& sink, Kind& kind);

// Cuts a file back to `start`: what a failed command wrote after it goes.
void cutBack(const Sink& sink, std::uint64_t start);
[[nodiscard]] interrupt::Registration cutBackOnInterrupt(const Sink& sink, std::uint64_t start);

// An unnamed temporary file, readable and writable by its owner alone, that
// the system removes when it is closed, also when the program is killed.
class Spill {
 public:
  [[nodiscard]] static Outcome create(Spill& spill);
  Outcome write(ByteView bytes);
  // Everything written, from the start, into the sink.
  Outcome copyTo(Sink& sink);

 private:
  Sink file_;
  std::uint64_t size_ = 0;
};

}  // namespace txtseal::files::output
