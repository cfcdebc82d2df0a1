// Reading a file, or standard input, in pieces. A regular file's size is
// known before it is read and it can be read at any offset; a pipe, a
// terminal or a device tells its end only when it reaches it. A folder is
// never read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "files/replace.h"

namespace txtseal::files {

class Reader {
 public:
  // What a named input may be besides a regular file.
  enum class Accept {
    RegularFiles,  // only those: anything else is refused as NotRegular, before a byte is read
    Streams,       // pipes, terminals and devices too, read as they come
  };

  // Opens the file a path names. A refused one has outcome() set.
  [[nodiscard]] static Reader open(const Path& path, Accept accept);
  [[nodiscard]] static Reader standardInput();

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  [[nodiscard]] const Outcome& outcome() const { return outcome_; }
  // A regular file's size when it was opened; it may change meanwhile.
  [[nodiscard]] std::optional<std::uint64_t> size() const;
  // Up to into.size() bytes from where the last read ended: the count read,
  // 0 at the end.
  Outcome read(std::span<std::uint8_t> into, std::size_t& got);
  // A regular file at an offset, without moving where read goes on: as many
  // bytes as there are, up to into.size().
  Outcome readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got);

  struct State;

 private:
  Reader(std::unique_ptr<State> state, Outcome outcome);
  std::unique_ptr<State> state_;
  Outcome outcome_;
};

}  // namespace txtseal::files
