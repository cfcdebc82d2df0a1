// What the commands need from a window toolkit. Each toolkit (Win32, Qt)
// implements it over its real controls and dialogs, and reads and writes
// files as every window does (system_files.h); the tests implement it in
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file_dialog.h"
#include "text/text.h"

namespace txtseal::ui {

// Files of this size or more are never read, on every system alike, so a
// file that imports on one imports on all.
inline constexpr std::int64_t kFileSizeLimit = std::int64_t{2} << 30;  // 2 GiB

// A file opened for reading, read at any offset; closed with the object.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The size when it was opened; the file may shrink meanwhile.
  [[nodiscard]] virtual std::int64_t size() const = 0;
  // Reads up to into.size() bytes from offset: the count read, 0 at the end
  // of the file, or nothing on failure with the system's words in reason.
  virtual std::optional<std::size_t> readAt(std::int64_t offset, std::span<std::uint8_t> into,
                                            std::string& reason) = 0;
};

struct FileOpened {
  std::unique_ptr<FileReader> reader;  // empty on failure
  std::string reason;                  // the system's words for a failure, UTF-8
};

struct FileWritten {
  bool ok = false;
  std::string reason;
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // The edit boxes hold Unicode; the core works on bytes of the code page
  // that files are written in. These convert at that one boundary. Reading
  // gives nothing when the box holds a character that code page cannot
  // represent: it is never replaced by "?" or a look-alike.
  virtual std::optional<Text> contentText() = 0;
  // Also clears the content box's "modified" state. False when some bytes
  // are no character of the code page and show as replacement characters.
  virtual bool setContentText(const Text& text) = 0;
  // Whether every byte of the text is part of a character of the code page,
  // without showing it.
  virtual bool showsExactly(const Text& text) = 0;
  // The most the content box takes, in UTF-16 code units, a CR LF counting
  // as two: the window stays usable up to it, with any text (each toolkit's
  // figure says how it was measured). The commands set no longer text, and
  // the box takes no paste past it.
  virtual std::size_t contentLimit() = 0;
  // How long the text would be in the content box, counted as contentLimit
  // counts. The encrypted format's UTF-8 texts are counted by utf16Length.
  virtual std::size_t contentLength(const Text& text) = 0;
  // Typed in or otherwise changed by the user since the commands last set it.
  virtual bool contentModified() = 0;
  virtual std::optional<Text> passwordText() = 0;

  // The same boxes as Unicode, for the encrypted format: UTF-8, line breaks
  // as the box holds them. Reading gives nothing when the box holds what
  // UTF-8 cannot encode (a lone surrogate).
  virtual std::optional<std::string> contentUtf8() = 0;

  // The content box's text taken now, on the window's thread, and converted
  // when asked, as contentText and contentUtf8 convert it, from the busy work:
  // for a long text the conversion is the slow part. A toolkit that cannot
  // tell the two apart converts now.
  using Later = std::function<std::optional<std::string>()>;
  virtual Later contentTextLater();
  virtual Later contentUtf8Later();
  // Also clears the content box's "modified" state. The text is valid UTF-8.
  virtual void setContentUtf8(std::string_view text) = 0;
  virtual std::optional<std::string> passwordUtf8() = 0;

  // Runs work away from the window's thread and returns when it is done.
  // Meanwhile the window shows that it is busy, takes no input and keeps
  // painting; a request to close it goes to the commands, which hold it.
  // The work touches no control: it may read and write files.
  virtual void runBusy(const std::function<void()>& work) = 0;
  // Asks the window to close again, the usual way, once the current event is
  // handled: for a request to close that was held while work ran.
  virtual void closeWindow() = 0;

  // The directory that holds the running program, and the user's documents
  // folder (the home folder where there is none), native form, UTF-8.
  virtual std::string programDirectory() = 0;
  virtual std::string documentsDirectory() = 0;
  // Whether the user can make files in the folder. Through files/ unless a
  // test says otherwise.
  virtual bool canWriteIn(const std::string& folder);
  // Shows the modal file dialog, pre-filled with dialog.fileName and with
  // dialog.filterIndex selected. What was chosen on OK; nothing on Cancel.
  virtual std::optional<ChosenFile> runFileDialog(const FileDialog& dialog) = 0;

  // Opens a regular file for reading; others may read it meanwhile. A
  // directory, a pipe or device, or a file of kFileSizeLimit or more is
  // refused with a reason. Called from the busy work.
  virtual FileOpened openFile(const std::string& path);
  // Replaces the file with exactly these bytes, or leaves it as it was: a
  // failed write never leaves a cut or empty file behind. Called from the
  // busy work.
  virtual FileWritten writeWholeFile(const std::string& path, ByteView bytes);

  // A message to the user, modal to the main window.
  virtual void showMessage(const std::string& message) = 0;
  // A yes/no question; true for yes.
  virtual bool confirm(const std::string& question) = 0;
  // Opens the address in the default browser; failures are not reported.
  virtual void openWebAddress(std::string_view address) = 0;
};

}  // namespace txtseal::ui
