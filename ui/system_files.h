// The windows' files, through files/: how every window opens a file for
// Import and replaces one for Save, and how it words what went wrong. The
// toolkits use these as they are; the commands' tests put files in memory.
#pragma once

#include <string>

#include "files/replace.h"
#include "toolkit.h"

namespace txtseal::ui {

// A regular file of less than kFileSizeLimit, opened for reading; a folder,
// a pipe or device (never waited on), a larger file are refused with the
// reason in the window's words.
[[nodiscard]] FileOpened openSystemFile(const std::string& path);

// The file replaced with exactly these bytes, or left as it was.
[[nodiscard]] FileWritten replaceSystemFile(const std::string& path, ByteView bytes);

// A replacement's outcome in the window's words: its own where it says why
// it refused, the system's otherwise; empty for none.
[[nodiscard]] std::string saveFailure(const files::Outcome& outcome);

}  // namespace txtseal::ui
