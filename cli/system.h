// What the command line program asks of the system, one file per platform:
// whole files in and out (an output replaced atomically), the standard
// streams, and a passphrase typed on the terminal without echo. Paths and
// messages are UTF-8; "-" names standard input or output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text.h"

namespace txtseal::cli {

// An operation on a file either succeeds or says why not, in the system's
// own words.
struct Done {
  bool ok = true;
  std::string reason;
};

// The whole input: a file's bytes, or standard input's for "-".
struct ReadResult {
  bool ok = false;
  std::string bytes;
  std::string reason;
};
[[nodiscard]] ReadResult readInput(const std::string& path);

// Writes the bytes to standard output for "-". Otherwise into a temporary file
// beside the target, flushed to the disk and then put in the target's place,
// so a failure leaves the old file whole or no file, never a partial one. A
// replaced file keeps its permissions. A device (NUL, /dev/null) or a pipe is
// written directly, as nothing could replace it; a folder is refused.
[[nodiscard]] Done writeOutput(const std::string& path, ByteView bytes);

// Lines for the user: the report on standard output, messages on standard
// error. A console on Windows gets them as characters, anything else as UTF-8.
void printOut(std::string_view text);
void printError(std::string_view text);

// A passphrase typed on the terminal, which shows no echo meanwhile: the
// characters typed as UTF-8, without the line break. Nothing in `answer` and
// NoTerminal when the program has no terminal to ask on.
enum class Asked { Ok, NoTerminal, Failed };
struct Answer {
  Asked status = Asked::Failed;
  std::string utf8;
  std::string reason;
};
[[nodiscard]] Answer askHidden(std::string_view prompt);

}  // namespace txtseal::cli
