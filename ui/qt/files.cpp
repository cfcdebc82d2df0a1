#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <utility>

#include "messages.h"

namespace txtseal::ui::qt {

namespace {

// An open file descriptor, closed with the object.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string systemReason(int error) { return std::strerror(error); }


}  // namespace

namespace {

class PosixReader final : public FileReader {
 public:
  PosixReader(UniqueFd file, std::int64_t size) : file_(std::move(file)), size_(size) {}
  [[nodiscard]] std::int64_t size() const override { return size_; }
  std::optional<std::size_t> readAt(std::int64_t offset, std::span<std::uint8_t> into,
                                    std::string& reason) override {
    for (;;) {
      const ssize_t got = ::pread(file_.get(), into.data(), into.size(), static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      reason = systemReason(errno);
      return std::nullopt;
    }
  }

 private:
  UniqueFd file_;
  std::int64_t size_;
};

}  // namespace

FileOpened openFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Not blocking: a named pipe is refused below instead of waiting for a writer.
  UniqueFd file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) return {nullptr, systemReason(errno)};
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return {nullptr, systemReason(errno)};
  if (S_ISDIR(status.st_mode)) return {nullptr, systemReason(EISDIR)};
  if (!S_ISREG(status.st_mode)) return {nullptr, std::string(messages::kNotAFile)};
  if (status.st_size >= kFileSizeLimit) return {nullptr, std::string(messages::kFileTooLarge)};
  return {std::make_unique<PosixReader>(std::move(file), status.st_size), {}};
}

FileContent readWholeFile(const QString& path) {
  FileOpened opened = openFile(path);
  if (!opened.reader) return {false, {}, std::move(opened.reason)};
  FileContent content{true, Bytes(static_cast<std::size_t>(opened.reader->size())), {}};
  std::size_t done = 0;
  while (done < content.bytes.size()) {
    const std::optional<std::size_t> got = opened.reader->readAt(
        static_cast<std::int64_t>(done), std::span(content.bytes).subspan(done), content.reason);
    if (!got) return {false, {}, std::move(content.reason)};
    if (*got == 0) break;  // the file was cut meanwhile
    done += *got;
  }
  content.bytes.resize(done);
  return content;
}

FileWritten writeWholeFile(const QString& path, ByteView bytes) {
  const QByteArray name = QFile::encodeName(path);
  struct stat status {};
  if (::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
      (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return {false, systemReason(EACCES)};
  }

  // The temporary file takes the target's permissions and is removed unless
  // the commit renames it into place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {false, file.errorString().toStdString()};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const qint64 wrote = file.write(reinterpret_cast<const char*>(bytes.data() + done),
                                    static_cast<qint64>(bytes.size() - done));
    if (wrote <= 0) return {false, file.errorString().toStdString()};
    done += static_cast<std::size_t>(wrote);
  }
  if (!file.commit()) return {false, file.errorString().toStdString()};
  return {true, {}};
}

}  // namespace txtseal::ui::qt
