// What the fuzz targets share: the keys they seal with, and stopping at the
// first disagreement, which libFuzzer reports as a finding with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sealed/seal.h"
#include "text/text.h"

namespace txtseal::fuzz {

inline constexpr std::uint8_t kSealMask = lowByte(kByteMask);

// Keys with their check codes as published (characters 3 to 11 of the MD5
// digest, upper-cased), so that the oracles do not lean on the digest code.
struct Key {
  std::string_view key;
  std::string_view checkCode;
};
inline constexpr Key kKeys[] = {
    {kDefaultKey, "30E959E48"},
    {"", "1D8CD98F0"},
    {"Key", "7356954C2"},
    {"\xC3\xDC\xC2\xEB", "293E30F0C"},  // "密码" in GBK
};
inline const Key& keyFor(std::uint8_t choice) { return kKeys[choice % std::size(kKeys)]; }

// what is told with the codec path it concerns, if any.
inline void check(bool ok, const char* what, const char* path = nullptr) {
  if (ok) return;
  std::fprintf(stderr, "fuzz finding: %s%s%s\n", path ? path : "", path ? ": " : "", what);
  std::abort();
}

}  // namespace txtseal::fuzz
