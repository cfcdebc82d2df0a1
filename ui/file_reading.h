// Reading the files Import takes: which format a file has, a sealed text, and
// an encrypted file's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "age/age.h"
#include "file_dialog.h"
#include "text/text.h"
#include "toolkit.h"

namespace txtseal::ui {

// The format by the file's first bytes: an encrypted file starts, after white
// space, with its armor line or its binary version line; anything else is
// taken as a sealed text. Nothing when the file cannot be read.
[[nodiscard]] std::optional<FileFormat> formatOfFile(FileReader& file, std::string& reason);

struct SealedFileRead {
  enum class Outcome {
    Text,         // the file's text, which ends in the check code
    NoMatch,      // the text does not end in the check code
    TooLong,      // the text holds more than the bytes asked for; textBytes says how many
    Failed,       // the file could not be read; reason says why
  };
  Outcome outcome = Outcome::Failed;
  Text text;
  std::string reason;
  std::uint64_t textBytes = 0;
};

// The file's text is its bytes up to the first zero byte, and a sealed text
// ends in the key's check code. The file is first scanned with a small buffer
// for that end, so a file that cannot be a sealed text for this check code,
// or whose text would unseal to more than mostTextBytes, is refused without
// ever being held; only a candidate is then read, once, into the text. The
// caller still unseals it: the file may change between the two passes.
[[nodiscard]] SealedFileRead readSealedFile(FileReader& file, const Text& checkCode, std::uint64_t mostTextBytes);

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

}  // namespace txtseal::ui
