// The text header of an encrypted file: the version line, one or more
// stanzas that each wrap the file key for a recipient, and the MAC line.
//
//   age-encryption.org/v1
//   -> scrypt <salt, 16 bytes in base64> <work factor>
//   <the wrapped file key, 32 bytes in base64, 64 characters a line>
//   --- <HMAC-SHA-256 of everything up to and including "---", in base64>
//
// Base64 here is unpadded and must be canonical.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace txtseal::age::header {

inline constexpr std::string_view kIntro = "age-encryption.org/";
inline constexpr std::string_view kVersionLine = "age-encryption.org/v1\n";
inline constexpr std::size_t kFileKeySize = 16;
inline constexpr std::size_t kMacSize = 32;

struct Stanza {
  // The words after "->"; at least one. Parsed, they point into its bytes.
  std::vector<std::string_view> args;
  Bytes body;
};

struct Header {
  std::vector<Stanza> stanzas;
  // The bytes the MAC covers: from the start up to and including "---".
  std::size_t macInputSize = 0;
  std::array<std::uint8_t, kMacSize> mac{};
  // The whole header, up to and including the MAC line's line feed; the
  // payload starts here.
  std::size_t size = 0;
};

// The header at the start of file, or nothing when it is not one: another
// version, a line out of the grammar, base64 that is not canonical.
[[nodiscard]] std::optional<Header> parse(ByteView file);

// The text of a header with these stanzas, up to and including "---": what
// the MAC covers.
[[nodiscard]] std::string writeStart(std::span<const Stanza> stanzas);

// The MAC of macInput under the key derived from the file key; false when the
// crypto library fails.
[[nodiscard]] bool computeMac(ByteView fileKey, ByteView macInput, std::span<std::uint8_t, kMacSize> mac);

// Whether mac is the MAC of macInput, compared in constant time.
[[nodiscard]] bool macMatches(ByteView fileKey, ByteView macInput, ByteView mac);

}  // namespace txtseal::age::header
