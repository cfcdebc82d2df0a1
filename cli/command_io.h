// How a command of the command line program reads, writes and fails: every
// failure ends the command with a message for standard error and an exit
// status, and the files and outputs are those of files/, worded here once.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cli.h"
#include "files/output.h"
#include "files/read.h"
#include "text/text.h"

namespace txtseal::cli {

// The program's way out of a command: a message for standard error and the
// exit status. Caught in run() only.
struct Failure {
  int status;
  std::string message;
};

[[noreturn]] void fail(std::string message);
[[noreturn]] void usage(std::string message);

// Large enough that a system call costs nothing next to its bytes, small
// enough that a piece and what it becomes stay in the processor's cache.
inline constexpr std::size_t kPieceSize = std::size_t{256} << 10;

// How the user named an input or an output: "-" is a standard stream.
[[nodiscard]] std::string nameOf(const std::string& path);
[[nodiscard]] std::string outputNameOf(const std::string& path);

// The system's words, or the program's where the refusal is its own.
[[nodiscard]] std::string reasonOf(const files::Outcome& outcome);

// An input: a file, or standard input for "-". A command that replaces its
// input takes regular files only.
[[nodiscard]] files::Reader openInput(const std::string& path,
                                      files::Reader::Accept accept = files::Reader::Accept::Streams);
// Up to buffer.size() bytes; 0 at the end.
[[nodiscard]] std::size_t readSome(files::Reader& input, const std::string& path, std::span<std::uint8_t> buffer);
// As much as fits, or to the end: a pipe hands out what its writer wrote so
// far, which may be too little to tell a file's format by.
[[nodiscard]] std::size_t readFull(files::Reader& input, const std::string& path, std::span<std::uint8_t> buffer);
// The whole input.
[[nodiscard]] std::string readWhole(const std::string& path);

// An output: a file given with -o, or standard output for "-". Its bytes are
// kept only once committed (files/output.h).
[[nodiscard]] files::Output openOutput(const std::string& path);
void write(files::Output& output, const std::string& path, ByteView bytes);
void commit(files::Output& output, const std::string& path);
// A whole result at once.
void writeWhole(const std::string& path, ByteView bytes);

// A line of the report on standard output; a report that cannot be written
// ends the command.
void say(std::string_view text);

[[nodiscard]] inline ByteView viewOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace txtseal::cli
