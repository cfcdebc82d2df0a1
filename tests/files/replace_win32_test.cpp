// Replacing files on Windows, on real files under Wine. Failures that a real
// volume cannot be made to give on demand come through the system calls,
// replaced one at a time by calls that fail as the system would.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "files/replace.h"
#include "print_outcome.h"

using namespace txtseal::files;

namespace {

using Names = std::vector<std::wstring>;

// A folder of the test's own under the system's temporary folder, removed
// with everything in it.
class Folder {
 public:
  Folder() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? test->name() : "x";
    path_ = std::wstring(temp) + L"txtseal-replace-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::wstring(name.begin(), name.end()) + L"\\";
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~Folder() { removeTree(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  [[nodiscard]] std::wstring path(std::wstring_view name = {}) const { return path_ + std::wstring(name); }
  [[nodiscard]] Names names() const { return namesIn(path_); }

  // The names in a folder, sorted, without "." and "..".
  static Names namesIn(const std::wstring& folder) {
    Names out;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") out.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static void removeTree(const std::wstring& folder) {
    for (const std::wstring& name : namesIn(folder)) {
      const std::wstring path = folder + name;
      if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(path + L"\\");
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    }
    RemoveDirectoryW(folder.c_str());
  }

  std::wstring path_;
};

bool putFile(const std::wstring& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
  CloseHandle(file);
  return ok;
}

// The file's bytes, or "(missing)".
std::string contentOf(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

ByteView viewOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

Outcome save(const Path& file, std::string_view bytes, const SystemCalls& calls = {}) {
  return replaceWhole(file, viewOf(bytes), calls);
}

Outcome systemFailure(DWORD error) { return {Problem::System, error}; }

// Sealed files are ASCII; the new text is longer than the old one, so that a
// cut or partly written file cannot pass for either.
constexpr std::string_view kOld = "D3D0D130E959E48";
const std::string kNew = [] {
  std::string s;
  for (int i = 0; i < 4000; ++i) s += "0123456789ABCDEF"[i % 16];
  return s + "30E959E48";
}();

// Calls in the place of the system's, each failing the way the system does.
// Only what a test needs is kept here: the number of writes so far.
int gWrites = 0;

BOOL WINAPI writeSevenAtATime(HANDLE file, LPCVOID data, DWORD size, LPDWORD wrote, LPOVERLAPPED at) {
  return WriteFile(file, data, std::min<DWORD>(size, 7), wrote, at);
}

// Part of the text goes in, then the volume is full.
BOOL WINAPI writeUntilFull(HANDLE file, LPCVOID data, DWORD size, LPDWORD wrote, LPOVERLAPPED at) {
  if (gWrites++ > 0) {
    *wrote = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return WriteFile(file, data, size / 2, wrote, at);
}

// Reports success and takes nothing. A loop that waits for the rest would
// never end; after many calls this one fails, so that such a loop shows as
// the wrong reason instead of a test that hangs.
BOOL WINAPI writeNothing(HANDLE, LPCVOID, DWORD, LPDWORD wrote, LPOVERLAPPED) {
  *wrote = 0;
  if (++gWrites > 1000) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI flushFails(HANDLE) {
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

// Closes the file, but reports a write that could not be finished.
BOOL WINAPI closeFails(HANDLE file) {
  CloseHandle(file);
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

BOOL WINAPI replaceFails(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
  SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
  return FALSE;
}

// The failure that can come after the old file is gone.
BOOL WINAPI replaceRemovesThenFails(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
  DeleteFileW(replaced);
  SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
  return FALSE;
}

BOOL WINAPI moveFails(LPCWSTR, LPCWSTR, DWORD) {
  SetLastError(ERROR_WRITE_PROTECT);
  return FALSE;
}

std::wstring gReplacement;

BOOL WINAPI replaceRecordingName(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID a,
                                 LPVOID b) {
  gReplacement = replacement;
  return ReplaceFileW(replaced, replacement, backup, flags, a, b);
}

void setWrittenHoursAgo(const std::wstring& path, int hours) {
  // Backup semantics open a directory too.
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{};
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= static_cast<ULONGLONG>(hours) * 3600 * 10'000'000;
  const FILETIME then{t.LowPart, t.HighPart};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &then));
  CloseHandle(file);
}

}  // namespace

TEST(Replace, WritesANewFileAndReplacesAnOldOneLeavingNothingElse) {
  const Folder folder;
  const std::wstring file = folder.path(L"密文.txt");
  for (const std::string_view bytes : {std::string_view(kOld), std::string_view(kNew), std::string_view()}) {
    EXPECT_EQ(save(file, bytes), Outcome{});
    EXPECT_EQ(contentOf(file), bytes);
    EXPECT_EQ(folder.names(), Names{L"密文.txt"});
  }
  // Writes that take part of what they are given are continued.
  EXPECT_EQ(save(file, kNew, {.writeFile = writeSevenAtATime}), Outcome{});
  EXPECT_EQ(contentOf(file), kNew);
}

TEST(Replace, BytesComeInPiecesAndNothingChangesUntilTheCommit) {
  const Folder folder;
  const std::wstring file = folder.path(L"note.txt");
  ASSERT_TRUE(putFile(file, "old"));
  {
    Replacement replacement = Replacement::begin(file);
    ASSERT_TRUE(replacement.outcome());
    for (const std::string_view piece : {"D3D0", "", "D130", "E959E48"}) ASSERT_TRUE(replacement.write(viewOf(piece)));
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(folder.names().size(), 2u) << "the temporary file beside the target";
    Replacement moved = std::move(replacement);
    ASSERT_TRUE(moved.commit());
    EXPECT_EQ(moved.write(viewOf("more")), systemFailure(ERROR_INVALID_HANDLE)) << "nothing is written after the commit";
  }
  EXPECT_EQ(contentOf(file), kOld);

  // Given up before the commit: the old file stays and the temporary goes.
  {
    Replacement replacement = Replacement::begin(file);
    ASSERT_TRUE(replacement.write(viewOf("abandoned")));
  }
  EXPECT_EQ(contentOf(file), kOld);
  EXPECT_EQ(folder.names(), Names{L"note.txt"});
}

// Each failure is told by the system's code, and leaves the old file (or no
// file) as it was and no temporary file beside it.
TEST(Replace, EveryFailedStepKeepsTheOldFileAndLeavesNoTemporary) {
  struct Row {
    const char* what;
    SystemCalls calls;
    bool existing;
    DWORD error;
  };
  const Row rows[] = {
      {"volume full after part of the text", {.writeFile = writeUntilFull}, true, ERROR_DISK_FULL},
      {"write that takes nothing", {.writeFile = writeNothing}, true, ERROR_WRITE_FAULT},
      {"flush fails", {.flushFileBuffers = flushFails}, true, ERROR_IO_DEVICE},
      {"closing fails", {.closeHandle = closeFails}, true, ERROR_IO_DEVICE},
      {"replace fails", {.replaceFile = replaceFails}, true, ERROR_UNABLE_TO_REMOVE_REPLACED},
      {"new file: move fails", {.moveFile = moveFails}, false, ERROR_WRITE_PROTECT},
      {"new file: volume full", {.writeFile = writeUntilFull}, false, ERROR_DISK_FULL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Folder folder;
    const std::wstring file = folder.path(L"note.txt");
    if (row.existing) {
      ASSERT_TRUE(putFile(file, kOld));
    }
    gWrites = 0;
    EXPECT_EQ(save(file, kNew, row.calls), systemFailure(row.error));
    EXPECT_EQ(contentOf(file), row.existing ? std::string(kOld) : "(missing)");
    EXPECT_EQ(folder.names(), row.existing ? Names{L"note.txt"} : Names{});
  }

  // A failed write ends the replacement: what comes after writes nothing and
  // tells the same failure.
  const Folder folder;
  const std::wstring file = folder.path(L"note.txt");
  ASSERT_TRUE(putFile(file, kOld));
  gWrites = 1;
  Replacement replacement = Replacement::begin(file, {.writeFile = writeUntilFull});
  EXPECT_EQ(replacement.write(viewOf(kNew)), systemFailure(ERROR_DISK_FULL));
  EXPECT_EQ(folder.names(), Names{L"note.txt"});
  EXPECT_EQ(replacement.write(viewOf(kNew)), systemFailure(ERROR_DISK_FULL));
  EXPECT_EQ(replacement.commit(), systemFailure(ERROR_DISK_FULL));
  EXPECT_EQ(contentOf(file), kOld);
}

TEST(Replace, ANewFileStillGoesInPlaceWhenTheReplaceRemovedTheOldOne) {
  const Folder folder;
  const std::wstring file = folder.path(L"note.txt");
  ASSERT_TRUE(putFile(file, kOld));
  EXPECT_EQ(save(file, kNew, {.replaceFile = replaceRemovesThenFails}), Outcome{});
  EXPECT_EQ(contentOf(file), kNew);
  EXPECT_EQ(folder.names(), Names{L"note.txt"});
}

TEST(Replace, TheTemporaryIsNamedAfterTheTargetWithinTheLimitsOfANamesLength) {
  const Folder folder;
  for (const std::wstring& name : {std::wstring(L"note.txt"), std::wstring(240, L'n') + L".txt"}) {
    SCOPED_TRACE(name.size());
    const std::wstring file = folder.path(name);
    ASSERT_TRUE(putFile(file, kOld));
    gReplacement.clear();
    EXPECT_EQ(save(file, kNew, {.replaceFile = replaceRecordingName}), Outcome{});
    EXPECT_EQ(contentOf(file), kNew);
    ASSERT_TRUE(gReplacement.starts_with(folder.path())) << testing::PrintToString(gReplacement);
    const std::wstring temporary = gReplacement.substr(folder.path().size());
    EXPECT_TRUE(isTemporaryName(temporary)) << testing::PrintToString(temporary);
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_EQ(temporary.substr(0, 6), L"~" + name.substr(0, 5));
    DeleteFileW(file.c_str());
  }
}

// Attributes belong to the file, not to its content: a save keeps them.
TEST(Replace, ReplacingKeepsTheFilesAttributes) {
  const Folder folder;
  const std::wstring file = folder.path(L"note.txt");
  ASSERT_TRUE(putFile(file, kOld));
  constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), kMarks));
  ASSERT_EQ(GetFileAttributesW(file.c_str()) & kMarks, kMarks) << "the system keeps no such marks here";
  EXPECT_EQ(save(file, kNew), Outcome{});
  EXPECT_EQ(contentOf(file), kNew);
  EXPECT_EQ(GetFileAttributesW(file.c_str()) & kMarks, kMarks);
}

TEST(Replace, AFileMarkedReadOnlyIsNeverReplaced) {
  const Folder folder;
  const std::wstring file = folder.path(L"note.txt");
  ASSERT_TRUE(putFile(file, kOld));
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(save(file, kNew), (Outcome{Problem::ReadOnly, ERROR_ACCESS_DENIED}));
  EXPECT_EQ(contentOf(file), kOld);
  EXPECT_EQ(folder.names(), Names{L"note.txt"});
}

// What is not a regular file is refused, a folder too; nothing is written
// in its place or beside it. (Outputs write into devices: output_win32_test.cpp.)
TEST(Replace, DevicesAndFoldersAreRefused) {
  const Folder folder;
  ASSERT_TRUE(CreateDirectoryW(folder.path(L"sub").c_str(), nullptr));
  const std::wstring pipe = L"\\\\.\\pipe\\txtseal-replace-test-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                         4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::wstring& path : {folder.path(L"NUL"), folder.path(L"COM1"), pipe}) {
    SCOPED_TRACE(testing::PrintToString(path));
    EXPECT_EQ(save(path, kNew), (Outcome{Problem::NotRegular, 0}));
    EXPECT_EQ(Replacement::check(path), (Outcome{Problem::NotRegular, 0}));
  }
  EXPECT_EQ(save(folder.path(L"sub"), kNew), (Outcome{Problem::IsFolder, ERROR_ACCESS_DENIED}));
  CloseHandle(server);
  EXPECT_EQ(folder.names(), Names{L"sub"});
  EXPECT_EQ(Folder::namesIn(folder.path(L"sub\\")), Names{});
}

// A program ended between writing and replacing leaves its temporary file;
// the next save in that folder removes it once it is old, and nothing else.
TEST(Replace, RemovesOnlyItsOwnStaleTemporaries) {
  const Folder folder;
  struct Row {
    const wchar_t* name;
    int hoursOld;
    bool removed;
  };
  const Row rows[] = {
      {L"~note.txt.txtseal-0123ABCD.tmp", 1, true},
      {L"~其他.txt.txtseal-FFFFFFFF.tmp", 30, true},
      {L"~.txtseal-00000000.tmp", 2, true},              // the name cut to nothing
      {L"~note.txt.txtseal-89ABCDEF.tmp", 0, false},     // another save may be writing it
      {L"~other.txt.txtseal-0123abcd.tmp", 1, false},    // not our digits
      {L"~note.txt.txtseal-0123ABC.tmp", 1, false},      // seven digits
      {L"note.txt.txtseal-0123ABCD.tmp", 1, false},      // no leading ~
      {L"~note.txt.txtseal-0123ABCD.tmp.txt", 1, false},
      {L"~note.tmp", 1, false},
      {L"~$report.docx", 1, false},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(putFile(folder.path(row.name), "left"));
    setWrittenHoursAgo(folder.path(row.name), row.hoursOld);
  }
  ASSERT_TRUE(CreateDirectoryW(folder.path(L"~dir.txtseal-00000001.tmp").c_str(), nullptr));
  setWrittenHoursAgo(folder.path(L"~dir.txtseal-00000001.tmp"), 1);

  EXPECT_EQ(save(folder.path(L"note.txt"), kOld), Outcome{});
  Names expected{L"note.txt", L"~dir.txtseal-00000001.tmp"};
  for (const Row& row : rows) {
    if (!row.removed) expected.emplace_back(row.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.names(), expected);
}

// On a small volume that really fills up (full-volume.sh mounts one): the
// system's own failure, not a stand-in for it.
TEST(FullVolume, ASaveThatFillsTheVolumeKeepsTheOldFileAndLeavesNoTemporary) {
  wchar_t mount[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"TXTSEAL_FULL_VOLUME", mount, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "run by tests/files/full-volume.sh";
  std::wstring folder = L"Z:" + std::wstring(mount) + L"\\";
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  const std::wstring file = folder + L"note.txt";
  const std::wstring filler = folder + L"filler";
  const auto names = [&] {
    Names out;
    for (const std::wstring& name : Folder::namesIn(folder)) {
      if (name[0] != L'.') out.push_back(name);
    }
    return out;
  };

  ASSERT_TRUE(putFile(file, kOld));
  // Fills the volume, then frees a little: the save's write gets part of its
  // way before the volume is full.
  const HANDLE fill = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(fill, INVALID_HANDLE_VALUE);
  const std::string block(4096, 'x');
  DWORD wrote = 0;
  LONGLONG size = 0;
  while (WriteFile(fill, block.data(), static_cast<DWORD>(block.size()), &wrote, nullptr) && wrote > 0) size += wrote;
  LARGE_INTEGER end{};
  end.QuadPart = size - 2 * 4096;
  ASSERT_TRUE(SetFilePointerEx(fill, end, nullptr, FILE_BEGIN) && SetEndOfFile(fill));
  CloseHandle(fill);

  std::string big;
  for (int i = 0; i < 64 * 1024; ++i) big += "0123456789ABCDEF"[i % 16];
  for (const std::wstring& target : {file, folder + L"new.txt"}) {
    SCOPED_TRACE(testing::PrintToString(target));
    EXPECT_EQ(save(target, big), systemFailure(ERROR_DISK_FULL));
    EXPECT_EQ(contentOf(file), kOld);
    EXPECT_EQ(names(), (Names{L"filler", L"note.txt"}));
  }

  // With room again, the same save goes through.
  ASSERT_TRUE(DeleteFileW(filler.c_str()));
  EXPECT_EQ(save(file, big), Outcome{});
  EXPECT_EQ(contentOf(file), big);
  EXPECT_EQ(names(), Names{L"note.txt"});
}
