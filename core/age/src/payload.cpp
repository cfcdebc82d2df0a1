/*
 * Seals and opens payload chunks with ChaCha20-Poly1305 and does the payload size arithmetic.
 * create derives the payload key with HKDF-SHA-256 from the file key, using the payload nonce as
 * salt and "payload" as label. seal and open build each chunk's nonce from its index and final
 * flag.
 */
#include "payload.h"

#include <array>
#include <utility>

namespace txtseal::age::payload {

namespace {

using ChunkNonce = std::array<std::uint8_t, crypto::ChaChaPoly::kNonceSize>;

ChunkNonce chunkNonce(std::uint64_t index, bool final) {
  ChunkNonce nonce{};
  // The index's low byte goes to nonce[10] and its high byte to nonce[3]; bytes 0 to 2 stay zero.
  // Chunk 1 as final gives nonce[10] = 1 and nonce[11] = 1.
  for (std::size_t i = 0; i < 8; ++i) nonce[10 - i] = static_cast<std::uint8_t>(index >> (8 * i));
  nonce[11] = final ? 1 : 0;
  return nonce;
}

// An empty text still has one (empty) chunk: 0 and 65536 bytes give 1 chunk, 65537 give 2.
std::size_t chunkCount(std::size_t plainSize) { return plainSize == 0 ? 1 : (plainSize - 1) / kChunkSize + 1; }

}  // namespace

std::size_t sealedSize(std::size_t plainSize) {
  return kNonceSize + plainSize + chunkCount(plainSize) * kTagSize;
}

std::optional<std::size_t> openedSize(std::size_t payloadSize) {
  if (payloadSize < kNonceSize + kTagSize) return std::nullopt;
  const std::size_t sealed = payloadSize - kNonceSize;
  // Example: a 65585-byte payload leaves 65569 sealed bytes, so 2 chunks with a last one of 17
  // bytes, holding 65537 bytes of text. A 65584-byte payload leaves a last chunk of only a tag
  // after another chunk, so it is refused.
  const std::size_t chunks = (sealed - 1) / kSealedChunkSize + 1;
  const std::size_t last = sealed - (chunks - 1) * kSealedChunkSize;
  if (last < kTagSize || (last == kTagSize && chunks > 1)) return std::nullopt;
  return sealed - chunks * kTagSize;
}

std::optional<Chunks> Chunks::create(ByteView fileKey, ByteView nonce) {
  crypto::SecretBytes key(crypto::ChaChaPoly::kKeySize);
  if (!crypto::hkdfSha256(fileKey, nonce, "payload", key.span())) return std::nullopt;
  auto cipher = crypto::ChaChaPoly::create(key.view());
  if (!cipher) return std::nullopt;
  return Chunks(std::move(*cipher));
}

bool Chunks::seal(std::uint64_t index, bool final, const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
  // The tag is written right after the size ciphertext bytes.
  return cipher_.seal(chunkNonce(index, final), in, size, out, out + size);
}

bool Chunks::open(std::uint64_t index, bool final, const std::uint8_t* in, std::size_t sealedSize,
                  std::uint8_t* out) {
  // A chunk too short for its tag is refused before the subtraction, so size cannot wrap around.
  if (sealedSize < kTagSize) return false;
  const std::size_t size = sealedSize - kTagSize;
  return cipher_.open(chunkNonce(index, final), in, size, in + size, out);
}

}  // namespace txtseal::age::payload
