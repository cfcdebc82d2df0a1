// The translations from gettext's catalogs: the installed ones, found from
// where the program is (a package may install under any prefix), or the
// build tree's when the program runs from there (its tests, a developer).
#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "messages.h"

namespace txtseal::cli {

namespace {

constexpr const char* kDomain = "txtseal-cli";

std::string runningProgram() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string catalogs() {
  const std::string program = runningProgram();
  if (program == TXTSEAL_CLI_BUILD_PROGRAM) return TXTSEAL_CLI_BUILD_CATALOGS;
  if (program.empty()) return TXTSEAL_CLI_CATALOGS;  // no /proc: where the build installs them
  return program.substr(0, program.rfind('/') + 1) + TXTSEAL_CLI_CATALOGS_FROM_PROGRAM;
}

// Bound once, at the first message.
const char* domain() {
  static const char* const bound = [] {
    ::bindtextdomain(kDomain, catalogs().c_str());
    return kDomain;
  }();
  return bound;
}

}  // namespace

const char* translate(const char* english) { return ::dgettext(domain(), english); }

const char* translateCount(const char* singular, const char* plural, std::uint64_t n) {
  return ::dngettext(domain(), singular, plural, static_cast<unsigned long>(n));
}

}  // namespace txtseal::cli
