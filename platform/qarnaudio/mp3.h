// MP3 through the system's codec libraries: decoding with mpg123, encoding
// with LAME. Thread-safe: every call has its own codec handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The same encoding a piece at a time, for a sound never held whole: Add
// the samples in order, then Flush; the stream's first frame is the LAME
// tag, known only at the end (Tag), which the writer puts back over the
// first bytes it wrote. Throws as EncodeMp3. One thread.
class clsMp3Encoder {
 public:
  clsMp3Encoder(const clsSoundFormat& format, int kbps = 0);
  ~clsMp3Encoder();
  clsMp3Encoder(const clsMp3Encoder&) = delete;
  clsMp3Encoder& operator=(const clsMp3Encoder&) = delete;
  // Encodes frames of samples (channels interleaved) and appends the bytes
  // they give to out.
  void Add(const int16_t* samples, size_t frames, std::vector<uint8_t>& out);
  // Appends the encoder's last bytes to out.
  void Flush(std::vector<uint8_t>& out);
  // The tag frame for the whole stream, after Flush.
  std::vector<uint8_t> Tag();

 private:
  struct clsState;
  std::unique_ptr<clsState> state_;
  clsSoundFormat format_;
};

}  // namespace qarnaudio
