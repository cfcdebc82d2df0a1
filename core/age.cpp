#include "age.h"

#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include "age_armor.h"
#include "age_base64.h"
#include "age_detail.h"
#include "age_header.h"
#include "age_stream.h"
#include "crypto.h"

namespace txtseal::age {

namespace {

constexpr std::string_view kScryptType = "scrypt";
constexpr std::string_view kScryptLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kWrappedKeySize = header::kFileKeySize + crypto::ChaChaPoly::kTagSize;
// The file key is wrapped once under each wrap key, so a fixed nonce is safe.
constexpr std::array<std::uint8_t, crypto::ChaChaPoly::kNonceSize> kZeroNonce{};

ByteView bytesOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

bool startsWith(ByteView bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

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
  std::array<std::uint8_t, kScryptLabel.size() + kSaltSize> fullSalt{};
  std::memcpy(fullSalt.data(), kScryptLabel.data(), kScryptLabel.size());
  std::memcpy(fullSalt.data() + kScryptLabel.size(), salt.data(), kSaltSize);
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
struct ScryptStanza {
  Status status = Status::Ok;
  std::string_view saltText;
  int workFactor = 0;
  ByteView body;
};

ScryptStanza refused(Status s) {
  ScryptStanza out;
  out.status = s;
  return out;
}

ScryptStanza scryptStanzaOf(const header::Header& h) {
  const auto isScrypt = [](const header::Stanza& s) { return s.args.front() == kScryptType; };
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
  ScryptStanza out;
  out.workFactor = *factor;
  out.saltText = s.args[1];
  out.body = s.body;
  if (*factor == 0 || *factor > kMaxWorkFactor) out.status = Status::WorkFactorTooHigh;
  return out;
}

// The armored text decoded, or the binary file as it is.
struct Binary {
  Status status = Status::Ok;
  std::optional<Bytes> decoded;
  ByteView bytes;
};

Binary binaryOf(ByteView file) {
  Binary b;
  if (startsWith(file, header::kIntro)) {
    b.bytes = file;
  } else if (file.empty()) {
    b.status = Status::DamagedHeader;  // nothing there, not even a header
  } else {
    b.decoded = armor::decode(file);
    if (!b.decoded) {
      b.status = Status::DamagedArmor;
    } else {
      b.bytes = *b.decoded;
    }
  }
  return b;
}

using Unwrap = std::function<Status(const header::Header&, crypto::SecretBytes& fileKey)>;

Decrypted decryptWith(ByteView file, const Unwrap& unwrap) {
  try {
    if (!crypto::ready()) return {Status::CryptoFailure, {}};
    Binary binary = binaryOf(file);
    if (binary.status != Status::Ok) return {binary.status, {}};
    const auto h = header::parse(binary.bytes);
    if (!h) return {Status::DamagedHeader, {}};
    crypto::SecretBytes fileKey(header::kFileKeySize);
    if (const Status s = unwrap(*h, fileKey); s != Status::Ok) return {s, {}};
    if (!header::macMatches(fileKey.view(), binary.bytes.first(h->macInputSize), h->mac)) {
      return {Status::DamagedMac, {}};
    }
    const std::size_t payloadSize = binary.bytes.size() - h->size;
    // The payload's nonce is read with the header: without it the file ends
    // inside the header, before any chunk.
    if (payloadSize < stream::kNonceSize) return {Status::DamagedHeader, {}};
    const auto plainSize = stream::openedSize(payloadSize);
    if (!plainSize) return {Status::DamagedPayload, {}};

    // The armored file's decoded bytes become the text, opened in place;
    // the binary file is opened straight into a buffer of the text's size.
    Bytes plain;
    stream::Opened opened;
    if (binary.decoded) {
      plain = std::move(*binary.decoded);
      opened = stream::openInPlace(fileKey.view(), plain.data(), h->size, payloadSize);
    } else {
      plain.resize(*plainSize);
      opened = stream::open(fileKey.view(), binary.bytes.subspan(h->size), plain.data());
    }
    if (opened != stream::Opened::Ok) {
      // Chunks that verified before the failing one are not handed out.
      crypto::wipe(plain);
      return {opened == stream::Opened::Damaged ? Status::DamagedPayload : Status::CryptoFailure, {}};
    }
    plain.resize(*plainSize);
    return {Status::Ok, std::move(plain)};
  } catch (const std::bad_alloc&) {
    return {Status::OutOfMemory, {}};
  }
}

}  // namespace

Encrypted encrypt(ByteView plain, ByteView passphrase, int workFactor) {
  if (workFactor > kMaxWorkFactor) return {Status::WorkFactorTooHigh, {}};
  if (workFactor < 1 || !crypto::ready()) return {Status::CryptoFailure, {}};
  try {
    crypto::SecretBytes fileKey(header::kFileKeySize);
    std::array<std::uint8_t, kSaltSize> salt{};
    if (!crypto::randomize(fileKey.span()) || !crypto::randomize(salt)) return {Status::CryptoFailure, {}};

    crypto::SecretBytes key(crypto::ChaChaPoly::kKeySize);
    if (const Status s = wrapKey(passphrase, salt, workFactor, key); s != Status::Ok) return {s, {}};
    std::array<std::uint8_t, kWrappedKeySize> body{};
    auto wrap = crypto::ChaChaPoly::create(key.view());
    if (!wrap || !wrap->seal(kZeroNonce, fileKey.data(), fileKey.size(), body.data(),
                             body.data() + header::kFileKeySize)) {
      return {Status::CryptoFailure, {}};
    }

    std::string head = header::scryptHeaderStart(salt, workFactor, body);
    std::array<std::uint8_t, header::kMacSize> mac{};
    if (!header::computeMac(fileKey.view(), bytesOf(head), mac)) return {Status::CryptoFailure, {}};
    std::string macText(base64::encodedSize(mac.size(), base64::Padding::None), '\0');
    base64::encode(mac, base64::Padding::None, macText.data());
    head += " " + macText + "\n";

    Encrypted out{Status::Ok, {}};
    out.file.reserve(armor::armoredSize(head.size() + stream::sealedSize(plain.size())));
    armor::Writer writer(out.file);
    writer.write(bytesOf(head));
    if (!stream::seal(fileKey.view(), plain, [&](ByteView piece) { writer.write(piece); })) {
      return {Status::CryptoFailure, {}};
    }
    writer.finish();
    return out;
  } catch (const std::bad_alloc&) {
    return {Status::OutOfMemory, {}};
  }
}

Decrypted decrypt(ByteView file, ByteView passphrase) {
  return decryptWith(file, [&](const header::Header& h, crypto::SecretBytes& fileKey) {
    const ScryptStanza s = scryptStanzaOf(h);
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
  });
}

Info inspect(ByteView file) {
  try {
    Binary binary = binaryOf(file);
    if (binary.status != Status::Ok) return {binary.status, 0};
    const auto h = header::parse(binary.bytes);
    if (!h) return {Status::DamagedHeader, 0};
    const ScryptStanza s = scryptStanzaOf(*h);
    return {s.status, s.workFactor};
  } catch (const std::bad_alloc&) {
    return {Status::OutOfMemory, 0};
  }
}

bool looksLikeAge(ByteView file) {
  return armor::startsArmored(file) || startsWith(file, header::kVersionLine);
}

namespace detail {

Decrypted decryptWithFileKey(ByteView file, ByteView fileKey) {
  return decryptWith(file, [&](const header::Header&, crypto::SecretBytes& key) {
    if (fileKey.size() != key.size()) return Status::CryptoFailure;
    std::memcpy(key.data(), fileKey.data(), key.size());
    return Status::Ok;
  });
}

}  // namespace detail
}  // namespace txtseal::age
