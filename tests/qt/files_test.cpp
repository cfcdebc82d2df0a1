#include "files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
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

// The replacement's outcomes in the window's words: its own where it says
// why it refused, the system's otherwise.
TEST(SaveFailure, EachProblemIsToldInTheWindowsWords) {
  using files::Problem;
  struct Row {
    files::Outcome outcome;
    std::string reason;
  };
  const Row rows[] = {
      {{Problem::None, 0}, ""},
      {{Problem::IsFolder, EISDIR}, std::strerror(EISDIR)},
      {{Problem::NotRegular, 0}, std::string(messages::kNotAFile)},
      {{Problem::ReadOnly, EACCES}, std::strerror(EACCES)},
      {{Problem::HardLinked, 0}, std::string(messages::kHardLinked)},
      {{Problem::DanglingLink, ENOENT}, std::string(messages::kLinkToNothing)},
      {{Problem::OthersFile, EPERM}, std::string(messages::kOwnedByOther)},
      {{Problem::System, ENOSPC}, std::strerror(ENOSPC)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(qt::saveFailure(r.outcome), r.reason) << static_cast<int>(r.outcome.problem);
  }
}

TEST_F(FilesTest, ASaveReplacesTheFileOrSaysWhyNot) {
  const QString file = path("note.txt");
  ASSERT_TRUE(qt::writeWholeFile(file, view("old")).ok);
  const FileWritten written = qt::writeWholeFile(file, view("D3D0D130E959E48"));
  ASSERT_TRUE(written.ok) << written.reason;
  EXPECT_EQ(get(file), QByteArray("D3D0D130E959E48"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
  EXPECT_EQ(qt::writeWholeFile(path("pipe"), view("new")).reason, messages::kNotAFile);
  EXPECT_EQ(entries(), QStringList{"note.txt"});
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
