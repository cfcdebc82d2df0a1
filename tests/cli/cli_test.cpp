// The real txtseal-cli, run as a process: its files against the core's own
// sealing and encryption, its conversions at the edge, convert over a folder,
// and every way it fails. Natively and under Wine alike; passwords come from
// files here (tests/cli/cli_pty_test.py types them on a terminal).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>
#include <tuple>
#endif

#include "age/age.h"
#include "armor.h"
#include "run_cli.h"
#include "sealed/seal.h"
#include "text/code_page_936.h"
#include "ui/messages.h"

using namespace txtseal;
using txtseal::cli::testing::Ran;
using txtseal::cli::testing::readBytes;
using txtseal::cli::testing::runCli;
using txtseal::cli::testing::writeBytes;
namespace fs = std::filesystem;

namespace {

ByteView view(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
std::string str(const Bytes& b) { return {b.begin(), b.end()}; }

// A password in code page 936 and in UTF-8: "互通密码", as the interoperability
// test seals its sample.
const std::string kPassword936 = "\xBB\xA5\xCD\xA8\xC3\xDC\xC2\xEB";
const std::string kPasswordUtf8 = "\xE4\xBA\x92\xE9\x80\x9A\xE5\xAF\x86\xE7\xA0\x81";
const std::string kPassphrase = "p\xC3\xA4ssphrase";
// Quick scrypt for the tests; the default is the window's 18.
const std::string kWorkFactor = "10";

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("txtseal-cli-") + test->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    file("default.key", "");
    file("password936.key", kPassword936 + "\r\nnot part of it");
    file("passwordUtf8.key", kPasswordUtf8 + "\n");
    file("passphrase.key", kPassphrase + "\n");
    file("wrong.key", "wrong\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& bytes) {
    writeBytes(dir_ / name, bytes);
    return path(name);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string read(const std::string& name) const { return readBytes(dir_ / name); }
  // In the C locale: English messages, texts as the bytes they are.
  Ran cli(const std::vector<std::string>& args, const std::string& input = {},
          txtseal::cli::testing::StandardOutput to = txtseal::cli::testing::StandardOutput::File) {
    return runCli(dir_, args, input, to);
  }
  Ran cliIn(const std::string& locale, const std::vector<std::string>& args, const std::string& input = {}) {
    return runCli(dir_, args, input, txtseal::cli::testing::StandardOutput::File, locale);
  }
  // The names in the folder that the command writes into, temporaries included.
  std::vector<std::string> listing(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

std::string sampleUtf8() { return readBytes(TXTSEAL_INTEROP_SAMPLE); }

// A locale, and the options after the command, that decide whether texts
// and password files are UTF-8 (converted at the edge) or the bytes they are.
struct Setting {
  std::string locale;
  std::vector<std::string> options;
  bool utf8;
};

std::vector<Setting> settings() {
#ifdef _WIN32
  // A process takes the system's locale, which the test's run chose: its
  // ANSI code page decides.
  const bool utf8 = GetACP() == CP_UTF8;
  return {{"", {}, utf8}, {"", {"--cp936"}, false}, {"", {"--utf8"}, true}};
#else
  return {{"C.UTF-8", {}, true},       {"zh_CN.UTF-8", {}, true},        {"C", {}, false},
          {"C.UTF-8", {"--cp936"}, false}, {"C", {"--utf8"}, true}};
#endif
}

std::string describe(const Setting& s) {
  std::string said = s.locale.empty() ? "the system's locale" : s.locale;
  for (const std::string& option : s.options) said += " " + option;
  return said;
}

// The command, its options, then the rest.
std::vector<std::string> command(const std::string& name, const std::vector<std::string>& options,
                                 const std::vector<std::string>& rest) {
  std::vector<std::string> args{name};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

}  // namespace

// The published vector, and the interoperability sample both as code page
// 936 bytes and as UTF-8, each compared with the core's sealText.
TEST_F(Cli, SealWritesWhatTheWindowWrites) {
  Ran r = cli({"seal", "--passphrase-file", path("default.key")}, "abc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "D3D0D130E959E48");  // the format's published vector
  EXPECT_EQ(r.err, "");

  const std::optional<Text> sample936 = codepage::fromUtf8(sampleUtf8());
  ASSERT_TRUE(sample936);
  const Text expected = sealText(*sample936, Text(kPassword936));
  file("sample936.txt", sample936->str());
  r = cli({"seal", "--passphrase-file", path("password936.key"), "-o", path("work/a.txt"), path("sample936.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("work/a.txt"), expected.str());
  r = cli({"seal", "--utf8", "--passphrase-file", path("passwordUtf8.key"), "-o", path("work/b.txt"),
           TXTSEAL_INTEROP_SAMPLE});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("work/b.txt"), expected.str());
  EXPECT_EQ(listing("work"), (std::vector<std::string>{"a.txt", "b.txt"}));  // no temporary left

  r = cli({"unseal", "--utf8", "--passphrase-file", path("passwordUtf8.key"), path("work/b.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, sampleUtf8());
  r = cli({"unseal", "--passphrase-file", path("password936.key"), "-"}, expected.str());
  EXPECT_EQ(r.out, sample936->str());
}

// The user-defined codes, which Windows maps to the Private Use Area, and a
// text of nothing: each sealed and unsealed as the windows would.
TEST_F(Cli, Utf8AtTheEdgeConvertsAsTheWindowsDo) {
  struct Row {
    const char* utf8;
    const char* bytes936;
  };
  const Row rows[] = {
      {"", ""},
      {"\xEE\x80\x80", "\xAA\xA1"},              // U+E000
      {"\xEE\xA1\xA4", "\xFE\xA0"},              // U+E864, the last
      {"\xE4\xB8\xAD\xE2\x82\xAC", "\xD6\xD0\x80"},  // 中€
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes936);
    const Ran sealed = cli({"seal", "--utf8", "--passphrase-file", path("default.key")}, row.utf8);
    EXPECT_EQ(sealed.status, 0) << sealed.err;
    EXPECT_EQ(sealed.out, sealText(Text(row.bytes936), Text(kDefaultKey)).str());
    const Ran unsealed = cli({"unseal", "--utf8", "--passphrase-file", path("default.key"), "-"}, sealed.out);
    EXPECT_EQ(unsealed.out, row.utf8);
  }
}

// Texts are read and written in the locale's charset: UTF-8 converted at
// the edge in a UTF-8 locale, the bytes as they are otherwise, unless --utf8
// or --cp936 says. Each text, as UTF-8 bytes, sealed and unsealed back.
TEST_F(Cli, TextsFollowTheLocalesCharsetUnlessAnOptionSays) {
  struct Row {
    std::string utf8;
    std::optional<std::string> bytes936;  // none: code page 936 cannot hold it
  };
  const Row rows[] = {
      {"", ""},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},  // 中文
      {"\xEE\x80\x80", "\xAA\xA1"},                      // U+E000, the first user-defined code
      {"\xEE\xA1\xA4", "\xFE\xA0"},                      // U+E864, the last
      {"\xE2\x82\xAC", "\x80"},                          // €
      {"ok \xED\x95\x9C", std::nullopt},                  // Hangul
  };
  for (const Setting& setting : settings()) {
    for (const Row& row : rows) {
      SCOPED_TRACE(describe(setting) + ", text \"" + row.utf8 + "\"");
      const Ran sealed =
          cliIn(setting.locale, command("seal", setting.options, {"--passphrase-file", path("default.key")}), row.utf8);
      const std::optional<std::string> inFile = setting.utf8 ? row.bytes936 : row.utf8;
      if (!inFile) {
        EXPECT_EQ(sealed.status, 1);
        EXPECT_EQ(sealed.out, "");
        continue;
      }
      EXPECT_EQ(sealed.status, 0) << sealed.err;
      EXPECT_EQ(sealed.out, sealText(Text(*inFile), Text(kDefaultKey)).str());
      const Ran unsealed = cliIn(setting.locale,
                                 command("unseal", setting.options, {"--passphrase-file", path("default.key"), "-"}),
                                 sealed.out);
      EXPECT_EQ(unsealed.status, 0) << unsealed.err;
      EXPECT_EQ(unsealed.out, row.utf8);
    }
  }
}

// Password files are read in the texts' charset, by seal and by convert for
// the sealed files' password alike.
TEST_F(Cli, PasswordFilesFollowTheTextsCharset) {
  file("sealed.txt", sealText(Text("abc"), Text(kPassword936)).str());
  for (const Setting& setting : settings()) {
    SCOPED_TRACE(describe(setting));
    const std::string key = path(setting.utf8 ? "passwordUtf8.key" : "password936.key");
    Ran r = cliIn(setting.locale, command("seal", setting.options, {"--passphrase-file", key}), "abc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, sealText(Text("abc"), Text(kPassword936)).str());
    r = cliIn(setting.locale,
              command("convert", setting.options, {"--dry-run", "--old-passphrase-file", key, path("sealed.txt")}));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
}

// The window reads a file's text up to its first zero byte; so does unseal.
TEST_F(Cli, UnsealReadsUpToTheFirstZeroByteAsTheWindowDoes) {
  const std::string sealed = sealText(Text("abc"), Text(kDefaultKey)).str();
  const Ran r = cli({"unseal", "--passphrase-file", path("default.key"), "-"}, sealed + std::string("\0junk", 5));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "abc");
}

TEST_F(Cli, EncryptedFilesDecryptHereAndInTheCore) {
  std::string plain(200000, '\0');  // three chunks, and bytes of every value
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 + i / 4099);
  file("plain.bin", plain);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "armored");
    std::vector<std::string> args{"encrypt", "--work-factor", kWorkFactor, "--passphrase-file", path("passphrase.key"),
                                  "-o", path("work/e.age"), path("plain.bin")};
    if (binary) args.insert(args.begin() + 1, "--binary");
    Ran r = cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string encrypted = read("work/e.age");
    EXPECT_EQ(encrypted.starts_with("-----BEGIN AGE ENCRYPTED FILE-----"), !binary);
    EXPECT_EQ(encrypted.starts_with("age-encryption.org/v1\n"), binary);
    const age::Decrypted d = age::decrypt(view(encrypted), view(kPassphrase));
    ASSERT_EQ(d.status, age::Status::Ok);
    EXPECT_TRUE(str(d.plain) == plain);

    r = cli({"decrypt", "--passphrase-file", path("passphrase.key"), path("work/e.age")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == plain);
    r = cli({"info", path("work/e.age")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(binary ? "binary, work factor 10" : "armored, work factor 10"), std::string::npos) << r.out;
  }
}

// info reads a file through in pieces: the sealed text up to its first zero
// byte, the strong file's header and its armor to the end.
TEST_F(Cli, InfoTellsTheFormatFromTheWholeFile) {
  const std::string strong = str(age::encrypt(view(std::string("x")), view(kPassphrase), 10).file);
  const std::string binary = str(*age::armor::decode(view(strong)));
  struct Row {
    std::string bytes;
    int status;
    std::string says;
  };
  const Row rows[] = {
      {sealText(Text("abc"), Text(kDefaultKey)).str(), 0, "sealed format, 3 bytes of text, sealed with the default key"},
      {sealText(Text("abcd"), Text(kPassword936)).str(), 0, "sealed format, 4 bytes of text, sealed with a password"},
      {sealText(Text("abc"), Text(kDefaultKey)).str() + std::string(1, '\0') + "junk", 0, "3 bytes of text"},
      {sealText(Text(std::string(600000, 'a')), Text(kDefaultKey)).str(), 0, "600000 bytes of text"},
      {sealText(Text("abc"), Text(kDefaultKey)).str() + "\n", 1, "in neither format"},
      {strong, 0, "armored, work factor 10"},
      {binary, 0, "binary, work factor 10"},
      {strong + "junk after the end line\n", 1, "armor"},
      {binary.substr(0, 40), 1, "header"},
  };
  for (const Row& row : rows) {
    file("info.txt", row.bytes);
    const Ran r = cli({"info", path("info.txt")});
    EXPECT_EQ(r.status, row.status) << row.says;
    EXPECT_NE((r.out + r.err).find(row.says), std::string::npos) << r.out << r.err;
  }
}

// A failed command leaves the file at -o as it was, and no temporary file.
TEST_F(Cli, AFailedCommandLeavesTheOutputAsItWas) {
  file("work/out.txt", "keep me");
  file("sealed.txt", sealText(Text("abc"), Text(kDefaultKey)).str());
  Ran r = cli({"unseal", "--passphrase-file", path("wrong.key"), "-o", path("work/out.txt"), path("sealed.txt")});
  EXPECT_EQ(r.status, 1);
  r = cli({"seal", "--utf8", "--passphrase-file", path("default.key"), "-o", path("work/out.txt")}, "\xF0\x9F\x98\x80");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read("work/out.txt"), "keep me");
  EXPECT_EQ(listing("work"), std::vector<std::string>{"out.txt"});
  r = cli({"unseal", "--passphrase-file", path("default.key"), "-o", path("work/out.txt"), path("sealed.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("work/out.txt"), "abc");
  EXPECT_EQ(listing("work"), std::vector<std::string>{"out.txt"});
}

// Commands stream: one that fails after writing part of its result takes
// it back, from a standard output that is a file as from -o.
TEST_F(Cli, ACommandFailingMidwayTakesBackWhatItWrote) {
  const std::string big(600000, 'a');  // more than one piece
  const std::string sealed = sealText(Text(big), Text(kDefaultKey)).str();
  const std::string code = makeCheckCode(Text(kDefaultKey)).str();
  // The file ends in the check code, the text before its zero byte does not.
  file("cut.txt", sealed.substr(0, sealed.size() - code.size()) + std::string(1, '\0') + code);
  file("zero.bin", big + std::string(1, '\0') + "b");
  // A binary strong file whose last chunk was changed: the chunks before it
  // verify and are written first.
  file("plain.bin", big);
  ASSERT_EQ(cli({"encrypt", "--binary", "--work-factor", kWorkFactor, "--passphrase-file", path("passphrase.key"),
                 "-o", path("strong.age"), path("plain.bin")})
                .status,
            0);
  std::string strong = read("strong.age");
  strong[strong.size() - 20] ^= 1;
  file("strong.age", strong);
  file("work/out.txt", "keep me");
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const Row rows[] = {
      {{"unseal", "--passphrase-file", path("default.key"), path("cut.txt")}, "the check code does not fit"},
      {{"seal", "--passphrase-file", path("default.key"), path("zero.bin")}, "a zero byte at byte 600000"},
      {{"decrypt", "--passphrase-file", path("passphrase.key"), path("strong.age")}, "damaged"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front());
    Ran r = cli(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.size(), 0u);
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    std::vector<std::string> toFile = row.args;
    toFile.insert(toFile.end() - 1, {"-o", path("work/out.txt")});
    r = cli(toFile);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read("work/out.txt"), "keep me");
    EXPECT_EQ(listing("work"), std::vector<std::string>{"out.txt"});
  }
}

#ifndef _WIN32
// -o replaces a file the way the window saves one: what belongs to the file
// stays, and a file with a second name is not parted from it.
TEST_F(Cli, OutputKeepsTheReplacedFilesAttributesAndRefusesToPartHardLinks) {
  const std::string out = file("work/out.txt", "old");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  const bool xattrs = ::setxattr(out.c_str(), "user.note", "kept", 4, 0) == 0;
  Ran r = cli({"seal", "--passphrase-file", path("default.key"), "-o", out}, "abc");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("work/out.txt"), "D3D0D130E959E48");
  struct stat status {};
  ASSERT_EQ(::stat(out.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (xattrs) {
    char value[8] = {};
    EXPECT_EQ(::getxattr(out.c_str(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }

  ASSERT_EQ(::link(out.c_str(), path("work/second.txt").c_str()), 0);
  r = cli({"seal", "--passphrase-file", path("default.key"), "-o", out}, "xyz");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("several hard links"), std::string::npos) << r.err;
  EXPECT_EQ(read("work/second.txt"), "D3D0D130E959E48");
  EXPECT_EQ(listing("work"), (std::vector<std::string>{"out.txt", "second.txt"}));
}

// A named pipe, or standard output by another name, gets the output as a
// pipe on standard output gets it: all of it once the file has verified,
// nothing of a file that does not.
TEST_F(Cli, APipeGivenWithOutputGetsNothingOfAFileThatDoesNotVerify) {
  std::string plain(600000, 'p');
  file("plain.bin", plain);
  ASSERT_EQ(cli({"encrypt", "--binary", "--work-factor", kWorkFactor, "--passphrase-file", path("passphrase.key"), "-o",
                 path("strong.age"), path("plain.bin")})
                .status,
            0);
  std::string damaged = read("strong.age");
  damaged[damaged.size() - 20] ^= 1;  // the last chunk
  file("damaged.age", damaged);
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  for (const auto& [name, expected, status] :
       {std::tuple{"damaged.age", std::string(), 1}, std::tuple{"strong.age", plain, 0}}) {
    SCOPED_TRACE(name);
    std::string received;
    std::thread reader([&] {
      std::ifstream in(path("pipe"), std::ios::binary);
      received.assign(std::istreambuf_iterator<char>(in), {});
    });
    const Ran r = cli({"decrypt", "--passphrase-file", path("passphrase.key"), "-o", path("pipe"), path(name)});
    reader.join();
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
  }
}

// convert replaces regular files only, and says so before it would wait on
// a named pipe; its dry run refuses what the run refuses.
TEST_F(Cli, ConvertRefusesWhatIsNoPlainFileAndItsDryRunTellsTheSame) {
  const std::string sealed = sealText(Text("abc"), Text(kDefaultKey)).str();
  file("work/a.txt", sealed);
  file("work/read-only.txt", sealed);
  ASSERT_EQ(::chmod(path("work/read-only.txt").c_str(), 0444), 0);
  file("work/linked.txt", sealed);
  ASSERT_EQ(::link(path("work/linked.txt").c_str(), path("work/second name.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("work/pipe").c_str(), 0600), 0);
  std::vector<std::string> args{"convert", "--work-factor", kWorkFactor, "--old-passphrase-file", path("default.key"),
                                "--passphrase-file", path("passphrase.key")};
  for (const char* name : {"a.txt", "read-only.txt", "linked.txt", "pipe"}) args.push_back(path(std::string("work/") + name));
  std::vector<std::string> dryRun = args;
  dryRun.insert(dryRun.begin() + 1, "--dry-run");

  for (const auto& [run, summary, first] :
       {std::tuple{dryRun, "4 files: 1 would be converted, 0 already strong, 3 left alone", "a.txt: would be converted"},
        std::tuple{args, "4 files: 1 converted, 0 already strong, 3 left alone", "a.txt: converted"}}) {
    const Ran r = cli(run);
    EXPECT_EQ(r.status, 1) << r.err;
    for (const std::string& line : {std::string(first), std::string("read-only.txt: left alone: cannot write: the file is read-only"),
                                   std::string("linked.txt: left alone: cannot write: the file has several hard links"),
                                   std::string("pipe: left alone: cannot read: not a regular file"), std::string(summary)}) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
  }
  EXPECT_EQ(read("work/read-only.txt"), sealed);
  EXPECT_EQ(read("work/second name.txt"), sealed);
}

// Stopped from outside while it writes, a command takes back what it wrote
// (the temporary beside -o, the end of a file on standard output) and ends
// as the signal ends a program.
TEST_F(Cli, ACommandStoppedFromOutsideLeavesNothingBehind) {
  file("work/kept.age", "the old file");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool toStandardOutput : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (toStandardOutput ? ", standard output" : ", -o"));
      file("work/log.txt", "kept\n");
      std::vector<std::string> argv{TXTSEAL_CLI_PATH, "encrypt", "--work-factor", "1", "--passphrase-file",
                                    path("passphrase.key")};
      if (!toStandardOutput) argv.insert(argv.end(), {"-o", path("work/kept.age")});
      std::vector<char*> pointers;
      for (std::string& a : argv) pointers.push_back(a.data());
      pointers.push_back(nullptr);
      int input[2];
      ASSERT_EQ(::pipe(input), 0);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, input[0], 0);
      posix_spawn_file_actions_addclose(&actions, input[1]);
      posix_spawn_file_actions_addopen(&actions, 1, path("work/log.txt").c_str(), O_WRONLY | O_APPEND, 0);
      // As a shell starts a program in the foreground: the signals' default actions.
      posix_spawnattr_t attributes;
      posix_spawnattr_init(&attributes);
      sigset_t defaults;
      sigemptyset(&defaults);
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
      posix_spawnattr_setsigdefault(&attributes, &defaults);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attributes);
      ::close(input[0]);
      // Text enough that the program has written part of its result, then
      // wait while it waits for more.
      const std::string text(3 << 20, 't');
      ASSERT_EQ(::write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
      const auto written = [&] {
        return toStandardOutput ? fs::file_size(path("work/log.txt")) > 5 : listing("work").size() > 2;
      };
      for (int i = 0; i < 500 && !written(); ++i) ::usleep(10000);
      ASSERT_TRUE(written());
      ::kill(pid, signal);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ::close(input[1]);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(listing("work"), (std::vector<std::string>{"kept.age", "log.txt"}));
      EXPECT_EQ(read("work/kept.age"), "the old file");
      EXPECT_EQ(read("work/log.txt"), "kept\n");
    }
  }
}
#endif

// A folder of every kind: each file reported, only the sealed ones with the
// right key replaced, and those decrypt to their text as UTF-8.
TEST_F(Cli, ConvertReplacesOnlyWhatItCanAndReportsEach) {
  const std::string chinese936 = "\xD6\xD0\xCE\xC4";  // 中文
  const std::string strong = str(age::encrypt(view(std::string("x")), view(kPassphrase), 10).file);
  std::string damaged = sealText(Text("abc"), Text(kDefaultKey)).str();
  damaged.back() = damaged.back() == '0' ? '1' : '0';
  const std::pair<std::string, std::string> files[] = {
      {"a-sealed.txt", sealText(Text(chinese936), Text(kDefaultKey)).str()},
      {"b-empty.txt", sealText(Text(""), Text(kDefaultKey)).str()},
      {"c-strong.txt", strong},
      {"d-damaged.txt", damaged},
      {"e-other-key.txt", sealText(Text("abc"), Text(kPassword936)).str()},
      {"f-not-936.txt", sealText(Text("\xFF"), Text(kDefaultKey)).str()},
  };
  std::vector<std::string> args{"convert", "--work-factor", kWorkFactor, "--old-passphrase-file", path("default.key"),
                                "--passphrase-file", path("passphrase.key")};
  for (const auto& [name, bytes] : files) args.push_back(file("work/" + name, bytes));

  std::vector<std::string> dryRun = args;
  dryRun.insert(dryRun.begin() + 1, "--dry-run");
  Ran r = cli(dryRun);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("6 files: 2 would be converted, 1 already strong, 3 left alone"), std::string::npos) << r.out;
  for (const auto& [name, bytes] : files) EXPECT_EQ(read("work/" + name), bytes) << name;

  r = cli(args);
  EXPECT_EQ(r.status, 1);
  const std::string report = r.out;
  for (const char* line : {"a-sealed.txt: converted", "b-empty.txt: converted",
                           "c-strong.txt: left alone: already in the strong format",
                           "d-damaged.txt: left alone: the check code does not fit",
                           "e-other-key.txt: left alone: the check code does not fit",
                           "f-not-936.txt: left alone: the text holds bytes that are no character of code page 936",
                           "6 files: 2 converted, 1 already strong, 3 left alone"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  const std::pair<const char*, std::string> convertedTexts[] = {{"a-sealed.txt", "\xE4\xB8\xAD\xE6\x96\x87"},
                                                                {"b-empty.txt", ""}};
  for (const auto& [name, text] : convertedTexts) {
    const age::Decrypted d = age::decrypt(view(read(std::string("work/") + name)), view(kPassphrase));
    ASSERT_EQ(d.status, age::Status::Ok) << name;
    EXPECT_EQ(str(d.plain), text) << name;
  }
  for (std::size_t i = 2; i < std::size(files); ++i) EXPECT_EQ(read("work/" + files[i].first), files[i].second);
  EXPECT_EQ(listing("work").size(), std::size(files));  // no temporary left
}

// Every way a command fails: its exit status (1 failed, 2 usage) and what it
// says, with nothing on standard output.
TEST_F(Cli, EveryFailureHasItsStatusAndMessage) {
  file("sealed.txt", sealText(Text("abc"), Text(kDefaultKey)).str());
  file("sealedFF.txt", sealText(Text("\xFF"), Text(kDefaultKey)).str());
  file("strong.age", str(age::encrypt(view(std::string("x")), view(kPassphrase), 10).file));
  std::string cut = read("strong.age");
  cut.replace(cut.size() - 40, 4, "AAAA");
  file("damaged.age", cut);
  file("zero.key", std::string("a\0b", 3));
  file("plain.txt", "just words");
  fs::create_directories(dir_ / "folder");
  const std::string def = path("default.key");
  struct Row {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;
  };
  const Row rows[] = {
      {{}, "", 2, "no command given"},
      {{"bogus"}, "", 2, "unknown command \"bogus\""},
      {{"seal", "--bogus"}, "", 2, "unknown option --bogus"},
      {{"seal", "--binary"}, "", 2, "seal takes no option --binary"},
      {{"info", "-o", "x"}, "", 2, "info takes no option --output"},
      {{"unseal"}, "", 2, "unseal needs a file"},
      {{"seal", "a", "b"}, "", 2, "seal takes one file, not 2"},
      {{"seal", "--passphrase-file"}, "", 2, "--passphrase-file needs a value"},
      {{"seal", "--utf8=yes"}, "", 2, "--utf8 takes no value"},
      {{"encrypt", "--work-factor", "0"}, "", 2, "--work-factor takes a number from 1 to 22"},
      {{"encrypt", "--work-factor=23"}, "", 2, "--work-factor takes a number from 1 to 22"},
      {{"seal"}, "abc", 2, "no terminal to ask the passphrase on"},
      {{"convert", "--passphrase-file", def, "--old-passphrase-file", def, "-"}, "", 2, "standard input cannot be"},
      // Standard input brings the text or a passphrase, never both: read for
      // the passphrase, it would leave an empty text to seal.
      {{"encrypt", "--work-factor", "10", "--passphrase-file", "-", "-o", path("both.age")}, "pw\nmy secret text\n", 2,
       "standard input cannot bring both the text and a passphrase"},
      {{"seal", "--utf8", "--passphrase-file", "-", "-o", path("both.txt")}, "pw\nmy secret text\n", 2,
       "standard input cannot bring both the text and a passphrase"},
      {{"unseal", "--passphrase-file", "-", "-"}, "", 2, "standard input cannot bring both"},
      {{"decrypt", "--passphrase-file=-", "-"}, "", 2, "standard input cannot bring both"},
      {{"convert", "--old-passphrase-file", "-", "--passphrase-file", "-", path("sealed.txt")}, "", 2,
       "standard input cannot bring both passphrases"},
      {{"unseal", "--passphrase-file", def, path("missing.txt")}, "", 1, "missing.txt: cannot read: "},
      {{"unseal", "--passphrase-file", path("missing.key"), "-"}, "", 1, "missing.key: cannot read: "},
      {{"seal", "--passphrase-file", path("zero.key")}, "abc", 1, "the passphrase holds a zero byte"},
      {{"seal", "--passphrase-file", def}, std::string("ab\0c", 4), 1, "a zero byte at byte 2, which no text holds"},
      {{"seal", "--utf8", "--passphrase-file", def}, "ok \xF0\x9F\x98\x80", 1,
       "at byte 3: not UTF-8, or a character that code page 936 cannot hold"},
      {{"seal", "--utf8", "--passphrase-file", def}, "\xED\x95\x9C", 1, "at byte 0: not UTF-8"},  // Hangul
      {{"seal", "--utf8", "--passphrase-file", def}, "ok\xC3", 1, "at byte 2: not UTF-8"},
      {{"seal", "--utf8", "--passphrase-file", path("plain.txt")}, "\xE2\x82\xAC", 0, ""},
      {{"unseal", "--passphrase-file", path("wrong.key"), path("sealed.txt")}, "", 1,
       "sealed.txt: the check code does not fit: a wrong password, or not a sealed file; nothing written"},
      {{"unseal", "--passphrase-file", def, path("plain.txt")}, "", 1, "the check code does not fit"},
      {{"unseal", "--utf8", "--passphrase-file", def, path("sealedFF.txt")}, "", 1,
       "the text holds bytes that are no character of code page 936"},
      {{"unseal", "--passphrase-file", def, "-o", path("folder"), path("sealed.txt")}, "", 1, "folder: cannot write: "},
      {{"encrypt", "--passphrase-file", def}, "abc", 1, "an empty passphrase is refused"},
      {{"decrypt", "--passphrase-file", path("passphrase.key"), path("sealed.txt")}, "", 1,
       "sealed.txt: not a file in the strong format"},
      {{"decrypt", "--passphrase-file", path("wrong.key"), path("strong.age")}, "", 1,
       "strong.age: the passphrase does not fit; nothing written"},
      {{"decrypt", "--passphrase-file", path("passphrase.key"), path("damaged.age")}, "", 1, "damaged.age: damaged"},
      {{"info", path("plain.txt")}, "", 1, "plain.txt: in neither format"},
      {{"info", path("missing.txt")}, "", 1, "cannot read"},
  };
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& a : row.args) line += a + " ";
    SCOPED_TRACE(line);
    const Ran r = cli(row.args, row.input);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (row.status == 0) continue;
    EXPECT_TRUE(r.err.starts_with("txtseal-cli: ")) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Try 'txtseal-cli --help'.") != std::string::npos, row.status == 2) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(path("both.age")));
  EXPECT_FALSE(fs::exists(path("both.txt")));
  EXPECT_EQ(read("sealed.txt"), sealText(Text("abc"), Text(kDefaultKey)).str());
}

// A passphrase file that an editor saved with a byte-order mark before its
// text gives the passphrase typed, not one with the mark in front.
TEST_F(Cli, APassphraseFileStartingWithAByteOrderMarkGivesThePassphraseTyped) {
  const std::string bom = "\xEF\xBB\xBF";
  file("passphrase-bom.key", bom + kPassphrase + "\r\n");
  file("passwordUtf8-bom.key", bom + kPasswordUtf8 + "\r\n");
  file("strong.age", str(age::encrypt(view(std::string("secret")), view(kPassphrase), 10).file));
  Ran r = cli({"decrypt", "--passphrase-file", path("passphrase-bom.key"), path("strong.age")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "secret");
  r = cli({"seal", "--utf8", "--passphrase-file", path("passwordUtf8-bom.key")}, "abc");
  EXPECT_EQ(r.out, sealText(Text("abc"), Text(kPassword936)).str());
}

// A report that cannot reach standard output is a failure, told on standard
// error: a program that printed nothing must not say it succeeded.
TEST_F(Cli, AReportThatCannotBeWrittenFails) {
  file("sealed.txt", sealText(Text("abc"), Text(kDefaultKey)).str());
  std::vector<txtseal::cli::testing::StandardOutput> outputs{txtseal::cli::testing::StandardOutput::None};
#ifndef _WIN32
  outputs.push_back(txtseal::cli::testing::StandardOutput::Full);
#endif
  for (const auto to : outputs) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", path("sealed.txt")}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--version"},
          std::vector<std::string>{"unseal", "--passphrase-file", path("default.key"), path("sealed.txt")},
          std::vector<std::string>{"convert", "--dry-run", "--old-passphrase-file", path("default.key"),
                                   path("sealed.txt")}}) {
      SCOPED_TRACE(args.front() + (to == txtseal::cli::testing::StandardOutput::Full ? " to a full device" : " closed"));
      const Ran r = cli(args, "", to);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("standard output: cannot write: "), std::string::npos) << r.err;
    }
  }
  // Nothing to print, nothing lost.
  const Ran r = cli({"unseal", "--passphrase-file", path("default.key"), "-o", path("abc.txt"), path("sealed.txt")}, "",
                    txtseal::cli::testing::StandardOutput::None);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("abc.txt"), "abc");
}

// Messages, reports and the help speak the locale's language: Chinese in a
// Chinese locale of any region, worded as the window words the same events,
// and English otherwise.
TEST_F(Cli, MessagesSpeakTheLocalesLanguage) {
  namespace said = txtseal::ui::messages;
  const std::string sealed = file("sealed.txt", sealText(Text("abc"), Text(kDefaultKey)).str());
  const std::string strongFile = str(age::encrypt(view(std::string("x")), view(kPassphrase), 10).file);
  const std::string strong = file("strong.age", strongFile);
  std::string cut = strongFile;
  cut.replace(cut.size() - 40, 4, "AAAA");
  const std::string damaged = file("cut.age", cut);
  const std::string def = path("default.key");
  struct Event {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string english;
    std::string chinese;
  };
  std::vector<Event> events = {
      {{"--help"}, "", 0, "Usage: txtseal-cli COMMAND", "用法：txtseal-cli 命令"},
      {{"unseal", "--passphrase-file", path("wrong.key"), sealed}, "", 1, "the check code does not fit",
       std::string(said::kKeyDoesNotFit)},
      {{"decrypt", "--passphrase-file", path("wrong.key"), strong}, "", 1, "the passphrase does not fit",
       std::string(said::kKeyDoesNotFit)},
      {{"decrypt", "--passphrase-file", path("passphrase.key"), damaged}, "", 1, "damaged: the encrypted text",
       std::string(said::kStrongFileDamaged)},
      {{"encrypt", "--passphrase-file", def}, "abc", 1, "an empty passphrase is refused",
       std::string(said::kStrongNeedsPassword)},
      {{"seal", "--bogus"}, "", 2, "unknown option --bogus\nTry 'txtseal-cli --help'.",
       std::string(said::kUnknownOption) + "--bogus\n请尝试执行“txtseal-cli --help”。"},
      {{"seal", "--utf8", "--passphrase-file", def}, "ok \xF0\x9F\x98\x80", 1, "standard input: at byte 3: not UTF-8",
       "标准输入：文本中含有代码页 936（GBK）无法保存的字符，或不是有效的 UTF-8（字节偏移 3）"},
      {{"unseal", "--passphrase-file", def, path("missing.txt")}, "", 1, "missing.txt: cannot read: ",
       std::string(said::kCannotRead) + path("missing.txt") + "\n"},
      {{"info", sealed}, "", 0, "sealed format, 3 bytes of text", "默认格式，文本 3 字节"},
      {{"convert", "--dry-run", "--old-passphrase-file", def, sealed}, "", 0, "1 file: 1 would be converted",
       "共 1 个文件：1 个将被转换"},
  };
#ifdef _WIN32
  const std::pair<std::string, bool> languages[] = {
      {"", PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE}};
#else
  const std::string linked = file("work/linked.txt", "old");
  ASSERT_EQ(::link(linked.c_str(), path("work/second.txt").c_str()), 0);
  events.push_back({{"seal", "--passphrase-file", def, "-o", linked}, "abc", 1, "several hard links",
                    std::string(said::kHardLinked)});
  const std::pair<std::string, bool> languages[] = {
      {"C", false}, {"C.UTF-8", false}, {"zh_CN.UTF-8", true}, {"zh_TW.UTF-8", true}};
#endif
  for (const auto& [locale, chinese] : languages) {
    for (const Event& event : events) {
      SCOPED_TRACE((locale.empty() ? "the system's locale" : locale) + ": " + event.args.front());
      const Ran r = cliIn(locale, event.args, event.input);
      EXPECT_EQ(r.status, event.status);
      const std::string told = r.out + r.err;
      EXPECT_NE(told.find(chinese ? event.chinese : event.english), std::string::npos) << told;
      EXPECT_EQ(told.find(chinese ? event.english : event.chinese), std::string::npos) << told;
    }
  }
}

TEST_F(Cli, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    const Ran r = cli({option});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: txtseal-cli COMMAND")) << r.out;
  }
  const Ran r = cli({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("txtseal-cli ")) << r.out;
}
