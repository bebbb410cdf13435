// The file-backed sound device: what a machine without sound plays into
// and records from. It keeps real time, like a sound card, so a player
// driven by it behaves as it would with speakers and a microphone.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <vector>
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

// The frames of a WAV file in another format, read from the file a piece at
// a time as they are asked for: the same frames ConvertSound gives for the
// whole sound (channels mixed the same way, the rate changed by the same
// linear interpolation), holding no more than one piece of the source.
class clsWavStream {
 public:
  clsWavStream(std::unique_ptr<clsWavFile> file, clsSoundFormat to)
      : file_(std::move(file)), from_(file_->Format()), to_(to) {
    const uint64_t in = file_->Frames();
    frames_ = from_.rate == to_.rate ? in : in * to_.rate / from_.rate;
  }

  // Frames the whole sound has in the target format.
  uint64_t Frames() const { return frames_; }

  // Writes up to n frames from frame at on into out (to's channels); the
  // frames written.
  size_t Read(uint64_t at, size_t n, int16_t* out) {
    n = static_cast<size_t>(std::min<uint64_t>(n, at < frames_ ? frames_ - at : 0));
    const uint64_t inFrames = file_->Frames();
    for (size_t i = 0; i < n; ++i) {
      int16_t* o = out + i * to_.channels;
      if (from_.rate == to_.rate) {
        Mixed(at + i, o);
        continue;
      }
      // Position in the source in 1/65536 frames, computed in 64 bits.
      const uint64_t pos = ((at + i) * from_.rate << 16) / to_.rate;
      const uint64_t a = pos >> 16;
      const int64_t frac = static_cast<int64_t>(pos & 0xFFFF);
      const uint64_t b = a + 1 < inFrames ? a + 1 : a;
      int16_t va[kMaxChannels], vb[kMaxChannels];
      Mixed(a, va);
      Mixed(b, vb);
      for (int c = 0; c < to_.channels; ++c)
        o[c] = static_cast<int16_t>(va[c] + ((int64_t{vb[c]} - va[c]) * frac >> 16));
    }
    return n;
  }

 private:
  static constexpr size_t kPieceFrames = 8192;

  // Source frame f mixed to the target's channels, as ConvertSound mixes.
  void Mixed(uint64_t f, int16_t* out) {
    if (f < start_ || f >= start_ + Loaded()) {
      start_ = f;
      file_->Read(static_cast<size_t>(f), kPieceFrames, piece_);
    }
    const int16_t* in = &piece_[static_cast<size_t>(f - start_) * from_.channels];
    if (to_.channels == from_.channels) {
      std::memcpy(out, in, to_.channels * sizeof(int16_t));
    } else if (to_.channels == 1) {
      int sum = 0;
      for (int c = 0; c < from_.channels; ++c) sum += in[c];
      out[0] = static_cast<int16_t>(sum / from_.channels);
    } else {
      for (int c = 0; c < to_.channels; ++c)
        out[c] = from_.channels == 1 ? in[0] : in[c < from_.channels ? c : 0];
    }
  }
  uint64_t Loaded() const { return from_.channels ? piece_.size() / from_.channels : 0; }

  std::unique_ptr<clsWavFile> file_;
  clsSoundFormat from_, to_;
  uint64_t frames_ = 0;
  uint64_t start_ = 0;
  std::vector<int16_t> piece_;
};

// Plays a sound file into the recorder at the pace a microphone would, then
// silence. A WAV is read from its file a piece at a time as the recorder
// asks for sound, so a long one never sits whole in the recorder's memory;
// an MP3 is decoded whole, on a thread of its own. Either way the recording
// starts at once: its clock runs from the opening, and the first reads
// catch up on what the microphone would have given meanwhile. A file that
// turns out damaged fails the reads, not the opening.
class FileInput : public clsSoundInput {
 public:
  FileInput(const std::string& path, const clsSoundFormat& format)
      : path_(path), format_(format), base_(Clock::now()) {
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
    const SoundKind kind = SniffSound(head, got);
    if (kind == SoundKind::Unknown)
      throw clsAudioError(std::string("The file-backed sound input cannot be used: ") + path +
                          ": The file is neither a WAV nor an MP3 sound");
    if (kind == SoundKind::Mp3)
      loading_ = std::async(std::launch::async,
                            [path, format] { return ConvertSound(ReadSoundFile(path), format); });
  }

  size_t Read(int16_t* samples, size_t frames) override {
    if (frames == 0) return 0;
    try {
      if (loading_.valid()) {
        decoded_ = loading_.get();
        ready_ = true;
      } else if (!ready_) {
        std::unique_ptr<clsWavFile> file = clsWavFile::Open(path_);
        if (!file) throw clsAudioError(path_ + ": The file is neither a WAV nor an MP3 sound");
        wav_ = std::make_unique<clsWavStream>(std::move(file), format_);
        ready_ = true;
      }
    } catch (const clsAudioError& e) {
      throw clsAudioError(std::string("The file-backed sound input cannot be used: ") + e.what());
    }
    std::this_thread::sleep_until(base_ + FramesToDuration(delivered_ + frames, format_.rate));
    const size_t channels = format_.channels;
    size_t copy = 0;
    if (wav_) {
      try {
        copy = wav_->Read(delivered_, frames, samples);
      } catch (const clsAudioError& e) {
        throw clsAudioError(std::string("The file-backed sound input cannot be used: ") + e.what());
      }
    } else {
      const size_t have = decoded_.Frames() > delivered_ ? decoded_.Frames() - delivered_ : 0;
      copy = std::min(have, frames);
      if (copy > 0)
        std::memcpy(samples, decoded_.samples.data() + delivered_ * channels,
                    copy * channels * sizeof(int16_t));
    }
    std::memset(samples + copy * channels, 0, (frames - copy) * channels * sizeof(int16_t));
    delivered_ += frames;
    return frames;
  }

 private:
  std::string path_;
  clsSoundFormat format_;
  std::future<clsSound> loading_;
  clsSound decoded_;  // an MP3, decoded whole
  std::unique_ptr<clsWavStream> wav_;
  bool ready_ = false;  // the sound is decoded, or its file open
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
