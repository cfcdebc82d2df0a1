// The commands of the command line program, each a function of its options
// that returns the exit status or throws a Failure (command_io.h).
#pragma once

#include <functional>
#include <string>

#include "age/age.h"
#include "options.h"
#include "text/text.h"

namespace txtseal::cli {

// The sealed format (sealed.cpp).
int seal(const Options& o);
int unseal(const Options& o);
// The strong format (strong.cpp).
int encrypt(const Options& o);
int decrypt(const Options& o);
// Which format a file is in (info.cpp).
int info(const Options& o);
// Sealed files to the strong format, in place (convert.cpp). The tests
// damage the new file's bytes after they are made and before they are
// checked, which the program never does.
struct ConvertFaults {
  std::function<void(Bytes& encrypted)> afterEncrypting;
};
int convert(const Options& o, const ConvertFaults& faults = {});

// What went wrong with a file in the strong format, in the program's words.
[[nodiscard]] std::string describe(age::Status status);

}  // namespace txtseal::cli
