// The primitives in the web page: scrypt, HMAC-SHA-256 and ChaCha20-Poly1305
// from @noble/hashes and @noble/ciphers, which the page's script bundles as
// txtsealPrimitives, and random bytes from the browser's crypto.getRandomValues.
//
// The libraries work on JavaScript byte arrays: each call copies its input out
// of the module's memory and its output back. An HMAC, which takes its data in
// pieces, lives on the JavaScript side between calls, as a numbered handle
// that its owner here releases.
//
// A JavaScript exception never crosses into C++: each call catches its own and
// answers with a status. An allocation the browser refuses is a RangeError.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/crypto.h"

namespace txtseal::crypto {

namespace {

EM_JS(bool, primitivesPresent, (), { return typeof txtsealPrimitives === 'object'; });

EM_JS(bool, fillRandom, (std::uint8_t* out, std::size_t size), {
  try {
    out >>>= 0;
    size >>>= 0;
    // The browser fills at most 65,536 bytes a call.
    for (let done = 0; done < size; done += 65536) {
      crypto.getRandomValues(HEAPU8.subarray(out + done, out + Math.min(size, done + 65536)));
    }
    return true;
  } catch (e) {
    return false;
  }
});

// 0 done, 1 out of memory, 2 failed.
EM_JS(int, deriveScrypt,
      (const std::uint8_t* passphrase, std::size_t passphraseSize, const std::uint8_t* salt, std::size_t saltSize,
       unsigned logN, std::uint8_t* out, std::size_t outSize), {
  try {
    passphrase >>>= 0;
    salt >>>= 0;
    out >>>= 0;
    const key = txtsealPrimitives.scrypt(
        HEAPU8.slice(passphrase, passphrase + (passphraseSize >>> 0)), HEAPU8.slice(salt, salt + (saltSize >>> 0)),
        // Memory is the browser's to refuse, not a limit of the library's.
        {N : 2 ** logN, r : 8, p : 1, dkLen : outSize >>> 0, maxmem : 2 ** 40});
    HEAPU8.set(key, out);
    key.fill(0);
    return 0;
  } catch (e) {
    return e instanceof RangeError ? 1 : 2;
  }
});

// (A parameter's name is a JavaScript name too: not "in".)
EM_JS(bool, chachaSeal,
      (const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* input, std::size_t size,
       std::uint8_t* out, std::uint8_t* tag), {
  try {
    key >>>= 0;
    nonce >>>= 0;
    input >>>= 0;
    size >>>= 0;
    const copy = HEAPU8.slice(key, key + 32);
    try {
      const cipher = txtsealPrimitives.chacha20poly1305(copy, HEAPU8.slice(nonce, nonce + 12));
      const sealed = cipher.encrypt(HEAPU8.slice(input, input + size));
      HEAPU8.set(sealed.subarray(0, size), out >>> 0);
      HEAPU8.set(sealed.subarray(size), tag >>> 0);
    } finally {
      copy.fill(0);
    }
    return true;
  } catch (e) {
    return false;
  }
});

EM_JS(bool, chachaOpen,
      (const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* input, std::size_t size,
       const std::uint8_t* tag, std::uint8_t* out), {
  try {
    key >>>= 0;
    nonce >>>= 0;
    input >>>= 0;
    size >>>= 0;
    tag >>>= 0;
    const sealed = new Uint8Array(size + 16);
    sealed.set(HEAPU8.subarray(input, input + size));
    sealed.set(HEAPU8.subarray(tag, tag + 16), size);
    const copy = HEAPU8.slice(key, key + 32);
    try {
      const cipher = txtsealPrimitives.chacha20poly1305(copy, HEAPU8.slice(nonce, nonce + 12));
      HEAPU8.set(cipher.decrypt(sealed), out >>> 0);
    } finally {
      copy.fill(0);
    }
    return true;
  } catch (e) {
    return false;
  }
});

// A new HMAC's handle, or 0.
EM_JS(int, hmacCreate, (const std::uint8_t* key, std::size_t size), {
  try {
    key >>>= 0;
    const p = txtsealPrimitives;
    const copy = HEAPU8.slice(key, key + (size >>> 0));
    const mac = p.hmac.create(p.sha256, copy);
    copy.fill(0);
    const handles = globalThis.txtsealHmacs || (globalThis.txtsealHmacs = {next : 1, live : new Map()});
    const handle = handles.next++;
    handles.live.set(handle, mac);
    return handle;
  } catch (e) {
    return 0;
  }
});

EM_JS(bool, hmacUpdate, (int handle, const std::uint8_t* data, std::size_t size), {
  try {
    data >>>= 0;
    globalThis.txtsealHmacs.live.get(handle).update(HEAPU8.subarray(data, data + (size >>> 0)));
    return true;
  } catch (e) {
    return false;
  }
});

EM_JS(bool, hmacFinish, (int handle, std::uint8_t* out), {
  try {
    HEAPU8.set(globalThis.txtsealHmacs.live.get(handle).digest(), out >>> 0);
    return true;
  } catch (e) {
    return false;
  }
});

EM_JS(bool, hmacVerify, (int handle, const std::uint8_t* tag), {
  try {
    tag >>>= 0;
    const p = txtsealPrimitives;
    return p.equalBytes(globalThis.txtsealHmacs.live.get(handle).digest(), HEAPU8.slice(tag, tag + 32));
  } catch (e) {
    return false;
  }
});

EM_JS(void, hmacRelease, (int handle), {
  const handles = globalThis.txtsealHmacs;
  const mac = handles && handles.live.get(handle);
  if (!mac) return;
  handles.live.delete(handle);
  mac.destroy();
});

}  // namespace

bool ready() { return primitivesPresent(); }

void SecretBytes::Free::operator()(std::uint8_t* p) const noexcept {
  if (p != nullptr) wipe({p, size});
  std::free(p);
}

// The browser offers no memory kept from swap: plain memory, wiped when freed.
SecretBytes::SecretBytes(std::size_t size) : data_(nullptr, Free{size}), size_(size) {
  void* p = std::calloc(size == 0 ? 1 : size, 1);
  if (p == nullptr) throw std::bad_alloc();
  data_ = std::unique_ptr<std::uint8_t[], Free>(static_cast<std::uint8_t*>(p), Free{size});
}

void wipe(std::span<std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return;
  std::memset(bytes.data(), 0, bytes.size());
  // Tells the compiler the zeroes are read, so the memset stays.
  __asm__ __volatile__("" : : "r"(bytes.data()) : "memory");
}

bool randomize(std::span<std::uint8_t> out) { return ready() && fillRandom(out.data(), out.size()); }

KdfStatus scrypt(ByteView passphrase, ByteView salt, unsigned logN, std::span<std::uint8_t> out) {
  if (!ready() || logN == 0 || logN > 30) return KdfStatus::Failed;
  switch (deriveScrypt(passphrase.data(), passphrase.size(), salt.data(), salt.size(), logN, out.data(), out.size())) {
    case 0: return KdfStatus::Ok;
    case 1: return KdfStatus::OutOfMemory;
    default: return KdfStatus::Failed;
  }
}

struct ChaChaPoly::State {
  SecretBytes key{kKeySize};
};

ChaChaPoly::ChaChaPoly(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChaChaPoly::ChaChaPoly(ChaChaPoly&&) noexcept = default;
ChaChaPoly& ChaChaPoly::operator=(ChaChaPoly&&) noexcept = default;
ChaChaPoly::~ChaChaPoly() = default;

std::optional<ChaChaPoly> ChaChaPoly::create(ByteView key) {
  if (!ready() || key.size() != kKeySize) return std::nullopt;
  auto state = std::make_unique<State>();
  std::memcpy(state->key.data(), key.data(), kKeySize);
  return ChaChaPoly(std::move(state));
}

bool ChaChaPoly::seal(Nonce nonce, const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t* tag) {
  return chachaSeal(state_->key.data(), nonce.data(), in, size, out, tag);
}

bool ChaChaPoly::open(Nonce nonce, const std::uint8_t* in, std::size_t size, const std::uint8_t* tag,
                      std::uint8_t* out) {
  return chachaOpen(state_->key.data(), nonce.data(), in, size, tag, out);
}

struct HmacSha256::State {
  int handle = 0;
  explicit State(int h) : handle(h) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { hmacRelease(handle); }
};

HmacSha256::HmacSha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
HmacSha256::HmacSha256(HmacSha256&&) noexcept = default;
HmacSha256& HmacSha256::operator=(HmacSha256&&) noexcept = default;
HmacSha256::~HmacSha256() = default;

std::optional<HmacSha256> HmacSha256::create(ByteView key) {
  if (!ready() || key.empty()) return std::nullopt;
  auto state = std::make_unique<State>(0);
  state->handle = hmacCreate(key.data(), key.size());
  if (state->handle == 0) return std::nullopt;
  return HmacSha256(std::move(state));
}

bool HmacSha256::update(ByteView data) { return data.empty() || hmacUpdate(state_->handle, data.data(), data.size()); }

bool HmacSha256::finish(std::span<std::uint8_t, kSize> out) { return hmacFinish(state_->handle, out.data()); }

bool HmacSha256::verify(ByteView tag) { return tag.size() == kSize && hmacVerify(state_->handle, tag.data()); }

}  // namespace txtseal::crypto
