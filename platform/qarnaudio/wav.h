// The WAV file format (RIFF "WAVE"): reading any integer PCM or 32-bit float
// file into a clsSound, and writing a clsSound as 16-bit PCM.
//
// This file reads data from outside (a lesson's replaced audio track), so it
// checks every size against the bytes it was given and never reads past
// them. It depends on nothing but the standard library, so the fuzzer can
// link it alone. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/qarnaudio/sound.h"

namespace qarnaudio {

// Size of the header MakeWav writes before the samples.
constexpr size_t kWavHeaderSize = 44;

// Decodes a whole WAV file. Accepts PCM of 8, 16, 24 or 32 bits, IEEE float
// of 32 bits, and the extensible format carrying either; chunks may come in
// any order, unknown ones are skipped. A trailing partial frame is dropped.
// Throws clsAudioError for a file that is not a WAV, is truncated, carries
// a chunk size that runs past its end, lacks "fmt " or "data", or describes
// a format outside the limits of sound.h.
clsSound ParseWav(const uint8_t* data, size_t size);

// Where a WAV file's samples lie and how they are laid out, found from its
// chunk headers alone: ParseWav's checks without its samples, for a file
// read a piece at a time (sound_file.h).
struct clsWavLayout {
  clsSoundFormat format;
  uint16_t tag = 0;  // 1 PCM, 3 float
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  uint64_t dataOffset = 0;  // the "data" chunk's first byte
  uint32_t dataBytes = 0;
  size_t Frames() const { return blockAlign ? dataBytes / blockAlign : 0; }
};
// read(context, offset, out, n) copies the n bytes at offset (never past
// size) into out, or throws.
using tagWavRead = void (*)(void* context, uint64_t offset, uint8_t* out, size_t n);
// Throws clsAudioError as ParseWav does for a file of size bytes.
clsWavLayout ReadWavLayout(uint64_t size, tagWavRead read, void* context);
// frames frames of samples laid out as layout says, from bytes, into out
// (frames * channels 16-bit samples).
void DecodeWavFrames(const clsWavLayout& layout, const uint8_t* bytes, size_t frames, int16_t* out);

// A complete 16-bit PCM WAV file of sound, its RIFF and data sizes filled
// in. Throws clsAudioError when the sound is too long for a RIFF file (its
// sizes are 32 bits).
std::vector<uint8_t> MakeWav(const clsSound& sound);

}  // namespace qarnaudio
