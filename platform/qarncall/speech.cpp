// The command library's speaker: espeak-ng synthesis streamed into the
// sound output of platform/qarnaudio on a thread of its own.
#include "platform/qarncall/speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/qarnaudio/device.h"
#include "platform/qarncall/qarncall_dll.h"
#include "platform/text/text.h"

namespace qarncall {
namespace {

// What the synthesis callback writes into; handed to espeak-ng as the
// user data of the text being spoken.
struct Speaking {
  qarnaudio::clsSoundOutput* output;
  std::atomic<bool>* cancel;
};

// Called by espeak-ng, on the speaking thread, with each stretch of sound.
// Answering 1 ends the synthesis.
int Receive(short* samples, int count, espeak_EVENT* events) {
  auto* speaking = events ? static_cast<Speaking*>(events->user_data) : nullptr;
  if (!speaking || speaking->cancel->load()) return 1;
  if (!samples || count <= 0) return 0;
  try {
    // Written in short stretches so that a stop is heard at once: the
    // device holds the writer until the sound would have been heard.
    constexpr int kStretch = 1024;
    for (int at = 0; at < count; at += kStretch) {
      if (speaking->cancel->load()) return 1;
      speaking->output->Write(samples + at, static_cast<size_t>(std::min(kStretch, count - at)));
    }
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}

// espeak-ng's pitch (0..100, 50 the voice's own) for -10..10.
int EspeakPitch(int pitch) { return std::clamp(50 + pitch * 5, 0, 100); }

}  // namespace

Speaker& Speaker::Instance() {
  static Speaker speaker;
  return speaker;
}

Speaker::~Speaker() {
  std::lock_guard<std::mutex> lock(mutex_);
  StopLocked();
  if (rate_ > 0) espeak_Terminate();
}

void Speaker::StopLocked() {
  if (!thread_.joinable()) return;
  cancel_ = true;
  thread_.join();
  cancel_ = false;
}

void Speaker::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  StopLocked();
}

int Speaker::Say(const SpeechText& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  StopLocked();
  if (rate_ == 0) {
    // Without its data espeak-ng would end the process; told not to, it
    // answers -1 and there is simply no voice.
    rate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate_ <= 0) rate_ = -1;
    if (rate_ > 0) espeak_SetSynthCallback(Receive);
  }
  if (rate_ <= 0) return kCallNoSpeech;
  std::unique_ptr<qarnaudio::clsSoundOutput> output;
  try {
    output = qarnaudio::OpenOutput(qarnaudio::clsSoundFormat{static_cast<uint32_t>(rate_), 1});
  } catch (const std::exception&) {
    return kCallNoSpeech;
  }
  thread_ = std::thread(&Speaker::Run, this, text, std::move(output));
  return kCallOk;
}

void Speaker::Run(SpeechText text, std::unique_ptr<qarnaudio::clsSoundOutput> output) {
  espeak_VOICE voice;
  std::memset(&voice, 0, sizeof voice);
  voice.languages = text.language.c_str();
  voice.gender = static_cast<unsigned char>(text.gender);
  if (espeak_SetVoiceByProperties(&voice) != EE_OK) espeak_SetVoiceByName(text.language.c_str());
  espeak_SetParameter(espeakVOLUME, text.volume, 0);
  espeak_SetParameter(espeakPITCH, EspeakPitch(text.pitch), 0);
  std::string words = qarntext::Cp1252ToUtf8(text.words);
  Speaking speaking{output.get(), &cancel_};
  espeak_Synth(words.c_str(), words.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &speaking);
  if (cancel_) output->Drop();
}

}  // namespace qarncall
