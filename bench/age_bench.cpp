// Throughput of the age format at 1 MiB and 64 MiB, encrypting and
// decrypting with work factor 1, where scrypt takes microseconds: what is
// left is the armor, the header and the ChaCha20-Poly1305 chunks. scrypt at
// the default work factor is timed on its own, in seconds: the wait for a
// passphrase, whatever the file's size. The streaming forms are timed as a
// program uses them on a large file: 1 MiB pieces in, the output handed on
// (dropped here) after each.
//
//   build/<dir>/bench/txtseal_age_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>

#include "age/age.h"
#include "age/decryptor.h"
#include "age/encryptor.h"
#include "crypto/crypto.h"

using namespace txtseal;

namespace {

const Bytes kPassphrase = {'b', 'e', 'n', 'c', 'h'};

struct Data {
  Bytes plain;
  Bytes armored;
  Bytes binary;
};

constexpr std::size_t kPiece = 1 << 20;

Data& dataFor(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<Data>> cache;
  auto& slot = cache[size];
  if (!slot) {
    slot = std::make_unique<Data>();
    std::mt19937 rng(7);
    slot->plain.resize(size);
    for (auto& b : slot->plain) b = static_cast<std::uint8_t>(rng());
    slot->armored = age::encrypt(slot->plain, kPassphrase, 1).file;
    age::Encryptor e;
    if (e.start(kPassphrase, 1, false, slot->binary) != age::Status::Ok ||
        e.update(slot->plain, slot->binary) != age::Status::Ok || e.finish(slot->binary) != age::Status::Ok) {
      slot->binary.clear();
    }
  }
  return *slot;
}

void countBytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_Encrypt(benchmark::State& state) {
  const Data& d = dataFor(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    age::Encrypted e = age::encrypt(d.plain, kPassphrase, 1);
    if (e.status != age::Status::Ok) state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(e.file.data());
  }
  countBytes(state, d.plain.size());
}

void BM_Decrypt(benchmark::State& state) {
  const Data& d = dataFor(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    age::Decrypted p = age::decrypt(d.armored, kPassphrase);
    if (p.status != age::Status::Ok) state.SkipWithError("decrypt failed");
    benchmark::DoNotOptimize(p.plain.data());
  }
  countBytes(state, d.plain.size());
}

// range(1): 1 for armor.
void BM_StreamEncrypt(benchmark::State& state) {
  const Data& d = dataFor(static_cast<std::size_t>(state.range(0)));
  Bytes out;
  out.reserve(2 * kPiece);
  for (auto _ : state) {
    age::Encryptor e;
    bool ok = e.start(kPassphrase, 1, state.range(1) == 1, out) == age::Status::Ok;
    for (std::size_t pos = 0; ok && pos < d.plain.size(); pos += kPiece) {
      out.clear();
      ok = e.update(ByteView(d.plain).subspan(pos, std::min(kPiece, d.plain.size() - pos)), out) == age::Status::Ok;
      benchmark::DoNotOptimize(out.data());
    }
    if (!ok || e.finish(out) != age::Status::Ok) state.SkipWithError("encrypt failed");
    out.clear();
  }
  countBytes(state, d.plain.size());
}

void BM_StreamDecrypt(benchmark::State& state) {
  const Data& d = dataFor(static_cast<std::size_t>(state.range(0)));
  const Bytes& file = state.range(1) == 1 ? d.armored : d.binary;
  Bytes out;
  out.reserve(2 * kPiece);
  for (auto _ : state) {
    age::Decryptor dec;
    bool ok = true;
    bool unlocked = false;
    for (std::size_t pos = 0; ok && pos < file.size(); pos += kPiece) {
      out.clear();
      ok = dec.update(ByteView(file).subspan(pos, std::min(kPiece, file.size() - pos)), out) == age::Status::Ok;
      if (ok && !unlocked && dec.headerReady()) {
        unlocked = true;
        ok = dec.unlock(kPassphrase) == age::Status::Ok;
      }
      benchmark::DoNotOptimize(out.data());
    }
    if (!ok || dec.finish(out) != age::Status::Ok) state.SkipWithError("decrypt failed");
    out.clear();
  }
  countBytes(state, d.plain.size());
}

void BM_Scrypt(benchmark::State& state) {
  const Bytes salt(44, 0x5A);
  Bytes key(32);
  for (auto _ : state) {
    if (crypto::scrypt(kPassphrase, salt, static_cast<unsigned>(state.range(0)), key) != crypto::KdfStatus::Ok) {
      state.SkipWithError("scrypt failed");
    }
    benchmark::DoNotOptimize(key.data());
  }
}

}  // namespace

BENCHMARK(BM_Encrypt)->Name("age_encrypt/1MiB")->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encrypt)->Name("age_encrypt/64MiB")->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt)->Name("age_decrypt/1MiB")->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt)->Name("age_decrypt/64MiB")->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamEncrypt)->Name("age_stream_encrypt/64MiB/binary")->Args({64 << 20, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamEncrypt)->Name("age_stream_encrypt/64MiB/armored")->Args({64 << 20, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamDecrypt)->Name("age_stream_decrypt/64MiB/binary")->Args({64 << 20, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamDecrypt)->Name("age_stream_decrypt/64MiB/armored")->Args({64 << 20, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scrypt)->Name("scrypt/factor18")->Arg(age::kDefaultWorkFactor)->Unit(benchmark::kSecond)->Iterations(3);

BENCHMARK_MAIN();
