#include "files.h"

#include "encoding.h"
#include "handles.h"
#include "messages.h"

namespace txtseal::ui::win32 {

namespace {

constexpr DWORD kChunk = 1u << 24;

class Win32Reader final : public FileReader {
 public:
  Win32Reader(UniqueFile file, std::int64_t size) : file_(std::move(file)), size_(size) {}
  [[nodiscard]] std::int64_t size() const override { return size_; }
  std::optional<std::size_t> readAt(std::int64_t offset, std::span<std::uint8_t> into,
                                    std::string& reason) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const DWORD want = into.size() < kChunk ? static_cast<DWORD>(into.size()) : kChunk;
    DWORD got = 0;
    if (!ReadFile(file_.get(), into.data(), want, &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return 0;
      reason = systemReason(error);
      return std::nullopt;
    }
    return got;
  }

 private:
  UniqueFile file_;
  std::int64_t size_;
};

}  // namespace

FileOpened openFile(const std::wstring& path) {
  if (files::isDevicePath(path)) return {nullptr, std::string(messages::kNotAFile)};
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return {nullptr, systemReason(GetLastError())};
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return {nullptr, std::string(messages::kNotAFile)};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return {nullptr, systemReason(GetLastError())};
  if (size.QuadPart >= kFileSizeLimit) return {nullptr, std::string(messages::kFileTooLarge)};
  return {std::make_unique<Win32Reader>(std::move(file), size.QuadPart), {}};
}

FileWritten writeWholeFile(const std::wstring& path, ByteView bytes) {
  const files::Outcome outcome = files::replaceWhole(path, bytes);
  return {static_cast<bool>(outcome), saveFailure(outcome)};
}

std::string saveFailure(const files::Outcome& outcome) {
  switch (outcome.problem) {
    case files::Problem::None: return {};
    // Neither a folder nor a device is a file to save into.
    case files::Problem::IsFolder:
    case files::Problem::NotRegular: return std::string(messages::kNotAFile);
    case files::Problem::HardLinked: return std::string(messages::kHardLinked);
    case files::Problem::DanglingLink: return std::string(messages::kLinkToNothing);
    case files::Problem::OthersFile: return std::string(messages::kOwnedByOther);
    case files::Problem::ReadOnly:
    case files::Problem::System: break;
  }
  return systemReason(outcome.error);
}

}  // namespace txtseal::ui::win32
