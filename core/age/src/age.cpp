#include "age/age.h"

#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include "armor.h"
#include "age_detail.h"
#include "header.h"
#include "scrypt_stanza.h"
#include "payload.h"
#include "age/streaming.h"
#include "crypto/crypto.h"

namespace txtseal::age {

namespace {

bool startsWith(ByteView bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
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
  Encrypted out;
  try {
    // The whole file in one buffer; a scrypt header is well under 256 bytes.
    out.file.reserve(armor::armoredSize(256 + stream::sealedSize(plain.size())));
  } catch (const std::bad_alloc&) {
    return {Status::OutOfMemory, {}};
  }
  Encryptor encryptor;
  out.status = encryptor.start(passphrase, workFactor, true, out.file);
  if (out.status == Status::Ok) out.status = encryptor.update(plain, out.file);
  if (out.status == Status::Ok) out.status = encryptor.finish(out.file);
  if (out.status != Status::Ok) out.file = Bytes();
  return out;
}

Decrypted decrypt(ByteView file, ByteView passphrase) {
  return decryptWith(file, [&](const header::Header& h, crypto::SecretBytes& fileKey) {
    return scrypt::unwrap(h, passphrase, fileKey);
  });
}

Info inspect(ByteView file) {
  try {
    Binary binary = binaryOf(file);
    if (binary.status != Status::Ok) return {binary.status, 0};
    const auto h = header::parse(binary.bytes);
    if (!h) return {Status::DamagedHeader, 0};
    return scrypt::infoOf(*h);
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
