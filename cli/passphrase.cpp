/*
 * Passphrases come either from a file's first line or from hidden prompts on the terminal, and are
 * held in a Secret that wipes its bytes. sealedKey turns them into a code page 936 key passed
 * through keyFor and checks that a check code can be computed. strongPassphrase keeps them as
 * bytes and refuses an empty one.
 */
#include "passphrase.h"

#include "command_io.h"
#include "crypto/crypto.h"
#include "messages.h"
#include "sealed/seal.h"
#include "system.h"
#include "text/code_page_936.h"

namespace txtseal::cli {

namespace {

void wipe(std::string& bytes) { crypto::wipe({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}); }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where a passphrase came from decides its bytes: a file gives them as they
// are, the terminal as UTF-8.
struct Given {
  Secret secret;
  bool typed = false;
};

// The whole file is wiped once its first line has been copied out, so only the Secret still holds
// the passphrase.
Given fromFile(const std::string& path) {
  std::string whole = readWhole(path);
  Given given{Secret(firstLine(whole, path)), false};
  wipe(whole);
  return given;
}

[[noreturn]] void emptyRefused() { fail(tr("an empty passphrase is refused for the strong format")); }

// Asked once, or again to confirm a new one; a passphrase that cannot be
// empty is refused at its first entry.
Given typed(std::string_view prompt, std::string_view again, bool mayBeEmpty) {
  Answer first = askHidden(prompt);
  if (first.status == Asked::NoTerminal) {
    usage(tr("no terminal to ask the passphrase on: give it with --passphrase-file FILE"));
  }
  if (first.status == Asked::Failed) fail(tr("cannot read the passphrase from the terminal: %s", first.reason));
  Secret secret(std::move(first.utf8));
  // An empty first entry is refused before the confirmation is asked for.
  if (!mayBeEmpty && secret.bytes().empty()) emptyRefused();
  if (!again.empty()) {
    Answer second = askHidden(again);
    // The second answer is held in a Secret before its status is checked, so its bytes are wiped
    // with it.
    Secret repeated(std::move(second.utf8));
    if (second.status != Asked::Ok) fail(tr("cannot read the passphrase from the terminal: %s", second.reason));
    if (repeated.bytes() != secret.bytes()) fail(tr("the two entries differ; nothing written"));
  }
  return {std::move(secret), true};
}

}  // namespace

Secret::~Secret() { wipe(bytes_); }

Secret& Secret::operator=(Secret&& other) noexcept {
  // The old bytes are wiped before the moved-in ones replace them.
  wipe(bytes_);
  bytes_ = std::move(other.bytes_);
  return *this;
}

std::string firstLine(std::string_view bytes, const std::string& path) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  // The line ends at the first CR or LF, so "pw\r\n" and "pw\n" both give "pw"; a file without a
  // line end gives all of its bytes.
  const std::string_view line = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (line.find('\0') != std::string_view::npos) fail(tr("%s: the passphrase holds a zero byte", nameOf(path)));
  return std::string(line);
}

Text sealedKey(const std::optional<std::string>& file, Charset charset, std::string_view prompt, bool twice) {
  const Given given = file ? fromFile(*file) : typed(prompt, twice ? tr("Same password again: ") : "", true);
  Text key;
  // A typed password is always UTF-8. A file's bytes are converted only when the texts' charset is
  // UTF-8; otherwise they are taken as code page 936 bytes as they stand.
  if (given.typed || charset == Charset::Utf8) {
    std::optional<Text> converted = codepage::fromUtf8(given.secret.bytes());
    if (!converted) fail(tr("the password holds a character that code page 936 cannot hold, or is not UTF-8"));
    key = std::move(*converted);
  } else {
    key = Text(given.secret.bytes());
  }
  key = keyFor(std::move(key));
  if (!checkCodeFor(key)) fail(tr("the check code cannot be computed: the system offers no MD5 digest"));
  return key;
}

Secret strongPassphrase(const std::optional<std::string>& file, std::string_view prompt, bool twice) {
  Given given = file ? fromFile(*file) : typed(prompt, twice ? tr("Same passphrase again: ") : "", false);
  // A file's first line may be empty, and typed() did not check it.
  if (given.secret.bytes().empty()) emptyRefused();
  return std::move(given.secret);
}

}  // namespace txtseal::cli
