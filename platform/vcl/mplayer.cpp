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

qarnaudio::clsPlayer& TMediaPlayer::Device(const char* operation) {
  if (player_->Mode() == qarnaudio::PlayerMode::NotReady)
    throw EMCIDeviceError(AnsiString("No sound device open for ") + operation);
  return *player_;
}

template <class F>
void TMediaPlayer::Run(const char* operation, F&& f) {
  bool wait = wait_;
  wait_ = false;
  try {
    f(wait);
  } catch (const qarnaudio::clsAudioError& e) {
    throw EMCIDeviceError(AnsiString(operation) + ": " + e.what());
  }
}

void TMediaPlayer::SetPosition(int ms) {
  Run("Seek", [&](bool) { Device("Seek").Seek(ms); });
}

void TMediaPlayer::Open() {
  Run("Open", [&](bool) { player_->Open(qarntext::OsPath(file_name_.str())); });
}

void TMediaPlayer::Close() {
  Run("Close", [&](bool) { player_->Close(); });
}

void TMediaPlayer::Play() {
  Run("Play", [&](bool wait) {
    qarnaudio::clsPlayer& p = Device("Play");
    p.Play();
    if (wait) p.WaitForEnd();
  });
}

void TMediaPlayer::StartRecording() {
  Run("StartRecording", [&](bool) { Device("StartRecording").Record(); });
}

void TMediaPlayer::Stop() {
  Run("Stop", [&](bool) { Device("Stop").Stop(); });
}

void TMediaPlayer::Rest() {
  Run("Stop", [&](bool) { Device("Stop").Rest(); });
}

void TMediaPlayer::Pause() {
  Run("Pause", [&](bool) { player_->Pause(); });
}

void TMediaPlayer::Save() {
  Run("Save", [&](bool) { Device("Save").Save(); });
}

qarnaudio::clsSound TMediaPlayer::TakeRecorded() {
  // Not a call the one-call Wait is meant for: it is left for the next.
  try {
    return Device("TakeRecorded").TakeRecorded();
  } catch (const qarnaudio::clsAudioError& e) {
    throw EMCIDeviceError(AnsiString("TakeRecorded: ") + e.what());
  }
}

}  // namespace vcl
