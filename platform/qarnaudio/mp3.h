// MP3 through the system's codec libraries: decoding with mpg123, encoding
// with LAME. Thread-safe: every call has its own codec handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/qarnaudio/sound.h"

namespace qarnaudio {

// Decodes a whole MP3 held in memory (an ID3v2 tag in front is skipped; the
// encoder delay and padding recorded in a LAME tag are removed, so a file
// written by EncodeMp3 decodes to its original length). Throws
// clsAudioError when the bytes hold no MP3 audio, when decoding fails, or
// when the stream changes its rate or channels midway.
clsSound DecodeMp3(const uint8_t* data, size_t size);

// Encodes sound as a constant-bitrate MP3 of kbps kilobits per second
// (0: 128) with a LAME tag. The rate may be one LAME resamples. Throws
// clsAudioError for more than two channels or an encoder failure.
std::vector<uint8_t> EncodeMp3(const clsSound& sound, int kbps = 0);

}  // namespace qarnaudio
