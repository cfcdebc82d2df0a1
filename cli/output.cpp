// Outputs, the same on every platform: a named file through the shared
// replacement, standard output written as it comes or held until commit.
#include <optional>

#include "system.h"
#include "system_platform.h"

namespace txtseal::cli {

namespace {

std::string reasonOf(const files::Outcome& outcome) {
  switch (outcome.problem) {
    case files::Problem::None: return {};
    case files::Problem::IsFolder: return "Is a directory";
    case files::Problem::NotRegular: return "not a regular file";
    case files::Problem::ReadOnly: return "the file is read-only";
    case files::Problem::HardLinked:
      return "the file has several hard links, which replacing it would part; write to a new name";
    case files::Problem::DanglingLink: return "a symbolic link to a file that does not exist";
    case files::Problem::OthersFile: return "another user's file, which could not be given back to its owner";
    case files::Problem::System: break;
  }
  return platform::systemReason(outcome.error);
}

Done doneOf(const files::Outcome& outcome) {
  if (outcome) return {};
  return {false, reasonOf(outcome)};
}

// Standard output: written as it comes where a failure can take it back or
// nobody sees it, held until commit where a reader would see a partial result.
class StandardOutput {
 public:
  StandardOutput() : kind_(platform::standardOutputKind()) {}
  ~StandardOutput() {
    if (!committed_ && kind_.start) platform::cutStandardOutputBack(*kind_.start);
  }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  Done write(ByteView bytes) {
    if (!kind_.direct) {
      kept_.insert(kept_.end(), bytes.begin(), bytes.end());
      return {};
    }
    return platform::writeStandardOutput(bytes);
  }

  Done commit() {
    Done done = kind_.direct ? Done{} : platform::writeStandardOutput(kept_);
    committed_ = done.ok;
    return done;
  }

 private:
  platform::StandardOutputKind kind_;
  bool committed_ = false;
  Bytes kept_;
};

}  // namespace

struct Output::State {
  std::optional<files::Replacement> named;
  std::optional<StandardOutput> standard;
};

Output::Output() = default;
Output::~Output() = default;

Done Output::open(const std::string& path) {
  state_ = std::make_unique<State>();
  if (path == "-") {
    state_->standard.emplace();
    return {};
  }
  // A device or a pipe by name is written as it is: nothing could replace it.
  state_->named.emplace(files::Replacement::begin(platform::filePath(path), files::Devices::WriteDirectly));
  return doneOf(state_->named->outcome());
}

Done Output::write(ByteView bytes) {
  return state_->named ? doneOf(state_->named->write(bytes)) : state_->standard->write(bytes);
}

Done Output::commit() { return state_->named ? doneOf(state_->named->commit()) : state_->standard->commit(); }

Done writeOutput(const std::string& path, ByteView bytes) {
  Output out;
  Done done = out.open(path);
  if (done.ok) done = out.write(bytes);
  if (done.ok) done = out.commit();
  return done;
}

}  // namespace txtseal::cli
