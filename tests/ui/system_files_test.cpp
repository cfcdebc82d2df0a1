// The windows' files on real files, natively and under Wine: what Import
// opens and refuses, what Save replaces and refuses, and how each outcome
// is worded for the user.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "files/system.h"
#include "messages.h"
#include "system_files.h"

using namespace txtseal;
using namespace txtseal::ui;
namespace fs = std::filesystem;

namespace {

ByteView viewOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

class SystemFilesTest : public ::testing::Test {
 protected:
  fs::path folder_;

  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("txtseal-system-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A path as the commands hold it: UTF-8.
  [[nodiscard]] std::string path(const char8_t* name) const {
    const std::u8string s = (folder_ / name).u8string();
    return {s.begin(), s.end()};
  }
  [[nodiscard]] std::string folder() const { return path(u8""); }
  static std::string contentOf(const FileOpened& opened) {
    std::string bytes(64, '\0');
    std::string reason;
    const std::optional<std::size_t> got =
        opened.reader->readAt(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, reason);
    return bytes.substr(0, got.value_or(0));
  }
};

}  // namespace

TEST_F(SystemFilesTest, ASaveReplacesTheFileAndImportReadsIt) {
  const std::string file = path(u8"笔记.txt");
  for (const std::string_view bytes : {std::string_view("old"), std::string_view("D3D0\0D130E959E48", 16)}) {
    const FileWritten written = replaceSystemFile(file, viewOf(bytes));
    EXPECT_TRUE(written.ok) << written.reason;
  }
  const FileOpened opened = openSystemFile(file);
  ASSERT_TRUE(opened.reader) << opened.reason;
  EXPECT_EQ(opened.reader->size(), 16);
  EXPECT_EQ(contentOf(opened), std::string("D3D0\0D130E959E48", 16)) << "zero bytes included";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "no temporary left";
}

// Neither Import nor Save takes what is not one regular file, nor Import a
// file of 2 GiB or more, and each says why in the window's words. A named
// pipe is never waited on.
TEST_F(SystemFilesTest, WhatIsNoFileIsRefusedByImportAndSave) {
  // A sparse file: 2 GiB long, taking no room.
  {
    std::ofstream(fs::path(path(u8"huge"))).close();
    fs::resize_file(fs::path(path(u8"huge")), static_cast<std::uintmax_t>(kFileSizeLimit));
  }
  std::vector<std::string> devices;
#ifdef _WIN32
  const std::wstring pipe = L"\\\\.\\pipe\\txtseal-system-files-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                         4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  devices = {path(u8"NUL"), path(u8"COM1"), files::narrow(pipe)};
#else
  ASSERT_EQ(::mkfifo(path(u8"pipe").c_str(), 0600), 0);
  devices = {path(u8"pipe"), "/dev/null"};
#endif
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    EXPECT_EQ(openSystemFile(device).reason, messages::kNotAFile);
    EXPECT_EQ(replaceSystemFile(device, viewOf("new")).reason, messages::kNotAFile);
  }
  struct Row {
    std::string file;
    std::string reason;
  };
  const Row rows[] = {
      {path(u8"missing"), files::systemReason(files::kNoSuchFile)},
      // A name with a zero byte in it, never the file its start names.
      {path(u8"huge") + std::string(1, '\0') + ".txt", files::systemReason(files::kNoSuchFile)},
      {"", files::systemReason(files::kNoSuchFile)},
      {folder(), std::string(messages::kNotAFile)},
      {path(u8"huge"), std::string(messages::kFileTooLarge)},
  };
  for (const Row& r : rows) {
    const FileOpened opened = openSystemFile(r.file);
    EXPECT_FALSE(opened.reader) << r.file;
    EXPECT_EQ(opened.reason, r.reason) << r.file;
  }
  EXPECT_EQ(replaceSystemFile(folder(), viewOf("new")).reason, messages::kNotAFile);
#ifdef _WIN32
  CloseHandle(server);
#endif
}

// The replacement's outcomes in the window's words: its own where it says
// why it refused, the system's otherwise.
TEST(SaveFailure, EachProblemIsToldInTheWindowsWords) {
  using files::Problem;
#ifdef _WIN32
  const files::SystemError denied = ERROR_ACCESS_DENIED, full = ERROR_DISK_FULL;
#else
  const files::SystemError denied = EACCES, full = ENOSPC;
#endif
  struct Row {
    files::Outcome outcome;
    std::string reason;
  };
  const Row rows[] = {
      {{Problem::None, 0}, ""},
      {{Problem::IsFolder, denied}, std::string(messages::kNotAFile)},
      {{Problem::NotRegular, 0}, std::string(messages::kNotAFile)},
      {{Problem::ReadOnly, denied}, files::systemReason(denied)},
      {{Problem::HardLinked, 0}, std::string(messages::kHardLinked)},
      {{Problem::DanglingLink, files::kNoSuchFile}, std::string(messages::kLinkToNothing)},
      {{Problem::OthersFile, 0}, std::string(messages::kOwnedByOther)},
      {{Problem::System, full}, files::systemReason(full)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(saveFailure(r.outcome), r.reason) << static_cast<int>(r.outcome.problem);
    EXPECT_EQ(r.reason.find("error "), std::string::npos) << "the system has words for it: " << r.reason;
  }
}
