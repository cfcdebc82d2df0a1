#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "system.h"
#include "system_platform.h"
#include "unique_fd.h"

namespace txtseal::cli {

namespace {

using files::UniqueFd;

std::string reasonOf(int error) { return std::strerror(error); }
Done failed(int error) { return {false, reasonOf(error)}; }

ReadResult readAll(int fd) {
  ReadResult result{true, {}, {}};
  struct stat status {};
  // A regular file's size is known: read into a buffer of that size, with a
  // byte to spare to see that nothing followed. Anything else grows.
  std::size_t capacity = std::size_t{1} << 16;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    capacity = static_cast<std::size_t>(status.st_size) + 1;
  }
  result.bytes.resize(capacity);
  std::size_t done = 0;
  for (;;) {
    if (done == result.bytes.size()) result.bytes.resize(2 * result.bytes.size());
    const ssize_t got = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {false, {}, reasonOf(errno)};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  result.bytes.resize(done);
  return result;
}

Done writeAll(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return failed(errno);
    if (wrote == 0) return failed(EIO);  // no progress and no reason: never spin
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

void writeText(int fd, std::string_view text) {
  (void)writeAll(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The terminal's settings while a passphrase is typed without echo, kept
// where a signal handler finds them: the one place the platform forces a
// global, so an interrupted prompt does not leave the terminal silent.
struct SavedTerminal {
  int fd = -1;
  termios settings{};
};
SavedTerminal savedTerminal;

extern "C" void restoreTerminalAndRaise(int signal) {
  if (savedTerminal.fd >= 0) ::tcsetattr(savedTerminal.fd, TCSANOW, &savedTerminal.settings);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Echo off for the object's life, signals that end the program included.
class EchoOff {
 public:
  EchoOff(int fd, const termios& settings) {
    savedTerminal = {fd, settings};
    struct sigaction action {};
    action.sa_handler = restoreTerminalAndRaise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
    termios silent = settings;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    ok_ = ::tcsetattr(fd, TCSAFLUSH, &silent) == 0;
  }
  ~EchoOff() {
    ::tcsetattr(savedTerminal.fd, TCSAFLUSH, &savedTerminal.settings);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    savedTerminal.fd = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
  struct sigaction previous_[std::size(kSignals)] {};
  bool ok_ = false;
};

}  // namespace

ReadResult readInput(const std::string& path) {
  if (path == "-") return readAll(STDIN_FILENO);
  const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return {false, {}, reasonOf(errno)};
  struct stat status {};
  if (::fstat(in.get(), &status) == 0 && S_ISDIR(status.st_mode)) return {false, {}, reasonOf(EISDIR)};
  return readAll(in.get());
}

struct Input::State {
  UniqueFd owned;
  int fd = -1;
  std::optional<std::uint64_t> size;
};

Input::Input() = default;
Input::~Input() = default;

Done Input::open(const std::string& path) {
  auto state = std::make_unique<State>();
  if (path == "-") {
    state->fd = STDIN_FILENO;
  } else {
    state->owned = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!state->owned) return failed(errno);
    state->fd = state->owned.get();
  }
  struct stat status {};
  if (::fstat(state->fd, &status) != 0) return failed(errno);
  if (S_ISDIR(status.st_mode)) return failed(EISDIR);
  if (S_ISREG(status.st_mode)) {
    state->size = static_cast<std::uint64_t>(status.st_size);
    ::posix_fadvise(state->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  state_ = std::move(state);
  return {};
}

Done Input::read(std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(state_->fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    got = static_cast<std::size_t>(n);
    return {};
  }
}

std::optional<std::uint64_t> Input::size() const { return state_ ? state_->size : std::nullopt; }

Done Input::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::pread(state_->fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

namespace platform {

StandardOutputKind standardOutputKind() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0) return {};
  if (S_ISREG(status.st_mode)) {
    // Cut back on failure only where nothing followed the position: a file
    // opened to be overwritten in the middle keeps its later bytes.
    const off_t at = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    const off_t start = flags >= 0 && (flags & O_APPEND) ? status.st_size : at;
    if (at >= 0 && start == status.st_size) return {true, static_cast<std::uint64_t>(start)};
  } else if (S_ISCHR(status.st_mode) && !::isatty(STDOUT_FILENO)) {
    return {true, std::nullopt};  // a device such as /dev/null
  }
  return {};
}

Done writeStandardOutput(ByteView bytes) { return writeAll(STDOUT_FILENO, bytes); }

void cutStandardOutputBack(std::uint64_t start) {
  const auto at = static_cast<off_t>(start);
  if (::ftruncate(STDOUT_FILENO, at) == 0) ::lseek(STDOUT_FILENO, at, SEEK_SET);
}

files::Path filePath(const std::string& utf8) { return utf8; }

std::string systemReason(files::SystemError error) { return reasonOf(error); }

}  // namespace platform

void printOut(std::string_view text) { writeText(STDOUT_FILENO, text); }
void printError(std::string_view text) { writeText(STDERR_FILENO, text); }

Answer askHidden(std::string_view prompt) {
  // The terminal itself, not standard input, which may bring the data.
  const UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  termios settings{};
  if (!tty || ::tcgetattr(tty.get(), &settings) != 0) return {Asked::NoTerminal, {}, {}};
  Answer answer{Asked::Ok, {}, {}};
  {
    // Echo goes off before the prompt shows: turning it off drops what was
    // typed ahead, which must not be the answer to this prompt.
    const EchoOff echoOff(tty.get(), settings);
    if (!echoOff.ok()) return {Asked::Failed, {}, reasonOf(errno)};
    writeText(tty.get(), prompt);
    for (;;) {
      char c = 0;
      const ssize_t got = ::read(tty.get(), &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return {Asked::Failed, {}, reasonOf(errno)};
      if (got == 0 || c == '\n') break;
      answer.utf8 += c;
    }
  }
  if (!answer.utf8.empty() && answer.utf8.back() == '\r') answer.utf8.pop_back();
  writeText(tty.get(), "\n");
  return answer;
}

}  // namespace txtseal::cli
