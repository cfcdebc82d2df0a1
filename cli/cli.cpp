#include "cli.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "age.h"
#include "age_armor.h"
#include "age_streaming.h"
#include "code_page_936.h"
#include "crypto.h"
#include "seal.h"
#include "system.h"

#ifndef TXTSEAL_VERSION
#define TXTSEAL_VERSION "unknown"
#endif

namespace txtseal::cli {

namespace {

constexpr std::string_view kProgram = "txtseal-cli";

constexpr std::string_view kUsage =
    "Usage: txtseal-cli COMMAND [OPTIONS] [FILE]\n"
    "\n"
    "The sealed format (no encryption: anyone who knows the format reads it):\n"
    "  seal    [--utf8] [-o OUT] [FILE]     seal a text (code page 936 bytes)\n"
    "  unseal  [--utf8] [-o OUT] FILE       the text of a sealed file\n"
    "The strong format (age v1, passphrase):\n"
    "  encrypt [--binary] [--work-factor N] [-o OUT] [FILE]\n"
    "  decrypt [-o OUT] FILE                armored or binary\n"
    "  convert [--dry-run] [--utf8] [--work-factor N] FILE...\n"
    "                                       sealed files to the strong format, in place\n"
    "  info    FILE                         which format a file is in\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT          write to OUT (atomically) instead of standard output\n"
    "  --passphrase-file F       the password or passphrase: F's bytes up to its first line break\n"
    "  --old-passphrase-file F   convert: the sealed files' password, the same way\n"
    "  --utf8                    seal, unseal, convert: texts and password files in UTF-8\n"
    "  --binary                  encrypt: binary output instead of ASCII armor\n"
    "  --work-factor N           encrypt, convert: scrypt work factor, 1 to 22 (default 18)\n"
    "  --dry-run                 convert: tell what would be done, change nothing\n"
    "  -h, --help                this text\n"
    "  --version                 the program's version\n"
    "\n"
    "FILE \"-\" or none is standard input; OUT \"-\" is standard output. Passwords\n"
    "are asked on the terminal without echo. An empty password seals with the\n"
    "built-in default key; the strong format refuses an empty passphrase.\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

// The program's way out of a command: a message for standard error and the
// exit status. Caught in run() only.
struct Failure {
  int status;
  std::string message;
};

[[noreturn]] void fail(std::string message) { throw Failure{kExitFailed, std::move(message)}; }
[[noreturn]] void usage(std::string message) { throw Failure{kExitUsage, std::move(message)}; }

enum class Command { Seal, Unseal, Encrypt, Decrypt, Convert, Info };

// Which options and how many files each command takes.
enum Option : unsigned {
  kOutput = 1u << 0,
  kPassphraseFile = 1u << 1,
  kOldPassphraseFile = 1u << 2,
  kUtf8 = 1u << 3,
  kBinary = 1u << 4,
  kWorkFactor = 1u << 5,
  kDryRun = 1u << 6,
};

struct CommandRule {
  std::string_view name;
  Command command;
  unsigned options;
  std::size_t minFiles;
  std::size_t maxFiles;
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);
constexpr CommandRule kCommands[] = {
    {"seal", Command::Seal, kOutput | kPassphraseFile | kUtf8, 0, 1},
    {"unseal", Command::Unseal, kOutput | kPassphraseFile | kUtf8, 1, 1},
    {"encrypt", Command::Encrypt, kOutput | kPassphraseFile | kBinary | kWorkFactor, 0, 1},
    {"decrypt", Command::Decrypt, kOutput | kPassphraseFile, 1, 1},
    {"convert", Command::Convert, kPassphraseFile | kOldPassphraseFile | kUtf8 | kWorkFactor | kDryRun, 1, kAny},
    {"info", Command::Info, 0, 1, 1},
};

struct Options {
  const CommandRule* rule = nullptr;
  std::string output = "-";
  std::optional<std::string> passphraseFile;
  std::optional<std::string> oldPassphraseFile;
  bool utf8 = false;
  bool binary = false;
  bool dryRun = false;
  int workFactor = age::kDefaultWorkFactor;
  std::vector<std::string> files;
};

struct OptionName {
  std::string_view longName;
  std::string_view shortName;
  Option option;
  bool takesValue;
};

constexpr OptionName kOptionNames[] = {
    {"--output", "-o", kOutput, true},
    {"--passphrase-file", "", kPassphraseFile, true},
    {"--old-passphrase-file", "", kOldPassphraseFile, true},
    {"--utf8", "", kUtf8, false},
    {"--binary", "", kBinary, false},
    {"--work-factor", "", kWorkFactor, true},
    {"--dry-run", "", kDryRun, false},
};

int parseWorkFactor(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > age::kMaxWorkFactor) {
    usage("--work-factor takes a number from 1 to " + std::to_string(age::kMaxWorkFactor) + ", not \"" +
          std::string(text) + "\"");
  }
  return value;
}

Options parse(const CommandRule& rule, std::span<const std::string> args) {
  Options o;
  o.rule = &rule;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
      o.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const OptionName* found = nullptr;
    for (const OptionName& candidate : kOptionNames) {
      if (name == candidate.longName || (!candidate.shortName.empty() && name == candidate.shortName)) {
        found = &candidate;
      }
    }
    if (!found) usage("unknown option " + std::string(name));
    if (!(rule.options & found->option)) {
      usage(std::string(rule.name) + " takes no option " + std::string(found->longName));
    }
    std::string value;
    if (found->takesValue) {
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        usage(std::string(name) + " needs a value");
      }
      if (value.empty()) usage(std::string(name) + " needs a value");
    } else if (equals != std::string_view::npos) {
      usage(std::string(name) + " takes no value");
    }
    switch (found->option) {
      case kOutput: o.output = value; break;
      case kPassphraseFile: o.passphraseFile = value; break;
      case kOldPassphraseFile: o.oldPassphraseFile = value; break;
      case kUtf8: o.utf8 = true; break;
      case kBinary: o.binary = true; break;
      case kWorkFactor: o.workFactor = parseWorkFactor(value); break;
      case kDryRun: o.dryRun = true; break;
    }
  }
  if (o.files.size() < rule.minFiles) usage(std::string(rule.name) + " needs a file (\"-\" for standard input)");
  if (o.files.size() > rule.maxFiles) usage(std::string(rule.name) + " takes one file, not " +
                                            std::to_string(o.files.size()));
  if (o.files.empty()) o.files.emplace_back("-");
  return o;
}

ByteView viewOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

std::string nameOf(const std::string& path) { return path == "-" ? "standard input" : path; }
std::string outputNameOf(const std::string& path) { return path == "-" ? "standard output" : path; }

std::string readOrFail(const std::string& path) {
  ReadResult read = readInput(path);
  if (!read.ok) fail(nameOf(path) + ": cannot read: " + read.reason);
  return std::move(read.bytes);
}

void writeOrFail(const std::string& path, ByteView bytes) {
  const Done done = writeOutput(path, bytes);
  if (!done.ok) fail(outputNameOf(path) + ": cannot write: " + done.reason + "; nothing written");
}

// A passphrase, wiped when it goes.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string bytes) : bytes_(std::move(bytes)) {}
  ~Secret() { crypto::wipe({reinterpret_cast<std::uint8_t*>(bytes_.data()), bytes_.size()}); }
  Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  Secret& operator=(Secret&& other) noexcept {
    crypto::wipe({reinterpret_cast<std::uint8_t*>(bytes_.data()), bytes_.size()});
    bytes_ = std::move(other.bytes_);
    return *this;
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  [[nodiscard]] const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Where a passphrase came from decides its bytes: a file gives them as they
// are, the terminal as UTF-8.
struct Given {
  Secret secret;
  bool typed = false;
};

// A passphrase file's bytes up to its first line break.
Given fromFile(const std::string& path) {
  Secret whole(readOrFail(path));
  const std::string_view bytes = whole.bytes();
  const std::string_view line = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (line.find('\0') != std::string_view::npos) fail(nameOf(path) + ": the passphrase holds a zero byte");
  return {Secret(std::string(line)), false};
}

Given typed(std::string_view prompt, std::string_view again) {
  Answer first = askHidden(prompt);
  if (first.status == Asked::NoTerminal) {
    usage("no terminal to ask the passphrase on: give it with --passphrase-file FILE");
  }
  if (first.status == Asked::Failed) fail("cannot read the passphrase from the terminal: " + first.reason);
  Secret secret(std::move(first.utf8));
  if (!again.empty()) {
    Answer second = askHidden(again);
    Secret repeated(std::move(second.utf8));
    if (second.status != Asked::Ok) fail("cannot read the passphrase from the terminal: " + second.reason);
    if (repeated.bytes() != secret.bytes()) fail("the two entries differ; nothing written");
  }
  return {std::move(secret), true};
}

// The key of the sealed format, as the window takes its password box: bytes
// of code page 936. A typed password is converted to them, a file's bytes
// are taken as they are, or converted from UTF-8 with --utf8. Empty: the
// built-in default key.
Text sealedKey(const std::optional<std::string>& file, bool utf8, std::string_view prompt, bool twice) {
  const Given given = file ? fromFile(*file) : typed(prompt, twice ? "Same password again: " : "");
  Text key;
  if (given.typed || utf8) {
    std::optional<Text> converted = codepage::fromUtf8(given.secret.bytes());
    if (!converted) fail("the password holds a character that code page 936 cannot hold, or is not UTF-8");
    key = std::move(*converted);
  } else {
    key = Text(given.secret.bytes());
  }
  if (key.empty()) key = Text(kDefaultKey);
  if (makeCheckCode(key).empty()) fail("the check code cannot be computed: the system offers no MD5 digest");
  return key;
}

// The strong format's passphrase: UTF-8, as age takes it; never empty.
Secret strongPassphrase(const std::optional<std::string>& file, std::string_view prompt, bool twice) {
  Given given = file ? fromFile(*file) : typed(prompt, twice ? "Same passphrase again: " : "");
  if (given.secret.bytes().empty()) fail("an empty passphrase is refused for the strong format");
  return std::move(given.secret);
}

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

std::string position(std::size_t offset) { return "at byte " + std::to_string(offset); }

// Large enough that a system call costs nothing next to its bytes, small
// enough that a piece and what it becomes stay in the processor's cache.
constexpr std::size_t kPieceSize = std::size_t{256} << 10;

void openOrFail(Input& input, const std::string& path) {
  if (const Done opened = input.open(path); !opened.ok) fail(nameOf(path) + ": cannot read: " + opened.reason);
}

void openOrFail(Output& output, const std::string& path) {
  if (const Done opened = output.open(path); !opened.ok) {
    fail(outputNameOf(path) + ": cannot write: " + opened.reason + "; nothing written");
  }
}

std::size_t readOrFail(Input& input, const std::string& path, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  if (const Done read = input.read(buffer, got); !read.ok) {
    fail(nameOf(path) + ": cannot read: " + read.reason + "; nothing written");
  }
  return got;
}

// The start of a file, as much of it as fits: a pipe hands out what its
// writer wrote so far, which may be too little to tell the format by.
std::size_t readStartOrFail(Input& input, const std::string& path, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::size_t more = readOrFail(input, path, buffer.subspan(got));
    if (more == 0) break;
    got += more;
  }
  return got;
}

void writeOrFail(Output& output, const std::string& path, ByteView bytes) {
  if (const Done written = output.write(bytes); !written.ok) {
    fail(outputNameOf(path) + ": cannot write: " + written.reason + "; nothing written");
  }
}

void commitOrFail(Output& output, const std::string& path) {
  if (const Done committed = output.commit(); !committed.ok) {
    fail(outputNameOf(path) + ": cannot write: " + committed.reason + "; nothing written");
  }
}

const std::string kCheckCodeMismatch =
    ": the check code does not fit: a wrong password, or not a sealed file; nothing written";

// --utf8 converts whole texts: a character of code page 936 may straddle
// any two pieces.
int sealUtf8(const Options& o) {
  const std::string& in = o.files.front();
  Text plain;
  {
    const std::string bytes = readOrFail(in);
    std::size_t failedAt = 0;
    std::optional<Text> converted = codepage::fromUtf8(bytes, &failedAt);
    if (!converted) {
      fail(nameOf(in) + ": " + position(failedAt) +
           ": not UTF-8, or a character that code page 936 cannot hold; nothing written");
    }
    plain = std::move(*converted);
  }
  const Text key = sealedKey(o.passphraseFile, o.utf8, "Password (empty for the default key): ", true);
  const Text sealed = sealText(plain, key);
  plain = Text();
  writeOrFail(o.output, viewBytes(sealed));
  return kExitOk;
}

int seal(const Options& o) {
  if (o.utf8) return sealUtf8(o);
  const std::string& in = o.files.front();
  Input input;
  openOrFail(input, in);
  const Text key = sealedKey(o.passphraseFile, o.utf8, "Password (empty for the default key): ", true);
  Output output;
  openOrFail(output, o.output);
  Bytes plain(kPieceSize);
  std::string sealed(2 * kPieceSize, '\0');
  std::uint64_t offset = 0;
  while (const std::size_t got = readOrFail(input, in, plain)) {
    // A text ends at its first zero byte, in the window as in the format:
    // what follows would be lost without a word.
    if (const void* zero = std::memchr(plain.data(), 0, got)) {
      const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - plain.data());
      fail(nameOf(in) + ": a zero byte " + position(offset + at) + ", which no text holds; nothing written");
    }
    sealPiece({plain.data(), got}, sealed.data());
    writeOrFail(output, o.output, viewOf(std::string_view(sealed).substr(0, 2 * got)));
    offset += got;
  }
  writeOrFail(output, o.output, viewBytes(makeCheckCode(key)));
  commitOrFail(output, o.output);
  return kExitOk;
}

int unsealUtf8(const Options& o) {
  const std::string& in = o.files.front();
  // The file's text is its bytes up to the first zero byte, as the window reads it.
  const Text sealed(readOrFail(in));
  const Text key = sealedKey(o.passphraseFile, o.utf8, "Password (empty for the default key): ", false);
  std::optional<Text> plain = tryUnsealText(sealed, key);
  if (!plain) fail(nameOf(in) + kCheckCodeMismatch);
  bool exact = true;
  const std::string utf8 = codepage::toUtf8(plain->view(), &exact);
  if (!exact) {
    fail(nameOf(in) + ": the text holds bytes that are no character of code page 936; without --utf8 "
         "they come out as they are; nothing written");
  }
  writeOrFail(o.output, viewOf(utf8));
  return kExitOk;
}

// Whether the text of a regular file that ends at `end` ends in the check code.
bool endsInCheckCode(Input& input, const std::string& path, std::uint64_t end, const Text& checkCode) {
  if (end < checkCode.size()) return false;
  std::array<std::uint8_t, static_cast<std::size_t>(kCheckCodeLength)> tail{};
  std::size_t got = 0;
  if (const Done read = input.readAt(end - checkCode.size(), tail, got); !read.ok) {
    fail(nameOf(path) + ": cannot read: " + read.reason);
  }
  return got == checkCode.size() && std::memcmp(tail.data(), checkCode.view().data(), got) == 0;
}

// Where a regular file's first zero byte is, or its size.
std::uint64_t textEnd(Input& input, const std::string& path, std::uint64_t size) {
  Bytes buffer(std::size_t{1} << 20);
  for (std::uint64_t offset = 0; offset < size;) {
    std::size_t got = 0;
    if (const Done read = input.readAt(offset, buffer, got); !read.ok) {
      fail(nameOf(path) + ": cannot read: " + read.reason);
    }
    if (got == 0) return offset;
    if (const void* zero = std::memchr(buffer.data(), 0, got)) {
      return offset + static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - buffer.data());
    }
    offset += got;
  }
  return size;
}

int unseal(const Options& o) {
  if (o.utf8) return unsealUtf8(o);
  const std::string& in = o.files.front();
  Input input;
  openOrFail(input, in);
  const Text key = sealedKey(o.passphraseFile, o.utf8, "Password (empty for the default key): ", false);
  const Text checkCode = makeCheckCode(key);
  // A file's check code can be looked at before anything is read through:
  // at its end, or, if a zero byte ends the text sooner, at that byte.
  if (const std::optional<std::uint64_t> size = input.size();
      size && !endsInCheckCode(input, in, *size, checkCode)) {
    const std::uint64_t end = textEnd(input, in, *size);
    if (end == *size || !endsInCheckCode(input, in, end, checkCode)) fail(nameOf(in) + kCheckCodeMismatch);
  }
  Output output;
  openOrFail(output, o.output);
  Unsealer unsealer(checkCode);
  Bytes sealed(2 * kPieceSize);
  Bytes plain(Unsealer::maxOutput(sealed.size()));
  while (const std::size_t got = readOrFail(input, in, sealed)) {
    const std::size_t n =
        unsealer.feed({reinterpret_cast<const char*>(sealed.data()), got}, plain.data());
    writeOrFail(output, o.output, {plain.data(), n});
  }
  // Checked again at the end: a file changed meanwhile, or a pipe, is known
  // only now, and an output not committed leaves nothing behind.
  if (!unsealer.fits()) fail(nameOf(in) + kCheckCodeMismatch);
  commitOrFail(output, o.output);
  return kExitOk;
}

int encrypt(const Options& o) {
  const std::string& in = o.files.front();
  Input input;
  openOrFail(input, in);
  const Secret passphrase = strongPassphrase(o.passphraseFile, "Passphrase: ", true);
  age::Encryptor encryptor;
  Bytes out;
  out.reserve(2 * kPieceSize);
  const auto check = [](age::Status status) {
    if (status != age::Status::Ok) fail("cannot encrypt: " + describe(status) + "; nothing written");
  };
  check(encryptor.start(viewOf(passphrase.bytes()), o.workFactor, !o.binary, out));
  Output output;
  openOrFail(output, o.output);
  Bytes plain(kPieceSize);
  while (const std::size_t got = readOrFail(input, in, plain)) {
    check(encryptor.update({plain.data(), got}, out));
    writeOrFail(output, o.output, out);
    out.clear();
  }
  check(encryptor.finish(out));
  writeOrFail(output, o.output, out);
  commitOrFail(output, o.output);
  return kExitOk;
}

int decrypt(const Options& o) {
  const std::string& in = o.files.front();
  Input input;
  openOrFail(input, in);
  age::Decryptor decryptor;
  Bytes piece(kPieceSize);
  Bytes plain;
  plain.reserve(2 * kPieceSize);
  // The header first: a file in another format, damaged or made for a key is
  // refused before a passphrase is asked for.
  bool first = true;
  while (!decryptor.headerReady()) {
    const std::size_t got = first ? readStartOrFail(input, in, piece) : readOrFail(input, in, piece);
    if (first && !age::looksLikeAge({piece.data(), got})) fail(nameOf(in) + ": not a file in the strong format");
    first = false;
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
  Output output;
  openOrFail(output, o.output);
  // What came with the header is opened by the first update after the unlock.
  check(decryptor.update({}, plain));
  while (true) {
    writeOrFail(output, o.output, plain);
    plain.clear();
    const std::size_t got = readOrFail(input, in, piece);
    if (got == 0) break;
    check(decryptor.update({piece.data(), got}, plain));
  }
  // The end of the file decides: a text cut short at a chunk's edge is known
  // only here, and an output not committed leaves nothing behind.
  check(decryptor.finish(plain));
  writeOrFail(output, o.output, plain);
  commitOrFail(output, o.output);
  return kExitOk;
}

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// What the strong format's file tells without its passphrase, read through:
// the header for the work factor, and an armored file's armor to its end.
age::Info strongInfo(Input& input, const std::string& in, Bytes& piece, std::size_t got, bool armored) {
  age::Decryptor header;
  age::armor::Reader armor;
  Bytes scratch;
  bool armorIntact = true;
  age::Status status = age::Status::Ok;
  for (; got > 0; got = readOrFail(input, in, piece)) {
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

int info(const Options& o) {
  const std::string& in = o.files.front();
  Input input;
  openOrFail(input, in);
  Bytes piece(kPieceSize);
  std::size_t got = readStartOrFail(input, in, piece);
  if (age::looksLikeAge({piece.data(), got})) {
    const bool armored = age::armor::startsArmored({piece.data(), got});
    const char* kind = armored ? "armored" : "binary";
    const age::Info i = strongInfo(input, in, piece, got, armored);
    if (i.status != age::Status::Ok) fail(nameOf(in) + ": strong format (age), " + kind + ": " + describe(i.status));
    printOut(nameOf(in) + ": strong format (age, passphrase), " + kind + ", work factor " +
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
  for (bool ended = false; got > 0 && !ended; got = ended ? 0 : readOrFail(input, in, piece)) {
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
  printOut(nameOf(in) + ": sealed format, " + std::to_string((length - checkLength) / 2) + " bytes of text, " +
           (defaultKey ? "sealed with the default key" : "sealed with a password") + "\n");
  return kExitOk;
}

int convert(const Options& o) {
  for (const std::string& path : o.files) {
    if (path == "-") usage("convert replaces files in place: standard input cannot be one");
  }
  const Text key = sealedKey(o.oldPassphraseFile, o.utf8, "Password of the sealed files (empty for the default key): ",
                             false);
  const Secret passphrase = o.dryRun ? Secret() : strongPassphrase(o.passphraseFile, "New passphrase: ", true);
  std::size_t converted = 0, alreadyStrong = 0, leftAlone = 0;
  const auto report = [](const std::string& path, std::string_view what) {
    printOut(path + ": " + std::string(what) + "\n");
  };
  for (const std::string& path : o.files) {
    try {
      ReadResult read = readInput(path);
      if (!read.ok) {
        report(path, "left alone: cannot read: " + read.reason);
        ++leftAlone;
        continue;
      }
      if (age::looksLikeAge(viewOf(read.bytes))) {
        report(path, "left alone: already in the strong format");
        ++alreadyStrong;
        continue;
      }
      if (const std::size_t zero = read.bytes.find('\0'); zero != std::string::npos) {
        report(path, "left alone: a zero byte " + position(zero) + ", after which the window reads nothing");
        ++leftAlone;
        continue;
      }
      const std::optional<Text> plain = tryUnsealText(Text(std::move(read.bytes)), key);
      if (!plain) {
        report(path, "left alone: the check code does not fit: another password, damaged, or not a sealed file");
        ++leftAlone;
        continue;
      }
      // The strong format keeps the text as UTF-8, as the window saves it.
      bool exact = true;
      const std::string utf8 = codepage::toUtf8(plain->view(), &exact);
      if (!exact) {
        report(path, "left alone: the text holds bytes that are no character of code page 936");
        ++leftAlone;
        continue;
      }
      if (o.dryRun) {
        report(path, "would be converted");
        ++converted;
        continue;
      }
      const age::Encrypted encrypted = age::encrypt(viewOf(utf8), viewOf(passphrase.bytes()), o.workFactor);
      if (encrypted.status != age::Status::Ok) {
        report(path, "left alone: cannot encrypt: " + describe(encrypted.status));
        ++leftAlone;
        continue;
      }
      // The new file replaces the old one only once it is known to give the
      // text back.
      const age::Decrypted check = age::decrypt(encrypted.file, viewOf(passphrase.bytes()));
      if (check.status != age::Status::Ok || check.plain.size() != utf8.size() ||
          std::memcmp(check.plain.data(), utf8.data(), utf8.size()) != 0) {
        report(path, "left alone: the encrypted file did not decrypt to the same text");
        ++leftAlone;
        continue;
      }
      const Done written = writeOutput(path, encrypted.file);
      if (!written.ok) {
        report(path, "left alone: cannot write: " + written.reason);
        ++leftAlone;
        continue;
      }
      report(path, "converted");
      ++converted;
    } catch (const std::bad_alloc&) {
      report(path, "left alone: out of memory");
      ++leftAlone;
    }
  }
  printOut(std::to_string(o.files.size()) + (o.files.size() == 1 ? " file: " : " files: ") + std::to_string(converted) +
           (o.dryRun ? " would be converted, " : " converted, ") + std::to_string(alreadyStrong) +
           " already strong, " + std::to_string(leftAlone) + " left alone\n");
  return leftAlone == 0 ? kExitOk : kExitFailed;
}

int runCommand(const Options& o) {
  switch (o.rule->command) {
    case Command::Seal: return seal(o);
    case Command::Unseal: return unseal(o);
    case Command::Encrypt: return encrypt(o);
    case Command::Decrypt: return decrypt(o);
    case Command::Convert: return convert(o);
    case Command::Info: return info(o);
  }
  return kExitUsage;
}

}  // namespace

int run(std::span<const std::string> args) {
  try {
    if (args.empty()) usage("no command given");
    const std::string_view first = args.front();
    if (first == "-h" || first == "--help" || first == "help") {
      printOut(kUsage);
      return kExitOk;
    }
    if (first == "--version") {
      printOut(std::string(kProgram) + " " + TXTSEAL_VERSION + "\n");
      return kExitOk;
    }
    for (const CommandRule& rule : kCommands) {
      if (first != rule.name) continue;
      const std::span<const std::string> rest = args.subspan(1);
      for (const std::string& arg : rest) {
        if (arg == "-h" || arg == "--help") {
          printOut(kUsage);
          return kExitOk;
        }
        if (arg == "--") break;
      }
      return runCommand(parse(rule, rest));
    }
    usage("unknown command \"" + std::string(first) + "\"");
  } catch (const Failure& f) {
    printError(std::string(kProgram) + ": " + f.message + "\n");
    if (f.status == kExitUsage) printError("Try 'txtseal-cli --help'.\n");
    return f.status;
  } catch (const std::bad_alloc&) {
    printError(std::string(kProgram) + ": out of memory; nothing written\n");
    return kExitFailed;
  }
}

}  // namespace txtseal::cli
