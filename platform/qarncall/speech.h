// Speech of the command library: espeak-ng turns the words into sound,
// which plays through the sound output of platform/qarnaudio (ALSA, or the
// file-backed device when QARN_AUDIO_OUTPUT names one).
//
// One text is spoken at a time, on a thread of the speaker, so a program's
// call returns at once; a new text or Stop ends the one being spoken.
// Thread-safe.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/qarncall/request.h"

namespace qarnaudio {
class clsSoundOutput;
}

namespace qarncall {

class Speaker {
 public:
  // The library's one speaker.
  static Speaker& Instance();
  // Stops and waits for the text being spoken.
  ~Speaker();

  // Ends what is being spoken, then starts speaking text. kCallOk, or
  // kCallNoSpeech when there is no voice or no sound output (nothing is
  // spoken then).
  int Say(const SpeechText& text);
  // Ends what is being spoken and waits until it has stopped.
  void Stop();

 private:
  Speaker() = default;
  // With mutex_ held.
  void StopLocked();
  void Run(SpeechText text, std::unique_ptr<qarnaudio::clsSoundOutput> output);

  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> cancel_{false};
  // The sample rate espeak-ng gives; 0 until it was started, -1 when it
  // cannot be.
  int rate_ = 0;
};

}  // namespace qarncall
