#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "files/system.h"

namespace txtseal::files {

Path pathOf(std::string_view utf8) { return Path(utf8); }

std::string systemReason(SystemError error) { return std::strerror(error); }

bool canCreateIn(const Path& folder) {
  struct stat status {};
  return !folder.empty() && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace txtseal::files
