#include "age/decryptor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include "armor.h"
#include "crypto/crypto.h"
#include "header.h"
#include "payload.h"
#include "scrypt_stanza.h"

namespace txtseal::age {

namespace {

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

using Unwrap = std::function<Status(const header::Header&, crypto::SecretBytes& fileKey)>;

}  // namespace

struct Decryptor::State {
  enum class Input { Unknown, Binary, Armored };
  enum class Phase { Header, Locked, Unlocked, Done };

  Status status = Status::Ok;
  Input input = Input::Unknown;
  Phase phase = Phase::Header;

  // The first bytes, until they tell a binary file from an armored one.
  Bytes start;
  armor::Reader armorReader;
  Bytes decoded;  // armored: the bytes of the lines just read

  // The header as read, then exactly the header: the parsed stanzas point
  // into it, so it is never reallocated once parsed.
  Bytes head;
  std::size_t scanned = 0;       // head searched for a line feed up to here
  std::size_t macLine = 0;       // where the MAC line's text starts, once found
  std::optional<header::Header> header;
  Info info;

  Bytes held;  // payload read before the file is unlocked
  std::optional<crypto::SecretBytes> fileKey;  // until the payload's nonce is read
  std::array<std::uint8_t, payload::kNonceSize> nonce{};
  std::size_t nonceSize = 0;
  std::optional<payload::Chunks> chunks;
  std::uint64_t index = 0;
  Bytes pending;  // the sealed chunk being gathered

  Status fail(Status s) {
    status = s;
    return s;
  }

  // The size of the header in head, up to and including the MAC line's line
  // feed, once it is all there. In a header that parses, the first line
  // starting "--- " is the MAC line: stanza lines start "->", body lines are
  // base64.
  std::optional<std::size_t> headerEnd() {
    const auto find = [this](std::size_t from) {
      const auto* nl = static_cast<const std::uint8_t*>(std::memchr(head.data() + from, '\n', head.size() - from));
      return nl == nullptr ? head.size() : static_cast<std::size_t>(nl - head.data());
    };
    while (macLine == 0) {
      const std::size_t nl = find(scanned);
      // A line feed without the next line's first four bytes is looked at
      // again when more comes.
      scanned = nl;
      if (nl == head.size() || head.size() - nl - 1 < 4) return std::nullopt;
      if (std::memcmp(head.data() + nl + 1, "--- ", 4) == 0) {
        macLine = nl + 5;
        scanned = macLine;
      } else {
        scanned = nl + 1;
      }
    }
    const std::size_t nl = find(scanned);
    scanned = nl;
    if (nl == head.size()) return std::nullopt;
    return nl + 1;
  }

  Status feedHeader(ByteView bytes) {
    if (bytes.empty()) return Status::Ok;
    const std::size_t take = std::min(bytes.size(), kMaxHeaderSize - head.size());
    append(head, bytes.first(take));
    bytes = bytes.subspan(take);
    const std::size_t known = std::min(head.size(), header::kVersionLine.size());
    if (std::memcmp(head.data(), header::kVersionLine.data(), known) != 0) return fail(Status::DamagedHeader);
    const auto end = headerEnd();
    if (!end) return head.size() < kMaxHeaderSize ? Status::Ok : fail(Status::DamagedHeader);
    header = header::parse(ByteView(head).first(*end));
    if (!header) return fail(Status::DamagedHeader);
    info = scrypt::infoOf(*header);
    append(held, ByteView(head).subspan(*end));
    append(held, bytes);
    head.resize(*end);
    phase = Phase::Locked;
    return Status::Ok;
  }

  Status openChunk(const std::uint8_t* in, std::size_t size, bool final, Bytes& plain) {
    const std::size_t at = plain.size();
    const std::size_t length = size - payload::kTagSize;
    plain.resize(at + length);
    if (!chunks->open(index, final, in, size, plain.data() + at)) {
      crypto::wipe({plain.data() + at, length});
      plain.resize(at);
      return fail(Status::DamagedPayload);
    }
    ++index;
    return Status::Ok;
  }

  Status feedPayload(ByteView bytes, Bytes& plain) {
    if (bytes.empty()) return Status::Ok;
    if (nonceSize < payload::kNonceSize) {
      const std::size_t take = std::min(bytes.size(), payload::kNonceSize - nonceSize);
      std::memcpy(nonce.data() + nonceSize, bytes.data(), take);
      nonceSize += take;
      bytes = bytes.subspan(take);
      if (nonceSize < payload::kNonceSize) return Status::Ok;
      chunks = payload::Chunks::create(fileKey->view(), nonce);
      fileKey.reset();
      if (!chunks) return fail(Status::CryptoFailure);
      pending.reserve(payload::kSealedChunkSize);
    }
    while (!bytes.empty()) {
      // A full chunk held is no longer the final one.
      if (pending.size() == payload::kSealedChunkSize) {
        if (openChunk(pending.data(), pending.size(), false, plain) != Status::Ok) return status;
        pending.clear();
      }
      // Whole chunks with more after them are opened from where they lie.
      if (pending.empty() && bytes.size() > payload::kSealedChunkSize) {
        if (openChunk(bytes.data(), payload::kSealedChunkSize, false, plain) != Status::Ok) return status;
        bytes = bytes.subspan(payload::kSealedChunkSize);
        continue;
      }
      const std::size_t take = std::min(bytes.size(), payload::kSealedChunkSize - pending.size());
      append(pending, bytes.first(take));
      bytes = bytes.subspan(take);
    }
    return Status::Ok;
  }

  // The bytes of the binary file, whichever way they came.
  Status feedBinary(ByteView bytes, Bytes& plain) {
    switch (phase) {
      case Phase::Header: return feedHeader(bytes);
      case Phase::Locked: append(held, bytes); return Status::Ok;
      case Phase::Unlocked: break;
      case Phase::Done: return Status::CryptoFailure;
    }
    if (!held.empty()) {
      const Bytes before = std::move(held);
      held.clear();
      if (feedPayload(before, plain) != Status::Ok) return status;
    }
    return feedPayload(bytes, plain);
  }

  Status feedKnown(ByteView bytes, Bytes& plain) {
    if (input == Input::Binary) return feedBinary(bytes, plain);
    decoded.clear();
    if (!armorReader.update(bytes, decoded)) return fail(Status::DamagedArmor);
    return feedBinary(decoded, plain);
  }

  Status feed(ByteView bytes, Bytes& plain) {
    if (bytes.empty()) return Status::Ok;
    if (input == Input::Unknown) {
      // A binary file starts with the format's name; anything else is read as
      // armor, which has the final say on it.
      const std::size_t take = std::min(bytes.size(), header::kIntro.size() - start.size());
      append(start, bytes.first(take));
      bytes = bytes.subspan(take);
      if (std::memcmp(start.data(), header::kIntro.data(), start.size()) != 0) {
        input = Input::Armored;
      } else if (start.size() == header::kIntro.size()) {
        input = Input::Binary;
      } else {
        return Status::Ok;
      }
      const Bytes first = std::move(start);
      start.clear();
      if (feedKnown(first, plain) != Status::Ok) return status;
    }
    return feedKnown(bytes, plain);
  }

  Status finish(Bytes& plain) {
    if (input == Input::Unknown) {
      if (start.empty()) return fail(Status::DamagedHeader);  // nothing there, not even a header
      input = Input::Armored;
      const Bytes first = std::move(start);
      start.clear();
      if (feedKnown(first, plain) != Status::Ok) return status;
    }
    if (input == Input::Armored && !armorReader.finish()) return fail(Status::DamagedArmor);
    switch (phase) {
      case Phase::Header: return fail(Status::DamagedHeader);
      case Phase::Locked:
      case Phase::Done: return Status::CryptoFailure;
      case Phase::Unlocked: break;
    }
    if (!held.empty() && feedBinary({}, plain) != Status::Ok) return status;
    // Without its nonce the file ends inside the header, before any chunk.
    if (nonceSize < payload::kNonceSize) return fail(Status::DamagedHeader);
    // The final chunk: empty only when it is the only one.
    if (pending.size() < payload::kTagSize || (pending.size() == payload::kTagSize && index > 0)) {
      return fail(Status::DamagedPayload);
    }
    if (openChunk(pending.data(), pending.size(), true, plain) != Status::Ok) return status;
    pending.clear();
    phase = Phase::Done;
    return Status::Ok;
  }

  Status unlock(const Unwrap& unwrap) {
    if (status != Status::Ok) return status;
    if (phase != Phase::Locked) return Status::CryptoFailure;
    if (!crypto::ready()) return fail(Status::CryptoFailure);
    crypto::SecretBytes key(header::kFileKeySize);
    const Status s = unwrap(*header, key);
    if (s == Status::WrongPassphrase) return s;  // another may fit
    if (s != Status::Ok) return fail(s);
    if (!header::macMatches(key.view(), ByteView(head).first(header->macInputSize), header->mac)) {
      return fail(Status::DamagedMac);
    }
    fileKey.emplace(std::move(key));
    phase = Phase::Unlocked;
    return Status::Ok;
  }
};

Decryptor::Decryptor() = default;
Decryptor::~Decryptor() = default;
Decryptor::Decryptor(Decryptor&&) noexcept = default;
Decryptor& Decryptor::operator=(Decryptor&&) noexcept = default;

Status Decryptor::update(ByteView file, Bytes& plain) {
  try {
    if (!state_) state_ = std::make_unique<State>();
    State& s = *state_;
    if (s.status != Status::Ok) return s.status;
    if (!crypto::ready()) return s.fail(Status::CryptoFailure);
    return s.feed(file, plain);
  } catch (const std::bad_alloc&) {
    return state_ ? state_->fail(Status::OutOfMemory) : Status::OutOfMemory;
  }
}

bool Decryptor::headerReady() const { return state_ && state_->header.has_value(); }

std::optional<bool> Decryptor::armored() const {
  if (!state_ || state_->input == State::Input::Unknown) return std::nullopt;
  return state_->input == State::Input::Armored;
}

Info Decryptor::info() const {
  if (headerReady()) return state_->info;
  const bool failed = state_ && state_->status != Status::Ok;
  return {failed ? state_->status : Status::DamagedHeader, 0};
}

std::optional<std::uint64_t> Decryptor::binaryTextSize(std::uint64_t fileSize) const {
  if (!headerReady() || state_->input != State::Input::Binary || fileSize < state_->head.size()) return std::nullopt;
  return payload::openedSize(static_cast<std::size_t>(fileSize - state_->head.size()));
}

Status Decryptor::unlock(ByteView passphrase) {
  if (!state_) return Status::CryptoFailure;
  try {
    return state_->unlock([&](const header::Header& h, crypto::SecretBytes& fileKey) {
      return scrypt::unwrap(h, passphrase, fileKey);
    });
  } catch (const std::bad_alloc&) {
    return state_->fail(Status::OutOfMemory);
  }
}

Status Decryptor::finish(Bytes& plain) {
  try {
    if (!state_) state_ = std::make_unique<State>();
    State& s = *state_;
    if (s.status != Status::Ok) return s.status;
    return s.finish(plain);
  } catch (const std::bad_alloc&) {
    return state_ ? state_->fail(Status::OutOfMemory) : Status::OutOfMemory;
  }
}

namespace detail {

Status unlockWithFileKey(Decryptor& decryptor, ByteView fileKey) {
  if (!decryptor.state_) return Status::CryptoFailure;
  try {
    return decryptor.state_->unlock([&](const header::Header&, crypto::SecretBytes& key) {
      if (fileKey.size() != key.size()) return Status::CryptoFailure;
      std::memcpy(key.data(), fileKey.data(), key.size());
      return Status::Ok;
    });
  } catch (const std::bad_alloc&) {
    return decryptor.state_->fail(Status::OutOfMemory);
  }
}

}  // namespace detail
}  // namespace txtseal::age
