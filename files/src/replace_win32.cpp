#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "files/interrupt.h"
#include "files/replace.h"
#include "files/system.h"

namespace txtseal::files {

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

Outcome failed(DWORD error) { return {Problem::System, error}; }

ULONGLONG ticksOf(const FILETIME& time) { return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

using FileHandle = UniqueHandle;

enum class TargetKind { Missing, RegularFile, Folder, Device, Failed };

struct Target {
  TargetKind kind = TargetKind::Failed;
  DWORD attributes = 0;
  DWORD error = 0;
};

// What stands at the path now. Opened for its attributes only, which no
// program holding the file open can refuse; a directory opens too.
Target inspectTarget(const std::wstring& path) {
  if (isDevicePath(path)) return {TargetKind::Device};
  const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {TargetKind::Missing};
    return {TargetKind::Failed, 0, error};
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return {TargetKind::Device};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return {TargetKind::Failed, 0, GetLastError()};
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {TargetKind::Folder};
  return {TargetKind::RegularFile, info.dwFileAttributes};
}

// Removes this program's temporary files in the folder that are old enough
// to be left over; nothing else, and nothing marked read-only.
void removeStaleTemporaries(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  // The pattern may also match short names; each long name is checked below.
  const HANDLE search =
      FindFirstFileExW((folder + L"~*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG current = ticksOf(now);
  constexpr DWORD kKept = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
  do {
    if ((found.dwFileAttributes & kKept) || !isTemporaryName(found.cFileName)) continue;
    const ULONGLONG written = ticksOf(found.ftLastWriteTime);
    if (written > current || current - written < kStaleAge) continue;
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool isUpperHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }

}  // namespace

bool isDevicePath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  return full.starts_with(L"\\\\.\\");
}

bool isTemporaryName(std::wstring_view name) {
  if (name.size() < kTemporaryExtra || name.front() != L'~' || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_suffix(kTemporarySuffix.size());
  const std::wstring_view digits = name.substr(name.size() - kTemporaryDigits);
  if (!std::all_of(digits.begin(), digits.end(), isUpperHex)) return false;
  name.remove_suffix(kTemporaryDigits);
  return name.ends_with(kTemporaryMark);
}

struct Replacement::State {
  SystemCalls calls;
  std::wstring path;
  Target target;
  FileHandle file;
  std::wstring temporary;  // the temporary file until it is in place
  interrupt::Registration interrupted;  // removes the temporary if the program is stopped

  explicit State(const SystemCalls& systemCalls, std::wstring targetPath)
      : calls(systemCalls), path(std::move(targetPath)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    file.close(calls.closeHandle);  // an open file is not deleted
    if (!temporary.empty()) DeleteFileW(temporary.c_str());
  }

  // Creates a new temporary file in the target's folder, named after the
  // target and kept within a name's length and MAX_PATH.
  DWORD createTemporary(const std::wstring& folder, std::wstring_view name) {
    std::size_t keep = std::min(name.size(), kLongestName - kTemporaryExtra);
    keep = folder.size() + kTemporaryExtra < MAX_PATH ? std::min(keep, MAX_PATH - 1 - folder.size() - kTemporaryExtra)
                                                       : 0;
    if (keep > 0 && keep < name.size() && IS_HIGH_SURROGATE(name[keep - 1])) --keep;  // never half a character
    const std::wstring stem = folder + L"~" + std::wstring(name.substr(0, keep)) + std::wstring(kTemporaryMark);
    // Distinct for saves running at once in several programs; a name taken
    // already moves on to the next number.
    auto number = static_cast<unsigned>(GetTickCount64() * 2654435761u) ^ static_cast<unsigned>(GetCurrentProcessId());
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt, ++number) {
      wchar_t digits[kTemporaryDigits + 1] = {};
      std::swprintf(digits, kTemporaryDigits + 1, L"%08X", number);
      std::wstring candidate = stem + digits + std::wstring(kTemporarySuffix);
      // DELETE, so that a program stopped from outside can have it removed.
      file = FileHandle(CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file) {
        temporary = std::move(candidate);
        interrupted = interrupt::Registration::temporary(file.get(), temporary);
        return 0;
      }
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return error;
  }

  // The temporary is in place, or the only copy of the text: kept.
  void placed() {
    temporary.clear();
    interrupted.release();
  }

  // Moves the temporary file to the target's name: 0, or the error.
  DWORD placeNew() {
    // Not MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile is not
    // one the user chose to replace.
    if (!calls.moveFile(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return GetLastError();
    placed();
    return 0;
  }

  // Puts the temporary file in the old one's place, keeping the replaced
  // file's attributes, security and streams: 0, or the error.
  DWORD replaceOld() {
    // Merge errors of those do not stop the text from being saved.
    if (!calls.replaceFile(path.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                           nullptr)) {
      const DWORD error = GetLastError();
      // Without a backup name a failed move of the new file may come after
      // the old one was removed: the new file then goes where it was, and
      // stays if even that fails, being the only copy on disk.
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
        const bool moved = calls.moveFile(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
        placed();
        if (moved) return 0;
      }
      return error;
    }
    placed();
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
    return 0;
  }
};

void Replacement::End::operator()(State* state) const { delete state; }

namespace {

// What begin refuses before it makes anything.
Outcome refusal(const Target& target) {
  switch (target.kind) {
    case TargetKind::Failed: return failed(target.error);
    case TargetKind::Folder: return {Problem::IsFolder, ERROR_ACCESS_DENIED};
    case TargetKind::Device: return {Problem::NotRegular, 0};
    case TargetKind::Missing: break;
    case TargetKind::RegularFile:
      // A file the user marked read-only is never replaced. Windows refuses
      // it by itself; Wine replaces it, so the mark is checked first.
      if (target.attributes & FILE_ATTRIBUTE_READONLY) return {Problem::ReadOnly, ERROR_ACCESS_DENIED};
      break;
  }
  return {};
}

}  // namespace

Outcome Replacement::check(const Path& path) { return refusal(inspectTarget(path)); }

Replacement Replacement::begin(const Path& path, const SystemCalls& calls) {
  Owned state(new State(calls, path));
  state->target = inspectTarget(path);
  if (const Outcome refused = refusal(state->target); !refused) return {nullptr, refused};
  // The temporary file goes into the target's folder, so that it replaces
  // the target on the same volume, in one step.
  const std::size_t separator = path.find_last_of(L"\\/");
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
  const std::wstring_view name =
      separator == std::wstring::npos ? std::wstring_view(path) : std::wstring_view(path).substr(separator + 1);
  removeStaleTemporaries(folder);
  if (const DWORD error = state->createTemporary(folder, name)) return {nullptr, failed(error)};
  return {std::move(state), {}};
}

Outcome Replacement::write(ByteView bytes) {
  if (!outcome_) return outcome_;
  if (!state_) return failed(ERROR_INVALID_HANDLE);  // committed already
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
    DWORD wrote = 0;
    if (!state_->calls.writeFile(state_->file.get(), bytes.data() + done, want, &wrote, nullptr)) {
      return fail(failed(GetLastError()));
    }
    // A write that takes nothing and reports no error would repeat forever.
    if (wrote == 0) return fail(failed(ERROR_WRITE_FAULT));
    done += wrote;
  }
  return outcome_;
}

Outcome Replacement::commit() {
  if (!outcome_) return outcome_;
  if (!state_) return failed(ERROR_INVALID_HANDLE);
  State& state = *state_;
  if (!state.calls.flushFileBuffers(state.file.get())) return fail(failed(GetLastError()));
  state.interrupted.closed();
  if (const DWORD error = state.file.close(state.calls.closeHandle)) return fail(failed(error));
  const DWORD error = state.target.kind == TargetKind::Missing ? state.placeNew() : state.replaceOld();
  if (error) return fail(failed(error));
  state_.reset();
  return outcome_;
}

}  // namespace txtseal::files
