// The toolkit interface in memory: edit boxes as strings, files in a map,
// dialogs answered from a script. Each fault a test needs can be switched on.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "toolkit.h"

namespace txtseal::ui {

class FakeToolkit : public Toolkit {
 public:
  // The boxes' contents. nullopt stands for a box holding a character that
  // the code page cannot represent.
  std::optional<Text> content = Text();
  std::optional<Text> password = Text();
  // The same boxes as the encrypted format reads them. The fake converts
  // nothing: setting either view sets the other to the same bytes.
  std::optional<std::string> unicode = std::string();
  std::optional<std::string> unicodePassword = std::string();
  // Work run while the window shows it is busy, and what happens meanwhile.
  int busyRuns = 0;
  std::function<void()> whileBusy;
  // Requests made to close the window again.
  int closeRequests = 0;
  bool modified = false;

  std::string directory = "C:\\tools";
  std::string documents = "C:\\Users\\me\\Documents";
  std::string readOnlyFolder;  // a folder the user cannot make files in
  std::deque<std::optional<ChosenFile>> dialogAnswers;  // nullopt: Cancel
  std::vector<FileDialog> dialogsShown;

  std::map<std::string, Bytes> files;
  std::map<std::string, std::string> unreadable;   // path -> reason
  std::map<std::string, std::string> unwritable;   // path -> reason

  std::vector<std::string> messages;
  std::deque<bool> confirmAnswers;
  std::vector<std::string> questions;
  std::vector<std::string> addressesOpened;

  // The most the content box takes; the fake's box holds bytes, so a text's
  // length there is its bytes'.
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  // Setting the box: whether the text shows exactly, and a failure to
  // allocate it, which leaves the box as it was.
  bool exactCodePage = true;
  bool outOfMemory = false;
  // Reads of files fail after this many bytes (nullopt: never).
  std::optional<std::size_t> readFailsAfter;
  std::size_t bytesRead = 0;

  std::optional<Text> contentText() override { return content; }
  bool setContentText(const Text& text) override {
    if (outOfMemory) throw std::bad_alloc();
    content = text;
    unicode = std::string(text.view());
    modified = false;
    return exactCodePage;
  }
  bool showsExactly(const Text&) override { return exactCodePage; }
  std::size_t contentLimit() override { return limit; }
  std::size_t contentLength(const Text& text) override { return text.size(); }
  std::optional<std::string> contentUtf8() override { return unicode; }
  void setContentUtf8(std::string_view text) override {
    if (outOfMemory) throw std::bad_alloc();
    unicode = std::string(text);
    content = Text(text);
    modified = false;
  }
  std::optional<std::string> passwordUtf8() override { return unicodePassword; }
  void runBusy(const std::function<void()>& work) override {
    ++busyRuns;
    if (whileBusy) whileBusy();
    work();
  }
  void closeWindow() override { ++closeRequests; }
  bool contentModified() override { return modified; }
  std::optional<Text> passwordText() override { return password; }
  std::string programDirectory() override { return directory; }
  std::string documentsDirectory() override { return documents; }
  bool canWriteIn(const std::string& folder) override { return folder != readOnlyFolder; }

  std::optional<ChosenFile> runFileDialog(const FileDialog& dialog) override {
    dialogsShown.push_back(dialog);
    if (dialogAnswers.empty()) return std::nullopt;
    std::optional<ChosenFile> answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  }

  // A file larger than a test holds: its first bytes, then bytes of no
  // meaning up to the size it claims, made as they are read.
  struct LargeFile {
    Bytes start;
    std::int64_t size = 0;
  };
  std::map<std::string, LargeFile> largeFiles;

  class MemoryReader final : public FileReader {
   public:
    MemoryReader(FakeToolkit& owner, Bytes bytes, std::int64_t size)
        : owner_(owner), bytes_(std::move(bytes)), size_(static_cast<std::size_t>(size)) {}
    [[nodiscard]] std::int64_t size() const override { return static_cast<std::int64_t>(size_); }
    std::optional<std::size_t> readAt(std::int64_t offset, std::span<std::uint8_t> into,
                                      std::string& reason) override {
      const auto at = static_cast<std::size_t>(offset);
      std::size_t n = at < size_ ? std::min(into.size(), size_ - at) : 0;
      if (owner_.readFailsAfter && owner_.bytesRead + n > *owner_.readFailsAfter) {
        reason = "The device is not ready.";
        return std::nullopt;
      }
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t pos = at + i;
        into[i] = pos < bytes_.size() ? bytes_[pos] : static_cast<std::uint8_t>(pos * 131 + 7);
      }
      owner_.bytesRead += n;
      return n;
    }

   private:
    FakeToolkit& owner_;
    Bytes bytes_;
    std::size_t size_;
  };

  FileOpened openFile(const std::string& path) override {
    if (auto bad = unreadable.find(path); bad != unreadable.end()) return {nullptr, bad->second};
    if (auto large = largeFiles.find(path); large != largeFiles.end()) {
      return {std::make_unique<MemoryReader>(*this, large->second.start, large->second.size), {}};
    }
    auto file = files.find(path);
    if (file == files.end()) return {nullptr, "The system cannot find the file specified."};
    const auto size = static_cast<std::int64_t>(file->second.size());
    return {std::make_unique<MemoryReader>(*this, file->second, size), {}};
  }
  FileWritten writeWholeFile(const std::string& path, ByteView bytes) override {
    if (auto bad = unwritable.find(path); bad != unwritable.end()) return {false, bad->second};
    files[path] = Bytes(bytes.begin(), bytes.end());
    return {true, {}};
  }

  void showMessage(const std::string& message) override { messages.push_back(message); }
  bool confirm(const std::string& question) override {
    questions.push_back(question);
    if (confirmAnswers.empty()) return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
  }
  void openWebAddress(std::string_view address) override { addressesOpened.emplace_back(address); }
};

}  // namespace txtseal::ui
