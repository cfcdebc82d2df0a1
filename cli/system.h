// What the command line program asks of the system, one file per platform:
// files in and out, whole or piece by piece (an output replaced atomically),
// the standard streams, and a passphrase typed on the terminal without echo.
// Paths and messages are UTF-8; "-" names standard input or output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

// Writes the bytes to standard output for "-". Otherwise replaces the file
// as the windows save one (files/replace.h): a temporary beside it, flushed
// and put in its place, so a failure leaves the old file whole or no file,
// never a partial one, and the replaced file keeps its attributes. A device
// (NUL, /dev/null) or a pipe is written directly, as nothing could replace
// it; a folder is refused.
[[nodiscard]] Done writeOutput(const std::string& path, ByteView bytes);

// An input read piece by piece: a file, or standard input for "-".
class Input {
 public:
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens the file; a folder is refused.
  [[nodiscard]] Done open(const std::string& path);
  // Up to buffer.size() bytes; got is 0 at the end.
  [[nodiscard]] Done read(std::span<std::uint8_t> buffer, std::size_t& got);
  // A regular file's size, known before it is read; nothing for a pipe or a
  // terminal, which tell their end only when they reach it.
  [[nodiscard]] std::optional<std::uint64_t> size() const;
  // Reads a regular file at an offset, without moving where read goes on.
  [[nodiscard]] Done readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A command's result, written piece by piece and kept only once committed;
// an output destroyed before commit leaves nothing of itself behind:
// - a named file is written as writeOutput writes it, into a temporary that
//   commit puts in its place (a device or a pipe by name is written as it goes);
// - standard output that is a regular file is written as it goes and cut back
//   to where it began unless committed;
// - standard output that is a pipe or a terminal gets nothing until commit,
//   since what it has read cannot be taken back.
class Output {
 public:
  Output();
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  [[nodiscard]] Done open(const std::string& path);
  [[nodiscard]] Done write(ByteView bytes);
  [[nodiscard]] Done commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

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
