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

// DecodeMp3 runs this before it creates a handle. The once_flag makes concurrent first calls wait
// until the initialisation has finished, so decoding may start on several threads at once.
void InitMpg123() {
  // Needed once per process by mpg123 before 1.27, harmless after.
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

// These deleters let unique_ptr own the C handles, so a throw midway through decoding or encoder
// setup still frees them.
struct Mpg123Deleter {
  void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
struct LameDeleter {
  void operator()(lame_global_flags* l) const { lame_close(l); }
};

// Every decoding failure leaves through here, so they share one message prefix and one exception
// type.
[[noreturn]] void Mp3Error(const std::string& why) {
  throw clsAudioError("Cannot read the MP3 file: " + why);
}

// The decoder's own failure carries its code, as a message names an unusual
// reason by it.
[[noreturn]] void DecoderError(int code) {
  Mp3Error("mpg123 " + std::to_string(code) + ": " + mpg123_plain_strerror(code));
}

}  // namespace

// Feeds the whole input to one handle, then pulls PCM out until the decoder runs dry. Any failure
// throws, and the partly filled sound is discarded.
clsSound DecodeMp3(const uint8_t* data, size_t size) {
  InitMpg123();
  int err = MPG123_OK;
  std::unique_ptr<mpg123_handle, Mpg123Deleter> h(mpg123_new(nullptr, &err));
  // With no handle there is nothing to ask for an error code, so the one mpg123_new stored in err
  // is used.
  if (!h) DecoderError(err);
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // Every rate, 16-bit signed output only.
  mpg123_format_none(h.get());
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  // Re-enables each rate with one encoding. The cast to int16_t in the read loop relies on this.
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(h.get()) != MPG123_OK) DecoderError(mpg123_errcode(h.get()));
  // All the input goes in here, so a later MPG123_NEED_MORE means the end of the data, not a wait
  // for more.
  if (mpg123_feed(h.get(), data, size) != MPG123_OK) DecoderError(mpg123_errcode(h.get()));

  clsSound sound;
  bool haveFormat = false;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    size_t done = 0;
    int r = mpg123_read(h.get(), buffer.data(), buffer.size(), &done);
    // A format report is not an error, and the loop goes on reading. A repeated report is accepted
    // as long as rate and channels stay the same, since one clsSound carries a single format.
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
      // done counts bytes: 4608 bytes are 2304 samples, or 1152 stereo frames.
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

// Defined here so that mp3.h needs no LAME header. The buffer is kept between calls to spare an
// allocation for each piece.
struct clsMp3Encoder::clsState {
  std::unique_ptr<lame_global_flags, LameDeleter> lame;
  std::vector<unsigned char> buffer;
};

// If a check below throws, the already built state_ is destroyed and closes the LAME handle.
clsMp3Encoder::clsMp3Encoder(const clsSoundFormat& f, int kbps) : state_(new clsState), format_(f) {
  if (f.channels < 1 || f.channels > 2)
    throw clsAudioError("Cannot write an MP3 of " + std::to_string(f.channels) +
                        " channels (1 or 2 allowed)");
  state_->lame.reset(lame_init());
  lame_global_flags* l = state_->lame.get();
  if (!l) throw clsAudioError("Cannot write the MP3 file: the encoder did not start");
  lame_set_in_samplerate(l, static_cast<int>(f.rate));
  lame_set_num_channels(l, f.channels);
  lame_set_mode(l, f.channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(l, kbps > 0 ? kbps : 128);
  lame_set_quality(l, 5);
  // The tag frame records the encoder delay and padding: decoders cut them
  // off, so the length survives the round trip.
  lame_set_bWriteVbrTag(l, 1);
  // Must follow all the settings above and precede the first encode call, as LAME works out its
  // configuration here.
  if (lame_init_params(l) < 0)
    throw clsAudioError("Cannot write the MP3 file: the encoder refuses " + std::to_string(f.rate) +
                        " Hz at " + std::to_string(kbps) + " kbps");
}

// Defined where clsState is complete, which unique_ptr needs to delete it.
clsMp3Encoder::~clsMp3Encoder() = default;

namespace {
constexpr size_t kEncodeChunk = 8192;  // frames per call
}  // namespace

void clsMp3Encoder::Add(const int16_t* samples, size_t frames, std::vector<uint8_t>& out) {
  std::vector<unsigned char>& buffer = state_->buffer;
  // LAME's worst case for a call is 1.25 times the samples per channel plus 7200 bytes: 10240 +
  // 7200 = 17440 here.
  buffer.resize(kEncodeChunk * 5 / 4 + 7200);
  // 20000 frames go in as 8192, 8192 and 3616. Zero frames make no call.
  for (size_t at = 0; at < frames; at += kEncodeChunk) {
    const int n = static_cast<int>(std::min(kEncodeChunk, frames - at));
    short* pcm = const_cast<short*>(samples + at * format_.channels);
    const int written = format_.channels == 1
                            ? lame_encode_buffer(state_->lame.get(), pcm, pcm, n, buffer.data(),
                                                 static_cast<int>(buffer.size()))
                            : lame_encode_buffer_interleaved(state_->lame.get(), pcm, n, buffer.data(),
                                                             static_cast<int>(buffer.size()));
    // Zero is a normal result: LAME holds samples back until it can complete a frame, and Flush
    // brings out the rest.
    if (written < 0)
      throw clsAudioError("Cannot write the MP3 file: encoder error " + std::to_string(written));
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  }
}

void clsMp3Encoder::Flush(std::vector<uint8_t>& out) {
  std::vector<unsigned char>& buffer = state_->buffer;
  buffer.resize(kEncodeChunk * 5 / 4 + 7200);
  const int written = lame_encode_flush(state_->lame.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (written < 0) throw clsAudioError("Cannot write the MP3 file: encoder error " + std::to_string(written));
  out.insert(out.end(), buffer.begin(), buffer.begin() + written);
}

std::vector<uint8_t> clsMp3Encoder::Tag() {
  std::vector<unsigned char>& buffer = state_->buffer;
  buffer.resize(kEncodeChunk * 5 / 4 + 7200);
  const size_t size = lame_get_lametag_frame(state_->lame.get(), buffer.data(), buffer.size());
  return std::vector<uint8_t>(buffer.begin(),
                              buffer.begin() + static_cast<ptrdiff_t>(std::min(size, buffer.size())));
}

// Runs the piecewise encoder over a sound held whole. The order Add, Flush, Tag matters, because
// the tag describes the finished stream.
std::vector<uint8_t> EncodeMp3(const clsSound& sound, int kbps) {
  clsMp3Encoder encoder(sound.format, kbps);
  std::vector<uint8_t> out;
  encoder.Add(sound.samples.data(), sound.Frames(), out);
  encoder.Flush(out);
  // The first frame of the stream was reserved for the tag; fill it in now
  // that the totals are known.
  const std::vector<uint8_t> tag = encoder.Tag();
  // Overwrites in place, so the stream keeps its length. An empty tag, or one longer than the
  // output, leaves the bytes as they are.
  if (!tag.empty() && tag.size() <= out.size()) std::copy(tag.begin(), tag.end(), out.begin());
  return out;
}

}  // namespace qarnaudio
