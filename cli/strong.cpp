// encrypt and decrypt: the strong format, streamed a chunk at a time.
#include "age/decryptor.h"
#include "age/encryptor.h"
#include "command_io.h"
#include "commands.h"
#include "format/format.h"
#include "messages.h"
#include "passphrase.h"
#include "system.h"

namespace txtseal::cli {

std::string describe(age::Status status) {
  switch (status) {
    case age::Status::Ok: return tr("ok");
    case age::Status::WrongPassphrase: return tr("the passphrase does not fit");
    case age::Status::NotForPassphrase: return tr("encrypted to someone's key, not with a passphrase");
    case age::Status::DamagedArmor: return tr("damaged: the armor around the file is not intact");
    case age::Status::DamagedHeader: return tr("damaged: the header is out of the format");
    case age::Status::DamagedMac: return tr("damaged: the header was changed after it was written");
    case age::Status::DamagedPayload: return tr("damaged: the encrypted text was changed, cut short or added to");
    case age::Status::WorkFactorTooHigh:
      return tr("the file asks for more scrypt work than %s", std::to_string(age::kMaxWorkFactor));
    case age::Status::OutOfMemory: return tr("out of memory");
    case age::Status::CryptoFailure: return tr("the crypto library failed");
  }
  return tr("unknown failure");
}

int encrypt(const Options& o) {
  // Binary bytes would only garble the screen: refused before the
  // passphrase is asked for.
  if (o.binary && o.output == "-" && standardOutputIsTerminal()) {
    usage(tr("binary output onto a terminal is refused: give -o FILE or redirect standard output"));
  }
  const std::string& in = o.files.front();
  files::Reader input = openInput(in);
  const Secret passphrase = strongPassphrase(o.passphraseFile, tr("Passphrase: "), true);
  age::Encryptor encryptor;
  Bytes out;
  out.reserve(2 * kPieceSize);
  const auto check = [](age::Status status) {
    if (status != age::Status::Ok) fail(tr("cannot encrypt: %s; nothing written", describe(status)));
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
        fail(tr("%s: not a file in the strong format", nameOf(in)));
      }
    }
    const age::Status status = got == 0 ? decryptor.finish(plain) : decryptor.update({piece.data(), got}, plain);
    if (status != age::Status::Ok || got == 0) {
      fail(tr("%s: %s", nameOf(in), describe(status == age::Status::Ok ? age::Status::DamagedHeader : status)));
    }
  }
  if (const age::Info info = decryptor.info(); info.status != age::Status::Ok) {
    fail(tr("%s: %s", nameOf(in), describe(info.status)));
  }
  const Secret passphrase = strongPassphrase(o.passphraseFile, tr("Passphrase: "), false);
  const auto check = [&](age::Status status) {
    if (status != age::Status::Ok) fail(tr("%s: %s; nothing written", nameOf(in), describe(status)));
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
