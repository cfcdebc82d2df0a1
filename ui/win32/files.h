// Whole-file access for the commands, on wide paths.
#pragma once

#include <string>

#include "files/replace.h"
#include "toolkit.h"

namespace txtseal::ui::win32 {

// Opens an existing regular file for reading; others may read it meanwhile,
// not write. A directory or a device is refused.
FileOpened openFile(const std::wstring& path);

// Replaces the file with the bytes, or says why not; files/replace.h tells
// how, and what is refused.
FileWritten writeWholeFile(const std::wstring& path, ByteView bytes);

// What the window says of a save that did not go through.
std::string saveFailure(const files::Outcome& outcome);

}  // namespace txtseal::ui::win32
