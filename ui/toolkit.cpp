#include "toolkit.h"

#include "files/system.h"
#include "system_files.h"

namespace txtseal::ui {

FileOpened Toolkit::openFile(const std::string& path) { return openSystemFile(path); }

FileWritten Toolkit::writeWholeFile(const std::string& path, ByteView bytes) { return replaceSystemFile(path, bytes); }

bool Toolkit::canWriteIn(const std::string& folder) { return files::canCreateIn(files::pathOf(folder)); }

}  // namespace txtseal::ui
