// The primitives of the encrypted format: scrypt, ChaCha20-Poly1305,
// HMAC-SHA-256, HKDF-SHA-256 on that HMAC, a strong random generator, and
// memory for keys. Nothing here is computed by hand: each system's backend
// (crypto_gcrypt.cpp on the desktops) owns a well-kept library's primitives,
// and this interface names none of its types. HKDF is built once, on the
// HMAC, for every backend (hkdf.cpp).
//
// A backend is set up on first use, once per process (libgcrypt: secure
// memory where the system allows locking it, and no writing to stderr).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "text/text.h"

namespace txtseal::crypto {

// False when the library cannot be used: the one linked is older than the one
// built against. Every other call here fails in that case.
[[nodiscard]] bool ready();

// A fixed-size buffer for keys, in the backend's secure memory while it has
// room (plain memory after that), wiped when freed.
class SecretBytes {
 public:
  // Throws std::bad_alloc when no memory at all can be had.
  explicit SecretBytes(std::size_t size);

  [[nodiscard]] std::uint8_t* data() noexcept { return data_.get(); }
  [[nodiscard]] const std::uint8_t* data() const noexcept { return data_.get(); }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::span<std::uint8_t> span() noexcept { return {data_.get(), size_}; }
  [[nodiscard]] ByteView view() const noexcept { return {data_.get(), size_}; }

 private:
  struct Free {
    std::size_t size = 0;
    void operator()(std::uint8_t* p) const noexcept;
  };
  std::unique_ptr<std::uint8_t[], Free> data_;
  std::size_t size_ = 0;
};

// Fills out from the backend's strong generator. False only when the
// backend is not ready.
[[nodiscard]] bool randomize(std::span<std::uint8_t> out);

// Overwrites bytes in a way the compiler may not drop as a dead store.
void wipe(std::span<std::uint8_t> bytes) noexcept;

enum class KdfStatus { Ok, OutOfMemory, Failed };

// scrypt with N = 2^logN, r = 8, p = 1; out.size() bytes of key. Takes
// 128 * 8 * N bytes while it runs (256 MiB at logN 18).
[[nodiscard]] KdfStatus scrypt(ByteView passphrase, ByteView salt, unsigned logN, std::span<std::uint8_t> out);

// ChaCha20-Poly1305 under one key, for any number of messages with distinct
// nonces and no associated data.
class ChaChaPoly {
 public:
  static constexpr std::size_t kKeySize = 32;
  static constexpr std::size_t kNonceSize = 12;
  static constexpr std::size_t kTagSize = 16;
  using Nonce = std::span<const std::uint8_t, kNonceSize>;

  // Nothing when the key is not 32 bytes or the backend refuses.
  [[nodiscard]] static std::optional<ChaChaPoly> create(ByteView key);
  ChaChaPoly(ChaChaPoly&&) noexcept;
  ChaChaPoly& operator=(ChaChaPoly&&) noexcept;
  ~ChaChaPoly();

  // Encrypts size bytes from in to out (the same place or apart) and writes
  // the tag to tag.
  [[nodiscard]] bool seal(Nonce nonce, const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                          std::uint8_t* tag);

  // Decrypts size bytes from in to out (the same place or apart) and checks
  // the tag. False when the tag does not fit: out then holds bytes that must
  // not be used.
  [[nodiscard]] bool open(Nonce nonce, const std::uint8_t* in, std::size_t size, const std::uint8_t* tag,
                          std::uint8_t* out);

 private:
  struct State;  // the backend's cipher
  explicit ChaChaPoly(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// HMAC-SHA-256 over data given in pieces.
class HmacSha256 {
 public:
  static constexpr std::size_t kSize = 32;

  [[nodiscard]] static std::optional<HmacSha256> create(ByteView key);
  HmacSha256(HmacSha256&&) noexcept;
  HmacSha256& operator=(HmacSha256&&) noexcept;
  ~HmacSha256();

  [[nodiscard]] bool update(ByteView data);
  [[nodiscard]] bool finish(std::span<std::uint8_t, kSize> out);
  // Compares in constant time; false for a different or wrongly sized tag.
  [[nodiscard]] bool verify(ByteView tag);

 private:
  struct State;  // the backend's MAC
  explicit HmacSha256(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// HKDF-SHA-256, extract then expand, into out (at most 255 * 32 bytes). An
// empty salt stands for 32 zero bytes.
[[nodiscard]] bool hkdfSha256(ByteView ikm, ByteView salt, std::string_view info, std::span<std::uint8_t> out);

}  // namespace txtseal::crypto
