// Whole-file access for the commands, on wide paths.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "toolkit.h"

namespace txtseal::ui::win32 {

// Opens an existing regular file for reading; others may read it meanwhile,
// not write. A directory or a device is refused.
FileOpened openFile(const std::wstring& path);

// The system calls through which a save writes and replaces. The program
// always uses these defaults; the tests put failing calls in their place to
// see that every failure is reported and keeps the old file.
struct SaveCalls {
  decltype(&::WriteFile) writeFile = &::WriteFile;
  decltype(&::FlushFileBuffers) flushFileBuffers = &::FlushFileBuffers;
  decltype(&::ReplaceFileW) replaceFile = &::ReplaceFileW;
  decltype(&::MoveFileExW) moveFile = &::MoveFileExW;
};

// Writes a temporary file beside the target, flushes it and puts it in the
// target's place, so that a failure leaves the old file as it was. An
// existing file keeps its attributes, security and streams. A file marked
// read-only, a directory or a device is refused. Temporary files that an
// earlier save left behind in that folder (the program was ended between
// writing and replacing) are removed once they are a few minutes old.
FileWritten writeWholeFile(const std::wstring& path, ByteView bytes, const SaveCalls& calls = {});

// Whether a file name is one of the temporary files that writeWholeFile
// makes: "~<name>.txtseal-XXXXXXXX.tmp", eight upper-case hex digits.
bool isSaveTemporaryName(std::wstring_view name);

}  // namespace txtseal::ui::win32
