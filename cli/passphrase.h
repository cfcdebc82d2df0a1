// Passwords and passphrases, typed on the terminal without echo or read from
// a file, never taken as an argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"
#include "text_edge.h"

namespace txtseal::cli {

// A passphrase, wiped when it goes.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string bytes) : bytes_(std::move(bytes)) {}
  ~Secret();
  Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  [[nodiscard]] const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A passphrase file's first line, without a byte-order mark before it (the
// mark some editors write at the start of a UTF-8 file is no part of what the
// user typed). Fails on a zero byte in it.
[[nodiscard]] std::string firstLine(std::string_view bytes, const std::string& path);

// The key of the sealed format, as the window takes its password box: bytes
// of code page 936. A typed password is converted to them from UTF-8, a
// file's bytes are read in the texts' charset. Empty: the built-in default
// key. Fails where no check code can be computed.
[[nodiscard]] Text sealedKey(const std::optional<std::string>& file, Charset charset, std::string_view prompt,
                             bool twice);

// The strong format's passphrase: UTF-8, as age takes it; never empty.
[[nodiscard]] Secret strongPassphrase(const std::optional<std::string>& file, std::string_view prompt, bool twice);

}  // namespace txtseal::cli
