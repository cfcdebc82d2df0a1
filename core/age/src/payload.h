// The payload of an encrypted file: a random 16-byte nonce, then the text in
// chunks of 64 KiB, each sealed with ChaCha20-Poly1305 under the payload key
// HKDF-SHA-256(file key, nonce, "payload"). A chunk's nonce is its number as
// 11 big-endian bytes and a last byte that is 1 for the final chunk, 0 before
// it, so chunks can be neither reordered nor dropped at the end. The final
// chunk is empty only when the whole text is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "crypto/crypto.h"
#include "text/text.h"

namespace txtseal::age::payload {

inline constexpr std::size_t kNonceSize = 16;
inline constexpr std::size_t kChunkSize = 64 * 1024;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kSealedChunkSize = kChunkSize + kTagSize;

// The payload size for a text of plainSize bytes.
[[nodiscard]] std::size_t sealedSize(std::size_t plainSize);

// The text size a payload of payloadSize bytes holds, or nothing when no
// well-formed payload has that size (no nonce, a chunk too short for its
// tag, an empty final chunk after others).
[[nodiscard]] std::optional<std::size_t> openedSize(std::size_t payloadSize);

// The chunks of one payload, sealed or opened one at a time under one cipher
// whose nonce is set anew for each.
class Chunks {
 public:
  // The cipher under the payload key of this file key and payload nonce;
  // nothing when the crypto library fails.
  [[nodiscard]] static std::optional<Chunks> create(ByteView fileKey, ByteView nonce);

  // Seals size bytes (at most kChunkSize) from in as chunk number index to
  // out, size + kTagSize bytes with the tag last. in and out are the same
  // place or apart.
  [[nodiscard]] bool seal(std::uint64_t index, bool final, const std::uint8_t* in, std::size_t size,
                          std::uint8_t* out);

  // Opens the sealed chunk of sealedSize bytes (kTagSize to kSealedChunkSize)
  // at in to out, sealedSize - kTagSize bytes, the same place or apart. False
  // when it does not verify: out then holds bytes that must not be used.
  [[nodiscard]] bool open(std::uint64_t index, bool final, const std::uint8_t* in, std::size_t sealedSize,
                          std::uint8_t* out);

 private:
  explicit Chunks(crypto::ChaChaPoly cipher) : cipher_(std::move(cipher)) {}
  crypto::ChaChaPoly cipher_;
};

}  // namespace txtseal::age::payload
