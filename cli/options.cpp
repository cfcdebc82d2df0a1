/*
 * Turns the words after a command's name into Options, checked against a table of what each
 * command accepts. Each argument is a file, the end of options, or an option looked up by its long
 * or short name. An option the command does not take, a missing or stray value, or a wrong count
 * of files ends in usage(). Afterwards an empty file list becomes standard input, the charset is
 * settled, and standard input is given to at most one use.
 */
#include "options.h"

#include <charconv>

#include "age/age.h"
#include "command_io.h"
#include "messages.h"
#include "user_locale.h"

namespace txtseal::cli {

namespace {

// Which options and how many files each command takes.
enum Option : unsigned {
  // These are bits, so that a command's accepted options fit in one mask and each option is tested
  // against it with &.
  kOutput = 1u << 0,
  kPassphraseFile = 1u << 1,
  kOldPassphraseFile = 1u << 2,
  kUtf8 = 1u << 3,
  kBinary = 1u << 4,
  kWorkFactor = 1u << 5,
  kDryRun = 1u << 6,
  kCp936 = 1u << 7,
};

struct CommandRule {
  std::string_view name;
  Command command;
  unsigned options;
  std::size_t minFiles;
  std::size_t maxFiles;
};

// This is convert's maxFiles, so no count of files exceeds it.
constexpr std::size_t kAny = static_cast<std::size_t>(-1);
constexpr CommandRule kCommands[] = {
    {"seal", Command::Seal, kOutput | kPassphraseFile | kUtf8 | kCp936, 0, 1},
    {"unseal", Command::Unseal, kOutput | kPassphraseFile | kUtf8 | kCp936, 1, 1},
    {"encrypt", Command::Encrypt, kOutput | kPassphraseFile | kBinary | kWorkFactor, 0, 1},
    {"decrypt", Command::Decrypt, kOutput | kPassphraseFile, 1, 1},
    {"convert", Command::Convert, kPassphraseFile | kOldPassphraseFile | kUtf8 | kCp936 | kWorkFactor | kDryRun, 1,
     kAny},
    {"info", Command::Info, 0, 1, 1},
};

// Each of the six commands has its own row, so the first row comes back only for a value outside
// the enum.
const CommandRule& ruleOf(Command command) {
  for (const CommandRule& rule : kCommands) {
    if (rule.command == command) return rule;
  }
  return kCommands[0];
}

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
    {"--cp936", "", kCp936, false},
    {"--binary", "", kBinary, false},
    {"--work-factor", "", kWorkFactor, true},
    {"--dry-run", "", kDryRun, false},
};

// The whole text must be a number: "18x" stops from_chars early and is refused, as are overflow, 0
// and anything above age::kMaxWorkFactor.
int parseWorkFactor(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > age::kMaxWorkFactor) {
    usage(tr("--work-factor takes a number from 1 to %s, not \"%s\"", std::to_string(age::kMaxWorkFactor), text));
  }
  return value;
}

}  // namespace

std::optional<Command> commandNamed(std::string_view name) {
  for (const CommandRule& rule : kCommands) {
    if (rule.name == name) return rule.command;
  }
  return std::nullopt;
}

Options parseOptions(Command command, std::span<const std::string> args) {
  const CommandRule& rule = ruleOf(command);
  Options o;
  o.command = command;
  o.workFactor = age::kDefaultWorkFactor;
  bool optionsEnded = false;
  std::optional<Charset> charset;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" names standard input, so it is a file and not an option. After "--", every
    // argument is a file, even one that starts with a dash.
    if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
      o.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Only long options split at '=': "--output=x" gives the name "--output", while "-o=x" is
    // looked up whole and is reported as unknown.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const OptionName* found = nullptr;
    for (const OptionName& candidate : kOptionNames) {
      if (name == candidate.longName || (!candidate.shortName.empty() && name == candidate.shortName)) {
        found = &candidate;
      }
    }
    if (!found) usage(tr("unknown option %s", name));
    // A known option missing from this command's mask, such as --dry-run given to seal, is a usage
    // error that names its long form.
    if (!(rule.options & found->option)) {
      usage(tr("%s takes no option %s", rule.name, found->longName));
    }
    std::string value;
    if (found->takesValue) {
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value even if it starts with a dash, so "-o --utf8"
        // writes to a file named --utf8.
        value = args[++i];
      } else {
        usage(tr("%s needs a value", name));
      }
      // "--output=" with nothing after the '=' is refused in the same way as a missing value.
      if (value.empty()) usage(tr("%s needs a value", name));
    } else if (equals != std::string_view::npos) {
      usage(tr("%s takes no value", name));
    }
    switch (found->option) {
      case kOutput: o.output = value; break;
      case kPassphraseFile: o.passphraseFile = value; break;
      case kOldPassphraseFile: o.oldPassphraseFile = value; break;
      case kUtf8:
      case kCp936: {
        const Charset given = found->option == kUtf8 ? Charset::Utf8 : Charset::CodePage936;
        // Repeating the same charset flag is allowed; only giving both flags together conflicts.
        if (charset && *charset != given) usage(tr("--utf8 and --cp936 say different things: give one of them"));
        charset = given;
        break;
      }
      case kBinary: o.binary = true; break;
      case kWorkFactor: o.workFactor = parseWorkFactor(value); break;
      case kDryRun: o.dryRun = true; break;
    }
  }
  if (o.files.size() < rule.minFiles) usage(tr("%s needs a file (\"-\" for standard input)", rule.name));
  if (o.files.size() > rule.maxFiles) usage(tr("%s takes one file, not %s", rule.name, std::to_string(o.files.size())));
  // seal and encrypt may name no file. "-" then stands for standard input, so files.front() below
  // always has an element.
  if (o.files.empty()) o.files.emplace_back("-");
  o.charset = textCharset(charset);

  // Standard input can bring one thing only: read for a passphrase, it would
  // leave nothing of the text, or a passphrase line would become text.
  const bool textOnStandardInput = o.files.front() == "-";
  const bool passphraseOnStandardInput = o.passphraseFile == "-";
  const bool oldPassphraseOnStandardInput = o.oldPassphraseFile == "-";
  if ((passphraseOnStandardInput || oldPassphraseOnStandardInput) && textOnStandardInput) {
    usage(tr("standard input cannot bring both the text and a passphrase: give one of them as a file"));
  }
  if (passphraseOnStandardInput && oldPassphraseOnStandardInput) {
    usage(tr("standard input cannot bring both passphrases: give one of them as a file"));
  }
  return o;
}

}  // namespace txtseal::cli
