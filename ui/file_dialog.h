// The window's one file dialog, as the commands set it before each use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace txtseal::ui {

enum class FileDialogKind { Open, Save };

// The two formats a file can have, in the order of the dialog's type list.
enum class FileFormat : std::size_t { Sealed = 0, Strong = 1 };

// The save dialog's type list names the format to write; Import tells the
// format by the file's content, whichever entry is selected.
inline constexpr std::string_view kFileFilter = "文本文件（.txt）|*.txt|强加密文本（age 格式）（.txt）|*.txt";
inline constexpr std::string_view kDefaultSuffix = ".txt";

// The dialog's settings and its last chosen file name, which carries over
// from one command to the next. Texts are UTF-8; paths are in native form.
// Besides these, the dialog always hides the read-only check box, wants the
// path to exist and confirms overwriting; the open kind also wants the file
// to exist (on the save kind that would refuse every new name).
struct FileDialog {
  FileDialogKind kind = FileDialogKind::Open;
  std::string filter;
  std::string initialDirectory;
  std::string defaultSuffix;
  std::string fileName;  // empty until the first OK
  std::size_t filterIndex = 0;  // the entry selected when it opens, from 0
};

// What the dialog answers on OK: the full path and the entry selected then.
struct ChosenFile {
  std::string path;
  std::size_t filterIndex = 0;
};

struct FilterEntry {
  std::string description;
  std::string pattern;
  friend bool operator==(const FilterEntry&, const FilterEntry&) = default;
};

// Turns "description|pattern|description|pattern" into entries: white space
// at the end is dropped and the list ends at the first empty description.
std::vector<FilterEntry> prepareFilter(std::string_view filter);

// The directory that holds the executable, without a trailing separator; for
// a program in the root of a drive just the drive, such as "C:".
std::string directoryOf(std::string_view executablePath);

}  // namespace txtseal::ui
