/*
 * POSIX forms of the file helpers: paths stay the UTF-8 bytes given, error codes read as strerror
 * text, a byte view goes to a descriptor in full, and a folder is checked for whether this process
 * may create entries in it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/system.h"

namespace txtseal::files {

Path pathOf(std::string_view utf8) { return Path(utf8); }

std::string systemReason(SystemError error) { return std::strerror(error); }

Outcome writeAll(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write cut short by a signal wrote nothing, so it is retried.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return {Problem::System, errno};
    if (wrote == 0) return {Problem::System, EIO};  // no progress and no reason: never spin
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

bool canCreateIn(const Path& folder) {
  struct stat status {};
  // Creating an entry needs write and search rights; AT_EACCESS checks them against the effective
  // IDs.
  return !folder.empty() && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace txtseal::files
