#include "user_locale.h"

#include "system.h"

namespace txtseal::cli {

Charset textCharset(std::optional<Charset> given) {
  if (given) return *given;
  return localeSpeaksUtf8() ? Charset::Utf8 : Charset::CodePage936;
}

}  // namespace txtseal::cli
