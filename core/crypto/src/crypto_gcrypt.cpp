// The primitives through libgcrypt, the desktops' backend.
#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <new>

#include "crypto/crypto.h"

namespace txtseal::crypto {

namespace {

// Room for the handful of keys and cipher contexts alive at once.
constexpr std::size_t kSecureMemory = 32768;

// The library's warnings (secure memory that could not be locked, say) are
// for a console the program does not have; the results tell what matters.
void ignoreLog(void*, int, const char*, va_list) {}

bool initialise() {
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) != 0) return true;  // someone in the process did it
  gcry_set_log_handler(ignoreLog, nullptr);
  gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
  // A system that refuses to lock the pool leaves it usable, only swappable.
  gcry_control(GCRYCTL_INIT_SECMEM, kSecureMemory, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return true;
}

bool ok(gcry_error_t err) { return gcry_err_code(err) == GPG_ERR_NO_ERROR; }

}  // namespace

bool ready() {
  static const bool initialised = initialise();
  return initialised;
}

void SecretBytes::Free::operator()(std::uint8_t* p) const noexcept {
  // gcry_free wipes secure memory itself; plain library memory it does not.
  if (p != nullptr && gcry_is_secure(p) == 0) wipe({p, size});
  gcry_free(p);
}

SecretBytes::SecretBytes(std::size_t size) : data_(nullptr, Free{size}), size_(size) {
  if (!ready()) throw std::bad_alloc();
  void* p = gcry_malloc_secure(size == 0 ? 1 : size);
  if (p == nullptr) p = gcry_malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  data_ = std::unique_ptr<std::uint8_t[], Free>(static_cast<std::uint8_t*>(p), Free{size});
  std::memset(p, 0, size);
}

void wipe(std::span<std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return;
  std::memset(bytes.data(), 0, bytes.size());
  // Tells the compiler the zeroes are read, so the memset stays.
  __asm__ __volatile__("" : : "r"(bytes.data()) : "memory");
}

bool randomize(std::span<std::uint8_t> out) {
  if (!ready()) return false;
  gcry_randomize(out.data(), out.size(), GCRY_STRONG_RANDOM);
  return true;
}

KdfStatus scrypt(ByteView passphrase, ByteView salt, unsigned logN, std::span<std::uint8_t> out) {
  if (!ready() || logN == 0 || logN > 30) return KdfStatus::Failed;
  // The library wants a pointer even for an empty passphrase.
  static constexpr std::uint8_t kNothing = 0;
  const void* pass = passphrase.empty() ? &kNothing : passphrase.data();
  const gcry_error_t err = gcry_kdf_derive(pass, passphrase.size(), GCRY_KDF_SCRYPT, 1 << logN, salt.data(),
                                           salt.size(), 1, out.size(), out.data());
  if (ok(err)) return KdfStatus::Ok;
  return gcry_err_code(err) == GPG_ERR_ENOMEM ? KdfStatus::OutOfMemory : KdfStatus::Failed;
}

struct ChaChaPoly::State {
  gcry_cipher_hd_t h = nullptr;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { gcry_cipher_close(h); }
};

ChaChaPoly::ChaChaPoly(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChaChaPoly::ChaChaPoly(ChaChaPoly&&) noexcept = default;
ChaChaPoly& ChaChaPoly::operator=(ChaChaPoly&&) noexcept = default;
ChaChaPoly::~ChaChaPoly() = default;

std::optional<ChaChaPoly> ChaChaPoly::create(ByteView key) {
  if (!ready() || key.size() != kKeySize) return std::nullopt;
  auto state = std::make_unique<State>();
  if (!ok(gcry_cipher_open(&state->h, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305, GCRY_CIPHER_SECURE))) {
    return std::nullopt;
  }
  if (!ok(gcry_cipher_setkey(state->h, key.data(), key.size()))) return std::nullopt;
  return ChaChaPoly(std::move(state));
}

bool ChaChaPoly::seal(Nonce nonce, const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                      std::uint8_t* tag) {
  gcry_cipher_hd_t h = state_->h;
  if (!ok(gcry_cipher_setiv(h, nonce.data(), nonce.size())) || !ok(gcry_cipher_final(h))) return false;
  // The library encrypts in place when given no separate input.
  const bool inPlace = in == out;
  if (!ok(gcry_cipher_encrypt(h, out, size, inPlace ? nullptr : in, inPlace ? 0 : size))) return false;
  return ok(gcry_cipher_gettag(h, tag, kTagSize));
}

bool ChaChaPoly::open(Nonce nonce, const std::uint8_t* in, std::size_t size, const std::uint8_t* tag,
                      std::uint8_t* out) {
  gcry_cipher_hd_t h = state_->h;
  if (!ok(gcry_cipher_setiv(h, nonce.data(), nonce.size())) || !ok(gcry_cipher_final(h))) return false;
  const bool inPlace = in == out;
  if (!ok(gcry_cipher_decrypt(h, out, size, inPlace ? nullptr : in, inPlace ? 0 : size))) return false;
  return ok(gcry_cipher_checktag(h, tag, kTagSize));
}

struct HmacSha256::State {
  gcry_mac_hd_t h = nullptr;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { gcry_mac_close(h); }
};

HmacSha256::HmacSha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
HmacSha256::HmacSha256(HmacSha256&&) noexcept = default;
HmacSha256& HmacSha256::operator=(HmacSha256&&) noexcept = default;
HmacSha256::~HmacSha256() = default;

std::optional<HmacSha256> HmacSha256::create(ByteView key) {
  if (!ready() || key.empty()) return std::nullopt;
  auto state = std::make_unique<State>();
  if (!ok(gcry_mac_open(&state->h, GCRY_MAC_HMAC_SHA256, GCRY_MAC_FLAG_SECURE, nullptr))) return std::nullopt;
  if (!ok(gcry_mac_setkey(state->h, key.data(), key.size()))) return std::nullopt;
  return HmacSha256(std::move(state));
}

bool HmacSha256::update(ByteView data) {
  return data.empty() || ok(gcry_mac_write(state_->h, data.data(), data.size()));
}

bool HmacSha256::finish(std::span<std::uint8_t, kSize> out) {
  std::size_t length = out.size();
  return ok(gcry_mac_read(state_->h, out.data(), &length)) && length == kSize;
}

bool HmacSha256::verify(ByteView tag) {
  return tag.size() == kSize && ok(gcry_mac_verify(state_->h, tag.data(), tag.size()));
}

}  // namespace txtseal::crypto
