#include <windows.h>

#include <climits>
#include <cwchar>
#include <utility>

#include "system.h"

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

// A name the system takes for a device (NUL, CON, \\.\pipe\...): written
// directly, as it cannot be replaced.
bool isDevicePath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  return full.starts_with(L"\\\\.\\");
}

// Deletes the temporary file unless it was moved into place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void own(std::wstring path) { path_ = std::move(path); }
  [[nodiscard]] const std::wstring& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::wstring path_;
};

Done writeAtomically(const std::wstring& path, ByteView bytes) {
  if (isDevicePath(path)) {
    const UniqueHandle out(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    if (!out) return failed(GetLastError());
    return writeAll(out.get(), bytes);
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return failed(GetLastError());
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {false, "Is a directory"};
  // Windows refuses to replace a read-only file by itself; Wine does not.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return failed(ERROR_ACCESS_DENIED);

  // "~<name>.txtseal-XXXXXXXX.tmp" in the target's folder, on its volume.
  const std::size_t separator = path.find_last_of(L"\\/");
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
  const std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
  TemporaryFile temporary;
  UniqueHandle out;
  auto number = static_cast<unsigned>(GetTickCount64() * 2654435761u) ^ static_cast<unsigned>(GetCurrentProcessId());
  for (int attempt = 0; attempt < 100 && !out; ++attempt, ++number) {
    wchar_t digits[9] = {};
    std::swprintf(digits, 9, L"%08X", number);
    std::wstring candidate = folder + L"~" + name.substr(0, 200) + L".txtseal-" + digits + L".tmp";
    HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      out.reset(h);
      temporary.own(std::move(candidate));
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return failed(error);
    }
  }
  if (!out) return failed(ERROR_FILE_EXISTS);
  if (Done written = writeAll(out.get(), bytes); !written.ok) return written;
  if (!FlushFileBuffers(out.get())) return failed(GetLastError());
  out.reset();  // closed before it is moved into place

  if (!exists) {
    // Not MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile is not
    // one the user chose to replace.
    if (!MoveFileExW(temporary.path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return failed(GetLastError());
    temporary.release();
    return {};
  }
  // Keeps the replaced file's attributes, security and streams.
  if (!ReplaceFileW(path.c_str(), temporary.path().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                    nullptr)) {
    const DWORD error = GetLastError();
    // A failed move after the old file was removed: the new file goes where
    // it was, and stays if even that fails, being the only copy on disk.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
      const bool moved = MoveFileExW(temporary.path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
      temporary.release();
      if (moved) return {};
    }
    return failed(error);
  }
  temporary.release();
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

Done writeOutput(const std::string& path, ByteView bytes) {
  if (path == "-") return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
  return writeAtomically(widen(path), bytes);
}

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
