// Whole-file access for the commands on Linux.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QString>
#include <cstddef>
#include <cstdio>
#include <functional>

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

// The system calls that put a save's bytes on the disk. The program always
// uses the real ones; the tests put short or failing ones in their place,
// which a real disk gives only by chance.
struct WriteCalls {
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write = ::write;
  std::function<int(int fd)> fsync = ::fsync;
  std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> rename = ::renameat;
};

// Writes the bytes into a temporary file beside the target (".<name>.txtseal-
// XXXXXX"), syncs it, renames it over the target and syncs the folder, so a
// failure or a crash leaves the old file or the new one, never a cut one. The
// replaced file keeps its mode, owner, group and extended attributes as far
// as the system allows. A symbolic link stays and the file it names is
// replaced. Refused, with the file left alone:
// - a target without any write permission bit, which counts as marked
//   read-only, by root too, as Windows never replaces a read-only file;
// - a directory, pipe, device or socket;
// - a file with more than one hard link, whose links a replacement would part;
// - a symbolic link to nothing, which may name a folder not there right now
//   (an unmounted disk) or a file in another user's shared folder.
// - another user's file that the user may write but, not being root, could
//   not give back to its owner.
// Temporary files of this kind left in the folder by a crash, older than a
// few minutes and the user's own, are removed first.
FileWritten writeWholeFile(const QString& path, ByteView bytes, const WriteCalls& calls = {});

}  // namespace txtseal::ui::qt
