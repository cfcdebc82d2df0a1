#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "files/interrupt.h"
#include "files/system.h"
#include "files/unique_fd.h"
#include "system.h"

namespace txtseal::cli {

namespace {

using files::UniqueFd;

std::string reasonOf(int error) { return files::systemReason(error); }
Done failed(int error) { return {false, reasonOf(error)}; }

Done writeAll(int fd, std::string_view bytes) {
  const files::Outcome written = files::writeAll(fd, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return written ? Done{} : failed(written.error);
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
  files::interrupt::takeBack();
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

void adoptUserLocale() { std::setlocale(LC_ALL, ""); }

bool localeSpeaksUtf8() { return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0; }

void holdStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened the other way round, so that every read or write fails.
    const int standIn = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (standIn >= 0 && standIn != fd) {
      ::dup2(standIn, fd);
      ::close(standIn);
    }
  }
}

Done printOut(std::string_view text) { return writeAll(STDOUT_FILENO, text); }
void printError(std::string_view text) { (void)writeAll(STDERR_FILENO, text); }

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

Done finishStandardOutput() {
  // After EINTR the descriptor is gone on Linux, and nothing was lost.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return failed(errno);
  return {};
}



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
    (void)writeAll(tty.get(), prompt);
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
  (void)writeAll(tty.get(), "\n");
  return answer;
}

}  // namespace txtseal::cli
