#include "system_files.h"

#include <memory>

#include "files/read.h"
#include "files/system.h"
#include "messages.h"

namespace txtseal::ui {

namespace {

// Import's reasons: a folder or a device is no file to import either.
std::string readFailure(const files::Outcome& outcome) {
  switch (outcome.problem) {
    case files::Problem::IsFolder:
    case files::Problem::NotRegular: return std::string(messages::kNotAFile);
    default: return files::systemReason(outcome.error);
  }
}

class SystemReader final : public FileReader {
 public:
  SystemReader(files::Reader reader, std::int64_t size) : reader_(std::move(reader)), size_(size) {}
  [[nodiscard]] std::int64_t size() const override { return size_; }
  std::optional<std::size_t> readAt(std::int64_t offset, std::span<std::uint8_t> into,
                                    std::string& reason) override {
    std::size_t got = 0;
    if (const files::Outcome read = reader_.readAt(static_cast<std::uint64_t>(offset), into, got); !read) {
      reason = readFailure(read);
      return std::nullopt;
    }
    return got;
  }

 private:
  files::Reader reader_;
  std::int64_t size_;
};

}  // namespace

FileOpened openSystemFile(const std::string& path) {
  // A name with a zero byte in it would open the file named by its start.
  if (path.empty() || path.find('\0') != std::string::npos) return {nullptr, files::systemReason(files::kNoSuchFile)};
  files::Reader reader = files::Reader::open(files::pathOf(path), files::Reader::Accept::RegularFiles);
  if (!reader.outcome()) return {nullptr, readFailure(reader.outcome())};
  const auto size = static_cast<std::int64_t>(*reader.size());
  if (size >= kFileSizeLimit) return {nullptr, std::string(messages::kFileTooLarge)};
  return {std::make_unique<SystemReader>(std::move(reader), size), {}};
}

FileWritten replaceSystemFile(const std::string& path, ByteView bytes) {
  const files::Outcome outcome = files::replaceWhole(files::pathOf(path), bytes);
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
  return files::systemReason(outcome.error);
}

}  // namespace txtseal::ui
