#include "age/age.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "age/decryptor.h"
#include "age/encryptor.h"
#include "armor.h"
#include "crypto/crypto.h"
#include "header.h"
#include "payload.h"

namespace txtseal::age {

namespace {

// The header goes to the decryptor in small pieces, so that little of what
// follows it is held until the passphrase has unlocked the file; the rest in
// pieces whose decoded bytes stay in the processor's cache and take no fresh
// pages from the system.
constexpr std::size_t kHeaderPiece = 4096;
constexpr std::size_t kPiece = std::size_t{64} << 10;

}  // namespace

Encrypted encrypt(ByteView plain, ByteView passphrase, int workFactor) {
  Encrypted out;
  try {
    // The whole file in one buffer; a scrypt header is well under 256 bytes.
    out.file.reserve(armor::armoredSize(256 + payload::sealedSize(plain.size())));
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
  Decrypted out;
  try {
    Decryptor decryptor;
    Status s = Status::Ok;
    std::size_t at = 0;
    const auto next = [&](std::size_t most) {
      const ByteView piece = file.subspan(at, std::min(most, file.size() - at));
      at += piece.size();
      return piece;
    };
    while (s == Status::Ok && !decryptor.headerReady() && at < file.size()) {
      s = decryptor.update(next(kHeaderPiece), out.plain);
    }
    if (s == Status::Ok && !decryptor.headerReady()) s = decryptor.finish(out.plain);  // it ends in the header
    if (s == Status::Ok) s = decryptor.info().status;
    if (s == Status::Ok) s = decryptor.unlock(passphrase);
    // Room for the whole text only once the first chunks have verified, so
    // that a file damaged from the start costs little.
    if (s == Status::Ok) s = decryptor.update({}, out.plain);
    while (s == Status::Ok && at < file.size()) {
      if (!out.plain.empty() && out.plain.capacity() < file.size()) out.plain.reserve(file.size());
      s = decryptor.update(next(kPiece), out.plain);
    }
    if (s == Status::Ok) s = decryptor.finish(out.plain);
    out.status = s;
  } catch (const std::bad_alloc&) {
    out.status = Status::OutOfMemory;
  }
  if (out.status != Status::Ok) {
    // Chunks that verified before the failing one are not handed out.
    crypto::wipe(out.plain);
    out.plain = Bytes();
  }
  return out;
}

struct Inspector::State {
  // The armor is read to its end beside the decryptor, which reads the
  // header and tells whether the file is armor at all.
  armor::Reader armor;
  bool armorIntact = true;
  Decryptor header;
  Status status = Status::Ok;
  Bytes scratch;

  bool feed(ByteView piece) {
    if (piece.empty()) return !done();
    armorIntact = armorIntact && armor.update(piece, scratch);
    scratch.clear();
    // Past the header the decryptor would only hold the payload for a
    // passphrase that never comes.
    if (status == Status::Ok && !header.headerReady()) status = header.update(piece, scratch);
    scratch.clear();
    return !done();
  }

  [[nodiscard]] bool done() const {
    if (status != Status::Ok) return true;
    const std::optional<bool> armored = header.armored();
    if (!armored) return false;
    return *armored ? !armorIntact : header.headerReady();
  }

  Info finish() {
    if (status == Status::Ok && !header.headerReady()) status = header.finish(scratch);
    if (header.armored().value_or(false) && !(armorIntact && armor.finish())) return {Status::DamagedArmor, 0};
    if (status != Status::Ok) return {status, 0};
    return header.info();
  }
};

Inspector::Inspector() : state_(std::make_unique<State>()) {}
Inspector::~Inspector() = default;
Inspector::Inspector(Inspector&&) noexcept = default;
Inspector& Inspector::operator=(Inspector&&) noexcept = default;

bool Inspector::update(ByteView piece) {
  try {
    return state_->feed(piece);
  } catch (const std::bad_alloc&) {
    state_->status = Status::OutOfMemory;
    return false;
  }
}

Info Inspector::finish() {
  try {
    return state_->finish();
  } catch (const std::bad_alloc&) {
    return {Status::OutOfMemory, 0};
  }
}

Info inspect(ByteView file) {
  Inspector inspector;
  inspector.update(file);
  return inspector.finish();
}

}  // namespace txtseal::age
