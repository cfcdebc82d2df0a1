// Whole-file access for the commands on Linux.
#pragma once

#include <QString>
#include <string>

#include "files/replace.h"
#include "toolkit.h"

namespace txtseal::ui::qt {

// Opens a regular file for reading.
FileOpened openFile(const QString& path);
// The same by the name's bytes, which on Linux need not be UTF-8: a file
// named so on the command line or in a drop opens all the same.
FileOpened openFile(const QByteArray& name);

// Reads a regular file whole. Unlike on Windows, other programs may still
// write it meanwhile: Linux has no sharing modes a reader could set.
FileContent readWholeFile(const QString& path);

// Replaces the file with the bytes, or says why not; files/replace.h tells
// how, and what is refused.
FileWritten writeWholeFile(const QString& path, ByteView bytes);

// What the window says of a save that did not go through.
std::string saveFailure(const files::Outcome& outcome);

}  // namespace txtseal::ui::qt
