#include <windows.h>

#include <climits>
#include <memory>
#include <optional>
#include <cwchar>
#include <utility>

#include "system.h"
#include "system_platform.h"

namespace txtseal::cli {

namespace {

constexpr DWORD kChunk = 1u << 24;

// A handle, closed with the object; INVALID_HANDLE_VALUE and null both mean none.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~UniqueHandle() {
    if (*this) CloseHandle(h_);
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  [[nodiscard]] HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (*this) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

std::wstring widen(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int n = static_cast<int>(utf8.size());
  std::wstring out(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, out.data(), static_cast<int>(out.size()));
  return out;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int n = static_cast<int>(wide.size());
  std::string out(
      static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

std::string reasonOf(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring reason = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L' ' ||
                             reason.back() == L'.')) {
    reason.pop_back();
  }
  if (reason.empty()) return "error " + std::to_string(error);
  return narrow(reason);
}

Done failed(DWORD error) { return {false, reasonOf(error)}; }

ReadResult readAll(HANDLE in) {
  ReadResult result{true, {}, {}};
  std::size_t capacity = std::size_t{1} << 16;
  LARGE_INTEGER size{};
  if (GetFileType(in) == FILE_TYPE_DISK && GetFileSizeEx(in, &size) && size.QuadPart > 0) {
    capacity = static_cast<std::size_t>(size.QuadPart) + 1;
  }
  result.bytes.resize(capacity);
  std::size_t done = 0;
  for (;;) {
    if (done == result.bytes.size()) result.bytes.resize(2 * result.bytes.size());
    const std::size_t left = result.bytes.size() - done;
    DWORD got = 0;
    if (!ReadFile(in, result.bytes.data() + done, left < kChunk ? static_cast<DWORD>(left) : kChunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;  // the writer is done
      return {false, {}, reasonOf(error)};
    }
    if (got == 0) break;
    done += got;
  }
  result.bytes.resize(done);
  return result;
}

Done writeAll(HANDLE out, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    DWORD wrote = 0;
    if (!WriteFile(out, bytes.data() + done, left < kChunk ? static_cast<DWORD>(left) : kChunk, &wrote, nullptr)) {
      return failed(GetLastError());
    }
    if (wrote == 0) return failed(ERROR_WRITE_FAULT);  // no progress and no reason: never spin
    done += wrote;
  }
  return {};
}

// Text for a console as characters, so that any code page shows it; for a
// file or a pipe as UTF-8 bytes.
void writeText(DWORD which, std::string_view text) {
  const HANDLE h = GetStdHandle(which);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    const std::wstring wide = widen(text);
    DWORD wrote = 0;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
    return;
  }
  (void)writeAll(h, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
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

ReadResult readInput(const std::string& path) {
  if (path == "-") return readAll(GetStdHandle(STD_INPUT_HANDLE));
  const UniqueHandle in(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) return {false, {}, reasonOf(GetLastError())};
  return readAll(in.get());
}

struct Input::State {
  UniqueHandle owned;
  HANDLE h = INVALID_HANDLE_VALUE;
  std::optional<std::uint64_t> size;
};

Input::Input() = default;
Input::~Input() = default;

Done Input::open(const std::string& path) {
  auto state = std::make_unique<State>();
  if (path == "-") {
    state->h = GetStdHandle(STD_INPUT_HANDLE);
  } else {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it can be told apart.
    state->owned.reset(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!state->owned) return failed(GetLastError());
    state->h = state->owned.get();
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(state->h, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return {false, "Is a directory"};
    }
  }
  LARGE_INTEGER size{};
  if (GetFileType(state->h) == FILE_TYPE_DISK && GetFileSizeEx(state->h, &size)) {
    state->size = static_cast<std::uint64_t>(size.QuadPart);
  }
  state_ = std::move(state);
  return {};
}

Done Input::read(std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  DWORD n = 0;
  const DWORD want = buffer.size() < kChunk ? static_cast<DWORD>(buffer.size()) : kChunk;
  if (!ReadFile(state_->h, buffer.data(), want, &n, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};  // the writer is done
    return failed(error);
  }
  got = n;
  return {};
}

std::optional<std::uint64_t> Input::size() const { return state_ ? state_->size : std::nullopt; }

Done Input::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  // A synchronous handle moves its position with a positioned read: it is
  // put back afterwards.
  got = 0;
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(state_->h, LARGE_INTEGER{}, &position, FILE_CURRENT)) return failed(GetLastError());
  while (got < buffer.size()) {
    OVERLAPPED at{};
    const std::uint64_t where = offset + got;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const std::size_t left = buffer.size() - got;
    DWORD n = 0;
    if (!ReadFile(state_->h, buffer.data() + got, left < kChunk ? static_cast<DWORD>(left) : kChunk, &n, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      SetFilePointerEx(state_->h, position, nullptr, FILE_BEGIN);
      return failed(error);
    }
    if (n == 0) break;
    got += n;
  }
  if (!SetFilePointerEx(state_->h, position, nullptr, FILE_BEGIN)) return failed(GetLastError());
  return {};
}

namespace platform {

StandardOutputKind standardOutputKind() {
  const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_DISK) {
    // Cut back on failure only where nothing followed the position: a file
    // opened to be overwritten in the middle keeps its later bytes.
    LARGE_INTEGER at{}, size{};
    if (SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT) && GetFileSizeEx(h, &size) &&
        at.QuadPart == size.QuadPart) {
      return {true, static_cast<std::uint64_t>(at.QuadPart)};
    }
  } else if (type == FILE_TYPE_CHAR && !GetConsoleMode(h, &mode)) {
    return {true, std::nullopt};  // a device such as NUL
  }
  return {};
}

Done writeStandardOutput(ByteView bytes) { return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

void cutStandardOutputBack(std::uint64_t start) {
  const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(start);
  if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) SetEndOfFile(h);
}

files::Path filePath(const std::string& utf8) { return widen(utf8); }

std::string systemReason(files::SystemError error) { return reasonOf(static_cast<DWORD>(error)); }

}  // namespace platform

void printOut(std::string_view text) { writeText(STD_OUTPUT_HANDLE, text); }
void printError(std::string_view text) { writeText(STD_ERROR_HANDLE, text); }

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
