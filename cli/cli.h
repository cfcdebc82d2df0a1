// txtseal-cli: the sealed and the strong format on the command line, on the
// same core as the windows. Every file it writes is byte for byte what the
// window writes, and every file the window writes it reads.
#pragma once

#include <span>
#include <string>

namespace txtseal::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the operation failed; nothing was written
inline constexpr int kExitUsage = 2;   // the command line was wrong

// Runs the command line (arguments without the program's name, UTF-8) and
// returns the exit status.
[[nodiscard]] int run(std::span<const std::string> args);

}  // namespace txtseal::cli
