#include "toolkit.h"

#include "files/system.h"
#include "system_files.h"

namespace txtseal::ui {

FileOpened Toolkit::openFile(const std::string& path) { return openSystemFile(path); }

FileWritten Toolkit::writeWholeFile(const std::string& path, ByteView bytes) { return replaceSystemFile(path, bytes); }

Toolkit::Later Toolkit::contentTextLater() {
  std::optional<Text> text = contentText();
  return [text = std::move(text)]() -> std::optional<std::string> {
    if (!text) return std::nullopt;
    return text->str();
  };
}

Toolkit::Later Toolkit::contentUtf8Later() {
  return [text = contentUtf8()] { return text; };
}

bool Toolkit::canWriteIn(const std::string& folder) { return files::canCreateIn(files::pathOf(folder)); }

}  // namespace txtseal::ui
