#include "files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "messages.h"
#include "small_file_system.h"

using namespace txtseal;
using namespace txtseal::ui;

// Names in failure output as text.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

class FilesTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;

  QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
  void put(const QString& file, const QByteArray& content) const {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(content), content.size());
  }
  QByteArray get(const QString& file) const {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
  }
  QStringList entries() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
  // Everything in the folder or a folder in it: links, pipes and devices too.
  QStringList everything(const char* sub = nullptr) const {
    const QString at = sub ? path(sub) : folder.path();
    return QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  static struct stat statusOf(const QString& file, bool followLinks = true) {
    struct stat status {};
    const QByteArray name = QFile::encodeName(file);
    EXPECT_EQ(followLinks ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status), 0)
        << file.toStdString();
    return status;
  }
};

ByteView view(const char* bytes, std::size_t n) { return {reinterpret_cast<const std::uint8_t*>(bytes), n}; }
ByteView view(std::string_view bytes) { return view(bytes.data(), bytes.size()); }

}  // namespace

TEST_F(FilesTest, ReadsTheWholeFileZeroBytesIncluded) {
  const QString file = path("笔记.txt");
  put(file, QByteArray("AB\0CD", 5));
  const FileContent content = qt::readWholeFile(file);
  ASSERT_TRUE(content.ok) << content.reason;
  EXPECT_EQ(content.bytes, (Bytes{'A', 'B', 0, 'C', 'D'}));

  put(file, {});
  EXPECT_TRUE(qt::readWholeFile(file).ok);
  EXPECT_TRUE(qt::readWholeFile(file).bytes.empty());
}

TEST_F(FilesTest, ReadFailuresSayWhy) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
  // A sparse file: 2 GiB long, no room taken.
  QFile huge(path("huge"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  ASSERT_TRUE(huge.resize(kFileSizeLimit));
  huge.close();
  put(path("real"), "x");

  struct Row {
    QString file;
    std::string reason;
  };
  const Row rows[] = {
      {path("missing"), std::strerror(ENOENT)},
      // A name with a zero byte in it, never the file its start names.
      {path("real") + QChar(u'\0') + QStringLiteral(".txt"), std::strerror(ENOENT)},
      {folder.path(), std::strerror(EISDIR)},
      {path("pipe"), std::string(messages::kNotAFile)},  // never waits for a writer
      {path("huge"), std::string(messages::kFileTooLarge)},
      {QString(), std::strerror(ENOENT)},
  };
  for (const Row& r : rows) {
    const FileContent content = qt::readWholeFile(r.file);
    EXPECT_FALSE(content.ok) << r.file.toStdString();
    EXPECT_TRUE(content.bytes.empty());
    EXPECT_EQ(content.reason, r.reason) << r.file.toStdString();
  }
}

TEST_F(FilesTest, WritesExactlyTheBytesAndReplacesWholly) {
  const QString file = path("note.txt");
  ASSERT_TRUE(qt::writeWholeFile(file, view("first, longer content", 21)).ok);
  const FileWritten second = qt::writeWholeFile(file, view("D3D0D130E959E48", 15));
  ASSERT_TRUE(second.ok) << second.reason;
  EXPECT_EQ(get(file), QByteArray("D3D0D130E959E48"));
  ASSERT_TRUE(qt::writeWholeFile(file, {}).ok);
  EXPECT_EQ(get(file), QByteArray());
  EXPECT_EQ(entries(), QStringList{"note.txt"}) << "no temporary file is left behind";
}

TEST_F(FilesTest, AReplacedFileKeepsItsModeOwnerAndGroup) {
  // Root may give a file to anyone; a user keeps the file its own.
  const QString file = path("shared.txt");
  const mode_t modes[] = {0664, 0640, 02764, 06744, 01666};
  for (const mode_t mode : modes) {
    put(file, "old");
    const QByteArray name = QFile::encodeName(file);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(name.constData(), 1234, 5678), 0);
    }
    ASSERT_EQ(::chmod(name.constData(), mode), 0);
    const struct stat before = statusOf(file);
    ASSERT_EQ(before.st_mode & 07777, mode);

    const FileWritten written = qt::writeWholeFile(file, view("new"));
    ASSERT_TRUE(written.ok) << written.reason;
    const struct stat after = statusOf(file);
    EXPECT_EQ(get(file), QByteArray("new"));
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }

  // A new file is made as any other: the umask decides.
  const mode_t mask = ::umask(027);
  ASSERT_TRUE(qt::writeWholeFile(path("new.txt"), view("new")).ok);
  ::umask(mask);
  EXPECT_EQ(statusOf(path("new.txt")).st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), (QStringList{"new.txt", "shared.txt"}));
}

// Saves as an ordinary user, in a child process that gives up root: what
// the save said, "" when it succeeded.
std::string saveAsUser(uid_t user, gid_t group, const QString& file) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(2);
    const FileWritten written = qt::writeWholeFile(file, view("new"));
    const std::string said = written.ok ? "" : written.reason.empty() ? "(no reason)" : written.reason;
    ::_exit(::write(pipe[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 3);
  }
  ::close(pipe[1]);
  std::string said;
  char chunk[256];
  for (ssize_t got; (got = ::read(pipe[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(got));
  ::close(pipe[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "(the child failed)";
  }
  return said;
}

TEST_F(FilesTest, AUserKeepsWhatTheSystemAllowsAndTakesNoOneElsesFileOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  constexpr uid_t kUser = 1234;
  constexpr gid_t kGroup = 5678;
  ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);

  struct Row {
    const char* file;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string reason;
    gid_t groupAfter;
    mode_t modeAfter;
    QByteArray content;
  };
  const Row rows[] = {
      {"own.txt", kUser, kGroup, 02664, "", kGroup, 02664, "new"},
      // Root's group cannot be given by the user: the file takes the user's.
      {"own in root's group.txt", kUser, 0, 0664, "", kGroup, 0664, "new"},
      {"theirs.txt", kUser + 1, kGroup, 0666, std::string(messages::kOwnedByOther), kGroup, 0666, "old"},
  };
  for (const Row& r : rows) {
    const QByteArray name = QFile::encodeName(path(r.file));
    put(path(r.file), "old");
    ASSERT_EQ(::chown(name.constData(), r.owner, r.group), 0);
    ASSERT_EQ(::chmod(name.constData(), r.mode), 0);

    EXPECT_EQ(saveAsUser(kUser, kGroup, path(r.file)), r.reason) << r.file;
    const struct stat after = statusOf(path(r.file));
    EXPECT_EQ(get(path(r.file)), r.content) << r.file;
    EXPECT_EQ(after.st_uid, r.owner) << r.file;
    EXPECT_EQ(after.st_gid, r.groupAfter) << r.file;
    EXPECT_EQ(after.st_mode & 07777, r.modeAfter) << r.file;
  }
  EXPECT_EQ(entries(), (QStringList{"own in root's group.txt", "own.txt", "theirs.txt"}));
}

TEST_F(FilesTest, AReplacedFileKeepsItsExtendedAttributes) {
  const QString file = path("tagged.txt");
  put(file, "old");
  const QByteArray name = QFile::encodeName(file);
  if (::setxattr(name.constData(), "user.origin", "scanner", 7, 0) != 0) {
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
  const bool hasAcl = ::setxattr(name.constData(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;

  ASSERT_TRUE(qt::writeWholeFile(file, view("new")).ok);
  char value[64] = {};
  EXPECT_EQ(::getxattr(name.constData(), "user.origin", value, sizeof value), 7);
  EXPECT_STREQ(value, "scanner");
  if (hasAcl) {
    decltype(acl) kept;
    EXPECT_EQ(::getxattr(name.constData(), "system.posix_acl_access", &kept, sizeof kept),
              static_cast<ssize_t>(sizeof acl));
    EXPECT_EQ(std::memcmp(&kept, &acl, sizeof acl), 0);
    EXPECT_EQ(statusOf(file).st_mode & 0777, 0664u) << "the list's mask is the group's bits";
  }
  EXPECT_EQ(get(file), QByteArray("new"));
}

TEST_F(FilesTest, AFailedWriteLeavesTheOldFileAsItWas) {
  const QString readOnly = path("read-only.txt");
  put(readOnly, "keep me");
  ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

  struct Row {
    const char* what;
    QString file;
  };
  const Row rows[] = {
      {"marked read-only (refused to root too)", readOnly},
      {"in a missing folder", path("missing/note.txt")},
      {"a name longer than the file system allows", path(std::string(300, 'n').c_str())},
      {"a folder in the way", folder.path()},
      {"no name", QString()},
  };
  for (const Row& r : rows) {
    const FileWritten written = qt::writeWholeFile(r.file, view("new", 3));
    EXPECT_FALSE(written.ok) << r.what;
    EXPECT_FALSE(written.reason.empty()) << r.what;
  }
  EXPECT_EQ(get(readOnly), QByteArray("keep me"));
  EXPECT_EQ(entries(), QStringList{"read-only.txt"}) << "no temporary file is left behind";
}

TEST_F(FilesTest, ALongNameStillHasRoomForItsTemporaryFile) {
  // 255 bytes, the most a name may have: 85 characters of three bytes each.
  QString name;
  for (int i = 0; i < 85; ++i) name += QStringLiteral("笔");
  const QString file = folder.filePath(name);
  const FileWritten written = qt::writeWholeFile(file, view("new"));
  ASSERT_TRUE(written.ok) << written.reason;
  EXPECT_EQ(get(file), QByteArray("new"));
  EXPECT_EQ(entries(), QStringList{name});
}

TEST_F(FilesTest, WhatIsNoSingleRegularFileIsRefusedAndLeftAlone) {
  const QByteArray pipe = QFile::encodeName(path("pipe"));
  ASSERT_EQ(::mkfifo(pipe.constData(), 0666), 0);
  // A device node where the system lets one be made (root); the row is
  // left out elsewhere.
  const QByteArray device = QFile::encodeName(path("null"));
  const bool haveDevice = ::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  put(path("linked.txt"), "old");
  ASSERT_EQ(::link(QFile::encodeName(path("linked.txt")).constData(),
                   QFile::encodeName(path("other name.txt")).constData()),
            0);
  ASSERT_EQ(::symlink("pipe", QFile::encodeName(path("to pipe")).constData()), 0);
  ASSERT_EQ(::symlink("gone/note.txt", QFile::encodeName(path("to nothing.txt")).constData()), 0);
  ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
  const QStringList before = everything();

  struct Row {
    const char* file;
    std::string reason;
  };
  const Row rows[] = {
      {"pipe", std::string(messages::kNotAFile)},  // never opened, so never waited on
      {"null", std::string(messages::kNotAFile)},
      {"to pipe", std::string(messages::kNotAFile)},
      {"folder", std::strerror(EISDIR)},
      {"linked.txt", std::string(messages::kHardLinked)},  // would part the two names
      {"to nothing.txt", std::string(messages::kLinkToNothing)},
  };
  for (const Row& r : rows) {
    if (std::string_view(r.file) == "null" && !haveDevice) {
      std::cout << "no device node: mknod is not permitted here\n";
      continue;
    }
    const FileWritten written = qt::writeWholeFile(path(r.file), view("new"));
    EXPECT_FALSE(written.ok) << r.file;
    EXPECT_EQ(written.reason, r.reason) << r.file;
  }
  EXPECT_EQ(everything(), before) << "nothing made, nothing removed";
  EXPECT_TRUE(S_ISFIFO(statusOf(path("pipe"), false).st_mode));
  if (haveDevice) {
    EXPECT_TRUE(S_ISCHR(statusOf(path("null"), false).st_mode));
  }
  EXPECT_EQ(statusOf(path("linked.txt")).st_nlink, 2u);
  EXPECT_EQ(get(path("other name.txt")), QByteArray("old"));
  EXPECT_TRUE(everything("folder").isEmpty());
}

TEST_F(FilesTest, ALinkStaysAndTheFileItNamesIsReplaced) {
  ASSERT_TRUE(QDir(folder.path()).mkpath("real"));
  put(path("real/note.txt"), "old");
  ASSERT_EQ(::chmod(QFile::encodeName(path("real/note.txt")).constData(), 0640), 0);
  // A relative link into another folder, and a link to that link.
  ASSERT_EQ(::symlink("real/note.txt", QFile::encodeName(path("link.txt")).constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(path("link.txt")).constData(),
                      QFile::encodeName(path("link to link.txt")).constData()),
            0);

  for (const char* through : {"link.txt", "link to link.txt"}) {
    const FileWritten written = qt::writeWholeFile(path(through), view(through));
    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_EQ(get(path("real/note.txt")), QByteArray(through));
  }
  EXPECT_EQ(QFile::symLinkTarget(path("link.txt")), path("real/note.txt"));
  EXPECT_EQ(QFile::symLinkTarget(path("link to link.txt")), path("link.txt"));
  EXPECT_EQ(statusOf(path("real/note.txt")).st_mode & 07777, 0640u);
  EXPECT_EQ(everything(), (QStringList{"link to link.txt", "link.txt", "real"}));
  EXPECT_EQ(everything("real"), QStringList{"note.txt"}) << "the temporary file was beside the real file";
}

// The system calls that put the bytes on the disk, made to fail or write
// short as a real disk does now and then.
TEST_F(FilesTest, ShortWritesAreCarriedOnAndFailedCallsAreTold) {
  using Write = decltype(qt::WriteCalls::write);
  using Sync = decltype(qt::WriteCalls::fsync);
  const auto writeAtMost = [](std::size_t most) -> Write {
    return [most](int fd, const void* data, std::size_t size) { return ::write(fd, data, std::min(size, most)); };
  };
  // The nth call fails with the error; the others are the real call.
  const auto writeFailing = [](int nth, int error) -> Write {
    return [calls = std::make_shared<int>(0), nth, error](int fd, const void* data, std::size_t size) -> ssize_t {
      if (++*calls == nth) return errno = error, -1;
      return ::write(fd, data, std::min<std::size_t>(size, 4));
    };
  };
  const auto syncFailing = [](int nth, int error) -> Sync {
    return [calls = std::make_shared<int>(0), nth, error](int fd) {
      if (++*calls == nth) return errno = error, -1;
      return ::fsync(fd);
    };
  };
  const auto renameFailing = [](int error) {
    return [error](int, const char*, int, const char*) { return errno = error, -1; };
  };
  const std::string_view oldBytes = "the old sealed text";
  const std::string_view newBytes = "D3D0D130E959E48, longer than a short write";

  struct Row {
    const char* what;
    qt::WriteCalls calls;
    int error;                 // 0 for a save that succeeds
    std::string_view content;  // the file's afterwards
  };
  const Row rows[] = {
      {"a byte at a time", {.write = writeAtMost(1)}, 0, newBytes},
      {"a write interrupted by a signal", {.write = writeFailing(2, EINTR)}, 0, newBytes},
      {"the disk fills midway", {.write = writeFailing(3, ENOSPC)}, ENOSPC, oldBytes},
      {"over quota at once", {.write = writeFailing(1, EDQUOT)}, EDQUOT, oldBytes},
      {"a write that makes no progress", {.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }}, EIO,
       oldBytes},
      {"the file's sync fails", {.fsync = syncFailing(1, EIO)}, EIO, oldBytes},
      {"the rename fails", {.rename = renameFailing(EBUSY)}, EBUSY, oldBytes},
      // The new file is in place, but maybe not on the disk: told, so the
      // user saves again.
      {"the folder's sync fails", {.fsync = syncFailing(2, EIO)}, EIO, newBytes},
      {"the folder cannot be synced", {.fsync = syncFailing(2, EINVAL)}, 0, newBytes},
  };
  const QString file = path("note.txt");
  for (const Row& r : rows) {
    put(file, QByteArray(oldBytes.data(), static_cast<qsizetype>(oldBytes.size())));
    const FileWritten written = qt::writeWholeFile(file, view(newBytes), r.calls);
    EXPECT_EQ(written.ok, r.error == 0) << r.what;
    EXPECT_EQ(written.reason, r.error == 0 ? "" : std::strerror(r.error)) << r.what;
    EXPECT_EQ(get(file).toStdString(), r.content) << r.what;
    EXPECT_EQ(entries(), QStringList{"note.txt"}) << r.what << ": no temporary file is left behind";
  }
}

TEST_F(FilesTest, OnlyOurOwnStaleTemporaryFilesAreCleanedAway) {
  ASSERT_TRUE(QDir(folder.path()).mkdir(".dir.txtseal-Ab12Cd"));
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
  const timespec anHourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  for (const Row& r : rows) {
    const QByteArray name = QFile::encodeName(path(r.name));
    if (r.kind == Link) {
      ASSERT_EQ(::symlink("kept.txt", name.constData()), 0);
    } else {
      put(path(r.name), "left over");
    }
    if (r.kind == Foreign && ::chown(name.constData(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
      std::cout << "cannot give a file to another user here: " << std::strerror(errno) << "\n";
      foreignMade = false;
    }
    if (r.kind == Linked) {
      ASSERT_EQ(::link(name.constData(), QFile::encodeName(path("second name")).constData()), 0);
    }
    if (r.stale) {
      ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), anHourAgo, AT_SYMLINK_NOFOLLOW), 0);
    }
  }
  put(path("kept.txt"), "");

  ASSERT_TRUE(qt::writeWholeFile(path("note.txt"), view("new")).ok);
  for (const Row& r : rows) {
    if (r.kind == Foreign && !foreignMade) continue;
    EXPECT_EQ(!everything().contains(r.name), r.removed) << r.name;
  }
  EXPECT_TRUE(everything().contains(".dir.txtseal-Ab12Cd"));
  EXPECT_EQ(get(path("note.txt")), QByteArray("new"));
}

// A real file system that is full: the system's own refusal, met by every
// write of the temporary file.
class FullDiskTest : public ::testing::Test {
 protected:
  qttest::SmallFileSystem disk;

  void SetUp() override {
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  }
  QByteArray get(const QString& file) const {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
  }
};

TEST_F(FullDiskTest, ASaveThatDoesNotFitSaysWhyAndKeepsTheOldFile) {
  const QString old = disk.path(QStringLiteral("note.txt"));
  const QByteArray oldBytes("D3D0D130E959E48");
  ASSERT_TRUE(qt::writeWholeFile(old, view(oldBytes.constData(), static_cast<std::size_t>(oldBytes.size()))).ok);
  ASSERT_TRUE(disk.fill());

  const std::string longer(6000, 'A');  // more than the page the old file has
  for (const QString& file : {old, disk.path(QStringLiteral("new.txt"))}) {
    const FileWritten written = qt::writeWholeFile(file, view(longer.data(), longer.size()));
    EXPECT_FALSE(written.ok) << file.toStdString();
    EXPECT_EQ(written.reason, std::strerror(ENOSPC)) << file.toStdString();
  }
  EXPECT_EQ(get(old), oldBytes);
  EXPECT_EQ(disk.entries(), (QStringList{"filler", "note.txt"})) << "no temporary file, and no new file";
}
