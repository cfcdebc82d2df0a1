#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "system.h"

namespace txtseal::cli {

namespace {

// An open file descriptor, closed with the object.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes at once: 0, or the error of a write the system reports only now.
  int close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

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

// The temporary file, removed with the object unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!placed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  void placed() { placed_ = true; }

 private:
  std::string path_;
  bool placed_ = false;
};

struct FreeChars {
  void operator()(char* chars) const { std::free(chars); }
};

Done writeAtomically(const std::string& path, ByteView bytes) {
  // Through a symbolic link the file it names is replaced, and the link stays.
  std::string file = path;
  struct stat status {};
  if (::lstat(file.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    const std::unique_ptr<char, FreeChars> resolved(::realpath(file.c_str(), nullptr));
    if (!resolved) return {false, errno == ENOENT ? "a symbolic link to a file that does not exist" : reasonOf(errno)};
    file = resolved.get();
  }
  std::optional<mode_t> keptMode;
  if (::stat(file.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return failed(EISDIR);
    if (!S_ISREG(status.st_mode)) {
      // A device or a pipe cannot be replaced, only written.
      UniqueFd out(::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC));
      if (!out) return failed(errno);
      if (Done written = writeAll(out.get(), bytes); !written.ok) return written;
      if (const int error = out.close()) return failed(error);
      return {};
    }
    // Like the window, a file without any write permission counts as
    // read-only and is kept, by root too.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failed(EACCES);
    if (::access(file.c_str(), W_OK) != 0) return failed(errno);
    keptMode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    return failed(errno);
  }
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return failed(EISDIR);

  // ".<name>.txtseal-XXXXXX", hidden, beside the target, on its file system.
  std::string pattern = folder + "/." + name.substr(0, 200) + ".txtseal-XXXXXX";
  UniqueFd out(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!out) return failed(errno);
  TemporaryFile temporary(pattern);
  if (Done written = writeAll(out.get(), bytes); !written.ok) return written;
  mode_t mode = 0;
  if (keptMode) {
    mode = *keptMode;
  } else {
    // A new file gets the mode any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(out.get(), mode) != 0) return failed(errno);
  if (::fsync(out.get()) != 0) return failed(errno);
  if (const int error = out.close()) return failed(error);
  if (::rename(temporary.path().c_str(), file.c_str()) != 0) return failed(errno);
  temporary.placed();
  // The rename is on the disk once the folder is synced; a file system that
  // cannot sync folders says EINVAL.
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir && ::fsync(dir.get()) != 0 && errno != EINVAL) return failed(errno);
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

Done writeOutput(const std::string& path, ByteView bytes) {
  if (path == "-") return writeAll(STDOUT_FILENO, bytes);
  return writeAtomically(path, bytes);
}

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
