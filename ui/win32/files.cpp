#include "files.h"

#include <algorithm>
#include <cwchar>

#include "encoding.h"
#include "handles.h"
#include "messages.h"

namespace txtseal::ui::win32 {

namespace {

constexpr DWORD kChunk = 1u << 24;

// "~<name>.txtseal-XXXXXXXX.tmp": the target's name tells the user whose it
// is, the mark and the digits tell the program that it is its own.
constexpr std::wstring_view kTemporaryMark = L".txtseal-";
constexpr std::size_t kTemporaryDigits = 8;
constexpr std::wstring_view kTemporarySuffix = L".tmp";
constexpr std::size_t kTemporaryExtra = 1 + kTemporaryMark.size() + kTemporaryDigits + kTemporarySuffix.size();
constexpr std::size_t kLongestName = 255;  // characters in one name, on NTFS and FAT alike
// A temporary file is only ever open for the few moments of one save; one
// this old was left by a program that ended between writing and replacing.
constexpr ULONGLONG kStaleAge = 5ULL * 60 * 10'000'000;  // five minutes, in 100 ns units

FileWritten writeFailure(DWORD error) { return {false, systemReason(error)}; }
FileWritten notAFile() { return {false, std::string(messages::kNotAFile)}; }

ULONGLONG ticksOf(const FILETIME& time) { return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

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

// A name the system takes for a device rather than a file: NUL, CON or COM1
// in any folder, or a path in the device namespace such as a pipe's. Found
// from the name alone, because opening a port or a pipe is not harmless.
bool isDevicePath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  return full.starts_with(L"\\\\.\\");
}

enum class TargetKind { Missing, RegularFile, NotAFile, Failed };

struct Target {
  TargetKind kind = TargetKind::Failed;
  DWORD attributes = 0;
  DWORD error = 0;
};

// What stands at the path now. Opened for its attributes only, which no
// program holding the file open can refuse; a directory opens too.
Target inspectTarget(const std::wstring& path) {
  if (isDevicePath(path)) return {TargetKind::NotAFile};
  const UniqueFile file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {TargetKind::Missing};
    return {TargetKind::Failed, 0, error};
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return {TargetKind::NotAFile};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return {TargetKind::Failed, 0, GetLastError()};
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {TargetKind::NotAFile};
  return {TargetKind::RegularFile, info.dwFileAttributes};
}

// Removes this program's temporary files in the folder that are old enough
// to be left over; nothing else, and nothing marked read-only.
void removeStaleTemporaries(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  // The pattern may also match short names; each long name is checked below.
  const UniqueFind search(FindFirstFileExW((folder + L"~*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, 0));
  if (!search) return;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG current = ticksOf(now);
  constexpr DWORD kKept = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
  do {
    if ((found.dwFileAttributes & kKept) || !isSaveTemporaryName(found.cFileName)) continue;
    const ULONGLONG written = ticksOf(found.ftLastWriteTime);
    if (written > current || current - written < kStaleAge) continue;
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search.get(), &found));
}

// Creates a new temporary file in the folder, named after the target and
// kept within a name's length and MAX_PATH.
UniqueFile createTemporary(const std::wstring& folder, std::wstring_view name, TemporaryFile& temporary,
                           DWORD& error) {
  std::size_t keep = std::min(name.size(), kLongestName - kTemporaryExtra);
  keep = folder.size() + kTemporaryExtra < MAX_PATH ? std::min(keep, MAX_PATH - 1 - folder.size() - kTemporaryExtra)
                                                     : 0;
  if (keep > 0 && keep < name.size() && IS_HIGH_SURROGATE(name[keep - 1])) --keep;  // never half a character
  const std::wstring stem = folder + L"~" + std::wstring(name.substr(0, keep)) + std::wstring(kTemporaryMark);
  // Distinct for saves running at once in several programs; a name taken
  // already moves on to the next number.
  auto number = static_cast<unsigned>(GetTickCount64() * 2654435761u) ^ static_cast<unsigned>(GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt, ++number) {
    wchar_t digits[kTemporaryDigits + 1] = {};
    std::swprintf(digits, kTemporaryDigits + 1, L"%08X", number);
    std::wstring path = stem + digits + std::wstring(kTemporarySuffix);
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      temporary.own(std::move(path));
      return file;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool isUpperHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }

}  // namespace

bool isSaveTemporaryName(std::wstring_view name) {
  if (name.size() < kTemporaryExtra || name.front() != L'~' || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_suffix(kTemporarySuffix.size());
  const std::wstring_view digits = name.substr(name.size() - kTemporaryDigits);
  if (!std::all_of(digits.begin(), digits.end(), isUpperHex)) return false;
  name.remove_suffix(kTemporaryDigits);
  return name.ends_with(kTemporaryMark);
}

namespace {

class Win32Reader final : public FileReader {
 public:
  Win32Reader(UniqueFile file, std::int64_t size) : file_(std::move(file)), size_(size) {}
  [[nodiscard]] std::int64_t size() const override { return size_; }
  std::optional<std::size_t> readAt(std::int64_t offset, std::span<std::uint8_t> into,
                                    std::string& reason) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const DWORD want = into.size() < kChunk ? static_cast<DWORD>(into.size()) : kChunk;
    DWORD got = 0;
    if (!ReadFile(file_.get(), into.data(), want, &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return 0;
      reason = systemReason(error);
      return std::nullopt;
    }
    return got;
  }

 private:
  UniqueFile file_;
  std::int64_t size_;
};

}  // namespace

FileOpened openFile(const std::wstring& path) {
  if (isDevicePath(path)) return {nullptr, std::string(messages::kNotAFile)};
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return {nullptr, systemReason(GetLastError())};
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return {nullptr, std::string(messages::kNotAFile)};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return {nullptr, systemReason(GetLastError())};
  if (size.QuadPart >= kFileSizeLimit) return {nullptr, std::string(messages::kFileTooLarge)};
  return {std::make_unique<Win32Reader>(std::move(file), size.QuadPart), {}};
}

FileWritten writeWholeFile(const std::wstring& path, ByteView bytes, const SaveCalls& calls) {
  const Target target = inspectTarget(path);
  switch (target.kind) {
    case TargetKind::Failed: return writeFailure(target.error);
    case TargetKind::NotAFile: return notAFile();
    case TargetKind::Missing: break;
    case TargetKind::RegularFile:
      // A file the user marked read-only is never replaced. Windows refuses
      // it by itself; Wine replaces it, so the mark is checked first.
      if (target.attributes & FILE_ATTRIBUTE_READONLY) return writeFailure(ERROR_ACCESS_DENIED);
      break;
  }
  // The temporary file goes into the target's folder, so that it replaces
  // the target on the same volume, in one step.
  const std::size_t separator = path.find_last_of(L"\\/");
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
  const std::wstring_view name =
      separator == std::wstring::npos ? std::wstring_view(path) : std::wstring_view(path).substr(separator + 1);
  removeStaleTemporaries(folder);

  TemporaryFile temporary;
  {
    DWORD error = 0;
    const UniqueFile file = createTemporary(folder, name, temporary, error);
    if (!file) return writeFailure(error);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::size_t left = bytes.size() - done;
      const DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
      DWORD wrote = 0;
      if (!calls.writeFile(file.get(), bytes.data() + done, want, &wrote, nullptr)) {
        return writeFailure(GetLastError());
      }
      // A write that takes nothing and reports no error would repeat forever.
      if (wrote == 0) return writeFailure(ERROR_WRITE_FAULT);
      done += wrote;
    }
    if (!calls.flushFileBuffers(file.get())) return writeFailure(GetLastError());
  }

  if (target.kind == TargetKind::Missing) {
    // Not MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile is not
    // one the user chose to replace.
    if (!calls.moveFile(temporary.path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
      return writeFailure(GetLastError());
    }
    temporary.release();
    return {true, {}};
  }

  // Keeps the replaced file's attributes, security and streams; merge errors
  // of those do not stop the text from being saved.
  if (!calls.replaceFile(path.c_str(), temporary.path().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr)) {
    const DWORD error = GetLastError();
    // Without a backup name a failed move of the new file may come after the
    // old one was removed: the new file then goes where it was, and stays
    // if even that fails, being the only copy on disk.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
      const bool moved = calls.moveFile(temporary.path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
      temporary.release();
      if (moved) return {true, {}};
    }
    return writeFailure(error);
  }
  temporary.release();
  // Wine's ReplaceFile leaves these marks behind (Windows' carries them
  // over), so they are set again; the text is saved either way. The archive
  // mark stays as the write left it: the file did change.
  constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  constexpr DWORD kNormal = FILE_ATTRIBUTE_NORMAL;
  const DWORD now = GetFileAttributesW(path.c_str());
  const DWORD wanted = (now & ~(kMarks | kNormal)) | (target.attributes & kMarks);
  if (now != INVALID_FILE_ATTRIBUTES && wanted != (now & ~kNormal)) {
    SetFileAttributesW(path.c_str(), wanted ? wanted : kNormal);
  }
  return {true, {}};
}

}  // namespace txtseal::ui::win32
