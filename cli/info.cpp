// info: which format a file is in, told from the whole file without its
// passphrase.
#include "command_io.h"
#include "commands.h"
#include "format/format.h"
#include "messages.h"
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
    const bool armored = format.format() == Format::AgeArmored;
    const age::Info i = strong.finish();
    if (i.status != age::Status::Ok) {
      fail(armored ? tr("%s: strong format (age), armored: %s", nameOf(in), describe(i.status))
                   : tr("%s: strong format (age), binary: %s", nameOf(in), describe(i.status)));
    }
    const std::string workFactor = std::to_string(i.workFactor);
    say((armored ? tr("%s: strong format (age, passphrase), armored, work factor %s", nameOf(in), workFactor)
                 : tr("%s: strong format (age, passphrase), binary, work factor %s", nameOf(in), workFactor)) +
        "\n");
    return kExitOk;
  }
  // The sealed format has no header: a text that ends in nine upper-case hex
  // digits may be one; only the password tells for sure.
  if (format.format() == Format::Neither) fail(tr("%s: in neither format", nameOf(in)));
  const SealedTextEnd& text = format.textEnd();
  const std::optional<Text> defaultCode = checkCodeFor(Text(kDefaultKey));
  const bool defaultKey = defaultCode && text.endsIn(*defaultCode);
  const std::uint64_t bytes = (text.length() - text.last().size()) / 2;
  say((defaultKey ? trCount("%s: sealed format, %s byte of text, sealed with the default key",
                            "%s: sealed format, %s bytes of text, sealed with the default key", bytes, nameOf(in),
                            std::to_string(bytes))
                  : trCount("%s: sealed format, %s byte of text, sealed with a password",
                            "%s: sealed format, %s bytes of text, sealed with a password", bytes, nameOf(in),
                            std::to_string(bytes))) +
      "\n");
  return kExitOk;
}

}  // namespace txtseal::cli
