// The Windows program's file layer on real files: what Import and Save
// refuse to open, and how a save's outcome is told. How the file is replaced
// is tested with the replacement itself (tests/files).
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "encoding.h"
#include "files.h"
#include "messages.h"

using namespace txtseal;
using namespace txtseal::ui;
using namespace txtseal::ui::win32;

namespace {

ByteView viewOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace

// Save through the replacement, and Import: neither takes what is not a
// regular file, and says so in the window's words.
TEST(SaveFile, ASaveReplacesTheFileAndWhatIsNoFileIsRefusedBySaveAndImport) {
  wchar_t temp[MAX_PATH + 1] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
  const std::wstring folder = temp;
  const std::wstring file = folder + L"txtseal-files-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  for (const std::string_view bytes : {"old", "D3D0D130E959E48"}) {
    const FileWritten written = writeWholeFile(file, viewOf(bytes));
    EXPECT_TRUE(written.ok) << written.reason;
  }
  {
    const FileOpened saved = openFile(file);
    ASSERT_TRUE(saved.reader) << saved.reason;
    std::string bytes(64, '\0');
    std::string reason;
    const std::optional<std::size_t> got =
        saved.reader->readAt(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, reason);
    EXPECT_EQ(bytes.substr(0, got.value_or(0)), "D3D0D130E959E48");
  }
  EXPECT_TRUE(DeleteFileW(file.c_str()));

  const std::wstring pipe = L"\\\\.\\pipe\\txtseal-files-test-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                         4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::wstring& path : {folder, folder + L"NUL", folder + L"COM1", pipe}) {
    SCOPED_TRACE(narrow(path));
    const FileWritten written = writeWholeFile(path, viewOf("new"));
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.reason, messages::kNotAFile);
    const FileOpened opened = openFile(path);
    EXPECT_FALSE(opened.reader);
    if (path != folder) {
      EXPECT_EQ(opened.reason, messages::kNotAFile);  // a directory does not even open for reading
    }
  }
  CloseHandle(server);
}

// The replacement's outcomes in the window's words: its own where it says
// why it refused, the system's otherwise.
TEST(SaveFile, EachProblemIsToldInTheWindowsWords) {
  using files::Problem;
  struct Row {
    files::Outcome outcome;
    std::string reason;
  };
  const Row rows[] = {
      {{Problem::None, 0}, ""},
      {{Problem::IsFolder, ERROR_ACCESS_DENIED}, std::string(messages::kNotAFile)},
      {{Problem::NotRegular, 0}, std::string(messages::kNotAFile)},
      {{Problem::ReadOnly, ERROR_ACCESS_DENIED}, systemReason(ERROR_ACCESS_DENIED)},
      {{Problem::System, ERROR_DISK_FULL}, systemReason(ERROR_DISK_FULL)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(saveFailure(r.outcome), r.reason) << static_cast<int>(r.outcome.problem);
    EXPECT_EQ(r.reason.find("error "), std::string::npos) << "the system has words for it: " << r.reason;
  }
}
