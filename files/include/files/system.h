// What every program asks of the system about files besides reading and
// writing them: a path from UTF-8 as the system names files, and the
// system's words for one of its errors; on Windows also the conversions
// between UTF-8 and UTF-16 and the one owner of a handle.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "files/replace.h"

namespace txtseal::files {

// A path given as UTF-8 (on Linux any bytes: a name need not be UTF-8).
[[nodiscard]] Path pathOf(std::string_view utf8);

// Writes every byte into an open file, pipe or device: short writes are
// carried on, interrupted ones tried again, and a write that makes no
// progress fails.
#ifdef _WIN32
[[nodiscard]] Outcome writeAll(HANDLE file, ByteView bytes);
#else
[[nodiscard]] Outcome writeAll(int fd, ByteView bytes);
#endif

// Whether the user can make files in the folder: it is there, and the
// system lets this user write into it.
[[nodiscard]] bool canCreateIn(const Path& folder);

// The system's code for a file that is not there.
#ifdef _WIN32
inline constexpr SystemError kNoSuchFile = ERROR_FILE_NOT_FOUND;
#else
inline constexpr SystemError kNoSuchFile = ENOENT;
#endif

// The system's words for one of its error codes, UTF-8, in the user's
// language where the system has it, without a trailing line break or stop.
[[nodiscard]] std::string systemReason(SystemError error);

#ifdef _WIN32
// UTF-8 to UTF-16 and back, for the system's calls. Not for texts that must
// be kept exactly: a lone surrogate becomes U+FFFD.
[[nodiscard]] std::wstring widen(std::string_view utf8);
[[nodiscard]] std::string narrow(std::wstring_view wide);

// A handle of a file, pipe, event or other kernel object, closed with the
// object; both INVALID_HANDLE_VALUE and null mean none. Move-only.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~UniqueHandle() { (void)close(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      (void)close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  [[nodiscard]] HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Closes at once, through closeHandle where a test makes closing fail: 0,
  // or the error of a write the system reports only now.
  DWORD close(decltype(&::CloseHandle) closeHandle = &::CloseHandle) {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return 0;
    return closeHandle(handle) ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};
#endif

}  // namespace txtseal::files
