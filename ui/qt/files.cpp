#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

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
  // Closes at once: 0, or the error of a write the system reports only now.
  int close() {
    const int fd = std::exchange(fd_, -1);
    // After EINTR the descriptor is gone on Linux, and the data was synced.
    return fd < 0 || ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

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

FileOpened openFile(const QString& path) { return openFile(QFile::encodeName(path)); }

FileOpened openFile(const QByteArray& name) {
  // A name with a zero byte in it would open the file named by its start.
  if (name.contains('\0')) return {nullptr, systemReason(ENOENT)};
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

namespace {

FileWritten failed(int error) { return {false, systemReason(error)}; }
FileWritten refused(std::string_view message) { return {false, std::string(message)}; }

// Temporary files are named ".<target's name>.txtseal-XXXXXX", hidden, beside
// the target, and recognisable after a crash.
constexpr std::string_view kTemporaryMark = ".txtseal-";
constexpr std::string_view kRandomCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 6;
constexpr std::size_t kNameMax = 255;
// A temporary file this old is left over from a crash: a save in progress
// writes its own within moments.
constexpr std::time_t kStaleAfterSeconds = 10 * 60;

bool isTemporaryName(std::string_view name) {
  if (name.size() < 2 + kTemporaryMark.size() + kRandomLength || name.front() != '.') return false;
  const std::string_view random = name.substr(name.size() - kRandomLength);
  return name.substr(name.size() - kRandomLength - kTemporaryMark.size(), kTemporaryMark.size()) == kTemporaryMark &&
         random.find_first_not_of(kRandomCharacters) == std::string_view::npos;
}

std::string temporaryName(std::string_view target) {
  // A long name is shortened to leave room for the mark, at a character's
  // start so a leftover still shows a readable name.
  std::size_t keep = std::min(target.size(), kNameMax - 1 - kTemporaryMark.size() - kRandomLength);
  while (keep > 0 && keep < target.size() && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) --keep;
  std::string name(1, '.');
  name.append(target.substr(0, keep)).append(kTemporaryMark);
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kRandomCharacters.size() - 1);
  for (std::size_t i = 0; i < kRandomLength; ++i) name += kRandomCharacters[pick(random)];
  return name;
}

struct DirCloser {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// Removes the user's own temporary files that a crash left in the folder.
// Anything else, also a link or a folder of such a name, stays.
void removeStaleTemporaries(int folder) {
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  const std::unique_ptr<DIR, DirCloser> listing(::fdopendir(copy));
  if (!listing) {
    ::close(copy);
    return;
  }
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!isTemporaryName(entry->d_name)) continue;
    struct stat status {};
    if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1 &&
        now - status.st_mtime >= kStaleAfterSeconds) {
      ::unlinkat(folder, entry->d_name, 0);
    }
  }
}

// The temporary file, removed with the object unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(int folder, std::string name, UniqueFd file)
      : folder_(folder), name_(std::move(name)), file_(std::move(file)) {}
  ~TemporaryFile() {
    if (!placed_) ::unlinkat(folder_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  [[nodiscard]] int fd() const { return file_.get(); }
  [[nodiscard]] const std::string& name() const { return name_; }
  int close() { return file_.close(); }
  void placed() { placed_ = true; }

 private:
  int folder_;
  std::string name_;
  UniqueFd file_;
  bool placed_ = false;
};

// Where the bytes go: the file the path names, through a symbolic link too.
struct Target {
  std::string folder;
  std::string name;
  std::optional<struct stat> existing;  // the file replaced, if there is one
  std::string existingPath;
};

std::optional<FileWritten> findTarget(const std::string& path, Target& target) {
  if (path.empty()) return failed(ENOENT);
  std::string file = path;
  struct stat status {};
  if (::lstat(file.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    struct FreeChars {
      void operator()(char* chars) const { std::free(chars); }
    };
    const std::unique_ptr<char, FreeChars> resolved(::realpath(file.c_str(), nullptr));
    if (!resolved) return errno == ENOENT ? refused(messages::kLinkToNothing) : failed(errno);
    file = resolved.get();
  }
  if (::stat(file.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return failed(EISDIR);
    if (!S_ISREG(status.st_mode)) return refused(messages::kNotAFile);
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failed(EACCES);
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno);
    if (status.st_nlink > 1) return refused(messages::kHardLinked);
    target.existing = status;
    target.existingPath = file;
  } else if (errno != ENOENT) {
    return failed(errno);
  }
  const std::size_t slash = file.rfind('/');
  target.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  target.name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (target.name.empty() || target.name == "." || target.name == "..") return failed(EISDIR);
  return std::nullopt;
}

FileWritten writeAll(const WriteCalls& calls, int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return failed(errno);
    if (wrote == 0) return failed(EIO);  // no progress and no reason: never spin
    done += static_cast<std::size_t>(wrote);
  }
  return {true, {}};
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Best effort: the system refuses some (security.*, trusted.* to a user), and
// the file system may hold none.
void copyExtendedAttributes(const char* from, int to) {
  const auto readInto = [](std::vector<char>& into, const auto& read) {
    for (int attempt = 0; attempt < 4; ++attempt) {  // it may grow between the calls
      const ssize_t size = read(nullptr, 0);
      if (size < 0) return false;
      into.resize(static_cast<std::size_t>(size));
      const ssize_t got = read(into.data(), into.size());
      if (got >= 0) {
        into.resize(static_cast<std::size_t>(got));
        return true;
      }
      if (errno != ERANGE) return false;
    }
    return false;
  };
  std::vector<char> names;
  if (!readInto(names, [&](char* list, std::size_t size) { return ::listxattr(from, list, size); })) return;
  bool hasAccessAcl = false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    hasAccessAcl = hasAccessAcl || std::strcmp(name, kAccessAcl) == 0;
    if (readInto(value, [&](char* data, std::size_t size) { return ::getxattr(from, name, data, size); })) {
      ::fsetxattr(to, name, value.data(), value.size(), 0);
    }
  }
  // The folder's default ACL gave the temporary file one the old file had not.
  if (!hasAccessAcl) ::fremovexattr(to, kAccessAcl);
}

// The replaced file's owner, group, extended attributes and mode go to the
// temporary file. After its bytes, as writing clears the set-user-ID and
// set-group-ID bits and file capabilities; the mode last, as a change of
// owner clears them too.
std::optional<FileWritten> keepAttributes(int fd, const Target& target) {
  const struct stat& old = *target.existing;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // A user cannot give files away. The temporary file is the user's own,
    // which keeps the owner when the old file was the user's too; a file of
    // someone else's is not taken over.
    if (old.st_uid != ::geteuid()) return errno == EPERM ? refused(messages::kOwnedByOther) : failed(errno);
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Not one of the user's groups: the file takes the user's group.
    }
  }
  copyExtendedAttributes(target.existingPath.c_str(), fd);
  if (::fchmod(fd, old.st_mode & 07777) != 0) return failed(errno);
  return std::nullopt;
}

}  // namespace

FileWritten writeWholeFile(const QString& path, ByteView bytes, const WriteCalls& calls) {
  Target target;
  if (std::optional<FileWritten> refusal = findTarget(QFile::encodeName(path).toStdString(), target)) {
    return std::move(*refusal);
  }

  // A folder the user may write into but not list is still written into,
  // without the listing's clean-up and sync.
  int folderFd = ::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool listable = folderFd >= 0;
  if (!listable && errno == EACCES) folderFd = ::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const UniqueFd folder(folderFd);
  if (!folder) return failed(errno);
  if (listable) removeStaleTemporaries(folder.get());

  // A new file gets the mode any new file gets (umask, the folder's default
  // ACL); a replacement is the user's alone until it takes the old one's.
  const mode_t createMode = target.existing ? 0600 : 0666;
  std::optional<TemporaryFile> temporary;
  for (int attempt = 0; !temporary; ++attempt) {
    std::string name = temporaryName(target.name);
    UniqueFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
    if (file) {
      temporary.emplace(folder.get(), std::move(name), std::move(file));
    } else if (errno != EEXIST || attempt == 100) {
      return failed(errno);
    }
  }

  if (FileWritten written = writeAll(calls, temporary->fd(), bytes); !written.ok) return written;
  if (target.existing) {
    if (std::optional<FileWritten> refusal = keepAttributes(temporary->fd(), target)) return std::move(*refusal);
  }
  if (calls.fsync(temporary->fd()) != 0) return failed(errno);
  if (const int error = temporary->close()) return failed(error);
  if (calls.rename(folder.get(), temporary->name().c_str(), folder.get(), target.name.c_str()) != 0) {
    return failed(errno);
  }
  temporary->placed();
  // The rename itself is on the disk only once the folder is synced. A file
  // system that cannot sync folders says EINVAL; any other failure is told,
  // though the new file is in place, so the user saves again.
  if (listable && calls.fsync(folder.get()) != 0 && errno != EINVAL) return failed(errno);
  return {true, {}};
}

}  // namespace txtseal::ui::qt
