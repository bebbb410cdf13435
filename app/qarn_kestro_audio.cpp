// TQarnKestro: the lesson's audio track, recorded and played through the media player.
#include "QarnBase/file.h"
#include "QarnOrvante/archive/archive.h"
#include "app/qarn_kestro.h"
#include "app/utilitiescomuni.h"
#include "platform/qarnaudio/sound_file.h"
#include "platform/text/text.h"

using namespace vcl;

void TQarnKestro::SetMediaPlayer() {
  if (media_player_) return;
  // Owned by this control: the owner's other components may go first when
  // a window closes, and the control still needs it to finish a recording.
  media_player_ = new TMediaPlayer(this);
  media_player_->SetVisible(false);
  media_player_->SetTimeFormat(tfMilliseconds);
}

void TQarnKestro::StopMediaPlayer() {
  if (!media_player_) return;
  switch (media_player_->Mode()) {
    case mpPlaying:
    case mpRecording:
    case mpSeeking:
    case mpPaused:
    case mpOpen: media_player_->Stop(); break;
    default: break;
  }
}

void TQarnKestro::OpenAudio() {
  SetMediaPlayer();
  if (!media_player_ || !archive_) return;
  if (!temp_wav_.IsEmpty()) qarnbase::clsFile::Remove(temp_wav_);
  temp_wav_ = TempFileName("ktw", "wav", /*unique=*/false);
  // An empty WAV of the recording's format: the media player opens it and
  // records into it, and its Save writes the whole file back.
  qarnaudio::WriteSoundFile(qarntext::OsPath(temp_wav_.c_str()), qarnaudio::clsSound{},
                            qarnaudio::SoundFileType::Wav);
  media_player_->SetFileName(ClsStringToAnsi(temp_wav_));
  media_player_->SetWait(true);
  media_player_->Open();
  media_player_->StartRecording();
  record_audio_row_ = lesson_audio_row_ = PushFrame(0, /*pointerOnly=*/true, clsString(), 0, 0, 0, 0, 0, 0);
}

void TQarnKestro::PauseAudio() {
  if (media_player_) media_player_->Pause();
}

void TQarnKestro::PauseRecordingSound() {
  if (media_player_ && media_player_->Mode() == mpRecording) media_player_->Stop();
}

void TQarnKestro::ResumeRecordingSound() {
  // The recorder goes on from where it stopped, the end of the sound.
  if (media_player_ && recording_open_ && media_player_->Mode() == mpStopped) media_player_->StartRecording();
}

void TQarnKestro::CloseAudio(bool keep) {
  if (!media_player_) return;
  std::exception_ptr failure;
  try {
    StopMediaPlayer();
    if (keep && archive_ && record_audio_row_ >= 0) {
      media_player_->Save();
      media_player_->Close();
      clsString wav;
      wav.LoadFromFile(temp_wav_);
      wav.Compress(lz_);
      if (archive_->SqlSetCurrentRow(frame_query_, record_audio_row_) == record_audio_row_) {
        archive_->SqlSetTextFieldByName(frame_query_, "Frame", wav, -1);
        archive_->SqlSetTextFieldByName(frame_query_, "Type", "wav", -1);
      }
    } else if (!keep) {
      media_player_->Close();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (keep && OnStopRecording) OnStopRecording(this);
  if (!temp_wav_.IsEmpty()) qarnbase::clsFile::Remove(temp_wav_);
  temp_wav_ = clsString();
  if (failure) std::rethrow_exception(failure);
}
