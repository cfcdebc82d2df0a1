// Save onto a real file system that is full (a small tmpfs), through the
// windows' own file layer: the system's refusal is told and the old file
// stays whole.
#include <gtest/gtest.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <string>

#include "small_file_system.h"
#include "system_files.h"

using namespace txtseal;
using namespace txtseal::ui;

namespace {

ByteView view(const char* bytes, std::size_t n) { return {reinterpret_cast<const std::uint8_t*>(bytes), n}; }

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

}  // namespace

TEST_F(FullDiskTest, ASaveThatDoesNotFitSaysWhyAndKeepsTheOldFile) {
  const QString old = disk.path(QStringLiteral("note.txt"));
  const QByteArray oldBytes("D3D0D130E959E48");
  ASSERT_TRUE(replaceSystemFile(old.toStdString(), view(oldBytes.constData(), static_cast<std::size_t>(oldBytes.size()))).ok);
  ASSERT_TRUE(disk.fill());

  const std::string longer(6000, 'A');  // more than the page the old file has
  for (const QString& file : {old, disk.path(QStringLiteral("new.txt"))}) {
    const FileWritten written = replaceSystemFile(file.toStdString(), view(longer.data(), longer.size()));
    EXPECT_FALSE(written.ok) << file.toStdString();
    EXPECT_EQ(written.reason, std::strerror(ENOSPC)) << file.toStdString();
  }
  EXPECT_EQ(get(old), oldBytes);
  EXPECT_EQ(disk.entries(), (QStringList{"filler", "note.txt"})) << "no temporary file, and no new file";
}
