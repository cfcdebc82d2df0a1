// Replacing a file so that a failure or a crash leaves the old file or the
// new one, never a cut one: the bytes go into a temporary file beside the
// target, which takes the target's place only once all of them are on the
// disk. One implementation per system (replace_posix.cpp, replace_win32.cpp),
// shared by the windows and the command line program; each words the
// outcome in its own language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <string_view>
#else
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#endif

namespace txtseal::files {

using ByteView = std::span<const std::uint8_t>;

#ifdef _WIN32
// A path as Windows names files.
using Path = std::wstring;
// GetLastError's code.
using SystemError = unsigned long;
#else
// A path by its bytes, which on Linux need not be UTF-8.
using Path = std::string;
// errno's code.
using SystemError = int;
#endif

// Why a replacement was refused or failed.
enum class Problem {
  None,
  IsFolder,      // a folder, or a name that can only be one ("." or "..", one ending in "/")
  NotRegular,    // a device, pipe or socket
  ReadOnly,      // marked read-only: on Linux no write permission bit at all
  HardLinked,    // one of several names of a file, which a replacement would part
  DanglingLink,  // a symbolic link to nothing: maybe a disk not mounted right now
  OthersFile,    // another user's file, which the user could not give back
  System,        // the system refused a step: see error
};

struct Outcome {
  Problem problem = Problem::None;
  // The system's code for System; for IsFolder and ReadOnly the code the
  // system itself gives for such a target (EISDIR and EACCES on Linux,
  // ERROR_ACCESS_DENIED for both on Windows).
  SystemError error = 0;
  explicit operator bool() const { return problem == Problem::None; }
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

#ifdef _WIN32
// The system calls through which the bytes are written and put in place.
// The programs always use these defaults; the tests put failing calls in
// their place to see that every failure is reported and keeps the old file.
struct SystemCalls {
  decltype(&::WriteFile) writeFile = &::WriteFile;
  decltype(&::FlushFileBuffers) flushFileBuffers = &::FlushFileBuffers;
  decltype(&::ReplaceFileW) replaceFile = &::ReplaceFileW;
  decltype(&::MoveFileExW) moveFile = &::MoveFileExW;
  decltype(&::CloseHandle) closeHandle = &::CloseHandle;
};
#else
// The system calls that put the bytes on the disk. The programs always use
// the real ones; the tests put short or failing ones in their place, which a
// real disk gives only by chance.
struct SystemCalls {
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write = ::write;
  std::function<int(int fd)> fsync = ::fsync;
  std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> rename = ::renameat;
  std::function<int(int fd)> close = ::close;
};
#endif

// One replacement of the file a path names: begin, write the bytes in as
// many pieces as they come, commit. Destroyed before a successful commit,
// the temporary file is removed and the target is left as it was; so it is
// when the program is stopped from outside, where interrupt.h's handlers are
// installed.
//
// The temporary file is readable by its owner alone while it holds the new
// bytes (on Linux; on Windows it has its folder's access, as any file made
// there). Once in place, the replaced file keeps what belongs to the file
// rather than its bytes: on Linux its mode, owner, group and extended
// attributes (access lists included) as far as the system allows; on Windows
// its attributes, security and streams. A symbolic link stays and the file it
// names is replaced. A new file is made as any other: on Linux with mode 0666
// less the umask (or as the folder's default access list says).
//
// Refused, with the target left alone: a folder; a device, pipe or socket; a
// file marked read-only, on Linux a file without any write permission bit,
// by root too, as Windows never replaces a read-only file; on Linux also a
// file with several hard links, a link to nothing, and another user's file
// that the user may write but, not being root, could not give back to its
// owner.
//
// Temporary files of this kind that a crash left in the folder, the user's
// own and older than a few minutes, are removed on the way. Move-only.
class Replacement {
 public:
  // Checks the target and makes the temporary file; outcome() says whether
  // that went. Every refusal comes from here, before a byte is written. The
  // calls are kept until the replacement ends.
  [[nodiscard]] static Replacement begin(const Path& path, const SystemCalls& calls = {});

  // What begin would refuse, found without making anything: for telling
  // beforehand what a replacement would do.
  [[nodiscard]] static Outcome check(const Path& path);

  // The first failure so far, or None.
  [[nodiscard]] const Outcome& outcome() const { return outcome_; }

  // Writes every byte or fails: short writes are carried on, interrupted ones
  // tried again, and a write that makes no progress fails. After a failure
  // nothing more is written and each call returns that failure.
  Outcome write(ByteView bytes);

  // Puts the new file in the target's place: flushed to the disk, given the
  // old file's attributes, renamed over it and the folder synced. A failure
  // keeps the old file, except where the folder's sync fails on Linux: the
  // new file is in place then but maybe not on the disk, so it is told.
  // Once committed, a replacement writes nothing more: a write or another
  // commit fails with EBADF (ERROR_INVALID_HANDLE).
  Outcome commit();

 private:
  struct State;
  // Ends the state, each system's in its own way: the temporary file, while
  // it is not in place, is removed with it.
  struct End {
    void operator()(State* state) const;
  };
  using Owned = std::unique_ptr<State, End>;

  Replacement(Owned state, Outcome outcome) : state_(std::move(state)), outcome_(outcome) {}
  Outcome fail(Outcome outcome) {
    outcome_ = outcome;
    state_.reset();
    return outcome_;
  }

  Owned state_;
  Outcome outcome_;
};

// The whole of a file's new bytes at once: begin, write, commit.
inline Outcome replaceWhole(const Path& path, ByteView bytes, const SystemCalls& calls = {}) {
  Replacement replacement = Replacement::begin(path, calls);
  replacement.write(bytes);
  return replacement.commit();
}

#ifdef _WIN32
// Whether a name is one the system takes for a device rather than a file:
// NUL, CON or COM1 in any folder, or a path in the device namespace such as a
// pipe's. Found from the name alone, as opening a port or a pipe is not
// harmless.
bool isDevicePath(const std::wstring& path);

// Whether a file name is one of the temporary files that a replacement
// makes: "~<name>.txtseal-XXXXXXXX.tmp", eight upper-case hex digits.
bool isTemporaryName(std::wstring_view name);
#endif

}  // namespace txtseal::files
