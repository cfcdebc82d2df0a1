// Outputs on Linux, into real files, pipes and devices: what a reader sees
// before and after the commit, and what stays when an output is given up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files/output.h"
#include "print_outcome.h"

using namespace txtseal::files;

namespace {

using Names = std::vector<std::string>;

ByteView view(std::string_view bytes) { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }

class OutputTest : public ::testing::Test {
 protected:
  std::string folder_;

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "txtseal-output-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  [[nodiscard]] std::string path(std::string_view name) const { return folder_ + "/" + std::string(name); }
  [[nodiscard]] Names everything() const {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A reader of the pipe that never waits, opened before the writer, whose
  // opening waits for a reader.
  [[nodiscard]] int openReader() const { return ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
};

// What the pipe holds now: the bytes, "(nothing yet)" while its writer is
// still there, "(ended)" once the writer is gone and nothing came.
std::string drain(int reader) {
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (!got.empty()) return got;
    return n == 0 ? "(ended)" : "(nothing yet)";
  }
}

}  // namespace

// A reader of a pipe, a terminal or a named pipe sees what it is given and
// cannot be asked to forget it: nothing reaches it before the commit, also
// by a name that leads there (a link, /dev/stdout). A device that keeps
// nothing takes the bytes as they come, and a regular file is replaced.
TEST_F(OutputTest, EachKindOfTargetGetsTheBytesItsWay) {
  ASSERT_EQ(::symlink("pipe", path("to pipe").c_str()), 0);
  for (const char* name : {"pipe", "to pipe"}) {
    SCOPED_TRACE(name);
    const int reader = openReader();
    ASSERT_GE(reader, 0);
    Output output = Output::toFile(path(name));
    ASSERT_TRUE(output.outcome());
    ASSERT_TRUE(output.write(view("the whole ")));
    ASSERT_TRUE(output.write(view("result")));
    EXPECT_EQ(drain(reader), "(nothing yet)");
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(drain(reader), "the whole result");
    EXPECT_EQ(output.write(view("more")), (Outcome{Problem::System, EBADF})) << "nothing after the commit";
    ::close(reader);
  }

  Output discarded = Output::toFile("/dev/null");
  ASSERT_TRUE(discarded.write(view("gone")));
  EXPECT_TRUE(discarded.commit());

  ASSERT_TRUE(std::filesystem::create_directory(path("folder")));
  EXPECT_EQ(Output::toFile(path("folder")).outcome(), (Outcome{Problem::IsFolder, EISDIR}));
  ASSERT_EQ(::symlink("gone/note.txt", path("to nothing.txt").c_str()), 0);
  EXPECT_EQ(Output::toFile(path("to nothing.txt")).outcome(), (Outcome{Problem::DanglingLink, ENOENT}));
  Output file = Output::toFile(path("new.txt"));
  ASSERT_TRUE(file.write(view("new")));
  ASSERT_TRUE(file.commit());
  std::ifstream in(path("new.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_EQ(everything(), (Names{"folder", "new.txt", "pipe", "to nothing.txt", "to pipe"}))
      << "no temporary file beside a pipe";
}

// A command that fails gives its output up: the pipe's reader gets the end
// of the stream and not a byte of the unfinished result.
TEST_F(OutputTest, AnOutputGivenUpGivesItsReaderNothing) {
  const int reader = openReader();
  ASSERT_GE(reader, 0);
  {
    Output output = Output::toFile(path("pipe"));
    ASSERT_TRUE(output.write(view("verified chunks of a file that turns out damaged")));
  }
  EXPECT_EQ(drain(reader), "(ended)");
  ::close(reader);
}

// More than the memory holds waits in a temporary file that has no name,
// that only its owner could open, and that goes with the output.
TEST_F(OutputTest, ALargeResultWaitsInAnUnnamedFileOfItsOwnersAlone) {
  ASSERT_TRUE(std::filesystem::create_directory(path("tmp")));
  const char* previous = std::getenv("TMPDIR");
  const std::string savedTmp = previous ? previous : "";
  ::setenv("TMPDIR", path("tmp").c_str(), 1);
  // The spill file, found among the process's open files by its folder.
  const auto spillFiles = [&] {
    std::vector<struct stat> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      if (!error && target.starts_with(path("tmp") + "/")) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0) found.push_back(status);
      }
    }
    return found;
  };

  std::string result(2 * Output::kHeldInMemory + 12345, '\0');
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = static_cast<char>('a' + i % 26);
  const int reader = ::open(path("pipe").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    Output output = Output::toFile(path("pipe"));
    for (std::size_t at = 0; at < result.size(); at += 100000) {
      ASSERT_TRUE(output.write(view(std::string_view(result).substr(at, 100000))));
    }
    const std::vector<struct stat> spills = spillFiles();
    ASSERT_EQ(spills.size(), 1u);
    EXPECT_EQ(spills.front().st_mode & 07777, 0600u);
    EXPECT_EQ(spills.front().st_nlink, 0u) << "no name in any folder";
    EXPECT_TRUE(std::filesystem::is_empty(path("tmp")));
    EXPECT_EQ(drain(reader), "(nothing yet)");

    // The reader drains the pipe while the commit fills it.
    ::fcntl(reader, F_SETFL, 0);
    std::string received;
    std::thread draining([&] {
      char buffer[65536];
      for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    });
    EXPECT_TRUE(output.commit());
    draining.join();
    EXPECT_TRUE(received == result) << received.size() << " bytes of " << result.size();
  }
  EXPECT_TRUE(spillFiles().empty());
  ::close(reader);
  if (previous) {
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}
