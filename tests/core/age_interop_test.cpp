// Files pass between this format's code and the age command, both ways. The
// command reads a passphrase only from a terminal, so a helper script types
// it on a pseudo-terminal (age_pty.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "age/age.h"
#include "age/decryptor.h"
#include "age/encryptor.h"
#include "format/format.h"

using namespace txtseal;
namespace fs = std::filesystem;

namespace {

// Not ASCII, not normalisation-stable: both sides must take its bytes as given.
const std::string kPassphrase = "p\xC3\xA4ssw\xC3\xB6rd \xE5\xAF\x86\xE7\xA0\x81 e\xCC\x81";

// Points at the string's own bytes without copying, so the view is valid only while the string
// lives; kPassphrase is a global, so views of it stay valid.
ByteView view(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Reads to the end of the file in binary mode, so bytes come back exactly as written, with no
// line-end translation.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, ByteView bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Over three chunks, the last one partial.
Bytes sampleText() {
  // 3 * 65536 + 1000 = 197608 bytes: three full 64 KiB chunks, then 1000 bytes. Byte i is (i * 7 +
  // i / 4099) truncated to 8 bits.
  Bytes b(3 * 65536 + 1000);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
  return b;
}

// Wraps s in single quotes for the shell and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s' and reaches the script as one argument.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) c == '\'' ? out += "'\\''" : out += c;
  return out + "'";
}

class AgeInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the directory name keeps test runs that happen at the same time out of
    // each other's files.
    dir_ = fs::temp_directory_path() / ("txtseal-age-interop-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // SetUp is given a FAIL when age is not installed, so the test body is skipped and the missing
    // package is named, rather than every later step failing with an unclear shell error.
    if (std::system("command -v age >/dev/null") != 0) FAIL() << "the age command is missing: apt-get install age";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // age_pty.py with its arguments; true when age succeeded.
  bool runAge(const std::string& mode, const fs::path& in, const fs::path& out, bool armor = false) {
    // age's stderr goes to age.log in the test directory, so a failure can report what age
    // printed.
    const std::string command = "python3 " + quoted(TXTSEAL_AGE_PTY_SCRIPT) + " " + mode + " " + quoted(kPassphrase) +
                                " " + quoted(in.string()) + " " + quoted(out.string()) + (armor ? " --armor" : "") +
                                " 2>" + quoted((dir_ / "age.log").string());
    // std::system returns 0 only when the shell command exited with status 0.
    const bool ok = std::system(command.c_str()) == 0;
    // A non-fatal failure carrying age's log; the caller's ASSERT_TRUE on the returned false then
    // ends the test.
    if (!ok) ADD_FAILURE() << "age " << mode << " failed:\n" << std::string(readFileText(dir_ / "age.log"));
    return ok;
  }
  static std::string readFileText(const fs::path& p) {
    const Bytes b = readFile(p);
    return {b.begin(), b.end()};
  }

  fs::path dir_;
};

}  // namespace

TEST_F(AgeInterop, AgeDecryptsOurFilesArmoredAndBinary) {
  const Bytes plain = sampleText();
  // Work factor 10 is well below the 18 that age itself picks, so the key derivation on age's side
  // stays quick.
  const age::Encrypted e = age::encrypt(plain, view(kPassphrase), 10);
  ASSERT_EQ(e.status, age::Status::Ok);
  writeFile(dir_ / "ours.age", e.file);
  ASSERT_TRUE(runAge("decrypt", dir_ / "ours.age", dir_ / "ours.txt"));
  EXPECT_TRUE(readFile(dir_ / "ours.txt") == plain);

  // The binary form, as the streaming encryptor writes it.
  age::Encryptor encryptor;
  Bytes binary;
  // false asks for the binary form; start, update and finish all append to the same buffer, in
  // that order.
  ASSERT_EQ(encryptor.start(view(kPassphrase), 10, false, binary), age::Status::Ok);
  ASSERT_EQ(encryptor.update(plain, binary), age::Status::Ok);
  ASSERT_EQ(encryptor.finish(binary), age::Status::Ok);
  writeFile(dir_ / "ours-binary.age", binary);
  ASSERT_TRUE(runAge("decrypt", dir_ / "ours-binary.age", dir_ / "ours-binary.txt"));
  EXPECT_TRUE(readFile(dir_ / "ours-binary.txt") == plain);
}

TEST_F(AgeInterop, WeDecryptAgesFilesArmoredAndBinary) {
  const Bytes plain = sampleText();
  writeFile(dir_ / "plain.txt", plain);
  for (const bool armor : {true, false}) {
    SCOPED_TRACE(armor ? "armored" : "binary");
    const fs::path file = dir_ / (armor ? "theirs.asc" : "theirs.age");
    ASSERT_TRUE(runAge("encrypt", dir_ / "plain.txt", file, armor));
    const Bytes bytes = readFile(file);
    // detectFormat must recognise both the armored and the binary output of age as this format.
    EXPECT_TRUE(isAge(detectFormat(bytes)));
    const age::Info info = age::inspect(bytes);
    EXPECT_EQ(info.status, age::Status::Ok);
    EXPECT_EQ(info.workFactor, 18);  // the command's own choice
    const age::Decrypted d = age::decrypt(bytes, view(kPassphrase));
    ASSERT_EQ(d.status, age::Status::Ok);
    EXPECT_TRUE(d.plain == plain);
  }
}
