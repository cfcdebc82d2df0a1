// A tmpfs of a few pages, mounted for one test and filled up for real, so a
// save meets the system's own "no space left" instead of a pretended one.
// Mounting needs root; where it is not permitted, reason() says so and the
// test skips.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <string>

namespace txtseal::qttest {

class SmallFileSystem {
 public:
  SmallFileSystem() {
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/txtseal-small-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
      reason_ = std::string("mkdtemp: ") + std::strerror(errno);
      return;
    }
    folder_ = folder;
    if (::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
      reason_ = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    // A dialog's folder watcher may still hold it for a moment: detached then.
    if (mounted_ && ::umount(folder_.constData()) != 0) ::umount2(folder_.constData(), MNT_DETACH);
    if (!folder_.isEmpty()) ::rmdir(folder_.constData());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] const std::string& reason() const { return reason_; }
  [[nodiscard]] QString path(const QString& name) const { return QFile::decodeName(folder_) + "/" + name; }
  [[nodiscard]] QStringList entries() const {
    return QDir(QFile::decodeName(folder_)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // Writes a file named "filler" until the file system refuses another byte.
  [[nodiscard]] bool fill() const {
    const QByteArray name = QFile::encodeName(path(QStringLiteral("filler")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char block[4096] = {};
    std::size_t size = sizeof block;
    bool full = false;
    for (;;) {
      const ssize_t wrote = ::write(fd, block, size);
      if (wrote > 0) continue;
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0 && errno == ENOSPC && size > 1) {
        size = 1;  // the last page's tail
        continue;
      }
      full = wrote < 0 && errno == ENOSPC;
      break;
    }
    ::close(fd);
    return full;
  }

 private:
  QByteArray folder_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace txtseal::qttest
