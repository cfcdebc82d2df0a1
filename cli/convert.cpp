// convert: sealed files to the strong format, each replaced in place only
// once its new content is known to give the text back.
#include <algorithm>
#include <new>

#include "command_io.h"
#include "commands.h"
#include "files/system.h"
#include "format/format.h"
#include "messages.h"
#include "passphrase.h"
#include "sealed/seal.h"
#include "system.h"
#include "text/code_page_936.h"

namespace txtseal::cli {

namespace {

struct Tally {
  std::size_t converted = 0;
  std::size_t alreadyStrong = 0;
  std::size_t leftAlone = 0;
};

// One file's outcome as the report tells it.
struct Outcome {
  enum Kind { Converted, AlreadyStrong, LeftAlone } kind = LeftAlone;
  std::string says;
};

Outcome leftAlone(const std::string& why) { return {Outcome::LeftAlone, tr("left alone: %s", why)}; }

// The file's bytes, refusing what is not one regular file before reading it:
// a named pipe would wait for a writer, or hand over what no one can put back.
std::optional<std::string> readFile(const std::string& path, std::string& reason) {
  files::Reader input = files::Reader::open(files::pathOf(path), files::Reader::Accept::RegularFiles);
  if (!input.outcome()) {
    reason = reasonOf(input.outcome());
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(*input.size()) + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(2 * bytes.size());
    std::size_t got = 0;
    const files::Outcome read =
        input.read({reinterpret_cast<std::uint8_t*>(bytes.data()) + done, bytes.size() - done}, got);
    if (!read) {
      reason = reasonOf(read);
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

Outcome convertFile(const std::string& path, const Options& o, const Text& key, const Secret& passphrase,
                    const ConvertFaults& faults) {
  std::string reason;
  std::optional<std::string> bytes = readFile(path, reason);
  if (!bytes) return leftAlone(tr("cannot read: %s", reason));
  if (isAge(detectFormat(viewOf(*bytes)))) return {Outcome::AlreadyStrong, tr("left alone: already in the strong format")};
  if (const std::size_t zero = bytes->find('\0'); zero != std::string::npos) {
    return leftAlone(tr("a zero byte at byte %s, after which the window reads nothing", std::to_string(zero)));
  }
  const std::optional<Text> plain = tryUnsealText(Text(std::move(*bytes)), key);
  if (!plain) return leftAlone(tr("the check code does not fit: another password, damaged, or not a sealed file"));
  // The strong format keeps the text as UTF-8, as the window saves it.
  bool exact = true;
  const std::string utf8 = codepage::toUtf8(plain->view(), &exact);
  if (!exact) return leftAlone(tr("the text holds bytes that are no character of code page 936"));

  // What would refuse the replacement is told by the dry run as by the real one.
  if (o.dryRun) {
    const files::Outcome replaceable = files::Replacement::check(files::pathOf(path));
    if (!replaceable) return leftAlone(tr("cannot write: %s", reasonOf(replaceable)));
    return {Outcome::Converted, tr("would be converted")};
  }
  age::Encrypted encrypted = age::encrypt(viewOf(utf8), viewOf(passphrase.bytes()), o.workFactor);
  if (encrypted.status != age::Status::Ok) return leftAlone(tr("cannot encrypt: %s", describe(encrypted.status)));
  if (faults.afterEncrypting) faults.afterEncrypting(encrypted.file);
  // The new file replaces the old one only once it is known to give the
  // text back.
  const age::Decrypted check = age::decrypt(encrypted.file, viewOf(passphrase.bytes()));
  // Compared as ranges: an empty text's bytes may have no storage at all.
  if (check.status != age::Status::Ok ||
      !std::equal(check.plain.begin(), check.plain.end(), utf8.begin(), utf8.end(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return leftAlone(tr("the encrypted file did not decrypt to the same text"));
  }
  const files::Outcome written = files::replaceWhole(files::pathOf(path), encrypted.file);
  if (!written) return leftAlone(tr("cannot write: %s", reasonOf(written)));
  return {Outcome::Converted, tr("converted")};
}

}  // namespace

int convert(const Options& o, const ConvertFaults& faults) {
  for (const std::string& path : o.files) {
    if (path == "-") usage(tr("convert replaces files in place: standard input cannot be one"));
  }
  const Text key =
      sealedKey(o.oldPassphraseFile, o.charset, tr("Password of the sealed files (empty for the default key): "), false);
  const Secret passphrase = o.dryRun ? Secret() : strongPassphrase(o.passphraseFile, tr("New passphrase: "), true);
  Tally tally;
  for (const std::string& path : o.files) {
    Outcome outcome;
    try {
      outcome = convertFile(path, o, key, passphrase, faults);
    } catch (const std::bad_alloc&) {
      outcome = leftAlone(tr("out of memory"));
    }
    switch (outcome.kind) {
      case Outcome::Converted: ++tally.converted; break;
      case Outcome::AlreadyStrong: ++tally.alreadyStrong; break;
      case Outcome::LeftAlone: ++tally.leftAlone; break;
    }
    say(tr("%s: %s", path, outcome.says) + "\n");
  }
  const std::string converted = std::to_string(tally.converted);
  const std::string alreadyStrong = std::to_string(tally.alreadyStrong);
  const std::string leftAloneCount = std::to_string(tally.leftAlone);
  say((o.dryRun ? trCount("%s file: %s would be converted, %s already strong, %s left alone",
                          "%s files: %s would be converted, %s already strong, %s left alone", o.files.size(),
                          std::to_string(o.files.size()), converted, alreadyStrong, leftAloneCount)
                : trCount("%s file: %s converted, %s already strong, %s left alone",
                          "%s files: %s converted, %s already strong, %s left alone", o.files.size(),
                          std::to_string(o.files.size()), converted, alreadyStrong, leftAloneCount)) +
      "\n");
  return tally.leftAlone == 0 ? kExitOk : kExitFailed;
}

}  // namespace txtseal::cli
