/*
 * Reads a path or standard input through a POSIX file descriptor, either in a stream or at given
 * offsets. open and standardInput fill a State, and describe uses fstat on it to refuse folders
 * and to record a size only for regular files. When opening fails, the Reader keeps no State but
 * holds the failing Outcome, and read and readAt return that Outcome to the caller. The size is
 * empty for pipes, terminals and failed readers.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/read.h"
#include "files/unique_fd.h"

namespace txtseal::files {

namespace {

Outcome failed(int error) { return {Problem::System, error}; }

}  // namespace

struct Reader::State {
  UniqueFd owned;
  // Every call uses this descriptor. For standard input it is STDIN_FILENO while owned stays
  // empty, so this Reader holds no owning handle for it.
  int fd = -1;
  std::optional<std::uint64_t> size;
};

Reader::Reader(std::unique_ptr<State> state, Outcome outcome) : state_(std::move(state)), outcome_(outcome) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

namespace {

Outcome describe(Reader::State& state) {
  struct stat status {};
  if (::fstat(state.fd, &status) != 0) return failed(errno);
  // Only folders are refused here. Pipes, terminals and other kinds pass with no size, and callers
  // that want a regular file refuse them.
  if (S_ISDIR(status.st_mode)) return {Problem::IsFolder, EISDIR};
  if (S_ISREG(status.st_mode)) {
    state.size = static_cast<std::uint64_t>(status.st_size);
    ::posix_fadvise(state.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return {};
}

}  // namespace

Reader Reader::open(const Path& path, Accept accept) {
  auto state = std::make_unique<State>();
  // Not blocking where only a regular file will do: a named pipe is refused
  // below instead of waiting for a writer.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (accept == Accept::RegularFiles ? O_NONBLOCK : 0);
  state->owned = UniqueFd(::open(path.c_str(), flags));
  if (!state->owned) return {nullptr, failed(errno)};
  state->fd = state->owned.get();
  if (const Outcome described = describe(*state); !described) return {nullptr, described};
  // describe sets a size only for a regular file, so an empty size means the path led to something
  // else.
  if (accept == Accept::RegularFiles && !state->size) return {nullptr, {Problem::NotRegular, 0}};
  return {std::move(state), {}};
}

Reader Reader::standardInput() {
  auto state = std::make_unique<State>();
  state->fd = STDIN_FILENO;
  if (const Outcome described = describe(*state); !described) return {nullptr, described};
  return {std::move(state), {}};
}

std::optional<std::uint64_t> Reader::size() const { return state_ ? state_->size : std::nullopt; }

// Makes one read, so got may be less than into.size(). A got of 0 with success means end of input.
// An interrupted read is tried again.
Outcome Reader::read(std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  if (!state_) return outcome_;
  for (;;) {
    const ssize_t n = ::read(state_->fd, into.data(), into.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    got = static_cast<std::size_t>(n);
    return {};
  }
}

// pread leaves the stream position alone. The loop ends early only at end of file, which is the
// one case where got falls short.
Outcome Reader::readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  if (!state_) return outcome_;
  while (got < into.size()) {
    const ssize_t n = ::pread(state_->fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace txtseal::files
