// Base64 of the encrypted format, standard alphabet, strict on reading: only
// canonical encodings (the bits past the last byte are zero) are accepted.
// The header writes it without padding, the armor with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace txtseal::age::base64 {

enum class Padding { None, Required };

[[nodiscard]] std::size_t encodedSize(std::size_t bytes, Padding padding);

// Writes encodedSize(in.size(), padding) characters to out.
void encode(ByteView in, Padding padding, char* out);

// The number of bytes text decodes to, or nothing when text cannot be a
// canonical encoding with this padding: a wrong length, a character outside
// the alphabet, padding where none belongs, bits set past the last byte.
[[nodiscard]] std::optional<std::size_t> decodedSize(std::string_view text, Padding padding);

// Decodes text, which decodedSize accepted, to out.
void decode(std::string_view text, Padding padding, std::uint8_t* out);

// Decodes text of whole four-character groups and no padding in one pass;
// false when a character is outside the alphabet. The armor's full lines.
[[nodiscard]] bool decodeGroups(std::string_view text, std::uint8_t* out);

// Both in one step: nothing when text is not canonical.
[[nodiscard]] std::optional<Bytes> decode(std::string_view text, Padding padding);

}  // namespace txtseal::age::base64
