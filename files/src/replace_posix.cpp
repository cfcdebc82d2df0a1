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

#include "files/interrupt.h"
#include "files/replace.h"
#include "files/unique_fd.h"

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
};

Outcome findTarget(const std::string& path, Target& target) {
  if (path.empty()) return failed(ENOENT);
  struct stat status {};
  // What the path leads to, as it is opened: /dev/stdout is a link to a pipe
  // or a terminal that no name resolves.
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return {Problem::NotRegular, 0};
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

// A user cannot give files away, so a replacement of another user's file
// would take it over; root can give it back.
bool couldGiveBack(const struct stat& old) { return old.st_uid == ::geteuid() || ::geteuid() == 0; }

// The old file's owner and group go to the temporary file before its bytes,
// so that another user's file is refused before anything is written.
Outcome takeOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // The temporary file is the user's own, which keeps the owner when the
    // old file was the user's too; a file of someone else's is not taken over.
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

// The value of an extended attribute of an open file; empty when it has none.
std::vector<char> attributeOf(int fd, const char* name) {
  std::vector<char> value;
  for (int attempt = 0; attempt < 4; ++attempt) {  // it may grow between the calls
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size <= 0) return {};
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return {};
  }
  return {};
}

// What any new file in the folder gets: mode 0666 less the umask, or what the
// folder's default access list gives. Found by making an empty file the usual
// way and removing it at once, since the umask cannot be read without
// changing it, and the access lists' rules are the system's.
struct NewFileAccess {
  mode_t mode = 0;
  std::vector<char> acl;  // empty when the folder gives none
};

std::optional<NewFileAccess> newFileAccess(int folder, std::string_view target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporaryName(target);
    const UniqueFd probe(::openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!probe) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    NewFileAccess access;
    struct stat status {};
    const bool known = ::fstat(probe.get(), &status) == 0;
    access.mode = status.st_mode & 07777;
    access.acl = attributeOf(probe.get(), kAccessAcl);
    ::unlinkat(folder, name.c_str(), 0);
    if (!known) return std::nullopt;
    return access;
  }
  return std::nullopt;
}

// The folder the temporary goes into, and whether the user may write there.
struct Folder {
  UniqueFd fd;
  bool listable = false;  // a folder that can be listed can be synced too
};

Outcome openFolder(const Target& target, Folder& folder) {
  // A folder the user may write into but not list is still written into,
  // without the listing's clean-up and sync.
  folder.fd = UniqueFd(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  folder.listable = static_cast<bool>(folder.fd);
  if (!folder.listable && errno == EACCES) {
    folder.fd = UniqueFd(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (!folder.fd) return failed(errno);
  return {};
}

}  // namespace

struct Replacement::State {
  SystemCalls calls;
  Target target;
  Folder folder;
  UniqueFd file;
  std::string temporary;  // the temporary file's name in the folder
  interrupt::Registration interrupted;  // removes the temporary if the program is stopped
  NewFileAccess newAccess;  // for a new file: what it gets once in place
  bool placed = false;

  explicit State(const SystemCalls& systemCalls) : calls(systemCalls) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (file) calls.close(file.release());
    if (!temporary.empty() && !placed) ::unlinkat(folder.fd.get(), temporary.c_str(), 0);
  }
};

void Replacement::End::operator()(State* state) const { delete state; }

Outcome Replacement::check(const Path& path) {
  Target target;
  if (const Outcome found = findTarget(path, target); !found) return found;
  Folder folder;
  if (const Outcome opened = openFolder(target, folder); !opened) return opened;
  if (::faccessat(folder.fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return failed(errno);
  if (target.existing && !couldGiveBack(*target.existing)) return {Problem::OthersFile, EPERM};
  return {};
}

Replacement Replacement::begin(const Path& path, const SystemCalls& calls) {
  Owned state(new State(calls));
  Target& target = state->target;
  if (const Outcome found = findTarget(path, target); !found) return {nullptr, found};
  if (const Outcome opened = openFolder(target, state->folder); !opened) return {nullptr, opened};
  const int folder = state->folder.fd.get();
  if (state->folder.listable) removeStaleTemporaries(folder);

  if (!target.existing) {
    const std::optional<NewFileAccess> access = newFileAccess(folder, target.name);
    if (!access) return {nullptr, failed(errno)};
    state->newAccess = *access;
  }
  // The temporary holds the text before it is in place: the user's alone
  // until then, whatever the folder and the umask would give a new file.
  for (int attempt = 0; !state->file; ++attempt) {
    std::string name = temporaryName(target.name);
    state->file = UniqueFd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (state->file) {
      state->temporary = std::move(name);
      state->interrupted = interrupt::Registration::temporary(folder, state->temporary.c_str());
    } else if (errno != EEXIST || attempt == 100) {
      return {nullptr, failed(errno)};
    }
  }
  // A folder's default access list gives the temporary entries of its own;
  // it has none until it takes the new file's access at the commit.
  if (!attributeOf(state->file.get(), kAccessAcl).empty()) ::fremovexattr(state->file.get(), kAccessAcl);
  if (::fchmod(state->file.get(), 0600) != 0) return {nullptr, failed(errno)};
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
  const int fd = state.file.get();
  if (state.target.existing) {
    // After the bytes, as writing clears file capabilities, and the mode
    // last: writing and a change of owner clear the set-user-ID and
    // set-group-ID bits.
    copyExtendedAttributes(state.target.existingPath.c_str(), fd);
    if (::fchmod(fd, state.target.existing->st_mode & 07777) != 0) return fail(failed(errno));
  } else {
    const NewFileAccess& access = state.newAccess;
    if (!access.acl.empty()) ::fsetxattr(fd, kAccessAcl, access.acl.data(), access.acl.size(), 0);
    if (::fchmod(fd, access.mode) != 0) return fail(failed(errno));
  }
  if (state.calls.fsync(fd) != 0) return fail(failed(errno));
  // Closing may tell of a write the system could not finish: an error of a
  // network file system, a disk that filled at the last moment.
  const int closeResult = state.calls.close(state.file.release());
  if (closeResult != 0 && errno != EINTR) return fail(failed(errno));
  const int folder = state.folder.fd.get();
  if (state.calls.rename(folder, state.temporary.c_str(), folder, state.target.name.c_str()) != 0) {
    return fail(failed(errno));
  }
  state.placed = true;
  state.interrupted.release();
  // The rename itself is on the disk only once the folder is synced. A file
  // system that cannot sync folders says EINVAL; any other failure is told,
  // though the new file is in place, so the user saves again.
  if (state.folder.listable && state.calls.fsync(folder) != 0 && errno != EINVAL) return fail(failed(errno));
  state_.reset();
  return outcome_;
}

}  // namespace txtseal::files
