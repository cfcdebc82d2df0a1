// The translations from gettext's catalogs: the installed ones, or the build
// tree's when the program runs from there (its tests, a developer).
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

// Bound once, at the first message.
const char* domain() {
  static const char* const bound = [] {
    const char* catalogs =
        runningProgram() == TXTSEAL_CLI_BUILD_PROGRAM ? TXTSEAL_CLI_BUILD_CATALOGS : TXTSEAL_CLI_CATALOGS;
    ::bindtextdomain(kDomain, catalogs);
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
