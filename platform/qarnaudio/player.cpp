// The sound player and recorder, running on a thread of its own.
#include "platform/qarnaudio/player.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/qarnaudio/wav.h"

namespace qarnaudio {

clsPlayer::~clsPlayer() { Close(); }

void clsPlayer::Open(const std::string& path) {
  Close();
  // A long lesson's WAV is played from the disk: held whole, it would cost
  // the file's bytes and its samples again.
  std::unique_ptr<clsWavFile> wav = clsWavFile::Open(path);
  clsSound sound;
  if (wav)
    sound.format = wav->Format();
  else
    sound = ReadSoundFile(path);
  // A sound opened to be recorded into needs no speaker: without an output
  // device the sound is open all the same, and Play says why it cannot play.
  std::unique_ptr<clsSoundOutput> out;
  try {
    out = OpenOutput(sound.format);
  } catch (const clsAudioError&) {
  }
  std::lock_guard<std::mutex> lock(mutex_);
  sound_ = std::move(sound);
  wav_ = std::move(wav);
  out_ = std::move(out);
  path_ = path;
  pos_ = heard_ = taken_ = 0;
  error_.clear();
  open_ = true;
  mode_ = static_cast<int>(PlayerMode::Stopped);
}

void clsPlayer::Hold(const std::string& path, clsSound sound) {
  const clsSoundFormat& format = sound.format;
  if (format.rate < kMinRate || format.rate > kMaxRate || format.channels < 1 ||
      format.channels > kMaxChannels)
    throw clsAudioError("Cannot hold sound of " + std::to_string(format.rate) + " Hz, " +
                        std::to_string(format.channels) + " channels");
  Close();
  std::lock_guard<std::mutex> lock(mutex_);
  sound_ = std::move(sound);
  wav_.reset();
  path_ = path;
  pos_ = heard_ = taken_ = 0;
  error_.clear();
  open_ = true;
  mode_ = static_cast<int>(PlayerMode::Stopped);
}

void clsPlayer::Close() {
  if (!open_) return;
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  out_.reset();
  sound_ = clsSound{};
  wav_.reset();
  pos_ = heard_ = taken_ = 0;
  path_.clear();
  open_ = false;
  mode_ = static_cast<int>(PlayerMode::NotReady);
}

void clsPlayer::RequireOpen() const {
  if (!open_) throw clsAudioError("No sound is open");
}

size_t clsPlayer::ChunkFrames() const {
  // 20 ms: the longest a stop, pause or seek waits for the sound thread.
  return std::max<size_t>(64, sound_.format.rate / 50);
}

size_t clsPlayer::Frames() const { return wav_ ? wav_->Frames() : sound_.Frames(); }

void clsPlayer::Load() {
  if (!wav_) return;
  sound_ = wav_->ReadAll();
  wav_.reset();
}

void clsPlayer::Join() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  in_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = false;
  pause_ = paused_ = false;
  seekTo_ = -1;
}

void clsPlayer::Start(PlayerMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  mode_ = static_cast<int>(mode);
  thread_ = std::thread(mode == PlayerMode::Recording ? &clsPlayer::RecordLoop : &clsPlayer::PlayLoop, this);
}

void clsPlayer::Play() {
  RequireOpen();
  PlayerMode mode = Mode();
  if (mode == PlayerMode::Playing) return;
  if (mode == PlayerMode::Paused) {
    Pause();
    return;
  }
  Join();
  if (!out_) {
    std::unique_ptr<clsSoundOutput> out = OpenOutput(Format());
    std::lock_guard<std::mutex> lock(mutex_);
    out_ = std::move(out);
  }
  Start(PlayerMode::Playing);
}

void clsPlayer::Record(int64_t limitMs) {
  RequireOpen();
  Join();
  in_ = OpenInput(Format());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Load();
    sound_.samples.resize(pos_ * sound_.format.channels);
    limit_ = limitMs > 0 ? pos_ + sound_.MsToFrames(limitMs) : 0;
  }
  Start(PlayerMode::Recording);
}

void clsPlayer::Stop() { Join(); }

void clsPlayer::Rest() {
  Join();
  std::lock_guard<std::mutex> lock(mutex_);
  out_.reset();
}

void clsPlayer::Pause() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return;
  PlayerMode mode = Mode();
  if (mode == PlayerMode::Playing) {
    pause_ = true;
    mode_ = static_cast<int>(PlayerMode::Paused);
    wake_.notify_all();
    changed_.wait(lock, [this] { return paused_ || !running_; });
  } else if (mode == PlayerMode::Paused) {
    pause_ = false;
    mode_ = static_cast<int>(PlayerMode::Playing);
    wake_.notify_all();
  }
}

void clsPlayer::Seek(int64_t ms) {
  RequireOpen();
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t frames = sound_.MsToFrames(ms);
  size_t to = std::min(frames - std::min(frames, taken_), Frames());
  if (!running_) {
    pos_ = heard_ = to;
    if (out_) out_->Note("seek", sound_.FramesToMs(to));
    return;
  }
  if (Mode() == PlayerMode::Recording) return;
  seekTo_ = static_cast<int64_t>(to);
  heard_ = to;
  wake_.notify_all();
  changed_.wait(lock, [this] { return seekTo_ < 0 || !running_; });
}

void clsPlayer::WaitForEnd() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !running_; });
}

// Called by the sound thread with mutex_ held: the thread's last words.
void clsPlayer::Finish(const char* event) {
  // A recording's position counts what was handed over too, as Position
  // does: the log never shows it going back.
  if (out_) out_->Note(event, sound_.FramesToMs(taken_ + heard_));
  running_ = false;
  mode_ = static_cast<int>(PlayerMode::Stopped);
  changed_.notify_all();
}

void clsPlayer::PlayLoop() {
  std::vector<int16_t> chunk;
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t channels = sound_.format.channels;
  out_->Note("play", sound_.FramesToMs(pos_));
  paused_ = false;
  auto heardNow = [&] { return pos_ - std::min(out_->Delay(), pos_); };
  try {
    for (;;) {
      if (stop_) {
        heard_ = pos_ = paused_ ? pos_ : heardNow();
        out_->Drop();
        Finish("stop");
        return;
      }
      if (seekTo_ >= 0) {
        out_->Drop();
        pos_ = heard_ = static_cast<size_t>(seekTo_);
        seekTo_ = -1;
        out_->Note("seek", sound_.FramesToMs(pos_));
        changed_.notify_all();
        continue;
      }
      if (pause_) {
        if (!paused_) {
          // What the device still holds is not heard: play it again on resume.
          pos_ = heard_ = heardNow();
          out_->Drop();
          out_->Note("pause", sound_.FramesToMs(pos_));
          paused_ = true;
          changed_.notify_all();
        }
        wake_.wait(lock);
        continue;
      }
      if (paused_) {
        out_->Note("resume", sound_.FramesToMs(pos_));
        paused_ = false;
      }
      size_t frames = Frames();
      if (pos_ >= frames) {
        // All handed over: wait until the device has played it out.
        size_t delay = out_->Delay();
        heard_ = frames - std::min(delay, frames);
        if (delay == 0) {
          pos_ = heard_ = frames;
          Finish("end");
          return;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(10));
        continue;
      }
      size_t n = std::min(ChunkFrames(), frames - pos_);
      if (wav_)
        wav_->Read(pos_, n, chunk);
      else
        chunk.assign(sound_.samples.begin() + static_cast<ptrdiff_t>(pos_ * channels),
                     sound_.samples.begin() + static_cast<ptrdiff_t>((pos_ + n) * channels));
      pos_ += n;
      lock.unlock();
      out_->Write(chunk.data(), n);
      lock.lock();
      if (seekTo_ < 0) heard_ = heardNow();
    }
  } catch (const std::exception& e) {
    // A failing device (or memory) ends the sound; the thread must not take
    // the process with it.
    if (!lock.owns_lock()) lock.lock();
    error_ = e.what();
    heard_ = pos_;
    Finish("error");
  }
}

void clsPlayer::RecordLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t channels = sound_.format.channels;
  std::vector<int16_t> chunk(ChunkFrames() * channels);
  if (out_) out_->Note("record", sound_.FramesToMs(taken_ + pos_));
  try {
    while (!stop_ && (limit_ == 0 || pos_ < limit_)) {
      size_t want = ChunkFrames();
      if (limit_) want = std::min(want, limit_ - pos_);
      lock.unlock();
      size_t got = in_->Read(chunk.data(), want);
      lock.lock();
      sound_.samples.insert(sound_.samples.end(), chunk.begin(),
                            chunk.begin() + static_cast<ptrdiff_t>(got * channels));
      pos_ += got;
      heard_ = pos_;
    }
    Finish(stop_ ? "stop" : "end");
  } catch (const std::exception& e) {
    // A failing device (or memory) ends the sound; the thread must not take
    // the process with it.
    if (!lock.owns_lock()) lock.lock();
    error_ = e.what();
    Finish("error");
  }
}

void clsPlayer::Save() {
  RequireOpen();
  SaveTo(path_, SoundFileType::Wav);
}

void clsPlayer::SaveTo(const std::string& path, SoundFileType type, int kbps) {
  RequireOpen();
  // A copy, so a recording under way is held up only for the copy.
  WriteSoundFile(path, Sound(), type, kbps);
}

int64_t clsPlayer::Position() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sound_.FramesToMs(taken_ + heard_);
}

int64_t clsPlayer::Length() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sound_.FramesToMs(taken_ + Frames());
}

clsSoundFormat clsPlayer::Format() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sound_.format;
}

std::string clsPlayer::LastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

clsSound clsPlayer::Sound() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wav_ ? wav_->ReadAll() : sound_;
}

clsSound clsPlayer::TakeRecorded() {
  RequireOpen();
  std::lock_guard<std::mutex> lock(mutex_);
  if (Mode() != PlayerMode::Recording && Mode() != PlayerMode::Stopped)
    throw clsAudioError("The sound can be handed over only while recording or stopped");
  Load();
  clsSound taken;
  taken.format = sound_.format;
  const size_t frames = std::min(pos_, sound_.Frames());
  const auto end = sound_.samples.begin() + static_cast<ptrdiff_t>(frames * sound_.format.channels);
  taken.samples.assign(sound_.samples.begin(), end);
  // A fresh vector: erasing would keep the whole capacity.
  std::vector<int16_t> rest(end, sound_.samples.end());
  sound_.samples.swap(rest);
  taken_ += frames;
  pos_ -= frames;
  heard_ -= std::min(heard_, frames);
  return taken;
}

}  // namespace qarnaudio
