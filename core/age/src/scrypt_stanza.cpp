#include "scrypt_stanza.h"

#include <array>
#include <cstring>
#include <optional>

#include "base64.h"

namespace txtseal::age::scrypt {

namespace {

constexpr std::string_view kType = "scrypt";
constexpr std::string_view kLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kWrappedKeySize = header::kFileKeySize + crypto::ChaChaPoly::kTagSize;
// The file key is wrapped once under each wrap key, so a fixed nonce is safe.
constexpr std::array<std::uint8_t, crypto::ChaChaPoly::kNonceSize> kZeroNonce{};

Status fromKdf(crypto::KdfStatus s) {
  switch (s) {
    case crypto::KdfStatus::Ok: return Status::Ok;
    case crypto::KdfStatus::OutOfMemory: return Status::OutOfMemory;
    case crypto::KdfStatus::Failed: break;
  }
  return Status::CryptoFailure;
}

// scrypt(passphrase, label || salt, 2^workFactor) into a 32-byte wrap key.
Status wrapKey(ByteView passphrase, ByteView salt, int workFactor, crypto::SecretBytes& key) {
  std::array<std::uint8_t, kLabel.size() + kSaltSize> fullSalt{};
  std::memcpy(fullSalt.data(), kLabel.data(), kLabel.size());
  std::memcpy(fullSalt.data() + kLabel.size(), salt.data(), kSaltSize);
  return fromKdf(crypto::scrypt(passphrase, fullSalt, static_cast<unsigned>(workFactor), key.span()));
}

// The work factor's decimal digits, no sign and no leading zero; nothing
// otherwise. Values past kMaxWorkFactor are told apart, never converted
// beyond what an int holds.
std::optional<int> parseWorkFactor(std::string_view text) {
  if (text.empty() || text.front() == '0') return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (text.size() > 9) return 0;  // far beyond any limit; 0 says "too large to tell"
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

// The scrypt stanza of a header made for a passphrase, its fields checked.
struct Stanza {
  Status status = Status::Ok;
  std::string_view saltText;
  int workFactor = 0;
  ByteView body;
};

Stanza refused(Status s) {
  Stanza out;
  out.status = s;
  return out;
}

Stanza stanzaOf(const header::Header& h) {
  const auto isScrypt = [](const header::Stanza& s) { return s.args.front() == kType; };
  // A passphrase stanza must stand alone: a file that also opens with
  // someone's key would not prove the passphrase's holder wrote it.
  if (h.stanzas.size() != 1) {
    for (const auto& s : h.stanzas) {
      if (isScrypt(s)) return refused(Status::DamagedHeader);
    }
    return refused(Status::NotForPassphrase);
  }
  const header::Stanza& s = h.stanzas.front();
  if (!isScrypt(s)) return refused(Status::NotForPassphrase);
  if (s.args.size() != 3) return refused(Status::DamagedHeader);
  const auto saltSize = base64::decodedSize(s.args[1], base64::Padding::None);
  const auto factor = parseWorkFactor(s.args[2]);
  if (!saltSize || *saltSize != kSaltSize || !factor || s.body.size() != kWrappedKeySize) {
    return refused(Status::DamagedHeader);
  }
  Stanza out;
  out.workFactor = *factor;
  out.saltText = s.args[1];
  out.body = s.body;
  if (*factor == 0 || *factor > kMaxWorkFactor) out.status = Status::WorkFactorTooHigh;
  return out;
}

ByteView bytesOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace

Status makeHeader(ByteView passphrase, int workFactor, ByteView fileKey, std::string& head) {
  std::array<std::uint8_t, kSaltSize> salt{};
  if (!crypto::randomize(salt)) return Status::CryptoFailure;
  crypto::SecretBytes key(crypto::ChaChaPoly::kKeySize);
  if (const Status s = wrapKey(passphrase, salt, workFactor, key); s != Status::Ok) return s;
  std::array<std::uint8_t, kWrappedKeySize> body{};
  auto wrap = crypto::ChaChaPoly::create(key.view());
  if (!wrap ||
      !wrap->seal(kZeroNonce, fileKey.data(), fileKey.size(), body.data(), body.data() + header::kFileKeySize)) {
    return Status::CryptoFailure;
  }
  std::string saltText(base64::encodedSize(salt.size(), base64::Padding::None), '\0');
  base64::encode(salt, base64::Padding::None, saltText.data());
  const std::string factorText = std::to_string(workFactor);
  const header::Stanza stanza{{kType, saltText, factorText}, Bytes(body.begin(), body.end())};
  head = header::writeStart({&stanza, 1});
  std::array<std::uint8_t, header::kMacSize> mac{};
  if (!header::computeMac(fileKey, bytesOf(head), mac)) return Status::CryptoFailure;
  std::string macText(base64::encodedSize(mac.size(), base64::Padding::None), '\0');
  base64::encode(mac, base64::Padding::None, macText.data());
  head += " " + macText + "\n";
  return Status::Ok;
}

Info infoOf(const header::Header& h) {
  const Stanza s = stanzaOf(h);
  return {s.status, s.workFactor};
}

Status unwrap(const header::Header& h, ByteView passphrase, crypto::SecretBytes& fileKey) {
  const Stanza s = stanzaOf(h);
  if (s.status != Status::Ok) return s.status;
  std::array<std::uint8_t, kSaltSize> salt{};
  base64::decode(s.saltText, base64::Padding::None, salt.data());
  crypto::SecretBytes key(crypto::ChaChaPoly::kKeySize);
  if (const Status kdf = wrapKey(passphrase, salt, s.workFactor, key); kdf != Status::Ok) return kdf;
  auto unwrapper = crypto::ChaChaPoly::create(key.view());
  if (!unwrapper) return Status::CryptoFailure;
  if (!unwrapper->open(kZeroNonce, s.body.data(), header::kFileKeySize, s.body.data() + header::kFileKeySize,
                       fileKey.data())) {
    return Status::WrongPassphrase;
  }
  return Status::Ok;
}

}  // namespace txtseal::age::scrypt
