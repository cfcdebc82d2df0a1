// Outcomes in failure output by their names.
#pragma once

#include <cstring>
#include <ostream>

#include "files/replace.h"

namespace txtseal::files {

// gtest finds this overload by argument-dependent lookup, so a failed check on an Outcome prints
// its problem's name and error instead of raw bytes.
inline void PrintTo(const Outcome& outcome, std::ostream* out) {
  // Indexed by the enumerator's value, so this order must follow Problem's.
  constexpr const char* kNames[] = {"None",       "IsFolder",     "NotRegular", "ReadOnly",
                                    "HardLinked", "DanglingLink", "OthersFile", "System"};
  *out << kNames[static_cast<int>(outcome.problem)];
#ifdef _WIN32
  if (outcome.error != 0) *out << " (error " << outcome.error << ")";
#else
  if (outcome.error != 0) *out << " (" << std::strerror(outcome.error) << ")";
#endif
}

}  // namespace txtseal::files
