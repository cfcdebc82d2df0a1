/*
 * Windows forms of the file helpers: paths become UTF-16 through widen, reasons come back from
 * FormatMessageW as UTF-8 through narrow, a byte view goes to a handle in full, and a folder's
 * write access is tested by making a file there.
 */
#include <windows.h>

#include <climits>

#include "files/system.h"

namespace txtseal::files {

namespace {

// Lengths past INT_MAX give -1, so widen and narrow return empty instead of passing a cut length.
int checkedLength(std::size_t n) { return n > INT_MAX ? -1 : static_cast<int>(n); }

}  // namespace

std::wstring widen(std::string_view utf8) {
  const int n = checkedLength(utf8.size());
  if (n <= 0) return {};
  // The first call only measures; a failed one gives 0 and so an empty result.
  std::wstring out(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, out.data(), static_cast<int>(out.size()));
  return out;
}

std::string narrow(std::wstring_view wide) {
  const int n = checkedLength(wide.size());
  if (n <= 0) return {};
  std::string out(
      static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

Path pathOf(std::string_view utf8) { return widen(utf8); }

Outcome writeAll(HANDLE file, ByteView bytes) {
  // WriteFile takes a DWORD length, so bytes go at most 16 MiB a call: 40 MiB goes as 16, 16 and
  // 8.
  constexpr DWORD kChunk = 1u << 24;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data() + done, left < kChunk ? static_cast<DWORD>(left) : kChunk, &wrote, nullptr)) {
      return {Problem::System, GetLastError()};
    }
    if (wrote == 0) return {Problem::System, ERROR_WRITE_FAULT};  // no progress and no reason: never spin
    done += wrote;
  }
  return {};
}

bool canCreateIn(const Path& folder) {
  // Access lists decide, which no attribute tells: a file is made and gone
  // again at once.
  if (folder.empty()) return false;
  std::wstring probe = folder;
  if (probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
  // The process ID keeps probes of processes running at once apart.
  probe += L"~txtseal-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  const UniqueHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  // Failing only because the name exists still shows the folder lets files be made.
  return static_cast<bool>(file) || GetLastError() == ERROR_FILE_EXISTS;
}

std::string systemReason(SystemError error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring reason = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  // Line breaks, spaces and full stops, Chinese ones included, are cut so the reason ends on its
  // last word.
  while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L' ' ||
                             reason.back() == L'.' || reason.back() == L'\x3002')) {
    reason.pop_back();
  }
  // A code the system cannot word is told as its number.
  if (reason.empty()) return "error " + std::to_string(error);
  return narrow(reason);
}

}  // namespace txtseal::files
