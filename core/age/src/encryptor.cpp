/*
 * Turns a passphrase and a stream of text into an encrypted file, binary or armored. start draws a
 * random file key and payload nonce, writes the header built by the scrypt stanza code followed by
 * the nonce, and keeps only a chunk cipher under the payload key. update gathers text into 64 KiB
 * chunks and seals a full one only once more text follows it; finish seals what is left as the
 * final chunk and closes the armor. Calls must run start, any updates, then finish once; after a
 * failure, update, finish and a second start return the stored status.
 */
#include "age/encryptor.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

#include "armor.h"
#include "crypto/crypto.h"
#include "header.h"
#include "payload.h"
#include "scrypt_stanza.h"

namespace txtseal::age {

namespace {

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

ByteView bytesOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace

// Per-stream state: index counts sealed chunks and becomes each chunk's nonce number, pending
// holds up to kChunkSize bytes of unsealed text, and sealed is sized in start only when armored.
struct Encryptor::State {
  Status status = Status::Ok;
  bool done = false;
  bool armored = false;
  armor::Encoder encoder;
  std::optional<payload::Chunks> chunks;
  std::uint64_t index = 0;
  Bytes pending;  // the text of the chunk being filled
  Bytes sealed;   // armored: one sealed chunk on its way to the armor

  // pending holds text that was never sealed, so it is wiped rather than just freed.
  ~State() { crypto::wipe(pending); }

  // Seals size bytes at in as the next chunk and appends it to out.
  Status seal(const std::uint8_t* in, std::size_t size, bool final, Bytes& out) {
    // Armored output seals into the separate sealed buffer and passes it to the encoder, since out
    // receives encoded text, not raw chunk bytes; size is at most kChunkSize, so it fits.
    if (armored) {
      if (!chunks->seal(index, final, in, size, sealed.data())) return Status::CryptoFailure;
      encoder.write({sealed.data(), size + payload::kTagSize}, out);
    } else {
      // Binary output seals straight into out's new tail; on failure the tail is cut off again, so
      // out never keeps a half-written chunk.
      const std::size_t at = out.size();
      out.resize(at + size + payload::kTagSize);
      if (!chunks->seal(index, final, in, size, out.data() + at)) {
        out.resize(at);
        return Status::CryptoFailure;
      }
    }
    ++index;
    return Status::Ok;
  }
};

Encryptor::Encryptor() = default;
Encryptor::~Encryptor() = default;
Encryptor::Encryptor(Encryptor&&) noexcept = default;
Encryptor& Encryptor::operator=(Encryptor&&) noexcept = default;

// Records the status so later calls return it; only called once state_ exists.
Status Encryptor::fail(Status s) {
  state_->status = s;
  return s;
}

Status Encryptor::start(ByteView passphrase, int workFactor, bool armored, Bytes& out) {
  // A second start on a working encryptor records CryptoFailure, so its stream can no longer be
  // used.
  if (state_) return state_->status == Status::Ok ? fail(Status::CryptoFailure) : state_->status;
  try {
    // The state is made before the argument checks so that even a bad work factor is recorded as
    // the status.
    state_ = std::make_unique<State>();
    // Accepted work factors run from 1 to kMaxWorkFactor; above it the caller gets
    // WorkFactorTooHigh, below 1 CryptoFailure.
    if (workFactor > kMaxWorkFactor) return fail(Status::WorkFactorTooHigh);
    if (workFactor < 1 || !crypto::ready()) return fail(Status::CryptoFailure);
    crypto::SecretBytes fileKey(header::kFileKeySize);
    std::array<std::uint8_t, payload::kNonceSize> nonce{};
    if (!crypto::randomize(fileKey.span()) || !crypto::randomize(nonce)) return fail(Status::CryptoFailure);
    std::string head;
    if (const Status s = scrypt::makeHeader(passphrase, workFactor, fileKey.view(), head); s != Status::Ok) {
      return fail(s);
    }
    // The file key goes out of scope when start returns; only the cipher derived from it and the
    // nonce is kept.
    state_->chunks = payload::Chunks::create(fileKey.view(), nonce);
    if (!state_->chunks) return fail(Status::CryptoFailure);
    state_->pending.reserve(payload::kChunkSize);
    state_->armored = armored;
    if (armored) {
      state_->sealed.resize(payload::kSealedChunkSize);
      // In armored mode the header and nonce also go through the encoder, after begin, so the
      // whole file sits inside the armor.
      state_->encoder.begin(out);
      state_->encoder.write(bytesOf(head), out);
      state_->encoder.write(nonce, out);
    } else {
      append(out, bytesOf(head));
      append(out, nonce);
    }
    return Status::Ok;
  } catch (const std::bad_alloc&) {
    // Without a state, for example when make_unique itself throws, there is nowhere to record the
    // failure.
    if (!state_) return Status::OutOfMemory;
    return fail(Status::OutOfMemory);
  }
}

Status Encryptor::update(ByteView plain, Bytes& out) {
  if (!state_ || state_->done) return Status::CryptoFailure;
  State& s = *state_;
  if (s.status != Status::Ok) return s.status;
  try {
    // Example with kChunkSize 65536 and nothing pending: 150000 bytes seal chunk 0 and chunk 1
    // straight from plain, then 18928 bytes wait in pending. Exactly 65536 bytes are not sealed
    // here but left pending, because they may turn out to be the final chunk.
    while (!plain.empty()) {
      // A full chunk held is no longer the final one.
      if (s.pending.size() == payload::kChunkSize) {
        if (const Status st = s.seal(s.pending.data(), payload::kChunkSize, false, out); st != Status::Ok) {
          return fail(st);
        }
        s.pending.clear();
      }
      // Whole chunks with more text after them are sealed from where they lie.
      if (s.pending.empty() && plain.size() > payload::kChunkSize) {
        if (const Status st = s.seal(plain.data(), payload::kChunkSize, false, out); st != Status::Ok) return fail(st);
        plain = plain.subspan(payload::kChunkSize);
        continue;
      }
      const std::size_t take = std::min(plain.size(), payload::kChunkSize - s.pending.size());
      append(s.pending, plain.first(take));
      plain = plain.subspan(take);
    }
    return Status::Ok;
  } catch (const std::bad_alloc&) {
    return fail(Status::OutOfMemory);
  }
}

Status Encryptor::finish(Bytes& out) {
  if (!state_ || state_->done) return Status::CryptoFailure;
  State& s = *state_;
  if (s.status != Status::Ok) return s.status;
  try {
    // The final chunk: empty only when the whole text is.
    if (const Status st = s.seal(s.pending.data(), s.pending.size(), true, out); st != Status::Ok) return fail(st);
    // clear does not zero the bytes, so the text is wiped first.
    crypto::wipe(s.pending);
    s.pending.clear();
    if (s.armored) s.encoder.finish(out);
    s.done = true;
    return Status::Ok;
  } catch (const std::bad_alloc&) {
    return fail(Status::OutOfMemory);
  }
}

}  // namespace txtseal::age
