// The window's commands: Import, Save, the credit link and the question
// before closing. They hold the window's file dialog, whose last chosen file
// name is the one value that passes from one command to the next, and the
// format of the file last imported or saved, which Save offers first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_dialog.h"
#include "text/text.h"
#include "toolkit.h"

namespace txtseal::ui {

class Commands {
 public:
  explicit Commands(Toolkit& toolkit) : toolkit_(toolkit) {}
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  // Reads a file into the content box: an encrypted file by its passphrase, a
  // sealed one by its key. A key that does not fit, a file that is neither or
  // cannot be read leaves the box as it was.
  void onImport();
  // Writes the content box into a file in the format chosen in the dialog and
  // empties the box. Cancel or a failed write keeps the text.
  void onSave();
  // The program's arguments after its name, UTF-8: none starts the window
  // as it is; one path is imported once the window shows, exactly as after
  // Import's dialog. Anything else is told and nothing is imported. "--"
  // ends the options, for a file whose name starts with "-".
  void onStartedWith(const std::vector<std::string>& arguments);
  // Files dropped on the window: one is imported as Import would; more are
  // told and none is imported.
  void onFilesDropped(const std::vector<std::string>& paths);
  void onCreditPressed();
  // Whether the window may close now: asks first when the content box holds
  // text typed or changed since the last Save or Import.
  bool mayClose();

  [[nodiscard]] const FileDialog& fileDialog() const { return dialog_; }
  // The format Save offers first.
  [[nodiscard]] FileFormat lastFormat() const { return lastFormat_; }

 private:
  void prepareDialog(FileDialogKind kind);
  std::optional<FileFormat> runDialog();
  std::optional<Text> decideKey();
  void importChosenFile(const std::string& path);
  void importNamedFile(const std::string& path);
  void importSealed(FileReader& file, const std::string& path);
  void importStrong(FileReader& file, const std::string& path);
  void save();
  std::optional<Bytes> sealContent();
  std::optional<Bytes> encryptContent();
  bool writeFile(ByteView bytes);
  void cannotRead(const std::string& path, const std::string& reason);
  // The most bytes a text can have and still fit in the content box.
  std::uint64_t mostTextBytes();
  // Whether a text of `bytes` bytes and `characters()` characters fits in the
  // content box; says so when it does not.
  bool fitsContent(std::size_t bytes, const std::function<std::size_t()>& characters);
  void textTooLong(std::uint64_t characters, bool atLeast);

  Toolkit& toolkit_;
  FileDialog dialog_;
  FileFormat lastFormat_ = FileFormat::Sealed;
};

}  // namespace txtseal::ui
