// Sound in memory, the audio layer's error, format sniffing and conversion.
#include "platform/qarnaudio/sound.h"

#include <cstring>

namespace qarnaudio {

SoundKind SniffSound(const uint8_t* data, size_t size) {
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
    return SoundKind::Wav;
  if (size >= 3 && std::memcmp(data, "ID3", 3) == 0) return SoundKind::Mp3;
  // An MPEG audio frame header: 11 sync bits, a layer other than "reserved".
  if (size >= 4 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0 && (data[1] & 0x06) != 0)
    return SoundKind::Mp3;
  return SoundKind::Unknown;
}

clsSound ConvertSound(const clsSound& sound, clsSoundFormat to) {
  const clsSoundFormat& from = sound.format;
  if (from == to) return sound;
  size_t inFrames = sound.Frames();
  // Channels first, at the source rate: mono is the mean of all channels;
  // more channels repeat the mono signal or drop extra ones.
  std::vector<int16_t> mixed(inFrames * to.channels);
  for (size_t i = 0; i < inFrames; ++i) {
    const int16_t* in = &sound.samples[i * from.channels];
    int16_t* out = &mixed[i * to.channels];
    if (to.channels == from.channels) {
      std::memcpy(out, in, to.channels * sizeof(int16_t));
    } else if (to.channels == 1) {
      int sum = 0;
      for (int c = 0; c < from.channels; ++c) sum += in[c];
      out[0] = static_cast<int16_t>(sum / from.channels);
    } else {
      for (int c = 0; c < to.channels; ++c)
        out[c] = from.channels == 1 ? in[0] : in[c < from.channels ? c : 0];
    }
  }
  clsSound result;
  result.format = to;
  if (from.rate == to.rate) {
    result.samples = std::move(mixed);
    return result;
  }
  size_t outFrames = static_cast<size_t>(static_cast<uint64_t>(inFrames) * to.rate / from.rate);
  result.samples.resize(outFrames * to.channels);
  for (size_t i = 0; i < outFrames; ++i) {
    // Position in the source in 1/65536 frames, computed in 64 bits.
    uint64_t at = (static_cast<uint64_t>(i) * from.rate << 16) / to.rate;
    size_t a = static_cast<size_t>(at >> 16);
    int64_t frac = static_cast<int64_t>(at & 0xFFFF);
    size_t b = a + 1 < inFrames ? a + 1 : a;
    for (int c = 0; c < to.channels; ++c) {
      int64_t va = mixed[a * to.channels + c];
      int64_t vb = mixed[b * to.channels + c];
      result.samples[i * to.channels + c] = static_cast<int16_t>(va + ((vb - va) * frac >> 16));
    }
  }
  return result;
}

}  // namespace qarnaudio
