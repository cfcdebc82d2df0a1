// What Import makes of a file, whichever window shows it: the file read a
// piece at a time, told its format, unsealed or decrypted, and checked
// against what the content box takes. It touches no window, so it runs away
// from the window's thread; the window then asks what it must and shows the
// outcome, a text or a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "age/age.h"
#include "file_dialog.h"
#include "text/text.h"
#include "toolkit.h"

namespace txtseal::ui {

// The password box's text both ways a file may need it.
struct Passwords {
  std::optional<Text> codePage;     // code page 936; nothing when it holds what the code page cannot
  std::optional<std::string> utf8;  // nothing when it is not valid Unicode
};

// What the content box takes, as the toolkit counts it.
struct ContentBox {
  // The most the box takes, in UTF-16 code units, a CR LF counting as two.
  std::size_t limit = SIZE_MAX;
  // How long a code page 936 text would be there; UTF-8 is counted by utf16Length.
  std::function<std::size_t(const Text&)> lengthOf;
  // Whether every byte of a code page 936 text shows as a character there.
  std::function<bool(const Text&)> showsExactly;
};

struct Imported {
  // The file's text for the box, or nothing: then `message` says why.
  bool ok = false;
  FileFormat format = FileFormat::Sealed;
  bool utf8 = false;     // the text is UTF-8 (an encrypted file's), else code page 936
  std::string text;
  std::string message;
};

// Reads the file as Import does. path names it in messages.
[[nodiscard]] Imported importFile(FileReader& file, const std::string& path, const Passwords& passwords,
                                  const ContentBox& box);

// The encrypted file's part of importFile, for its own tests.
struct StrongFileRead {
  enum class Outcome {
    Text,     // the file verified whole: its text
    Refused,  // status says why: not for a passphrase, too costly, the wrong one, damaged
    TooLong,  // the text holds textBytes bytes at least, more than asked for
    Failed,   // the file could not be read; reason says why
  };
  Outcome outcome = Outcome::Failed;
  age::Status status = age::Status::Ok;
  Bytes text;
  std::string reason;
  std::uint64_t textBytes = 0;
};

// The text of an encrypted file, read a piece of about a chunk at a time and
// verified as it comes: the header first, so that a file damaged there, made
// for a key or asking for too much work is refused before the passphrase is
// used; then each chunk. Nothing is held for the whole text before the first
// chunk has verified, so a damaged file is refused having been read little
// past that chunk, whatever size it claims; and nothing of a text is handed
// out unless the whole file verifies.
//
// A text of more than mostTextBytes is not read on: a binary file's size
// tells its text's with the header, before the passphrase is used; an armored
// file's text is known to be too long once that much of it has verified.
[[nodiscard]] StrongFileRead readStrongFile(FileReader& file, ByteView passphrase, std::uint64_t mostTextBytes);

// What the user is told when an encrypted file does not open, or cannot be
// made.
[[nodiscard]] std::string_view messageFor(age::Status status);

}  // namespace txtseal::ui
