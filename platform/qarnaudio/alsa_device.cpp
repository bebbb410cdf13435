// The machine's default ALSA devices.
#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/qarnaudio/device.h"

namespace qarnaudio {
namespace {

// ALSA prints its configuration errors on stderr; a missing sound card is
// reported by our own exception instead.
void SilentErrors(const char*, int, const char*, int, const char*, ...) {}

// ALSA's reason for a failure: the system's text for an error number, which
// a message can translate; ALSA's own codes (from SND_ERROR_BEGIN on) and
// numbers the system has no text for are named by their number.
std::string AlsaReason(long error) {
  const long code = error < 0 ? -error : error;
  if (code < SND_ERROR_BEGIN)
    if (const char* text = strerrordesc_np(static_cast<int>(code))) return text;
  return "ALSA error " + std::to_string(code) + ": " + snd_strerror(static_cast<int>(code));
}

// About 100 ms of buffer: short enough for a pause or a stop to be heard
// at once, long enough not to underrun on a loaded machine.
constexpr unsigned kBufferMicroseconds = 100000;

snd_pcm_t* OpenPcm(snd_pcm_stream_t direction, const clsSoundFormat& format) {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(SilentErrors); });
  bool playback = direction == SND_PCM_STREAM_PLAYBACK;
  const char* hint = playback ? "; set QARN_AUDIO_OUTPUT to a WAV file to play into a file instead"
                              : "; set QARN_AUDIO_INPUT to a WAV file to record from a file instead";
  snd_pcm_t* pcm = nullptr;
  int r = snd_pcm_open(&pcm, "default", direction, 0);
  if (r < 0)
    throw clsAudioError(std::string(playback ? "No sound output device" : "No sound input device") +
                        " (ALSA default: " + AlsaReason(r) + ")" + hint);
  r = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                         format.rate, 1, kBufferMicroseconds);
  if (r < 0) {
    snd_pcm_close(pcm);
    throw clsAudioError("The sound device refuses " + std::to_string(format.rate) + " Hz, " +
                        std::to_string(format.channels) + " channels (ALSA: " + AlsaReason(r) + ")");
  }
  return pcm;
}

class AlsaOutput : public clsSoundOutput {
 public:
  explicit AlsaOutput(const clsSoundFormat& format)
      : pcm_(OpenPcm(SND_PCM_STREAM_PLAYBACK, format)), format_(format) {}
  ~AlsaOutput() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  void Write(const int16_t* samples, size_t frames) override {
    while (frames > 0) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, frames);
      if (n < 0) {
        // An underrun (the sound thread was late) or a suspend: recover and
        // go on; anything else is a lost device.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
          throw clsAudioError(std::string("The sound output failed: ") + AlsaReason(n));
        continue;
      }
      samples += static_cast<size_t>(n) * format_.channels;
      frames -= static_cast<size_t>(n);
    }
  }

  void Drop() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

  size_t Delay() override {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
    return static_cast<size_t>(delay);
  }

 private:
  snd_pcm_t* pcm_;
  clsSoundFormat format_;
};

class AlsaInput : public clsSoundInput {
 public:
  explicit AlsaInput(const clsSoundFormat& format) : pcm_(OpenPcm(SND_PCM_STREAM_CAPTURE, format)) {
    snd_pcm_start(pcm_);
  }
  ~AlsaInput() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  size_t Read(int16_t* samples, size_t frames) override {
    for (;;) {
      snd_pcm_sframes_t n = snd_pcm_readi(pcm_, samples, frames);
      if (n >= 0) return static_cast<size_t>(n);
      if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
        throw clsAudioError(std::string("The sound input failed: ") + AlsaReason(n));
      snd_pcm_start(pcm_);
    }
  }

 private:
  snd_pcm_t* pcm_;
};

}  // namespace

std::unique_ptr<clsSoundOutput> OpenAlsaOutput(const clsSoundFormat& format) {
  return std::make_unique<AlsaOutput>(format);
}

std::unique_ptr<clsSoundInput> OpenAlsaInput(const clsSoundFormat& format) {
  return std::make_unique<AlsaInput>(format);
}

}  // namespace qarnaudio
