#include <windows.h>

#include <climits>
#include <memory>
#include <optional>
#include <cwchar>
#include <utility>

#include "files/system.h"
#include "system.h"

namespace txtseal::cli {

namespace {

using files::narrow;
using files::UniqueHandle;
using files::widen;

std::string reasonOf(DWORD error) { return files::systemReason(error); }

Done failed(DWORD error) { return {false, reasonOf(error)}; }

Done writeAll(HANDLE out, std::string_view bytes) {
  const files::Outcome written = files::writeAll(out, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return written ? Done{} : failed(written.error);
}

// Text for a console as characters, so that any code page shows it; for a
// file or a pipe as UTF-8 bytes.
Done writeText(DWORD which, std::string_view text) {
  const HANDLE h = GetStdHandle(which);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return failed(ERROR_INVALID_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    const std::wstring wide = widen(text);
    DWORD wrote = 0;
    if (!WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr)) {
      return failed(GetLastError());
    }
    return {};
  }
  return writeAll(h, text);
}

// The console's input mode, given back with the object.
class ConsoleMode {
 public:
  ConsoleMode(HANDLE h, DWORD mode) : h_(h), mode_(mode) {}
  ~ConsoleMode() { SetConsoleMode(h_, mode_); }
  ConsoleMode(const ConsoleMode&) = delete;
  ConsoleMode& operator=(const ConsoleMode&) = delete;

 private:
  HANDLE h_;
  DWORD mode_;
};

}  // namespace

void adoptUserLocale() {}

bool localeSpeaksUtf8() { return GetACP() == CP_UTF8; }

// A stream the program was started without has no handle: every write to it
// fails by itself, and no file the program opens takes its place.
void holdStandardStreams() {}

Done printOut(std::string_view text) { return writeText(STD_OUTPUT_HANDLE, text); }
void printError(std::string_view text) { (void)writeText(STD_ERROR_HANDLE, text); }

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Every write was checked as it went: nothing waits to be written.
Done finishStandardOutput() { return {}; }



Answer askHidden(std::string_view prompt) {
  // The console itself, not standard input, which may bring the data.
  const UniqueHandle in(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  const UniqueHandle out(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  DWORD mode = 0;
  if (!in || !out || !GetConsoleMode(in.get(), &mode)) return {Asked::NoTerminal, {}, {}};
  const std::wstring widePrompt = widen(prompt);
  DWORD wrote = 0;
  WriteConsoleW(out.get(), widePrompt.data(), static_cast<DWORD>(widePrompt.size()), &wrote, nullptr);
  std::wstring typed;
  {
    const ConsoleMode restore(in.get(), mode);
    if (!SetConsoleMode(in.get(), (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                                      ENABLE_PROCESSED_INPUT)) {
      return {Asked::Failed, {}, reasonOf(GetLastError())};
    }
    wchar_t buffer[256];
    for (;;) {
      DWORD got = 0;
      if (!ReadConsoleW(in.get(), buffer, static_cast<DWORD>(std::size(buffer)), &got, nullptr)) {
        return {Asked::Failed, {}, reasonOf(GetLastError())};
      }
      if (got == 0) break;
      typed.append(buffer, got);
      if (typed.back() == L'\n') break;
    }
  }
  WriteConsoleW(out.get(), L"\r\n", 2, &wrote, nullptr);
  while (!typed.empty() && (typed.back() == L'\n' || typed.back() == L'\r')) typed.pop_back();
  Answer answer{Asked::Ok, narrow(typed), {}};
  SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
  return answer;
}

}  // namespace txtseal::cli
