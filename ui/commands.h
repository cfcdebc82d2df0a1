// The window's commands: Import, Save, the credit link and the question
// before closing. They hold the window's file dialog, whose last chosen file
// name is the one value that passes from one command to the next, and the
// format of the file last imported or saved, which Save offers first. What a
// command reads or writes is done away from the window's thread (import.h,
// save.h); the commands read the boxes, ask, and show the outcome.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_dialog.h"
#include "import.h"
#include "text/text.h"
#include "toolkit.h"

namespace txtseal::ui {

class Commands {
 public:
  explicit Commands(Toolkit& toolkit) : toolkit_(toolkit) {}
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  // Runs a command for the window: a control's event, a drop, the program's
  // start. None starts while another's work runs (a click can still reach a
  // button then); a request to close that came meanwhile is carried out
  // once the command is done.
  void run(const std::function<void()>& command);
  // Whether a command's work is running.
  [[nodiscard]] bool busy() const { return busy_; }
  // The window is asked to close (its close box, Alt+F4, Esc): whether it
  // may close now. While a command's work runs, the request is held; else it
  // asks first when the content box holds text typed or changed since the
  // last Save or Import.
  bool onCloseRequested();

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

  [[nodiscard]] const FileDialog& fileDialog() const { return dialog_; }
  // The format Save offers first.
  [[nodiscard]] FileFormat lastFormat() const { return lastFormat_; }

 private:
  void prepareDialog(FileDialogKind kind);
  std::optional<FileFormat> runDialog();
  void importChosenFile(const std::string& path);
  void importNamedFile(const std::string& path);
  void save();
  // Runs work on the toolkit's worker, the commands knowing it is running.
  void busyWork(const std::function<void()>& work);
  // Whether unsaved text may be lost now: asks when there is any.
  bool mayLoseText(std::string_view question);
  [[nodiscard]] Passwords passwords();
  [[nodiscard]] ContentBox contentBox();

  Toolkit& toolkit_;
  FileDialog dialog_;
  FileFormat lastFormat_ = FileFormat::Sealed;
  bool busy_ = false;
  bool closeHeld_ = false;
};

}  // namespace txtseal::ui
