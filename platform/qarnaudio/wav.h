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

// A complete 16-bit PCM WAV file of sound, its RIFF and data sizes filled
// in. Throws clsAudioError when the sound is too long for a RIFF file (its
// sizes are 32 bits).
std::vector<uint8_t> MakeWav(const clsSound& sound);

}  // namespace qarnaudio
