// encrypt and decrypt: the strong format, streamed a chunk at a time.
#include "age/decryptor.h"
#include "age/encryptor.h"
#include "command_io.h"
#include "commands.h"
#include "format/format.h"
#include "passphrase.h"
#include "system.h"

namespace txtseal::cli {

std::string describe(age::Status status) {
  switch (status) {
    case age::Status::Ok: return "ok";
    case age::Status::WrongPassphrase: return "the passphrase does not fit";
    case age::Status::NotForPassphrase: return "encrypted to someone's key, not with a passphrase";
    case age::Status::DamagedArmor: return "damaged: the armor around the file is not intact";
    case age::Status::DamagedHeader: return "damaged: the header is out of the format";
    case age::Status::DamagedMac: return "damaged: the header was changed after it was written";
    case age::Status::DamagedPayload: return "damaged: the encrypted text was changed, cut short or added to";
    case age::Status::WorkFactorTooHigh:
      return "the file asks for more scrypt work than " + std::to_string(age::kMaxWorkFactor);
    case age::Status::OutOfMemory: return "out of memory";
    case age::Status::CryptoFailure: return "the crypto library failed";
  }
  return "unknown failure";
}

int encrypt(const Options& o) {
  // Binary bytes would only garble the screen: refused before the
  // passphrase is asked for.
  if (o.binary && o.output == "-" && standardOutputIsTerminal()) {
    usage("binary output onto a terminal is refused: give -o FILE or redirect standard output");
  }
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  const Secret passphrase = strongPassphrase(o.passphraseFile, "Passphrase: ", true);
  age::Encryptor encryptor;
  Bytes out;
  out.reserve(2 * kPieceSize);
  const auto check = [](age::Status status) {
    if (status != age::Status::Ok) fail("cannot encrypt: " + describe(status) + "; nothing written");
  };
  check(encryptor.start(viewOf(passphrase.bytes()), o.workFactor, !o.binary, out));
  files::Output output = openOutput(o.output);
  Bytes plain(kPieceSize);
  while (const std::size_t got = readSome(input, in, plain)) {
    check(encryptor.update({plain.data(), got}, out));
    write(output, o.output, out);
    out.clear();
  }
  check(encryptor.finish(out));
  write(output, o.output, out);
  commit(output, o.output);
  return kExitOk;
}

int decrypt(const Options& o) {
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  age::Decryptor decryptor;
  Bytes piece(kPieceSize);
  Bytes plain;
  plain.reserve(2 * kPieceSize);
  // The header first: a file in another format, damaged or made for a key is
  // refused before a passphrase is asked for.
  FormatDetector format;
  while (!decryptor.headerReady()) {
    const std::size_t got = readSome(input, in, piece);
    if (!format.startKnown()) {
      format.feed({piece.data(), got});
      if ((got == 0 || format.startKnown()) && !isAge(format.format())) {
        fail(nameOf(in) + ": not a file in the strong format");
      }
    }
    const age::Status status = got == 0 ? decryptor.finish(plain) : decryptor.update({piece.data(), got}, plain);
    if (status != age::Status::Ok || got == 0) {
      fail(nameOf(in) + ": " + describe(status == age::Status::Ok ? age::Status::DamagedHeader : status));
    }
  }
  if (const age::Info info = decryptor.info(); info.status != age::Status::Ok) {
    fail(nameOf(in) + ": " + describe(info.status));
  }
  const Secret passphrase = strongPassphrase(o.passphraseFile, "Passphrase: ", false);
  const auto check = [&](age::Status status) {
    if (status != age::Status::Ok) fail(nameOf(in) + ": " + describe(status) + "; nothing written");
  };
  check(decryptor.unlock(viewOf(passphrase.bytes())));
  files::Output output = openOutput(o.output);
  // What came with the header is opened by the first update after the unlock.
  check(decryptor.update({}, plain));
  while (true) {
    write(output, o.output, plain);
    plain.clear();
    const std::size_t got = readSome(input, in, piece);
    if (got == 0) break;
    check(decryptor.update({piece.data(), got}, plain));
  }
  // The end of the file decides: a text cut short at a chunk's edge is known
  // only here, and an output not committed leaves nothing behind.
  check(decryptor.finish(plain));
  write(output, o.output, plain);
  commit(output, o.output);
  return kExitOk;
}

}  // namespace txtseal::cli
