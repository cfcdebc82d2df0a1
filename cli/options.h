// The command line: which command, with which options and files.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_edge.h"

namespace txtseal::cli {

enum class Command { Seal, Unseal, Encrypt, Decrypt, Convert, Info };

struct Options {
  Command command = Command::Info;
  std::string output = "-";
  std::optional<std::string> passphraseFile;
  std::optional<std::string> oldPassphraseFile;
  // Of texts and password files (locale.h).
  Charset charset = Charset::CodePage936;
  bool binary = false;
  bool dryRun = false;
  int workFactor = 18;
  // At least one; "-" is standard input, also where none was named.
  std::vector<std::string> files;
};

// The command a name stands for.
[[nodiscard]] std::optional<Command> commandNamed(std::string_view name);

// The options and files after the command's name. Wrong usage throws a
// Failure with the usage status (command_io.h).
[[nodiscard]] Options parseOptions(Command command, std::span<const std::string> args);

}  // namespace txtseal::cli
