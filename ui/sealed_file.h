// Reading a file that Import takes as a sealed text.
#pragma once

#include <string>

#include "text.h"
#include "toolkit.h"

namespace txtseal::ui {

struct SealedFileRead {
  enum class Outcome {
    Text,         // the file's text, which ends in the check code
    NoMatch,      // the text does not end in the check code
    Failed,       // the file could not be read; reason says why
  };
  Outcome outcome = Outcome::Failed;
  Text text;
  std::string reason;
};

// The file's text is its bytes up to the first zero byte, and a sealed text
// ends in the key's check code. The file is first scanned with a small buffer
// for that end, so a file that cannot be a sealed text for this check code is
// refused without ever being held; only a candidate is then read, once, into
// the text. The caller still unseals it: the file may change between the two
// passes.
[[nodiscard]] SealedFileRead readSealedFile(FileReader& file, const Text& checkCode);

}  // namespace txtseal::ui
