#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/system.h"
#include "output_platform.h"

namespace txtseal::files::output {

namespace {

Outcome failed(int error) { return {Problem::System, error}; }

// A device whose bytes nobody reads back, such as /dev/null, takes them as
// they come; a terminal shows them.
Kind kindOf(int fd, const struct stat& status) {
  return S_ISCHR(status.st_mode) && !::isatty(fd) ? Kind::Direct : Kind::Held;
}

// Where the user's temporary files go: $TMPDIR, as every program takes it,
// else /tmp.
std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && folder[0] == '/' ? folder : "/tmp";
}

}  // namespace

Outcome Sink::write(ByteView bytes) { return files::writeAll(native_, bytes); }

Outcome Sink::close() {
  const int fd = native_;
  native_ = kNone;
  if (fd == kNone || !owned_) return {};
  // After EINTR the descriptor is gone on Linux.
  if (::close(fd) != 0 && errno != EINTR) return failed(errno);
  return {};
}

StandardOutput standardOutput() {
  StandardOutput out;
  out.sink = Sink(STDOUT_FILENO, false);
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0) return out;  // a write tells what is wrong
  if (S_ISREG(status.st_mode)) {
    // Cut back on failure only where nothing followed the position: a file
    // opened to be overwritten in the middle keeps its later bytes, and gets
    // nothing before the commit.
    const off_t at = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    const off_t start = flags >= 0 && (flags & O_APPEND) ? status.st_size : at;
    if (at >= 0 && start == status.st_size) {
      out.kind = Kind::Direct;
      out.cutBack = true;
      out.start = static_cast<std::uint64_t>(start);
    }
  } else {
    out.kind = kindOf(STDOUT_FILENO, status);
  }
  return out;
}

Outcome openDevice(const Path& path, Sink& sink, Kind& kind) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed(errno);
  sink = Sink(fd, true);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return failed(errno);
  kind = kindOf(fd, status);
  return {};
}

void cutBack(const Sink& sink, std::uint64_t start) {
  const auto at = static_cast<off_t>(start);
  if (::ftruncate(sink.native(), at) == 0) ::lseek(sink.native(), at, SEEK_SET);
}

interrupt::Registration cutBackOnInterrupt(const Sink& sink, std::uint64_t start) {
  return interrupt::Registration::cutBack(sink.native(), start);
}

Outcome Spill::create(Spill& spill) {
  const std::string folder = temporaryFolder();
  // Without a name from the start, where the file system allows it.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = folder + "/.txtseal-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return failed(errno);
  spill.file_ = Sink(fd, true);
  return {};
}

Outcome Spill::copyTo(Sink& sink) {
  std::vector<std::uint8_t> piece(std::size_t{256} << 10);
  for (std::uint64_t at = 0; at < size_;) {
    const ssize_t got = ::pread(file_.native(), piece.data(), piece.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(errno);
    if (got == 0) return failed(EIO);  // cut short under us
    if (const Outcome written = sink.write({piece.data(), static_cast<std::size_t>(got)}); !written) return written;
    at += static_cast<std::uint64_t>(got);
  }
  return {};
}

}  // namespace txtseal::files::output
