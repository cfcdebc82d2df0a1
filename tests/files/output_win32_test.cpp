// Outputs on Windows, into real files, named pipes and devices: what a
// reader sees before and after the commit, and what stays when an output is
// given up.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "files/output.h"
#include "print_outcome.h"

using namespace txtseal::files;

namespace {

ByteView viewOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A named pipe of the test's own, its server end read by the test.
class Pipe {
 public:
  Pipe() : name_(L"\\\\.\\pipe\\txtseal-output-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++count_)) {
    server_ = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                               nullptr);
  }
  ~Pipe() { CloseHandle(server_); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  [[nodiscard]] const std::wstring& name() const { return name_; }
  [[nodiscard]] bool ok() const { return server_ != INVALID_HANDLE_VALUE; }
  // Bytes waiting in the pipe now, without waiting for more.
  [[nodiscard]] DWORD waiting() const {
    DWORD available = 0;
    PeekNamedPipe(server_, nullptr, 0, nullptr, &available, nullptr);
    return available;
  }
  // Everything until the writer goes.
  [[nodiscard]] std::string readToEnd() const {
    std::string got;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(server_, buffer, sizeof buffer, &n, nullptr) && n > 0) got.append(buffer, n);
    return got;
  }

 private:
  static inline int count_ = 0;
  std::wstring name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
};

}  // namespace

// A named pipe's reader gets nothing before the commit, and nothing at all
// from an output given up; NUL takes the bytes as they come.
TEST(Output, APipeGetsTheResultAtTheCommitOnly) {
  {
    const Pipe pipe;
    ASSERT_TRUE(pipe.ok());
    Output output = Output::toFile(pipe.name());
    ASSERT_TRUE(output.outcome());
    ASSERT_TRUE(output.write(viewOf("the whole ")));
    ASSERT_TRUE(output.write(viewOf("result")));
    EXPECT_EQ(pipe.waiting(), 0u);
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(pipe.readToEnd(), "the whole result");
  }
  {
    const Pipe pipe;
    ASSERT_TRUE(pipe.ok());
    {
      Output output = Output::toFile(pipe.name());
      ASSERT_TRUE(output.write(viewOf("verified chunks of a file that turns out damaged")));
    }
    EXPECT_EQ(pipe.readToEnd(), "");
  }
  Output discarded = Output::toFile(L"NUL");
  ASSERT_TRUE(discarded.outcome());
  ASSERT_TRUE(discarded.write(viewOf("gone")));
  EXPECT_TRUE(discarded.commit());
}

// More than the memory holds waits in a temporary file and reaches the
// reader whole at the commit.
TEST(Output, ALargeResultReachesThePipeWhole) {
  const Pipe pipe;
  ASSERT_TRUE(pipe.ok());
  std::string result(2 * Output::kHeldInMemory + 12345, '\0');
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = static_cast<char>('a' + i % 26);
  Output output = Output::toFile(pipe.name());
  for (std::size_t at = 0; at < result.size(); at += 100000) {
    ASSERT_TRUE(output.write(viewOf(std::string_view(result).substr(at, 100000))));
  }
  EXPECT_EQ(pipe.waiting(), 0u);
  std::string received;
  std::thread reading([&] { received = pipe.readToEnd(); });
  EXPECT_TRUE(output.commit());
  reading.join();
  EXPECT_TRUE(received == result) << received.size() << " bytes of " << result.size();
}
