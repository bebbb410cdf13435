// Sound held in memory, the error every part of the audio layer throws, the
// sniffing that tells a WAV from an MP3, and format conversion.
//
// A clsSound is a plain value: 16-bit signed samples, channels interleaved.
// Not thread-safe; the player guards its own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qarnaudio {

// Every failure of the audio layer: bad files, missing devices, codec errors.
// The message says what failed and why, for a person to read, in English;
// the failures of a sound file also carry their kind, the file and the
// system's error number, so that a program whose texts speak another
// language words them in its own.
class clsAudioError : public std::runtime_error {
 public:
  enum Kind { kOther, kEmpty, kNotASound, kCannotOpen, kCannotRead, kCannotWrite };
  explicit clsAudioError(const std::string& what, Kind kind = kOther, std::string path = {}, int error = 0)
      : std::runtime_error(what), kind_(kind), path_(std::move(path)), error_(error) {}
  Kind kind() const { return kind_; }
  // The file it concerns (may be empty), and errno for the three of
  // kCannotOpen..kCannotWrite.
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  Kind kind_;
  std::string path_;
  int error_;
};

struct clsSoundFormat {
  uint32_t rate = 22050;  // frames per second
  uint16_t channels = 1;
  friend bool operator==(const clsSoundFormat&, const clsSoundFormat&) = default;
};

// Rates and channel counts a sound may have; anything outside is refused as
// absurd rather than sizing buffers from it.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;
constexpr uint16_t kMaxChannels = 8;

struct clsSound {
  clsSoundFormat format;
  std::vector<int16_t> samples;  // frames * channels values

  size_t Frames() const { return format.channels ? samples.size() / format.channels : 0; }
  // Length in whole milliseconds, rounded down.
  int64_t Milliseconds() const { return FramesToMs(Frames()); }
  int64_t FramesToMs(size_t frames) const {
    return static_cast<int64_t>(frames) * 1000 / static_cast<int64_t>(format.rate);
  }
  size_t MsToFrames(int64_t ms) const {
    return ms <= 0 ? 0 : static_cast<size_t>(ms * static_cast<int64_t>(format.rate) / 1000);
  }
};

enum class SoundKind { Unknown, Wav, Mp3 };

// What the bytes hold, judged by their first bytes only: "RIFF....WAVE" is a
// WAV; an ID3v2 tag or an MPEG audio frame sync at the start is an MP3.
SoundKind SniffSound(const uint8_t* data, size_t size);

// The same sound in another format: channels mixed down or copied up,
// the rate changed by linear interpolation.
clsSound ConvertSound(const clsSound& sound, clsSoundFormat to);

}  // namespace qarnaudio
