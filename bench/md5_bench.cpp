// MD5 throughput of the library beside OpenSSL's on the same 64 MiB buffer,
// and the throughput of the keyed scrambler and of the hexadecimal form.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "QarnBase/digest.h"
#include "QarnBase/scramble.h"
#include "QarnBase/string.h"

namespace {

// Measures bulk digests, a short-text digest, in-place scrambling and a hexadecimal round trip.
// The bulk, scrambling and round-trip cases draw on one lazily built, read-only buffer, fetched
// before their timed loops so that filling it is never timed. Code that alters bytes therefore
// works on its own copy.
constexpr size_t kBufferSize = 64u << 20;

const std::vector<char>& Buffer() {
  static const std::vector<char> buffer = [] {
    std::vector<char> b(kBufferSize);
    uint32_t x = 12345;
    for (char& c : b) {
      x = x * 1664525u + 1013904223u;
      // Takes the top eight bits: in a generator that wraps at 2^32 the low ones repeat quickly,
      // and with this odd multiplier and increment the lowest merely alternates.
      c = static_cast<char>(x >> 24);
    }
    return b;
  }();
  return buffer;
}

void BM_Md5Qarn(benchmark::State& state) {
  const auto& buffer = Buffer();
  uint8_t digest[16];
  for (auto _ : state) {
    qarnbase::Md5Digest(buffer.data(), buffer.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  // Counts bytes over the whole run: 10 iterations give 671088640, from which the library derives
  // the rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_Md5Qarn)->Unit(benchmark::kMillisecond);

void BM_Md5OpenSsl(benchmark::State& state) {
  const auto& buffer = Buffer();
  // Sized for the largest digest OpenSSL can return; MD5 fills 16 bytes and sets length to 16.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(buffer.data(), buffer.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_Md5OpenSsl)->Unit(benchmark::kMillisecond);

// Digest of a short text, as UniqueFileName and the formula language use it.
void BM_Md5ShortText(benchmark::State& state) {
  qarnbase::clsString text("20210717102030 a short key text");
  for (auto _ : state) benchmark::DoNotOptimize(text.MD5(false));
}
BENCHMARK(BM_Md5ShortText);

void BM_ScrambleBytes(benchmark::State& state) {
  // The range argument must stay within kBufferSize, or the end iterator would pass the buffer;
  // the largest used is 1 MiB.
  std::vector<char> bytes(Buffer().begin(), Buffer().begin() + state.range(0));
  for (auto _ : state) {
    qarnbase::ScrambleBytes(0x12345678, bytes.data(), static_cast<int>(bytes.size()));
    // Makes the compiler treat the written bytes as observed, so the stores cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ScrambleBytes)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_UnscrambleBytes(benchmark::State& state) {
  std::vector<char> bytes(Buffer().begin(), Buffer().begin() + state.range(0));
  for (auto _ : state) {
    qarnbase::UnscrambleBytes(0x12345678, bytes.data(), static_cast<int>(bytes.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnscrambleBytes)->Arg(1 << 20);

void BM_ScrambleToHexRoundTrip(benchmark::State& state) {
  const qarnbase::clsString key("command key");
  qarnbase::clsString plain;
  plain.SetBytes(Buffer().data(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh copy starts each round trip from the same plain bytes, so the copying is part of the
    // measured time.
    qarnbase::clsString text(plain);
    text.ScrambleToHex(key);
    text.UnscrambleFromHex(key);
    benchmark::DoNotOptimize(text.Data());
  }
  // Plain bytes count once per iteration, although each passes through both directions.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ScrambleToHexRoundTrip)->Arg(256)->Arg(64 << 10);

}  // namespace
