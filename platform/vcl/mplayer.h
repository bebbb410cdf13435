// TMediaPlayer: plays and records one sound file, as the class library's
// media player does for wave audio. The sound runs on a thread of its own
// (platform/qarnaudio's player); the component's calls come from the GUI
// thread, and Mode and Position may be read at any moment while it runs.
//
// The sound goes to the machine's ALSA devices, or to the file-backed
// device chosen by qarnaudio::SetFileDevice or QARN_AUDIO_OUTPUT and
// QARN_AUDIO_INPUT (see platform/qarnaudio/device.h). The component shows
// no buttons: forms keep it invisible.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

namespace qarnaudio {
class clsPlayer;
struct clsSound;
}  // namespace qarnaudio

namespace vcl {

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPTimeFormats {
  tfMilliseconds,
  tfHMS,
  tfMSF,
  tfFrames,
  tfSMPTE24,
  tfSMPTE25,
  tfSMPTE30,
  tfSMPTE30Drop,
  tfBytes,
  tfSamples,
  tfTMSF
};

// A failure of the media device: a file it cannot read, a missing sound
// device, a call that needs an open device. Message says which.
class EMCIDeviceError : public Exception {
  using Exception::Exception;
};

class TMediaPlayer : public TCustomControl {
 public:
  explicit TMediaPlayer(TComponent* owner);
  ~TMediaPlayer() override;

  // The sound file (library path). Open reads it: a WAV, or an MP3 whatever
  // its name says.
  const AnsiString& FileName() const { return file_name_; }
  void SetFileName(const AnsiString& name) { file_name_ = name; }
  // Makes the next call return only when it has completed: for Play, when
  // the sound has ended. Like the class library's, it holds for one call.
  bool Wait() const { return wait_; }
  void SetWait(bool wait) { wait_ = wait; }
  // Positions and lengths are in milliseconds, the only format this device
  // keeps; setting another throws EMCIDeviceError.
  TMPTimeFormats TimeFormat() const { return tfMilliseconds; }
  void SetTimeFormat(TMPTimeFormats format);

  // mpNotReady while closed; mpStopped, mpPlaying, mpPaused or mpRecording
  // while open. Safe to read while the sound runs.
  TMPModes Mode() const;
  // The position heard, in ms; 0 while closed.
  int Position() const;
  // Seeks; a playing or paused sound goes on from there. Throws
  // EMCIDeviceError while closed.
  void SetPosition(int ms);
  // The sound's length in ms; 0 while closed.
  int Length() const;
  // Why the sound last stopped on its own with a device failure; empty when
  // it did not.
  AnsiString ErrorMessage() const;

  // Opens FileName and, when there is one, the output device (closing what
  // was open). Throws EMCIDeviceError for a file that is not a sound. A
  // machine without a speaker can still record: Play is the call that then
  // fails, saying why.
  void Open();
  // Stops and closes; nothing when closed.
  void Close();
  // Plays from the position; resumes a paused sound.
  void Play();
  // Records from the input device from the position on.
  void StartRecording();
  // Stops playing or recording; the position stays.
  void Stop();
  // Stops, and gives the speaker back while the sound stays open (the next
  // Play takes it again).
  void Rest();
  // Pauses a playing device and resumes a paused one; a device in any other
  // state, a closed or recording one included, is left as it is.
  void Pause();
  // Writes the sound into FileName as a WAV file with its sizes filled in.
  void Save();
  // The sound recorded since the last call, which leaves memory (see
  // qarnaudio::clsPlayer::TakeRecorded); Save then writes only the rest.
  qarnaudio::clsSound TakeRecorded();

 private:
  qarnaudio::clsPlayer& Device();
  // Turns the engine's failures into the component's exception and
  // spends the one-call Wait.
  template <class F>
  void Run(F&& f);

  std::unique_ptr<qarnaudio::clsPlayer> player_;
  AnsiString file_name_;
  bool wait_ = false;
};

}  // namespace vcl
