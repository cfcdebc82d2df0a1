#include <cstring>

#include "files/system.h"

namespace txtseal::files {

Path pathOf(std::string_view utf8) { return Path(utf8); }

std::string systemReason(SystemError error) { return std::strerror(error); }

}  // namespace txtseal::files
