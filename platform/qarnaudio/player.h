// The sound player and recorder: one sound held in memory, played to or
// recorded from a sound device (device.h) on a thread of its own.
//
// It is the engine under the VCL-style TMediaPlayer and under the audio
// library's streams. Its control calls (Open, Play, Pause, Stop, Seek, ...)
// come from one thread at a time; Mode, Position and Length may be read from
// any thread while the sound runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/qarnaudio/device.h"
#include "platform/qarnaudio/sound.h"
#include "platform/qarnaudio/sound_file.h"

namespace qarnaudio {

// The numbers are the media player's mode values.
enum class PlayerMode : int {
  NotReady = 0,
  Stopped = 1,
  Playing = 2,
  Recording = 3,
  Seeking = 4,
  Paused = 5,
  Open = 6
};

class clsPlayer {
 public:
  clsPlayer() = default;
  clsPlayer(const clsPlayer&) = delete;
  clsPlayer& operator=(const clsPlayer&) = delete;
  ~clsPlayer();

  // Opens the WAV or MP3 at path (OS path; judged by content) and the
  // output device for its format when there is one: without it the sound is
  // open all the same (to record into, or to save), and Play throws saying
  // why. Whatever was open is closed first. Throws clsAudioError for a bad
  // file; the player is then closed. A WAV is played from the file a chunk
  // at a time, never held whole (the file must stay as it is while open);
  // an MP3 is decoded whole. Recording into it, TakeRecorded and Sound
  // read it whole first.
  void Open(const std::string& path);
  // Holds sound (an empty one to record into) that Save writes to path. No
  // device is opened: the first Play opens the output. Throws clsAudioError
  // for a format outside the limits of sound.h.
  void Hold(const std::string& path, clsSound sound);
  // Stops and forgets the sound; the mode becomes NotReady. Nothing when
  // closed.
  void Close();

  // Plays from the position to the end, then the mode is Stopped and the
  // position the end. Resumes a paused play; nothing while playing; stops a
  // recording first. Throws clsAudioError when closed or without device.
  void Play();
  // Records from the input device into the sound from the position on,
  // replacing what followed it. With limitMs > 0 the recording stops by
  // itself after that many ms of sound. Throws clsAudioError when closed or
  // without input device.
  void Record(int64_t limitMs = 0);
  // Ends a play or a recording; the position stays where the sound stopped.
  void Stop();
  // Stops, and gives the output device back while the sound stays open:
  // the next Play opens the device again. For a sound kept loaded between
  // plays, so that no device is held while nothing plays.
  void Rest();
  // Pauses a playing sound and resumes a paused one; any other state,
  // recording included, is left as it is. Returns once the sound thread
  // has paused, so Position is then where the sound stopped.
  void Pause();
  // Moves the position (clamped to the sound). A playing or paused sound
  // goes on from there; ignored while recording. Returns once applied.
  void Seek(int64_t ms);
  // Blocks until the play or the recording under way has ended.
  void WaitForEnd();

  // Writes the sound as a WAV to the path given at Open or Create, or to
  // path in the type asked. Throws clsAudioError when closed or on a write
  // failure.
  void Save();
  void SaveTo(const std::string& path, SoundFileType type, int kbps = 0);

  PlayerMode Mode() const { return static_cast<PlayerMode>(mode_.load()); }
  int64_t Position() const;
  int64_t Length() const;
  clsSoundFormat Format() const;
  const std::string& Path() const { return path_; }
  // The reason the sound thread last stopped on a device failure; empty
  // when none.
  std::string LastError() const;
  // A copy of the sound (for tests and exports).
  clsSound Sound() const;
  // Hands over the sound recorded since the last call (or since the start),
  // while recording or stopped, and lets it go from memory, so a long
  // recording can be written out as it goes and never held whole. Position
  // and Length go on counting what was handed over; Save and play have
  // only the rest. Throws clsAudioError when closed or while playing.
  clsSound TakeRecorded();

 private:
  void Join();
  void Start(PlayerMode mode);
  void PlayLoop();
  void RecordLoop();
  void Finish(const char* event);
  void RequireOpen() const;
  size_t ChunkFrames() const;
  // The sound's frames, in memory or in the file played from (mutex_ held).
  size_t Frames() const;
  // Reads a sound played from its file into memory (mutex_ held).
  void Load();

  mutable std::mutex mutex_;
  std::condition_variable wake_;     // the sound thread: pause over, stop, seek
  std::condition_variable changed_;  // the control thread: a pause, a seek or the end applied
  std::atomic<int> mode_{static_cast<int>(PlayerMode::NotReady)};
  bool open_ = false;
  std::string path_;

  // Guarded by mutex_.
  clsSound sound_;  // its samples empty while played from wav_
  std::unique_ptr<clsWavFile> wav_;
  size_t taken_ = 0;  // frames handed over by TakeRecorded, before sound_
  size_t pos_ = 0;    // next frame to hand to the device, or to record into
  size_t heard_ = 0;  // the position as heard: pos_ less the device's delay
  bool running_ = false;
  bool stop_ = false;
  bool pause_ = false;   // asked for
  bool paused_ = false;  // applied by the sound thread
  int64_t seekTo_ = -1;
  size_t limit_ = 0;  // recording: frames to stop at, 0 for none
  std::string error_;

  std::unique_ptr<clsSoundOutput> out_;
  std::unique_ptr<clsSoundInput> in_;
  std::thread thread_;
};

}  // namespace qarnaudio
