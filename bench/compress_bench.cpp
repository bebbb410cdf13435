// Compressed blocks against raw zlib on the same bytes: the block header and
// the bookkeeping around compress2/uncompress must cost next to nothing.
// Two inputs from the lesson road: a 200 KB JPEG-like frame (already dense,
// barely compressible) and a 30 MB WAV sound track.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "QarnBase/compress.h"

namespace {

using qarnbase::clsCompressLZ;

// Xorshift step: it advances the caller's x in place and returns the new value, so a fixed seed
// gives the same bytes in every run. The seed must not be zero, since zero only ever yields zero.
uint32_t Next(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Entropy-coded picture data: mostly noise, with JPEG's byte stuffing after
// 0xFF and a short header of markers and tables.
const std::string& JpegLike() {
  static const std::string data = [] {
    // The length 13 is spelled out because the header holds zero bytes; without it the string
    // would end after the first four.
    std::string s = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13);
    for (int i = 0; i < 64 * 4; ++i) s += char(i % 64 + 2);  // quantisation tables
    uint32_t x = 12345;
    while (s.size() < 200 * 1024) {
      // About one byte in seven is drawn from 0 to 15, the rest from the full byte range; this
      // skew leaves deflate a little to gain.
      const char c = char(Next(x) % 7 == 0 ? Next(x) % 16 : Next(x));
      s += c;
      if (c == '\xFF') s += '\0';
    }
    // A stuffed zero can carry the loop one byte past its limit, so the data is cut to 204,798
    // bytes and the two-byte end marker makes it exactly 204,800.
    s.resize(200 * 1024 - 2);
    return s + "\xFF\xD9";
  }();
  return data;
}

// 16-bit mono PCM at 44.1 kHz: a voice-like mix of tones, noise and pauses.
const std::string& Wav() {
  static const std::string data = [] {
    const uint32_t bytes = 30u * 1000 * 1000;
    std::string s(44 + bytes, '\0');
    std::memcpy(s.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
    uint32_t x = 777;
    int16_t* pcm = reinterpret_cast<int16_t*>(s.data() + 44);
    for (uint32_t i = 0; i < bytes / 2; ++i) {
      const double t = i / 44100.0;
      // The tones stop for the last 0.8 s of every 3 s: t = 2.5 is a pause, t = 3.1 is voice
      // again.
      const bool pause = std::fmod(t, 3.0) > 2.2;
      const double voice =
          pause ? 0 : 6000 * std::sin(2 * M_PI * 180 * t) + 2500 * std::sin(2 * M_PI * 410 * t);
      // Noise of -100 to 99 goes on through the pauses, so they are not runs of equal samples. The
      // tones reach at most 8,500 together, well inside int16_t.
      pcm[i] = int16_t(voice + int(Next(x) % 200) - 100);
    }
    return s;
  }();
  return data;
}

void BlockCompress(benchmark::State& state, const std::string& data) {
  clsCompressLZ lz(9);
  lz.Compress({data.data(), int(data.size())});  // a reused compressor has its buffer
  for (auto _ : state) {
    if (!lz.Compress({data.data(), int(data.size())})) state.SkipWithError("Compress failed");
    benchmark::DoNotOptimize(lz.Output());
  }
  // Uncompressed bytes are counted here and in the three functions below, so block and raw rates
  // compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void RawCompress(benchmark::State& state, const std::string& data) {
  std::string out(compressBound(data.size()), '\0');
  for (auto _ : state) {
    // compress2 takes the room in n and leaves the compressed size there, so n is set again on
    // every pass.
    uLongf n = out.size();
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
                  data.size(), 9) != Z_OK)
      state.SkipWithError("compress2 failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BlockDecompress(benchmark::State& state, const std::string& data) {
  clsCompressLZ packer(9);
  packer.Compress({data.data(), int(data.size())});
  const std::string block(packer.Output(), size_t(packer.OutputSize()));
  clsCompressLZ lz(9);
  lz.Decompress({block.data(), int(block.size())});  // a reused compressor has its buffer
  for (auto _ : state) {
    if (!lz.Decompress({block.data(), int(block.size())})) state.SkipWithError("Decompress failed");
    benchmark::DoNotOptimize(lz.Output());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void RawUncompress(benchmark::State& state, const std::string& data) {
  clsCompressLZ packer(9);
  packer.Compress({data.data(), int(data.size())});
  // uncompress must start at the first byte of the zlib stream, so the 16 bytes before it in the
  // block are skipped. Both decompression benchmarks thus unpack the same stream; a change of the
  // block header's size must be followed here.
  const std::string stream(packer.Output() + 16, size_t(packer.OutputSize() - 16));
  std::string out(data.size() + 64, '\0');
  for (auto _ : state) {
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(stream.data()),
                   stream.size()) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The input is an argument, so it is generated before the timed loop starts.
void BM_Jpeg_BlockCompress(benchmark::State& s) { BlockCompress(s, JpegLike()); }
void BM_Jpeg_RawCompress2(benchmark::State& s) { RawCompress(s, JpegLike()); }
void BM_Jpeg_BlockDecompress(benchmark::State& s) { BlockDecompress(s, JpegLike()); }
void BM_Jpeg_RawUncompress(benchmark::State& s) { RawUncompress(s, JpegLike()); }
void BM_Wav_BlockCompress(benchmark::State& s) { BlockCompress(s, Wav()); }
void BM_Wav_RawCompress2(benchmark::State& s) { RawCompress(s, Wav()); }
void BM_Wav_BlockDecompress(benchmark::State& s) { BlockDecompress(s, Wav()); }
void BM_Wav_RawUncompress(benchmark::State& s) { RawUncompress(s, Wav()); }

BENCHMARK(BM_Jpeg_BlockCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_RawCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_BlockDecompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Jpeg_RawUncompress)->Unit(benchmark::kMicrosecond);
// Three fixed passes replace the library's own search for an iteration count, for this and the raw
// run alike.
BENCHMARK(BM_Wav_BlockCompress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Wav_RawCompress2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Wav_BlockDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav_RawUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
