// The payload of an encrypted file: a random 16-byte nonce, then the text in
// chunks of 64 KiB, each sealed with ChaCha20-Poly1305 under the payload key
// HKDF-SHA-256(file key, nonce, "payload"). A chunk's nonce is its number as
// 11 big-endian bytes and a last byte that is 1 for the final chunk, 0 before
// it, so chunks can be neither reordered nor dropped at the end. The final
// chunk is empty only when the whole text is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "text.h"

namespace txtseal::age::stream {

inline constexpr std::size_t kNonceSize = 16;
inline constexpr std::size_t kChunkSize = 64 * 1024;
inline constexpr std::size_t kTagSize = 16;

// The payload size for a text of plainSize bytes.
[[nodiscard]] std::size_t sealedSize(std::size_t plainSize);

// The text size a payload of payloadSize bytes holds, or nothing when no
// well-formed payload has that size (no nonce, a chunk too short for its
// tag, an empty final chunk after others).
[[nodiscard]] std::optional<std::size_t> openedSize(std::size_t payloadSize);

// Seals plain under the file key with a fresh nonce, handing the payload to
// sink piece by piece: the nonce, then each sealed chunk. Needs one chunk of
// scratch memory. False when the crypto library fails.
[[nodiscard]] bool seal(ByteView fileKey, ByteView plain, const std::function<void(ByteView)>& sink);

enum class Opened { Ok, Damaged, Failed };

// Opens the payload into out, which has room for openedSize bytes and lies
// apart from the payload. Damaged when a chunk does not verify.
[[nodiscard]] Opened open(ByteView fileKey, ByteView payload, std::uint8_t* out);

// The same, in place: the payload lies at buffer + offset, the text is
// written from buffer on, chunk by chunk, over whatever came before.
[[nodiscard]] Opened openInPlace(ByteView fileKey, std::uint8_t* buffer, std::size_t offset, std::size_t payloadSize);

}  // namespace txtseal::age::stream
