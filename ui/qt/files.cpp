/*
 * Opens regular files for reading through POSIX calls and hands each out as a FileReader that
 * reads at an offset, then builds whole-file reading on that reader and turns
 * files::replaceWhole's outcome into the window's text. openFile refuses anything but a regular
 * file below kFileSizeLimit before a reader exists, so every PosixReader holds the size seen at
 * open. readWholeFile sizes its buffer from that size and trims it to what was actually read.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "files/unique_fd.h"
#include "messages.h"

namespace txtseal::ui::qt {

using files::UniqueFd;

namespace {

// The C library's text for an errno code, used wherever the system gave the reason.
std::string systemReason(int error) { return std::strerror(error); }

class PosixReader final : public FileReader {
 public:
  PosixReader(UniqueFd file, std::int64_t size) : file_(std::move(file)), size_(size) {}
  [[nodiscard]] std::int64_t size() const override { return size_; }
  std::optional<std::size_t> readAt(std::int64_t offset, std::span<std::uint8_t> into,
                                    std::string& reason) override {
    // A read cut short by a signal is retried; a short or zero count is returned as it is, zero
    // meaning the end of the file.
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

FileOpened openFile(const QString& path) { return openFile(QFile::encodeName(path)); }

FileOpened openFile(const QByteArray& name) {
  // A name with a zero byte in it would open the file named by its start.
  if (name.contains('\0')) return {nullptr, systemReason(ENOENT)};
  // Not blocking: a named pipe is refused below instead of waiting for a writer.
  UniqueFd file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) return {nullptr, systemReason(errno)};
  // The checks go by the descriptor already open, so they describe the same file that is later
  // read.
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return {nullptr, systemReason(errno)};
  if (S_ISDIR(status.st_mode)) return {nullptr, systemReason(EISDIR)};
  if (!S_ISREG(status.st_mode)) return {nullptr, std::string(messages::kNotAFile)};
  // A size equal to kFileSizeLimit is refused as well.
  if (status.st_size >= kFileSizeLimit) return {nullptr, std::string(messages::kFileTooLarge)};
  return {std::make_unique<PosixReader>(std::move(file), status.st_size), {}};
}

FileContent readWholeFile(const QString& path) {
  FileOpened opened = openFile(path);
  if (!opened.reader) return {false, {}, std::move(opened.reason)};
  // The buffer takes the size seen at open: a file grown since is read only that far, and one cut
  // shorter ends the loop early and is trimmed by the resize below.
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
  const files::Outcome outcome = files::replaceWhole(QFile::encodeName(path).toStdString(), bytes);
  // The outcome converts to success; for Problem::None saveFailure gives an empty reason.
  return {static_cast<bool>(outcome), saveFailure(outcome)};
}

std::string saveFailure(const files::Outcome& outcome) {
  switch (outcome.problem) {
    case files::Problem::None: return {};
    case files::Problem::NotRegular: return std::string(messages::kNotAFile);
    case files::Problem::HardLinked: return std::string(messages::kHardLinked);
    case files::Problem::DanglingLink: return std::string(messages::kLinkToNothing);
    case files::Problem::OthersFile: return std::string(messages::kOwnedByOther);
    case files::Problem::IsFolder:
    case files::Problem::ReadOnly:
    // These have no message of their own and fall through to the system's text for outcome.error.
    case files::Problem::System: break;
  }
  return systemReason(outcome.error);
}

}  // namespace txtseal::ui::qt
