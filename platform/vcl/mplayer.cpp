// TMediaPlayer: plays and records one sound file on a thread of its own.
#include "platform/vcl/mplayer.h"

#include "platform/qarnaudio/player.h"
#include "platform/text/text.h"

namespace vcl {

TMediaPlayer::TMediaPlayer(TComponent* owner)
    : TCustomControl(owner), player_(std::make_unique<qarnaudio::clsPlayer>()) {
  SetBounds(0, 0, 253, 30);
}

TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::SetTimeFormat(TMPTimeFormats format) {
  if (format != tfMilliseconds) throw EMCIDeviceError("The sound device keeps time in milliseconds only");
}

TMPModes TMediaPlayer::Mode() const { return static_cast<TMPModes>(player_->Mode()); }
int TMediaPlayer::Position() const { return static_cast<int>(player_->Position()); }
int TMediaPlayer::Length() const { return static_cast<int>(player_->Length()); }
AnsiString TMediaPlayer::ErrorMessage() const { return AnsiString(player_->LastError()); }

qarnaudio::clsPlayer& TMediaPlayer::Device() {
  if (player_->Mode() == qarnaudio::PlayerMode::NotReady) throw EMCIDeviceError("No sound device is open");
  return *player_;
}

template <class F>
void TMediaPlayer::Run(F&& f) {
  bool wait = wait_;
  wait_ = false;
  try {
    f(wait);
  } catch (const qarnaudio::clsAudioError& e) {
    // The device's reason alone: the person never learns the name of a call.
    throw EMCIDeviceError(e.what());
  }
}

void TMediaPlayer::SetPosition(int ms) {
  Run([&](bool) { Device().Seek(ms); });
}

void TMediaPlayer::Open() {
  Run([&](bool) { player_->Open(qarntext::OsPath(file_name_.str())); });
}

void TMediaPlayer::Close() {
  Run([&](bool) { player_->Close(); });
}

void TMediaPlayer::Play() {
  Run([&](bool wait) {
    qarnaudio::clsPlayer& p = Device();
    p.Play();
    if (wait) p.WaitForEnd();
  });
}

void TMediaPlayer::StartRecording() {
  Run([&](bool) { Device().Record(); });
}

void TMediaPlayer::Stop() {
  Run([&](bool) { Device().Stop(); });
}

void TMediaPlayer::Rest() {
  Run([&](bool) { Device().Rest(); });
}

void TMediaPlayer::Pause() {
  Run([&](bool) { player_->Pause(); });
}

void TMediaPlayer::Save() {
  Run([&](bool) { Device().Save(); });
}

qarnaudio::clsSound TMediaPlayer::TakeRecorded() {
  // Not a call the one-call Wait is meant for: it is left for the next.
  try {
    return Device().TakeRecorded();
  } catch (const qarnaudio::clsAudioError& e) {
    throw EMCIDeviceError(e.what());
  }
}

}  // namespace vcl
