// Reading and writing a lesson's audio track: a ten-minute recording at the
// recorder's 22050 Hz mono, the size a lesson replaces and plays.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/qarnaudio/mp3.h"
#include "platform/qarnaudio/wav.h"

namespace {

// Makes a mono sine tone and times turning it into WAV, parsing it back, and an MP3 round trip.
// The step of 0.0627 radians a sample gives about 220 Hz at 22050 Hz. The input of each case is
// built before its timed loop; 600 seconds make 13,230,000 samples.
qarnaudio::clsSound Track(size_t seconds) {
  qarnaudio::clsSound s;
  s.format = {22050, 1};
  s.samples.resize(seconds * 22050);
  for (size_t i = 0; i < s.samples.size(); ++i)
    s.samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.0627));
  return s;
}

void BM_ParseWav(benchmark::State& state) {
  std::vector<uint8_t> wav = qarnaudio::MakeWav(Track(600));
  for (auto _ : state) benchmark::DoNotOptimize(qarnaudio::ParseWav(wav.data(), wav.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wav.size()));
}
BENCHMARK(BM_ParseWav)->Unit(benchmark::kMillisecond);

void BM_MakeWav(benchmark::State& state) {
  qarnaudio::clsSound track = Track(600);
  for (auto _ : state) benchmark::DoNotOptimize(qarnaudio::MakeWav(track));
  // Two bytes for each 16-bit sample, so 26,460,000 bytes a pass, without any header.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * track.samples.size() * 2));
}
BENCHMARK(BM_MakeWav)->Unit(benchmark::kMillisecond);

void BM_EncodeDecodeMp3(benchmark::State& state) {
  qarnaudio::clsSound track = Track(60);
  for (auto _ : state) {
    // Encoding and decoding are timed as one figure, on a track a tenth as long as the WAV cases
    // use.
    std::vector<uint8_t> mp3 = qarnaudio::EncodeMp3(track);
    benchmark::DoNotOptimize(qarnaudio::DecodeMp3(mp3.data(), mp3.size()));
  }
  state.SetLabel("60 s of sound");
}
BENCHMARK(BM_EncodeDecodeMp3)->Unit(benchmark::kMillisecond);

}  // namespace
