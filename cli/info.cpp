// info: which format a file is in, told from the whole file without its
// passphrase.
#include <algorithm>

#include "armor.h"
#include "age/streaming.h"
#include "commands.h"
#include "command_io.h"
#include "sealed/seal.h"

namespace txtseal::cli {

namespace {

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// What the strong format's file tells without its passphrase, read through:
// the header for the work factor, and an armored file's armor to its end.
age::Info strongInfo(files::Reader& input, const std::string& in, Bytes& piece, std::size_t got, bool armored) {
  age::Decryptor header;
  age::armor::Reader armor;
  Bytes scratch;
  bool armorIntact = true;
  age::Status status = age::Status::Ok;
  for (; got > 0; got = readSome(input, in, piece)) {
    const ByteView part{piece.data(), got};
    if (armored) {
      armorIntact = armorIntact && armor.update(part, scratch);
      scratch.clear();
    }
    // Past the header the decryptor would only hold the payload for a
    // passphrase that never comes.
    if (status == age::Status::Ok && !header.headerReady()) status = header.update(part, scratch);
    if (!armored && (status != age::Status::Ok || header.headerReady())) break;
  }
  if (armored && !(armorIntact && armor.finish())) return {age::Status::DamagedArmor, 0};
  if (status == age::Status::Ok && !header.headerReady()) status = header.finish(scratch);
  if (status != age::Status::Ok) return {status, 0};
  return header.info();
}

}  // namespace

int info(const Options& o) {
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  Bytes piece(kPieceSize);
  std::size_t got = readFull(input, in, piece);
  if (age::looksLikeAge({piece.data(), got})) {
    const bool armored = age::armor::startsArmored({piece.data(), got});
    const char* kind = armored ? "armored" : "binary";
    const age::Info i = strongInfo(input, in, piece, got, armored);
    if (i.status != age::Status::Ok) fail(nameOf(in) + ": strong format (age), " + kind + ": " + describe(i.status));
    say(nameOf(in) + ": strong format (age, passphrase), " + kind + ", work factor " +
             std::to_string(i.workFactor) + "\n");
    return kExitOk;
  }
  // The sealed format has no header: a text of hex pairs that ends in nine
  // upper-case hex digits looks like one; only the password tells for sure.
  // The text ends at the first zero byte, as the window reads it.
  const std::size_t checkLength = static_cast<std::size_t>(kCheckCodeLength);
  std::uint64_t length = 0;
  bool allHex = true;
  std::string tail;  // the text's last nine bytes
  for (bool ended = false; got > 0 && !ended; got = ended ? 0 : readSome(input, in, piece)) {
    std::string_view part(reinterpret_cast<const char*>(piece.data()), got);
    if (const std::size_t zero = part.find('\0'); zero != std::string_view::npos) {
      part = part.substr(0, zero);
      ended = true;
    }
    allHex = allHex && std::all_of(part.begin(), part.end(), [](char c) { return isUpperHex(c); });
    tail.append(part.substr(part.size() - std::min(part.size(), checkLength)));
    if (tail.size() > checkLength) tail.erase(0, tail.size() - checkLength);
    length += part.size();
  }
  if (length < checkLength || (length - checkLength) % 2 != 0 || !allHex) fail(nameOf(in) + ": in neither format");
  const bool defaultKey = Text(tail) == makeCheckCode(Text(kDefaultKey));
  say(nameOf(in) + ": sealed format, " + std::to_string((length - checkLength) / 2) + " bytes of text, " +
           (defaultKey ? "sealed with the default key" : "sealed with a password") + "\n");
  return kExitOk;
}

}  // namespace txtseal::cli
