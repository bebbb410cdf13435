// Sound devices: where the player's samples go and where recordings come
// from. Two kinds stand behind one interface:
//
// - the default ALSA devices of the machine;
// - a file-backed device for machines without sound (servers, CI, tests):
//   its output writes what it plays into a WAV file (each opening starts
//   the file anew; its sizes are filled in when the device closes) and
//   appends a timeline to "<that file>.log"; its input plays a WAV or MP3
//   file into the recorder as a microphone would, then silence. Both keep
//   real time.
//
// The file-backed device is chosen by SetFileDevice or by the environment
// variables QARN_AUDIO_OUTPUT and QARN_AUDIO_INPUT (OS paths); the setting
// wins over the environment, and either wins over ALSA, each direction on its
// own. With neither, ALSA's default device is opened, and its absence is an
// error that says how to get the file-backed device.
//
// A device object is used by one thread at a time (the player's sound
// thread); the selection functions are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/qarnaudio/sound.h"

namespace qarnaudio {

class clsSoundOutput {
 public:
  virtual ~clsSoundOutput() = default;
  // Hands frames to the device; blocks while the device is full, so the
  // caller is paced by the sound's own clock.
  virtual void Write(const int16_t* samples, size_t frames) = 0;
  // Discards the frames not heard yet (a stop, a pause or a seek).
  virtual void Drop() = 0;
  // Frames written but not heard yet.
  virtual size_t Delay() = 0;
  // A mark on the device's timeline (event name and the sound's position in
  // ms). Only the file-backed device keeps them.
  virtual void Note(std::string_view event, int64_t positionMs) {
    (void)event;
    (void)positionMs;
  }
};

class clsSoundInput {
 public:
  virtual ~clsSoundInput() = default;
  // Fills samples with up to frames frames as they arrive; blocks until
  // some are there. Returns how many.
  virtual size_t Read(int16_t* samples, size_t frames) = 0;
};

// Opens the output for sound of format. Throws clsAudioError when no device
// can be had, saying why.
std::unique_ptr<clsSoundOutput> OpenOutput(const clsSoundFormat& format);
// Opens the input for recording in format. Throws clsAudioError.
std::unique_ptr<clsSoundInput> OpenInput(const clsSoundFormat& format);

// The file-backed device setting: an input file to record from and an
// output file to play into (OS paths). An empty path leaves that direction
// to the environment and then ALSA.
void SetFileDevice(std::string input, std::string output);

// The output and input file the next device would use; empty when ALSA.
std::string FileDeviceOutput();
std::string FileDeviceInput();

// ALSA devices (alsa_device.cpp).
std::unique_ptr<clsSoundOutput> OpenAlsaOutput(const clsSoundFormat& format);
std::unique_ptr<clsSoundInput> OpenAlsaInput(const clsSoundFormat& format);
// File-backed devices (file_device.cpp).
std::unique_ptr<clsSoundOutput> OpenFileOutput(const std::string& path, const clsSoundFormat& format);
std::unique_ptr<clsSoundInput> OpenFileInput(const std::string& path, const clsSoundFormat& format);

}  // namespace qarnaudio
