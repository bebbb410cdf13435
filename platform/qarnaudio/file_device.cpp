// The file-backed sound device: what a machine without sound plays into
// and records from. It keeps real time, like a sound card, so a player
// driven by it behaves as it would with speakers and a microphone.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

#include "platform/qarnaudio/device.h"
#include "platform/qarnaudio/sound_file.h"
#include "platform/qarnaudio/wav.h"

namespace qarnaudio {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration FramesToDuration(uint64_t frames, uint32_t rate) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(frames * 1000000000ull / rate));
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes the samples it is given into a WAV file, whose sizes are fixed when
// the device closes, and the timeline into "<file>.log": one line per event,
// "<device clock ms>\t<event>\t<sound position ms>", where the device clock
// is the length of what the file holds at that moment.
class FileOutput : public clsSoundOutput {
 public:
  FileOutput(const std::string& path, const clsSoundFormat& format) : path_(path), format_(format) {
    wav_ = std::fopen(path.c_str(), "wb");
    if (!wav_)
      throw clsAudioError("Cannot open the file-backed sound output " + path + ": " + std::strerror(errno));
    clsSound empty;
    empty.format = format;
    std::vector<uint8_t> header = MakeWav(empty);
    std::fwrite(header.data(), 1, header.size(), wav_);
    log_ = std::fopen((path + ".log").c_str(), "a");
    if (!log_) {
      std::fclose(wav_);
      throw clsAudioError("Cannot open the sound output log " + path + ".log: " + std::strerror(errno));
    }
    Note("open", 0);
  }

  ~FileOutput() override {
    Note("close", 0);
    std::fclose(log_);
    // The RIFF and data sizes, now that the length is known.
    uint64_t dataBytes = written_ * format_.channels * 2;
    uint8_t size[4];
    PutLe32(size, static_cast<uint32_t>(kWavHeaderSize - 8 + dataBytes));
    std::fseek(wav_, 4, SEEK_SET);
    std::fwrite(size, 1, 4, wav_);
    PutLe32(size, static_cast<uint32_t>(dataBytes));
    std::fseek(wav_, kWavHeaderSize - 4, SEEK_SET);
    std::fwrite(size, 1, 4, wav_);
    std::fclose(wav_);
  }

  void Write(const int16_t* samples, size_t frames) override {
    size_t count = frames * format_.channels;
    bytes_.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
      auto v = static_cast<uint16_t>(samples[i]);
      bytes_[2 * i] = static_cast<uint8_t>(v);
      bytes_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), wav_) != bytes_.size())
      throw clsAudioError("Cannot write the file-backed sound output " + path_ + ": " + std::strerror(errno));
    written_ += frames;
    // Hold the caller until these frames would have been heard.
    if (!pacing_) {
      base_ = Clock::now();
      paced_ = 0;
      pacing_ = true;
    }
    paced_ += frames;
    std::this_thread::sleep_until(base_ + FramesToDuration(paced_, format_.rate));
  }

  void Drop() override {
    // Nothing is queued; the clock restarts with the next write, so a pause
    // is not caught up afterwards.
    pacing_ = false;
    paced_ = 0;
  }

  size_t Delay() override { return 0; }

  void Note(std::string_view event, int64_t positionMs) override {
    std::fprintf(log_, "%lld\t%.*s\t%lld\n", static_cast<long long>(written_ * 1000 / format_.rate),
                 static_cast<int>(event.size()), event.data(), static_cast<long long>(positionMs));
    std::fflush(log_);
  }

 private:
  std::string path_;
  clsSoundFormat format_;
  FILE* wav_ = nullptr;
  FILE* log_ = nullptr;
  uint64_t written_ = 0;
  std::vector<uint8_t> bytes_;
  bool pacing_ = false;
  Clock::time_point base_;
  uint64_t paced_ = 0;
};

// Plays a sound file into the recorder at the pace a microphone would, then
// silence. The file is read and converted on a thread of its own, so the
// recording starts at once however long the file: its clock runs from the
// opening, and the first reads, waiting for the file, catch up on what the
// microphone would have given meanwhile.
class FileInput : public clsSoundInput {
 public:
  FileInput(const std::string& path, const clsSoundFormat& format) : base_(Clock::now()) {
    // A file that cannot be opened, or that is plainly no sound (judged by
    // its first bytes), is said at once, as a missing device is.
    uint8_t head[4096];
    size_t got = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      got = std::fread(head, 1, sizeof head, f);
      std::fclose(f);
    } else {
      throw clsAudioError(std::string("The file-backed sound input cannot be used: Cannot open ") + path +
                          ": " + std::strerror(errno));
    }
    if (SniffSound(head, got) == SoundKind::Unknown)
      throw clsAudioError(std::string("The file-backed sound input cannot be used: ") + path +
                          ": The file is neither a WAV nor an MP3 sound");
    loading_ =
        std::async(std::launch::async, [path, format] { return ConvertSound(ReadSoundFile(path), format); });
  }

  size_t Read(int16_t* samples, size_t frames) override {
    if (loading_.valid()) {
      try {
        sound_ = loading_.get();
      } catch (const clsAudioError& e) {
        throw clsAudioError(std::string("The file-backed sound input cannot be used: ") + e.what());
      }
    }
    std::this_thread::sleep_until(base_ + FramesToDuration(delivered_ + frames, sound_.format.rate));
    size_t channels = sound_.format.channels;
    size_t have = sound_.Frames() > delivered_ ? sound_.Frames() - delivered_ : 0;
    size_t copy = std::min(have, frames);
    if (copy > 0)
      std::memcpy(samples, sound_.samples.data() + delivered_ * channels, copy * channels * sizeof(int16_t));
    std::memset(samples + copy * channels, 0, (frames - copy) * channels * sizeof(int16_t));
    delivered_ += frames;
    return frames;
  }

 private:
  std::future<clsSound> loading_;
  clsSound sound_;
  Clock::time_point base_;
  uint64_t delivered_ = 0;
};

}  // namespace

std::unique_ptr<clsSoundOutput> OpenFileOutput(const std::string& path, const clsSoundFormat& format) {
  return std::make_unique<FileOutput>(path, format);
}

std::unique_ptr<clsSoundInput> OpenFileInput(const std::string& path, const clsSoundFormat& format) {
  return std::make_unique<FileInput>(path, format);
}

}  // namespace qarnaudio
