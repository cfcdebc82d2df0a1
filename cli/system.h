// What the command line program asks of the system beyond its files
// (files/): the standard streams for its messages, and a passphrase typed on
// the terminal without echo. One file per platform. Messages are UTF-8.
#pragma once

#include <string>
#include <string_view>


namespace txtseal::cli {

// An operation either succeeds or says why not, in the system's own words.
struct Done {
  bool ok = true;
  std::string reason;
};

// Before anything is read or said: the user's locale, from the environment
// on Linux (Windows gives every program the system's).
void adoptUserLocale();
// Whether the locale's character set is UTF-8: the C library's codeset on
// Linux, the ANSI code page on Windows.
[[nodiscard]] bool localeSpeaksUtf8();

// Before anything else: a standard stream the program was started without
// is held by a stand-in that fails every use, so that no file the program
// opens takes its place and a report sent there is told as lost.
void holdStandardStreams();

// Lines for the user: the report on standard output, messages on standard
// error. A console on Windows gets them as characters, anything else as UTF-8.
[[nodiscard]] Done printOut(std::string_view text);
void printError(std::string_view text);
// Whether standard output is a terminal (on Windows, a console).
[[nodiscard]] bool standardOutputIsTerminal();
// At the end of a command: whether all that went to standard output reached
// it, closed as the last step, which tells of a write the system could not
// finish.
[[nodiscard]] Done finishStandardOutput();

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
