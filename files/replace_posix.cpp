#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "replace.h"
#include "unique_fd.h"

namespace txtseal::files {

namespace {

Outcome failed(int error) { return {Problem::System, error}; }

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

// Where the bytes go: the file the path names, through a symbolic link too.
struct Target {
  std::string folder;
  std::string name;
  std::optional<struct stat> existing;  // the file replaced, if there is one
  std::string existingPath;
  bool direct = false;  // a device or pipe written into as it is
};

Outcome findTarget(const std::string& path, Devices devices, Target& target) {
  if (path.empty()) return failed(ENOENT);
  struct stat status {};
  // Opened as the path names it: /dev/stdout is a link no name resolves.
  if (devices == Devices::WriteDirectly && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
      !S_ISDIR(status.st_mode)) {
    target.direct = true;
    return {};
  }
  std::string file = path;
  if (::lstat(file.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    struct FreeChars {
      void operator()(char* chars) const { std::free(chars); }
    };
    const std::unique_ptr<char, FreeChars> resolved(::realpath(file.c_str(), nullptr));
    if (!resolved) return errno == ENOENT ? Outcome{Problem::DanglingLink, ENOENT} : failed(errno);
    file = resolved.get();
  }
  if (::stat(file.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {Problem::IsFolder, EISDIR};
    if (!S_ISREG(status.st_mode)) return {Problem::NotRegular, 0};
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return {Problem::ReadOnly, EACCES};
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno);
    if (status.st_nlink > 1) return {Problem::HardLinked, 0};
    target.existing = status;
    target.existingPath = file;
  } else if (errno != ENOENT) {
    return failed(errno);
  }
  const std::size_t slash = file.rfind('/');
  target.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  target.name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (target.name.empty() || target.name == "." || target.name == "..") return {Problem::IsFolder, EISDIR};
  return {};
}

// The old file's owner and group go to the temporary file before its bytes,
// so that another user's file is refused before anything is written.
Outcome takeOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // A user cannot give files away. The temporary file is the user's own,
    // which keeps the owner when the old file was the user's too; a file of
    // someone else's is not taken over.
    if (old.st_uid != ::geteuid()) return errno == EPERM ? Outcome{Problem::OthersFile, EPERM} : failed(errno);
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Not one of the user's groups: the file takes the user's group.
    }
  }
  return {};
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

}  // namespace

struct Replacement::State {
  SystemCalls calls;
  Target target;
  UniqueFd folder;
  bool listable = false;  // a folder that can be listed can be synced too
  UniqueFd file;
  std::string temporary;  // the temporary file's name in the folder; none when written directly
  bool placed = false;

  explicit State(const SystemCalls& systemCalls) : calls(systemCalls) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (!temporary.empty() && !placed) ::unlinkat(folder.get(), temporary.c_str(), 0);
  }
};

void Replacement::End::operator()(State* state) const { delete state; }

Replacement Replacement::begin(const Path& path, Devices devices, const SystemCalls& calls) {
  Owned state(new State(calls));
  Target& target = state->target;
  if (const Outcome found = findTarget(path, devices, target); !found) return {nullptr, found};

  if (target.direct) {
    state->file = UniqueFd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!state->file) return {nullptr, failed(errno)};
    return {std::move(state), {}};
  }

  // A folder the user may write into but not list is still written into,
  // without the listing's clean-up and sync.
  state->folder = UniqueFd(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  state->listable = static_cast<bool>(state->folder);
  if (!state->listable && errno == EACCES) {
    state->folder = UniqueFd(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (!state->folder) return {nullptr, failed(errno)};
  if (state->listable) removeStaleTemporaries(state->folder.get());

  // A new file gets the mode any new file gets (umask, the folder's default
  // ACL); a replacement is the user's alone until it takes the old one's.
  const mode_t createMode = target.existing ? 0600 : 0666;
  for (int attempt = 0; !state->file; ++attempt) {
    std::string name = temporaryName(target.name);
    state->file =
        UniqueFd(::openat(state->folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
    if (state->file) {
      state->temporary = std::move(name);
    } else if (errno != EEXIST || attempt == 100) {
      return {nullptr, failed(errno)};
    }
  }
  if (target.existing) {
    if (const Outcome owned = takeOwner(state->file.get(), *target.existing); !owned) return {nullptr, owned};
  }
  return {std::move(state), {}};
}

Outcome Replacement::write(ByteView bytes) {
  if (!outcome_) return outcome_;
  if (!state_) return failed(EBADF);  // committed already
  const int fd = state_->file.get();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = state_->calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return fail(failed(errno));
    if (wrote == 0) return fail(failed(EIO));  // no progress and no reason: never spin
    done += static_cast<std::size_t>(wrote);
  }
  return outcome_;
}

Outcome Replacement::commit() {
  if (!outcome_) return outcome_;
  if (!state_) return failed(EBADF);
  State& state = *state_;
  if (state.temporary.empty()) {
    // Written directly: a device or a pipe has nothing to sync.
    if (const int error = state.file.close()) return fail(failed(error));
    state_.reset();
    return outcome_;
  }
  const int fd = state.file.get();
  if (state.target.existing) {
    // After the bytes, as writing clears file capabilities, and the mode
    // last: writing and a change of owner clear the set-user-ID and
    // set-group-ID bits.
    copyExtendedAttributes(state.target.existingPath.c_str(), fd);
    if (::fchmod(fd, state.target.existing->st_mode & 07777) != 0) return fail(failed(errno));
  }
  if (state.calls.fsync(fd) != 0) return fail(failed(errno));
  if (const int error = state.file.close()) return fail(failed(error));
  const int folder = state.folder.get();
  if (state.calls.rename(folder, state.temporary.c_str(), folder, state.target.name.c_str()) != 0) {
    return fail(failed(errno));
  }
  state.placed = true;
  // The rename itself is on the disk only once the folder is synced. A file
  // system that cannot sync folders says EINVAL; any other failure is told,
  // though the new file is in place, so the user saves again.
  if (state.listable && state.calls.fsync(folder) != 0 && errno != EINVAL) return fail(failed(errno));
  state_.reset();
  return outcome_;
}

}  // namespace txtseal::files
