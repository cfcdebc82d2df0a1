// What each platform's system file (system_posix.cpp, system_win.cpp) gives
// the parts of the system layer that are the same everywhere (output.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "replace.h"
#include "system.h"

namespace txtseal::cli::platform {

// How standard output can take a result. Written as it comes when it is a
// file that ends where writing starts (start: cut back there on failure) or
// a device that keeps nothing to see (no start); otherwise held until the
// command has succeeded.
struct StandardOutputKind {
  bool direct = false;
  std::optional<std::uint64_t> start;
};
[[nodiscard]] StandardOutputKind standardOutputKind();
[[nodiscard]] Done writeStandardOutput(ByteView bytes);
// Takes back what was written to standard output since start.
void cutStandardOutputBack(std::uint64_t start);

// A path as the platform names files.
[[nodiscard]] files::Path filePath(const std::string& utf8);
// The system's words for one of its error codes, in English.
[[nodiscard]] std::string systemReason(files::SystemError error);

}  // namespace txtseal::cli::platform
