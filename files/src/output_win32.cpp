/*
 * Supplies the Windows side of outputs: sinks over handles, how standard output and named devices
 * are classed, cutting a file back, and the spill file that holds bytes until the commit. Standard
 * output is Direct with a cut-back point only when it is a disk file positioned at its end.
 * Devices are Direct only when they are character devices without a console mode. The spill is a
 * named file in the temporary folder, opened exclusively and deleted by the system when its handle
 * closes.
 */
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "files/system.h"
#include "output_platform.h"

namespace txtseal::files::output {

namespace {

Outcome failed(DWORD error) { return {Problem::System, error}; }

// A character device that is no console, such as NUL, keeps nothing to see.
Kind kindOf(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && !GetConsoleMode(handle, &mode) ? Kind::Direct : Kind::Held;
}

}  // namespace

Outcome Sink::write(ByteView bytes) { return files::writeAll(native_, bytes); }

Outcome Sink::close() {
  const HANDLE handle = native_;
  native_ = kNone;
  // A null handle is what GetStdHandle gives when the process has no standard output, so it counts
  // as none too.
  if (handle == kNone || handle == nullptr || !owned_) return {};
  if (!CloseHandle(handle)) return failed(GetLastError());
  return {};
}

StandardOutput standardOutput() {
  StandardOutput out;
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  // Mapping null to INVALID_HANDLE_VALUE makes the sink compare equal to kNone, which Direct's
  // destructor relies on.
  out.sink = Sink(handle == nullptr ? INVALID_HANDLE_VALUE : handle, false);
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    // Cut back on failure only where nothing followed the position: a file
    // opened to be overwritten in the middle keeps its later bytes.
    LARGE_INTEGER at{}, size{};
    // Only a position equal to the file's size allows cutting back; a file positioned in its
    // middle stays Held.
    if (SetFilePointerEx(handle, LARGE_INTEGER{}, &at, FILE_CURRENT) && GetFileSizeEx(handle, &size) &&
        at.QuadPart == size.QuadPart) {
      out.kind = Kind::Direct;
      out.cutBack = true;
      out.start = static_cast<std::uint64_t>(at.QuadPart);
    }
  } else {
    out.kind = kindOf(handle);
  }
  return out;
}

Outcome openDevice(const Path& path, Sink& sink, Kind& kind) {
  // OPEN_EXISTING never creates a file, and the share flags let other openers of the device keep
  // using it.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed(GetLastError());
  sink = Sink(handle, true);
  kind = kindOf(handle);
  return {};
}

void cutBack(const Sink& sink, std::uint64_t start) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(start);
  if (SetFilePointerEx(sink.native(), at, nullptr, FILE_BEGIN)) SetEndOfFile(sink.native());
}

interrupt::Registration cutBackOnInterrupt(const Sink& sink, std::uint64_t start) {
  return interrupt::Registration::cutBack(sink.native(), start);
}

Outcome Spill::create(Spill& spill) {
  std::wstring folder(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  // GetTempPathW returns the size it needs when the buffer is too small, so a length above the
  // buffer's size is a failure.
  if (length == 0 || length > folder.size()) return failed(GetLastError());
  folder.resize(length);
  // Shared with nobody, and deleted as it closes, however the program ends.
  auto number = static_cast<unsigned>(GetTickCount64() * 2654435761u) ^ static_cast<unsigned>(GetCurrentProcessId());
  DWORD error = ERROR_FILE_EXISTS;
  // At most 100 names are tried, and only a name already taken leads to another; any other error
  // ends the loop with that error.
  for (int attempt = 0; attempt < 100; ++attempt, ++number) {
    wchar_t name[32] = {};
    // Eight hex digits, so a number of 0x1A2B gives ~txtseal-00001A2B.tmp.
    std::swprintf(name, 32, L"~txtseal-%08X.tmp", number);
    const HANDLE handle = CreateFileW((folder + name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      spill.file_ = Sink(handle, true);
      return {};
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return failed(error);
}

Outcome Spill::copyTo(Sink& sink) {
  std::vector<std::uint8_t> piece(std::size_t{256} << 10);
  for (std::uint64_t at = 0; at < size_;) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    // The handle is not opened for overlapped use, so an OVERLAPPED with an offset gives a plain
    // read at that position.
    if (!ReadFile(file_.native(), piece.data(), static_cast<DWORD>(piece.size()), &got, &where)) {
      return failed(GetLastError());
    }
    // Zero bytes before size_ means the file is shorter than what was written to it.
    if (got == 0) return failed(ERROR_HANDLE_EOF);
    if (const Outcome written = sink.write({piece.data(), got}); !written) return written;
    at += got;
  }
  return {};
}

}  // namespace txtseal::files::output
