/*
 * Reads a path or standard input through a Windows handle, either in a stream or at given offsets.
 * open refuses device names before it opens anything. It also refuses folders and, when only
 * regular files are accepted, any handle that is not a disk file. Only disk files get a size. A
 * Reader that failed to open keeps no State, and read and readAt return its stored Outcome. Each
 * ReadFile asks for at most kChunk bytes.
 */
#include <windows.h>

#include "files/read.h"
#include "files/system.h"

namespace txtseal::files {

namespace {

// A single ReadFile is capped at 16 MiB because its length is a DWORD and cannot hold a larger
// size_t.
constexpr DWORD kChunk = 1u << 24;

Outcome failed(DWORD error) { return {Problem::System, error}; }

}  // namespace

struct Reader::State {
  UniqueHandle owned;
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::optional<std::uint64_t> size;
};

Reader::Reader(std::unique_ptr<State> state, Outcome outcome) : state_(std::move(state)), outcome_(outcome) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Reader Reader::open(const Path& path, Accept accept) {
  auto state = std::make_unique<State>();
  // A device is known by its name alone where only a file will do: opening a
  // port or a pipe is not harmless.
  if (accept == Accept::RegularFiles && isDevicePath(path)) return {nullptr, {Problem::NotRegular, 0}};
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it can be told apart.
  state->owned = UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!state->owned) return {nullptr, failed(GetLastError())};
  state->handle = state->owned.get();
  BY_HANDLE_FILE_INFORMATION information{};
  // If the information cannot be read, the folder check is skipped and opening goes on.
  if (GetFileInformationByHandle(state->handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {nullptr, {Problem::IsFolder, ERROR_ACCESS_DENIED}};
  }
  LARGE_INTEGER size{};
  // Pipes and consoles have no size here; they are refused only when accept asks for regular
  // files.
  if (GetFileType(state->handle) == FILE_TYPE_DISK) {
    if (!GetFileSizeEx(state->handle, &size)) return {nullptr, failed(GetLastError())};
    state->size = static_cast<std::uint64_t>(size.QuadPart);
  } else if (accept == Accept::RegularFiles) {
    return {nullptr, {Problem::NotRegular, 0}};
  }
  return {std::move(state), {}};
}

Reader Reader::standardInput() {
  auto state = std::make_unique<State>();
  // The standard handle is not owned and is not checked for being a folder.
  state->handle = GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER size{};
  if (GetFileType(state->handle) == FILE_TYPE_DISK && GetFileSizeEx(state->handle, &size)) {
    state->size = static_cast<std::uint64_t>(size.QuadPart);
  }
  return {std::move(state), {}};
}

std::optional<std::uint64_t> Reader::size() const { return state_ ? state_->size : std::nullopt; }

Outcome Reader::read(std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  if (!state_) return outcome_;
  DWORD n = 0;
  const DWORD want = into.size() < kChunk ? static_cast<DWORD>(into.size()) : kChunk;
  if (!ReadFile(state_->handle, into.data(), want, &n, nullptr)) {
    const DWORD error = GetLastError();
    // A closed pipe or end of file counts as end of input, with got left at 0.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};  // the writer is done
    return failed(error);
  }
  got = n;
  return {};
}

Outcome Reader::readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  // A synchronous handle moves its position with a positioned read: it is
  // put back afterwards.
  got = 0;
  if (!state_) return outcome_;
  const HANDLE handle = state_->handle;
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return failed(GetLastError());
  while (got < into.size()) {
    OVERLAPPED at{};
    const std::uint64_t where = offset + got;
    // The 64-bit offset is split into two DWORDs. For example, 0x100000010 becomes Offset 0x10 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const std::size_t left = into.size() - got;
    DWORD n = 0;
    if (!ReadFile(handle, into.data() + got, left < kChunk ? static_cast<DWORD>(left) : kChunk, &n, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      // The position is put back before the error is returned, so a later read continues where it
      // stood.
      SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
      return failed(error);
    }
    // Zero bytes read means end of file, so got stays short of into.size().
    if (n == 0) break;
    got += n;
  }
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) return failed(GetLastError());
  return {};
}

}  // namespace txtseal::files
