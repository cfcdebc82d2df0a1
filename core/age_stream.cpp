#include "age_stream.h"

#include <array>
#include <cstring>

#include "crypto.h"

namespace txtseal::age::stream {

namespace {

constexpr std::size_t kSealedChunk = kChunkSize + kTagSize;
using ChunkNonce = std::array<std::uint8_t, crypto::ChaChaPoly::kNonceSize>;

ChunkNonce chunkNonce(std::uint64_t index, bool final) {
  ChunkNonce nonce{};
  for (std::size_t i = 0; i < 8; ++i) nonce[10 - i] = static_cast<std::uint8_t>(index >> (8 * i));
  nonce[11] = final ? 1 : 0;
  return nonce;
}

std::optional<crypto::ChaChaPoly> payloadCipher(ByteView fileKey, ByteView nonce) {
  crypto::SecretBytes key(crypto::ChaChaPoly::kKeySize);
  if (!crypto::hkdfSha256(fileKey, nonce, "payload", key.span())) return std::nullopt;
  return crypto::ChaChaPoly::create(key.view());
}

std::size_t chunkCount(std::size_t plainSize) { return plainSize == 0 ? 1 : (plainSize - 1) / kChunkSize + 1; }

// The payload at payload (writable when mutablePayload) into out, which either
// lies apart from it or below it in the same buffer.
Opened openChunks(ByteView fileKey, const std::uint8_t* payload, std::uint8_t* mutablePayload, std::size_t size,
                  std::uint8_t* out) {
  const auto plainSize = openedSize(size);
  if (!plainSize) return Opened::Damaged;
  auto cipher = payloadCipher(fileKey, {payload, kNonceSize});
  if (!cipher) return Opened::Failed;
  const std::size_t chunks = chunkCount(*plainSize);
  for (std::size_t i = 0; i < chunks; ++i) {
    const std::size_t at = kNonceSize + i * kSealedChunk;
    const std::size_t length = i + 1 < chunks ? kChunkSize : *plainSize - i * kChunkSize;
    const std::uint8_t* in = payload + at;
    const std::uint8_t* tag = in + length;
    std::uint8_t* to = out + i * kChunkSize;
    const ChunkNonce nonce = chunkNonce(i, i + 1 == chunks);
    // The library decrypts in place or between separate ranges; a range that
    // overlaps its source is decrypted in place and then moved down.
    const bool apart = to + length <= in || in + length <= to;
    std::uint8_t* target = apart ? to : mutablePayload + at;
    if (!cipher->open(nonce, in, length, tag, target)) return Opened::Damaged;
    if (!apart) std::memmove(to, target, length);
  }
  return Opened::Ok;
}

}  // namespace

std::size_t sealedSize(std::size_t plainSize) {
  return kNonceSize + plainSize + chunkCount(plainSize) * kTagSize;
}

std::optional<std::size_t> openedSize(std::size_t payloadSize) {
  if (payloadSize < kNonceSize + kTagSize) return std::nullopt;
  const std::size_t sealed = payloadSize - kNonceSize;
  const std::size_t chunks = (sealed - 1) / kSealedChunk + 1;
  const std::size_t last = sealed - (chunks - 1) * kSealedChunk;
  if (last < kTagSize || (last == kTagSize && chunks > 1)) return std::nullopt;
  return sealed - chunks * kTagSize;
}

bool seal(ByteView fileKey, ByteView plain, const std::function<void(ByteView)>& sink) {
  std::array<std::uint8_t, kNonceSize> nonce{};
  if (!crypto::randomize(nonce)) return false;
  auto cipher = payloadCipher(fileKey, nonce);
  if (!cipher) return false;
  sink(nonce);
  Bytes scratch(kSealedChunk);
  const std::size_t chunks = chunkCount(plain.size());
  for (std::size_t i = 0; i < chunks; ++i) {
    const std::size_t length = i + 1 < chunks ? kChunkSize : plain.size() - i * kChunkSize;
    if (!cipher->seal(chunkNonce(i, i + 1 == chunks), plain.data() + i * kChunkSize, length, scratch.data(),
                      scratch.data() + length)) {
      return false;
    }
    sink({scratch.data(), length + kTagSize});
  }
  return true;
}

Opened open(ByteView fileKey, ByteView payload, std::uint8_t* out) {
  return openChunks(fileKey, payload.data(), nullptr, payload.size(), out);
}

Opened openInPlace(ByteView fileKey, std::uint8_t* buffer, std::size_t offset, std::size_t payloadSize) {
  return openChunks(fileKey, buffer + offset, buffer + offset, payloadSize, buffer);
}

}  // namespace txtseal::age::stream
