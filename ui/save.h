// What Save writes, whichever window or page writes it: the content box's
// text in the format chosen, or why it cannot be saved so. Touches no
// window; the key's derivation, which takes its time, runs away from the
// window's thread.
#pragma once

#include <optional>
#include <string>

#include "file_dialog.h"
#include "import.h"
#include "text/text.h"

namespace txtseal::ui {

// The content box's text, read the way the format needs it.
struct SaveInput {
  FileFormat format = FileFormat::Sealed;
  Passwords passwords;
  // For the sealed format: code page 936; nothing when the box holds what
  // the code page cannot.
  std::optional<Text> codePage;
  // For the strong format: UTF-8; nothing when not valid Unicode.
  std::optional<std::string> utf8;
};

// Why the text cannot be saved in this format, found before any work: the
// message to show, which keeps the box as it is.
[[nodiscard]] std::optional<std::string> saveRefusal(const SaveInput& input);

struct SavedFile {
  bool ok = false;
  Bytes bytes;          // the file's whole content
  std::string message;  // why not
};

// The file's bytes, for an input saveRefusal let through.
[[nodiscard]] SavedFile makeSavedFile(const SaveInput& input);

}  // namespace txtseal::ui
