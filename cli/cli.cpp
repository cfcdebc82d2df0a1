#include "cli.h"

#include <new>
#include <optional>
#include <string_view>

#include "command_io.h"
#include "commands.h"
#include "messages.h"
#include "options.h"
#include "system.h"

#ifndef TXTSEAL_VERSION
#define TXTSEAL_VERSION "unknown"
#endif

namespace txtseal::cli {

namespace {

constexpr std::string_view kProgram = "txtseal-cli";

std::string usageText() {
  return tr(
      "Usage: txtseal-cli COMMAND [OPTIONS] [FILE]\n"
      "\n"
      "The sealed format (no encryption: anyone who knows the format reads it):\n"
      "  seal    [--utf8 | --cp936] [-o OUT] [FILE]   seal a text\n"
      "  unseal  [--utf8 | --cp936] [-o OUT] FILE     the text of a sealed file\n"
      "The strong format (age v1, passphrase):\n"
      "  encrypt [--binary] [--work-factor N] [-o OUT] [FILE]\n"
      "  decrypt [-o OUT] FILE                armored or binary\n"
      "  convert [--dry-run] [--utf8 | --cp936] [--work-factor N] FILE...\n"
      "                                       sealed files to the strong format, in place\n"
      "  info    FILE                         which format a file is in\n"
      "\n"
      "Options:\n"
      "  -o, --output OUT          write to OUT (atomically) instead of standard output\n"
      "  --passphrase-file F       the password or passphrase: F's bytes up to its first line break\n"
      "  --old-passphrase-file F   convert: the sealed files' password, the same way\n"
      "  --utf8                    seal, unseal, convert: texts and password files in UTF-8\n"
      "  --cp936                   seal, unseal, convert: texts and password files as the\n"
      "                            code page 936 bytes they are, unconverted\n"
      "  --binary                  encrypt: binary output instead of ASCII armor (not onto a terminal)\n"
      "  --work-factor N           encrypt, convert: scrypt work factor, 1 to 22 (default 18)\n"
      "  --dry-run                 convert: tell what would be done, change nothing\n"
      "  -h, --help                this text\n"
      "  --version                 the program's version\n"
      "\n"
      "Texts and password files are in the locale's character set: in a UTF-8\n"
      "locale UTF-8, converted to and from the files' code page 936 as the windows\n"
      "convert; in any other (C, POSIX, a code page 936 locale) the bytes as they\n"
      "are. On Windows the ANSI code page decides: 65001 is UTF-8, any other the\n"
      "bytes as they are. --utf8 or --cp936 decides instead of the locale.\n"
      "\n"
      "FILE \"-\" or none is standard input; OUT \"-\" is standard output. Passwords\n"
      "are asked on the terminal without echo. An empty password seals with the\n"
      "built-in default key; the strong format refuses an empty passphrase.\n"
      "Messages are in Chinese under a Chinese locale, in English otherwise.\n"
      "Exit status: 0 done, 1 failed, 2 wrong usage.\n");
}

int runCommand(const Options& o) {
  switch (o.command) {
    case Command::Seal: return seal(o);
    case Command::Unseal: return unseal(o);
    case Command::Encrypt: return encrypt(o);
    case Command::Decrypt: return decrypt(o);
    case Command::Convert: return convert(o);
    case Command::Info: return info(o);
  }
  return kExitUsage;
}

// The command, without what becomes of standard output at its end.
int runAndFinish(std::span<const std::string> args) {
  try {
    if (args.empty()) usage(tr("no command given"));
    const std::string_view first = args.front();
    if (first == "-h" || first == "--help" || first == "help") {
      say(usageText());
      return kExitOk;
    }
    if (first == "--version") {
      say(std::string(kProgram) + " " + TXTSEAL_VERSION + "\n");
      return kExitOk;
    }
    const std::optional<Command> command = commandNamed(first);
    if (!command) usage(tr("unknown command \"%s\"", first));
    const std::span<const std::string> rest = args.subspan(1);
    for (const std::string& arg : rest) {
      if (arg == "-h" || arg == "--help") {
        say(usageText());
        return kExitOk;
      }
      if (arg == "--") break;
    }
    return runCommand(parseOptions(*command, rest));
  } catch (const Failure& f) {
    printError(std::string(kProgram) + ": " + f.message + "\n");
    if (f.status == kExitUsage) printError(tr("Try 'txtseal-cli --help'.") + "\n");
    return f.status;
  } catch (const std::bad_alloc&) {
    printError(std::string(kProgram) + ": " + tr("out of memory; nothing written") + "\n");
    return kExitFailed;
  }
}

}  // namespace

int run(std::span<const std::string> args) {
  const int status = runAndFinish(args);
  if (const Done finished = finishStandardOutput(); !finished.ok && status != kExitUsage) {
    printError(std::string(kProgram) + ": " + tr("standard output: cannot write: %s", finished.reason) + "\n");
    return kExitFailed;
  }
  return status;
}

}  // namespace txtseal::cli
