// MP3 decoding with mpg123 and encoding with LAME.
#include "platform/qarnaudio/mp3.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace qarnaudio {
namespace {

void InitMpg123() {
  // Needed once per process by mpg123 before 1.27, harmless after.
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

struct Mpg123Deleter {
  void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
struct LameDeleter {
  void operator()(lame_global_flags* l) const { lame_close(l); }
};

[[noreturn]] void Mp3Error(const std::string& why) {
  throw clsAudioError("Cannot read the MP3 file: " + why);
}

// The decoder's own failure carries its code, as a message names an unusual
// reason by it.
[[noreturn]] void DecoderError(int code) {
  Mp3Error("mpg123 " + std::to_string(code) + ": " + mpg123_plain_strerror(code));
}

}  // namespace

clsSound DecodeMp3(const uint8_t* data, size_t size) {
  InitMpg123();
  int err = MPG123_OK;
  std::unique_ptr<mpg123_handle, Mpg123Deleter> h(mpg123_new(nullptr, &err));
  if (!h) DecoderError(err);
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // Every rate, 16-bit signed output only.
  mpg123_format_none(h.get());
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(h.get()) != MPG123_OK) DecoderError(mpg123_errcode(h.get()));
  if (mpg123_feed(h.get(), data, size) != MPG123_OK) DecoderError(mpg123_errcode(h.get()));

  clsSound sound;
  bool haveFormat = false;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    size_t done = 0;
    int r = mpg123_read(h.get(), buffer.data(), buffer.size(), &done);
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(h.get(), &rate, &channels, &encoding);
      clsSoundFormat f{static_cast<uint32_t>(rate), static_cast<uint16_t>(channels)};
      if (haveFormat && !(f == sound.format)) Mp3Error("its rate or channels change midway");
      sound.format = f;
      haveFormat = true;
    }
    if (done > 0) {
      const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
      sound.samples.insert(sound.samples.end(), s, s + done / sizeof(int16_t));
    }
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) DecoderError(mpg123_errcode(h.get()));
  }
  if (!haveFormat || sound.samples.empty()) Mp3Error("it holds no MPEG audio frames");
  // A partial frame at a cut-off end is dropped, as for WAV.
  sound.samples.resize(sound.Frames() * sound.format.channels);
  return sound;
}

std::vector<uint8_t> EncodeMp3(const clsSound& sound, int kbps) {
  const clsSoundFormat& f = sound.format;
  if (f.channels < 1 || f.channels > 2)
    throw clsAudioError("Cannot write an MP3 of " + std::to_string(f.channels) +
                        " channels (1 or 2 allowed)");
  std::unique_ptr<lame_global_flags, LameDeleter> l(lame_init());
  if (!l) throw clsAudioError("Cannot write the MP3 file: the encoder did not start");
  lame_set_in_samplerate(l.get(), static_cast<int>(f.rate));
  lame_set_num_channels(l.get(), f.channels);
  lame_set_mode(l.get(), f.channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(l.get(), kbps > 0 ? kbps : 128);
  lame_set_quality(l.get(), 5);
  // The tag frame records the encoder delay and padding: decoders cut them
  // off, so the length survives the round trip.
  lame_set_bWriteVbrTag(l.get(), 1);
  if (lame_init_params(l.get()) < 0)
    throw clsAudioError("Cannot write the MP3 file: the encoder refuses " + std::to_string(f.rate) +
                        " Hz at " + std::to_string(kbps) + " kbps");

  constexpr size_t kChunk = 8192;  // frames per call
  std::vector<uint8_t> out;
  std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
  size_t frames = sound.Frames();
  for (size_t at = 0; at < frames; at += kChunk) {
    int n = static_cast<int>(std::min(kChunk, frames - at));
    short* pcm = const_cast<short*>(&sound.samples[at * f.channels]);
    int written =
        f.channels == 1
            ? lame_encode_buffer(l.get(), pcm, pcm, n, buffer.data(), static_cast<int>(buffer.size()))
            : lame_encode_buffer_interleaved(l.get(), pcm, n, buffer.data(), static_cast<int>(buffer.size()));
    if (written < 0)
      throw clsAudioError("Cannot write the MP3 file: encoder error " + std::to_string(written));
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  }
  int written = lame_encode_flush(l.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (written < 0) throw clsAudioError("Cannot write the MP3 file: encoder error " + std::to_string(written));
  out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  // The first frame of the stream was reserved for the tag; fill it in now
  // that the totals are known.
  size_t tagSize = lame_get_lametag_frame(l.get(), buffer.data(), buffer.size());
  if (tagSize > 0 && tagSize <= out.size()) std::copy(buffer.begin(), buffer.begin() + tagSize, out.begin());
  return out;
}

}  // namespace qarnaudio
