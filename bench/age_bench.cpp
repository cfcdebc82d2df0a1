// Throughput of the age format at 1 MiB and 64 MiB, encrypting and
// decrypting with work factor 1, where scrypt takes microseconds: what is
// left is the armor, the header and the ChaCha20-Poly1305 chunks. scrypt at
// the default work factor is timed on its own, in seconds: the wait for a
// passphrase, whatever the file's size.
//
//   build/<dir>/bench/txtseal_age_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>

#include "age.h"
#include "crypto.h"

using namespace txtseal;

namespace {

const Bytes kPassphrase = {'b', 'e', 'n', 'c', 'h'};

struct Data {
  Bytes plain;
  Bytes armored;
  Bytes binary;
};

Data& dataFor(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<Data>> cache;
  auto& slot = cache[size];
  if (!slot) {
    slot = std::make_unique<Data>();
    std::mt19937 rng(7);
    slot->plain.resize(size);
    for (auto& b : slot->plain) b = static_cast<std::uint8_t>(rng());
    slot->armored = age::encrypt(slot->plain, kPassphrase, 1).file;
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
BENCHMARK(BM_Scrypt)->Name("scrypt/factor18")->Arg(age::kDefaultWorkFactor)->Unit(benchmark::kSecond)->Iterations(3);

BENCHMARK_MAIN();
