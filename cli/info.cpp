// info: which format a file is in, told from the whole file without its
// passphrase.
#include "command_io.h"
#include "commands.h"
#include "format/format.h"
#include "sealed/seal.h"
#include "sealed/text_end.h"

namespace txtseal::cli {

int info(const Options& o) {
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  Bytes piece(kPieceSize);
  // The format from the start, and a strong file's armor and header beside
  // it; each is read only as far as it tells something.
  FormatDetector format;
  age::Inspector strong;
  bool formatDone = false;
  bool strongDone = false;
  for (std::size_t got; !(formatDone && strongDone) && (got = readSome(input, in, piece)) > 0;) {
    const ByteView part{piece.data(), got};
    if (!formatDone) formatDone = !format.feed(part);
    if (!strongDone) strongDone = !strong.update(part);
    if (format.startKnown() && !isAge(format.format())) strongDone = true;
  }
  if (isAge(format.format())) {
    const char* kind = format.format() == Format::AgeArmored ? "armored" : "binary";
    const age::Info i = strong.finish();
    if (i.status != age::Status::Ok) fail(nameOf(in) + ": strong format (age), " + kind + ": " + describe(i.status));
    say(nameOf(in) + ": strong format (age, passphrase), " + kind + ", work factor " + std::to_string(i.workFactor) +
        "\n");
    return kExitOk;
  }
  // The sealed format has no header: a text that ends in nine upper-case hex
  // digits may be one; only the password tells for sure.
  if (format.format() == Format::Neither) fail(nameOf(in) + ": in neither format");
  const SealedTextEnd& text = format.textEnd();
  const std::optional<Text> defaultCode = checkCodeFor(Text(kDefaultKey));
  const bool defaultKey = defaultCode && text.endsIn(*defaultCode);
  say(nameOf(in) + ": sealed format, " + std::to_string((text.length() - text.last().size()) / 2) +
      " bytes of text, " + (defaultKey ? "sealed with the default key" : "sealed with a password") + "\n");
  return kExitOk;
}

}  // namespace txtseal::cli
