// Replacing files on Linux, on real files in a folder of the test's own.
// Failures that a real disk gives only by chance come through the system
// calls, replaced by ones that write short or fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "files/replace.h"
#include "files/system.h"
#include "print_outcome.h"

using namespace txtseal::files;

namespace {

using Names = std::vector<std::string>;

// Each test gets a fresh folder from mkdtemp under the system's temporary folder, and TearDown
// removes it with everything in it, so the listings from everything() show only what the test and
// the code under test made.
class ReplaceTest : public ::testing::Test {
 protected:
  std::string folder_;

  void SetUp() override {
    // mkdtemp fills in the six X's in place, which is why the pattern is a mutable string and
    // folder_ is copied from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "txtseal-replace-XXXXXX").string();
    // A fatal failure in SetUp keeps the test body from running, so no test works in a folder that
    // was never made.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The error_code overload is used because the other overload of remove_all throws when removal
    // fails.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  [[nodiscard]] std::string path(std::string_view name) const { return folder_ + "/" + std::string(name); }
  static void put(const std::string& file, std::string_view content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    // An ASSERT inside this helper returns only from the helper, so the calling test goes on after
    // a failed write; the failure is still recorded.
    ASSERT_TRUE(out.good()) << file;
  }
  static std::string get(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as "(missing)", so a vanished target shows up as a
    // mismatch instead of an empty string.
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(missing)";
  }
  // Everything in the folder or a folder in it, hidden files, links, pipes
  // and devices too, sorted.
  [[nodiscard]] Names everything(std::string_view sub = {}) const {
    Names names;
    // directory_iterator skips "." and ".." and does not descend, so a sub-folder counts as one
    // name; sorting lets the result be compared with literal Names.
    for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? folder_ : path(sub))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static struct stat statusOf(const std::string& file, bool followLinks = true) {
    struct stat status {};
    // With followLinks false, lstat examines a link or special file itself; a failed call is only
    // a non-fatal failure, and the zeroed struct is returned.
    EXPECT_EQ(followLinks ? ::stat(file.c_str(), &status) : ::lstat(file.c_str(), &status), 0) << file;
    return status;
  }
};

// The size is passed along explicitly, so embedded nulls and empty strings keep their exact
// length.
ByteView view(std::string_view bytes) { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }

// Runs begin, write and commit in one call; the tests set only the member of SystemCalls they
// replace.
Outcome save(const Path& file, std::string_view bytes, const SystemCalls& calls = {}) {
  return replaceWhole(file, view(bytes), calls);
}

}  // namespace

// The second content is shorter than the first and holds an embedded null, so a save that stopped
// at the null or kept the old tail would show; the empty save checks that zero bytes still leave
// an empty file.
TEST_F(ReplaceTest, WritesExactlyTheBytesAndReplacesWholly) {
  const std::string file = path("note.txt");
  ASSERT_TRUE(save(file, "first, longer content"));
  EXPECT_EQ(save(file, std::string_view("D3D0\0D130E959E48", 16)), Outcome{});
  EXPECT_EQ(get(file), std::string_view("D3D0\0D130E959E48", 16));
  ASSERT_TRUE(save(file, {}));
  EXPECT_EQ(get(file), "");
  EXPECT_EQ(everything(), Names{"note.txt"}) << "no temporary file is left behind";
}

// Four pieces, one of them empty, go into the temporary; the target keeps its old text until
// commit, and the Replacement is moved before it commits.
TEST_F(ReplaceTest, BytesComeInPiecesAndNothingChangesUntilTheCommit) {
  const std::string file = path("note.txt");
  put(file, "old");
  {
    Replacement replacement = Replacement::begin(file);
    ASSERT_TRUE(replacement.outcome());
    for (const std::string_view piece : {"D3D0", "", "D130", "E959E48"}) ASSERT_TRUE(replacement.write(view(piece)));
    EXPECT_EQ(get(file), "old");
    EXPECT_EQ(everything().size(), 2u) << "the temporary file beside the target";
    // The commit on the moved-to object must put the bytes in place, and destroying the moved-from
    // one at the block's end must not undo it, as the check after the block shows.
    Replacement moved = std::move(replacement);
    ASSERT_TRUE(moved.commit());
    EXPECT_EQ(moved.write(view("more")), (Outcome{Problem::System, EBADF})) << "nothing is written after the commit";
  }
  EXPECT_EQ(get(file), "D3D0D130E959E48");

  // Given up before the commit: the old file stays and the temporary goes.
  {
    Replacement replacement = Replacement::begin(file);
    ASSERT_TRUE(replacement.write(view("abandoned")));
  }
  EXPECT_EQ(get(file), "D3D0D130E959E48");
  EXPECT_EQ(everything(), Names{"note.txt"});
}

// The modes cover plain, setgid, setuid with setgid, and sticky bits; a changed st_ino proves the
// new file was renamed over the target rather than written into it.
TEST_F(ReplaceTest, AReplacedFileKeepsItsModeOwnerAndGroup) {
  // Root may give a file to anyone; a user keeps the file its own.
  const std::string file = path("shared.txt");
  const mode_t modes[] = {0664, 0640, 02764, 06744, 01666};
  for (const mode_t mode : modes) {
    put(file, "old");
    if (::geteuid() == 0) {
      // chown takes bare numbers, so these ids need not exist on the system.
      ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    const struct stat before = statusOf(file);
    // If the system refuses one of the special bits, the test stops here, before the save is
    // blamed for losing it.
    ASSERT_EQ(before.st_mode & 07777, mode);

    ASSERT_EQ(save(file, "new"), Outcome{});
    const struct stat after = statusOf(file);
    EXPECT_EQ(get(file), "new");
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }

  // A new file is made as any other: the umask decides.
  const mode_t mask = ::umask(027);
  ASSERT_TRUE(save(path("new.txt"), "new"));
  ::umask(mask);
  // Worked: the default 0666 under umask 027 leaves 0640. The umask is restored before the check
  // so the rest of the process runs under its own mask.
  EXPECT_EQ(statusOf(path("new.txt")).st_mode & 07777, 0640u);
  EXPECT_EQ(everything(), (Names{"new.txt", "shared.txt"}));
}

// The temporary file holds the new text before it is in place: nobody but
// its owner reads it meanwhile, whatever the target's mode or the umask.
TEST_F(ReplaceTest, TheTemporaryFileIsItsOwnersAloneUntilTheCommit) {
  put(path("shared.txt"), "old");
  ASSERT_EQ(::chmod(path("shared.txt").c_str(), 0664), 0);
  // With umask 0 nothing is masked off, so a 0600 temporary must come from the code itself, and
  // the target's 0664 would otherwise show through.
  const mode_t mask = ::umask(0);
  for (const char* name : {"shared.txt", "new.txt"}) {
    Replacement replacement = Replacement::begin(path(name));
    ASSERT_TRUE(replacement.write(view("the new text")));
    for (const std::string& entry : everything()) {
      // Only the temporary has a leading dot; neither target name here has one.
      if (entry.starts_with('.')) {
        EXPECT_EQ(statusOf(path(entry)).st_mode & 07777, 0600u) << name;
      }
    }
    ASSERT_TRUE(replacement.commit());
  }
  ::umask(mask);
  EXPECT_EQ(statusOf(path("shared.txt")).st_mode & 07777, 0664u);
  EXPECT_EQ(statusOf(path("new.txt")).st_mode & 07777, 0666u) << "as any new file under this umask";
  EXPECT_EQ(everything(), (Names{"new.txt", "shared.txt"}));
}

// Saves as an ordinary user, in a child process that gives up root: the
// outcome of begin and of the whole save.
struct AsUser {
  Outcome begun;
  Outcome saved;
  // Set only by the child, so the default AsUser that saveAsUser returns on any failure to fork,
  // run or report has it false.
  bool ran = false;
};
// Forks a child that becomes the given user, runs begin, write and commit there, and sends the two
// outcomes back through the pipe as raw bytes; the child exits with 2 if it cannot change user and
// 3 if the report is cut short.
AsUser saveAsUser(uid_t user, gid_t group, const std::string& file) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    // Groups go before the user: once setuid leaves root, the process may no longer change its
    // groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(2);
    Replacement replacement = Replacement::begin(file);
    // begin's outcome is kept before any write, so a refusal is seen at the start even though
    // write and commit then repeat it.
    AsUser told{replacement.outcome(), {}, true};
    replacement.write(view("new"));
    told.saved = replacement.commit();
    ::_exit(::write(pipe[1], &told, sizeof told) == static_cast<ssize_t>(sizeof told) ? 0 : 3);
  }
  ::close(pipe[1]);
  AsUser told;
  // The parent reads before waitpid, taking the child's report; a short or failed read counts as a
  // failure.
  const bool read = ::read(pipe[0], &told, sizeof told) == static_cast<ssize_t>(sizeof told);
  ::close(pipe[0]);
  int status = 0;
  // A failed fork, a child not reaped, a child ended by a signal, a nonzero exit or a short read
  // all give the default AsUser, whose ran is false.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read) {
    return {};
  }
  return told;
}

TEST_F(ReplaceTest, AUserKeepsWhatTheSystemAllowsAndTakesNoOneElsesFileOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  constexpr uid_t kUser = 1234;
  constexpr gid_t kGroup = 5678;
  // The user must be able to create the temporary beside each file, or every row would fail on the
  // folder's permissions instead of on ownership.
  ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);

  struct Row {
    const char* file;
    uid_t owner;
    gid_t group;
    mode_t mode;
    Outcome outcome;  // told by begin, before anything is written
    gid_t groupAfter;
    mode_t modeAfter;
    std::string_view content;
  };
  const Row rows[] = {
      {"own.txt", kUser, kGroup, 02664, {}, kGroup, 02664, "new"},
      // Root's group cannot be given by the user: the file takes the user's.
      {"own in root's group.txt", kUser, 0, 0664, {}, kGroup, 0664, "new"},
      {"theirs.txt", kUser + 1, kGroup, 0666, {Problem::OthersFile, EPERM}, kGroup, 0666, "old"},
  };
  for (const Row& r : rows) {
    const std::string file = path(r.file);
    put(file, "old");
    ASSERT_EQ(::chown(file.c_str(), r.owner, r.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), r.mode), 0);

    const AsUser told = saveAsUser(kUser, kGroup, file);
    ASSERT_TRUE(told.ran) << r.file;
    EXPECT_EQ(told.begun, r.outcome) << r.file;
    // Both begin and commit must tell the same outcome, so a refusal is known before anything is
    // written and is not lost by the end.
    EXPECT_EQ(told.saved, r.outcome) << r.file;
    const struct stat after = statusOf(file);
    EXPECT_EQ(get(file), r.content) << r.file;
    // No row changes the owner: a user's own file stays the user's, and another user's file is
    // left as it was.
    EXPECT_EQ(after.st_uid, r.owner) << r.file;
    EXPECT_EQ(after.st_gid, r.groupAfter) << r.file;
    EXPECT_EQ(after.st_mode & 07777, r.modeAfter) << r.file;
  }
  EXPECT_EQ(everything(), (Names{"own in root's group.txt", "own.txt", "theirs.txt"}));
}

TEST_F(ReplaceTest, AReplacedFileKeepsItsExtendedAttributes) {
  const std::string file = path("tagged.txt");
  put(file, "old");
  // The user attribute is required; without it the whole test is skipped rather than passed.
  if (::setxattr(file.c_str(), "user.origin", "scanner", 7, 0) != 0) {
    GTEST_SKIP() << "this file system takes no user attributes: " << std::strerror(errno);
  }
  // An access list granting user 1234 read and write, as the kernel stores it:
  // version 2, then tag, permissions and id of each entry.
  struct [[gnu::packed]] Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  struct [[gnu::packed]] {
    std::uint32_t version = 2;
    Entry entries[5] = {{0x01, 6, ~0u}, {0x02, 6, 1234}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  } acl;
  // Where the access list cannot be set, its checks are left out and the user attribute is still
  // checked.
  const bool hasAcl = ::setxattr(file.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;

  ASSERT_TRUE(save(file, "new"));
  // getxattr adds no terminator, so the zeroed buffer, larger than the seven bytes, lets
  // EXPECT_STREQ read a terminated string.
  char value[64] = {};
  EXPECT_EQ(::getxattr(file.c_str(), "user.origin", value, sizeof value), 7);
  EXPECT_STREQ(value, "scanner");
  if (hasAcl) {
    // Read back into the same packed layout so memcmp compares it byte for byte with what was set.
    decltype(acl) kept;
    EXPECT_EQ(::getxattr(file.c_str(), "system.posix_acl_access", &kept, sizeof kept),
              static_cast<ssize_t>(sizeof acl));
    EXPECT_EQ(std::memcmp(&kept, &acl, sizeof acl), 0);
    EXPECT_EQ(statusOf(file).st_mode & 0777, 0664u) << "the list's mask is the group's bits";
  }
  EXPECT_EQ(get(file), "new");
}

TEST_F(ReplaceTest, AFailedWriteLeavesTheOldFileAsItWas) {
  const std::string readOnly = path("read-only.txt");
  put(readOnly, "keep me");
  // Permission bits do not stop root, yet the row expects ReadOnly whether or not the test runs as
  // root.
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);

  struct Row {
    const char* what;
    std::string file;
    Outcome outcome;
  };
  // Three hundred bytes pass the 255-byte limit on one name, so the open fails with ENAMETOOLONG;
  // the empty path gives ENOENT.
  const Row rows[] = {
      {"marked read-only (refused to root too)", readOnly, {Problem::ReadOnly, EACCES}},
      {"in a missing folder", path("missing/note.txt"), {Problem::System, ENOENT}},
      {"a name longer than the file system allows", path(std::string(300, 'n')), {Problem::System, ENAMETOOLONG}},
      {"a folder in the way", folder_, {Problem::IsFolder, EISDIR}},
      {"no name", "", {Problem::System, ENOENT}},
  };
  for (const Row& r : rows) {
    Replacement replacement = Replacement::begin(r.file);
    EXPECT_EQ(replacement.outcome(), r.outcome) << r.what;
    EXPECT_EQ(replacement.write(view("new")), r.outcome) << r.what;
    // All three calls must return the first failure, so a caller that checks only the commit still
    // learns why.
    EXPECT_EQ(replacement.commit(), r.outcome) << r.what;
  }
  EXPECT_EQ(get(readOnly), "keep me");
  EXPECT_EQ(everything(), Names{"read-only.txt"}) << "no temporary file is left behind";
}

TEST_F(ReplaceTest, ALongNameStillHasRoomForItsTemporaryFile) {
  // 255 bytes, the most a name may have: 85 characters of three bytes each.
  std::string name;
  for (int i = 0; i < 85; ++i) name += "笔";
  // The target's name is already at the limit, so the temporary cannot be that name with anything
  // added; the save must still succeed and leave only the target.
  const Outcome saved = save(path(name), "new");
  ASSERT_TRUE(saved) << testing::PrintToString(saved);
  EXPECT_EQ(get(path(name)), "new");
  EXPECT_EQ(everything(), Names{name});
}

// Every row is refused before anything is created or removed, so the listing taken beforehand must
// match the one afterwards.
TEST_F(ReplaceTest, WhatIsNoSingleRegularFileIsRefusedAndLeftAlone) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0666), 0);
  // A device node where the system lets one be made (root); the row is
  // left out elsewhere.
  const bool haveDevice = ::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  put(path("linked.txt"), "old");
  ASSERT_EQ(::link(path("linked.txt").c_str(), path("other name.txt").c_str()), 0);
  // A link to the pipe is judged by what it points at, NotRegular, not as a link.
  ASSERT_EQ(::symlink("pipe", path("to pipe").c_str()), 0);
  // The link points into a folder that does not exist, so following it fails with ENOENT.
  ASSERT_EQ(::symlink("gone/note.txt", path("to nothing.txt").c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(path("folder")));
  const Names before = everything();

  struct Row {
    const char* file;
    Outcome outcome;
  };
  const Row rows[] = {
      {"pipe", {Problem::NotRegular, 0}},  // never opened, so never waited on
      {"null", {Problem::NotRegular, 0}},
      {"to pipe", {Problem::NotRegular, 0}},
      {"folder", {Problem::IsFolder, EISDIR}},
      {"linked.txt", {Problem::HardLinked, 0}},  // would part the two names
      {"to nothing.txt", {Problem::DanglingLink, ENOENT}},
  };
  for (const Row& r : rows) {
    if (std::string_view(r.file) == "null" && !haveDevice) {
      std::cout << "no device node: mknod is not permitted here\n";
      continue;
    }
    EXPECT_EQ(save(path(r.file), "new"), r.outcome) << r.file;
  }
  EXPECT_EQ(everything(), before) << "nothing made, nothing removed";
  // lstat here, so a pipe or device still of its own type shows nothing was renamed over it.
  EXPECT_TRUE(S_ISFIFO(statusOf(path("pipe"), false).st_mode));
  if (haveDevice) {
    EXPECT_TRUE(S_ISCHR(statusOf(path("null"), false).st_mode));
  }
  EXPECT_EQ(statusOf(path("linked.txt")).st_nlink, 2u);
  EXPECT_EQ(get(path("other name.txt")), "old");
  EXPECT_TRUE(everything("folder").empty());
}

TEST_F(ReplaceTest, ALinkStaysAndTheFileItNamesIsReplaced) {
  ASSERT_TRUE(std::filesystem::create_directory(path("real")));
  put(path("real/note.txt"), "old");
  ASSERT_EQ(::chmod(path("real/note.txt").c_str(), 0640), 0);
  // A relative link into another folder, and a link to that link.
  ASSERT_EQ(::symlink("real/note.txt", path("link.txt").c_str()), 0);
  // An absolute link to the relative one, so saving through it follows two links in turn.
  ASSERT_EQ(::symlink(path("link.txt").c_str(), path("link to link.txt").c_str()), 0);

  for (const char* through : {"link.txt", "link to link.txt"}) {
    ASSERT_TRUE(save(path(through), through));
    EXPECT_EQ(get(path("real/note.txt")), through);
  }
  EXPECT_EQ(std::filesystem::read_symlink(path("link.txt")), "real/note.txt");
  EXPECT_EQ(std::filesystem::read_symlink(path("link to link.txt")), path("link.txt"));
  EXPECT_EQ(statusOf(path("real/note.txt")).st_mode & 07777, 0640u);
  EXPECT_EQ(everything(), (Names{"link to link.txt", "link.txt", "real"}));
  // Had the temporary gone into the links' folder, the rename would have replaced the link itself.
  EXPECT_EQ(everything("real"), Names{"note.txt"}) << "the temporary file was beside the real file";
}

// The system calls that put the bytes on the disk, made to fail or write
// short as a real disk does now and then.
TEST_F(ReplaceTest, ShortWritesAreCarriedOnAndFailedCallsAreTold) {
  using Write = decltype(SystemCalls::write);
  using Sync = decltype(SystemCalls::fsync);
  // Each call passes on at most `most` bytes, so the code has to keep writing until every byte is
  // in.
  const auto writeAtMost = [](std::size_t most) -> Write {
    return [most](int fd, const void* data, std::size_t size) { return ::write(fd, data, std::min(size, most)); };
  };
  // The nth call fails with the error; the others are the real call.
  const auto writeFailing = [](int nth, int error) -> Write {
    // The count is kept behind a shared_ptr, so copies of the callable count together. Other calls
    // write at most four bytes: with the 42-byte newBytes, failing the third call leaves 8 bytes
    // written, midway through the text.
    return [calls = std::make_shared<int>(0), nth, error](int fd, const void* data, std::size_t size) -> ssize_t {
      if (++*calls == nth) return errno = error, -1;
      return ::write(fd, data, std::min<std::size_t>(size, 4));
    };
  };
  // As the rows expect, the first fsync is the temporary file's, before the rename, and the second
  // is the folder's, after it.
  const auto syncFailing = [](int nth, int error) -> Sync {
    return [calls = std::make_shared<int>(0), nth, error](int fd) {
      if (++*calls == nth) return errno = error, -1;
      return ::fsync(fd);
    };
  };
  const auto renameFailing = [](int error) {
    return [error](int, const char*, int, const char*) { return errno = error, -1; };
  };
  // Closes the file, but reports a write that could not be finished.
  const auto closeFailing = [](int error) {
    return [error](int fd) {
      ::close(fd);
      return errno = error, -1;
    };
  };
  const std::string_view oldBytes = "the old sealed text";
  const std::string_view newBytes = "D3D0D130E959E48, longer than a short write";

  struct Row {
    const char* what;
    SystemCalls calls;
    int error;                 // 0 for a save that succeeds
    std::string_view content;  // the file's afterwards
  };
  // A write that returns 0 sets no errno, yet its row expects EIO. EINVAL from the folder's sync
  // counts as success, while EIO there is told although the new bytes are already in place.
  const Row rows[] = {
      {"a byte at a time", {.write = writeAtMost(1)}, 0, newBytes},
      {"a write interrupted by a signal", {.write = writeFailing(2, EINTR)}, 0, newBytes},
      {"the disk fills midway", {.write = writeFailing(3, ENOSPC)}, ENOSPC, oldBytes},
      {"over quota at once", {.write = writeFailing(1, EDQUOT)}, EDQUOT, oldBytes},
      {"a write that makes no progress", {.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }}, EIO,
       oldBytes},
      {"the file's sync fails", {.fsync = syncFailing(1, EIO)}, EIO, oldBytes},
      {"the rename fails", {.rename = renameFailing(EBUSY)}, EBUSY, oldBytes},
      {"closing tells of a lost write", {.close = closeFailing(EIO)}, EIO, oldBytes},
      // The new file is in place, but maybe not on the disk: told, so the
      // user saves again.
      {"the folder's sync fails", {.fsync = syncFailing(2, EIO)}, EIO, newBytes},
      {"the folder cannot be synced", {.fsync = syncFailing(2, EINVAL)}, 0, newBytes},
  };
  const std::string file = path("note.txt");
  for (const Row& r : rows) {
    put(file, oldBytes);
    // An error of 0 means success; every failure expected here is System with the row's errno.
    const Outcome expected = r.error == 0 ? Outcome{} : Outcome{Problem::System, r.error};
    EXPECT_EQ(save(file, newBytes, r.calls), expected) << r.what;
    EXPECT_EQ(get(file), r.content) << r.what;
    EXPECT_EQ(everything(), Names{"note.txt"}) << r.what << ": no temporary file is left behind";
  }

  // A failed write ends the replacement: what comes after writes nothing and
  // tells the same failure.
  put(file, oldBytes);
  // Once the first write fails, the temporary is already gone, as the listing shows, and later
  // calls return the stored failure without writing.
  Replacement replacement = Replacement::begin(file, {.write = writeFailing(1, ENOSPC)});
  EXPECT_EQ(replacement.write(view(newBytes)), (Outcome{Problem::System, ENOSPC}));
  EXPECT_EQ(everything(), Names{"note.txt"});
  EXPECT_EQ(replacement.write(view(newBytes)), (Outcome{Problem::System, ENOSPC}));
  EXPECT_EQ(replacement.commit(), (Outcome{Problem::System, ENOSPC}));
  EXPECT_EQ(get(file), oldBytes);
}

// Only stale regular files owned by the user, with one link, and named with a dot, a target's
// name, ".txtseal-" and exactly six letters or digits are removed; a folder with such a name
// stays.
TEST_F(ReplaceTest, OnlyOurOwnStaleTemporaryFilesAreCleanedAway) {
  ASSERT_TRUE(std::filesystem::create_directory(path(".dir.txtseal-Ab12Cd")));
  enum Kind { File, Link, Foreign, Linked };
  struct Row {
    const char* name;
    Kind kind;
    bool stale;  // last written an hour ago
    bool removed;
  };
  const Row rows[] = {
      {".note.txt.txtseal-Ab12Cd", File, true, true},
      {".other.txt.txtseal-ZZ09zz", File, true, true},  // any target's in the folder
      {".note.txt.txtseal-Xy34Zw", File, false, false},  // a save in progress
      {".note.txt.txtseal-backup1", File, true, false},
      {".note.txt.txtseal-Ab_2Cd", File, true, false},
      {".note.txt.txtseal-Ab12C", File, true, false},
      {"note.txt.txtseal-Ab12Cd", File, true, false},
      {".txtseal-Ab12Cd", File, true, false},
      {".note.txt.txtseal-Ab12Cd.bak", File, true, false},
      {".link.txtseal-Ab12Cd", Link, true, false},
      {".foreign.txtseal-Ab12Cd", Foreign, true, false},  // another user's
      {".linked.txtseal-Ab12Cd", Linked, true, false},
  };
  bool foreignMade = true;
  // utimensat sets both the access and the modification time an hour back; AT_SYMLINK_NOFOLLOW
  // ages the link itself.
  const timespec anHourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  for (const Row& r : rows) {
    const std::string name = path(r.name);
    if (r.kind == Link) {
      ASSERT_EQ(::symlink("kept.txt", name.c_str()), 0);
    } else {
      put(name, "left over");
    }
    // Only root may give a file away; elsewhere this row is left out of the checks instead of
    // failing the test.
    if (r.kind == Foreign && ::chown(name.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
      std::cout << "cannot give a file to another user here: " << std::strerror(errno) << "\n";
      foreignMade = false;
    }
    if (r.kind == Linked) {
      // A second name gives the file two links, and the row expects it kept.
      ASSERT_EQ(::link(name.c_str(), path("second name").c_str()), 0);
    }
    if (r.stale) {
      ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), anHourAgo, AT_SYMLINK_NOFOLLOW), 0);
    }
  }
  // The link's target exists, so the link is kept because it is a link, not because it dangles.
  put(path("kept.txt"), "");

  ASSERT_TRUE(save(path("note.txt"), "new"));
  const Names after = everything();
  for (const Row& r : rows) {
    if (r.kind == Foreign && !foreignMade) continue;
    // A name absent from the listing must match exactly the rows marked removed.
    EXPECT_EQ(std::find(after.begin(), after.end(), r.name) == after.end(), r.removed) << r.name;
  }
  EXPECT_NE(std::find(after.begin(), after.end(), ".dir.txtseal-Ab12Cd"), after.end());
  EXPECT_EQ(get(path("note.txt")), "new");
}

// Where a user can make files: the dialogs open in the program's folder only
// there. Root may write anywhere; another user only where the folder lets him.
TEST_F(ReplaceTest, AFolderTakesNewFilesOnlyWhereTheUserMayWrite) {
  put(path("file"), "x");
  // Each check fails for a missing path, a regular file and an empty path, and passes only for the
  // folder the test made.
  EXPECT_TRUE(canCreateIn(folder_));
  EXPECT_FALSE(canCreateIn(path("missing")));
  EXPECT_FALSE(canCreateIn(path("file")));
  EXPECT_FALSE(canCreateIn(""));
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  // With root's own folder at 0755, user 1234 may not create files there but may in the 0777
  // sub-folder; the child's exit code carries the answer.
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  ASSERT_TRUE(std::filesystem::create_directory(path("open")));
  ASSERT_EQ(::chmod(path("open").c_str(), 0777), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(5678) != 0 || ::setuid(1234) != 0) ::_exit(2);
    ::_exit(!canCreateIn(folder_) && canCreateIn(path("open")) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal fails WIFEXITED too; the raw status is printed to tell which.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
