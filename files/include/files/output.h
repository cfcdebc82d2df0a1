// Where a command's result goes: written in pieces as it is made, and kept
// only once the command has succeeded. An output destroyed before its commit
// leaves nothing of itself anywhere a user or a program could see it, also
// when the program is stopped from outside (interrupt.h):
//
// - a regular file, or a new name, is replaced (replace.h): the bytes go into
//   a temporary file that the commit puts in its place;
// - standard output that is a regular file, written from its end, is written
//   as the bytes come and cut back to where it began unless committed;
// - a device that keeps nothing to see (/dev/null, NUL) takes the bytes as
//   they come;
// - anything else, whose reader sees what it is given and cannot be asked to
//   forget it (a pipe, a terminal, a named pipe, another device), gets
//   nothing before the commit. Meanwhile the bytes wait in memory while they
//   are few and beyond that in an unnamed temporary file that only the user
//   can read and that the system removes however the program ends.
//
// A named output that is standard output under another name (/dev/stdout,
// /proc/self/fd/1) follows the same rules, by what it is. Move-only.
#pragma once

#include <memory>

#include "files/replace.h"

namespace txtseal::files {

class Output {
 public:
  // The file a path names, through a symbolic link too. A pipe's opening
  // waits for its reader, as a shell's would.
  [[nodiscard]] static Output toFile(const Path& path);
  [[nodiscard]] static Output toStandardOutput();

  Output(Output&&) noexcept;
  Output& operator=(Output&&) noexcept;
  ~Output();

  // The first failure so far, or None.
  [[nodiscard]] const Outcome& outcome() const { return outcome_; }

  // Every byte or a failure; after a failure nothing more is written.
  Outcome write(ByteView bytes);

  // Keeps the result: the replacement in place, or what waited handed to its
  // reader. Nothing more is written after it.
  Outcome commit();

  // How much of the result waits in memory before it goes to a temporary file.
  static constexpr std::size_t kHeldInMemory = std::size_t{4} << 20;

  struct State;

 private:
  Output(std::unique_ptr<State> state, Outcome outcome);
  Outcome fail(Outcome outcome);

  std::unique_ptr<State> state_;
  Outcome outcome_;
};

}  // namespace txtseal::files
