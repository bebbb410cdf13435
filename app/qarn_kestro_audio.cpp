// TQarnKestro: the lesson's audio track, recorded and played through the media player.
#include <algorithm>
#include <vector>

#include "QarnBase/file.h"
#include "QarnOrvante/archive/archive.h"
#include "app/lesson_rows.h"
#include "app/lesson_sound.h"
#include "app/qarn_kestro.h"
#include "framework/utilitiescomuni.h"
#include "platform/qarnaudio/sound_file.h"
#include "platform/qarnaudio/wav.h"
#include "platform/text/text.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/language.h"

using namespace vcl;

namespace {

// The kind of the rows that carry the rest of a sound too long for one row.
constexpr const char* kSoundPieceKind = "wav+";
// The most bytes of a sound one row holds: as much as the lesson file's
// reader takes back for one text.
constexpr int kSoundPieceBytes = qarnbase::clsFile::kMaxStringLength;

}  // namespace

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
  // The sound is recorded in the format of the file it was opened from; its
  // packer is there from the first tick, which may be the one that takes the
  // sound to its bound.
  StartSoundPacker(qarnaudio::clsSound{}.format);
}

void TQarnKestro::StartSoundPacker(const qarnaudio::clsSoundFormat& format) {
  if (sound_packer_ || !archive_ || record_audio_row_ < 0) return;
  sound_packer_ = std::make_unique<clsLessonSoundPacker>(format);
  // Until the sound is whole its row keeps its format, for a recording
  // cut short to be made whole from.
  clsString head = sound_packer_->Template();
  head.Compress(lz_);
  archive_->SqlSetTextFieldByColumnRow(frame_query_, InMemory(record_audio_row_),
                                       archive_->SqlGetFieldColumn(frame_query_, "Frame"), head, -1);
}

void TQarnKestro::PauseAudio() {
  if (media_player_) media_player_->Pause();
}

void TQarnKestro::PauseRecordingSound() {
  if (media_player_ && media_player_->Mode() == mpRecording) media_player_->Stop();
}

void TQarnKestro::ResumeRecordingSound() {
  // The recorder goes on from where it stopped, the end of the sound; a
  // sound at its bound stays stopped.
  if (media_player_ && recording_open_ && !sound_full_ && media_player_->Mode() == mpStopped)
    media_player_->StartRecording();
}

void TQarnKestro::CloseAudio(bool keep) {
  if (!media_player_) return;
  std::exception_ptr failure;
  try {
    StopMediaPlayer();
    if (keep && archive_ && record_audio_row_ >= 0) {
      PackRecordedSound(/*last=*/true);
      media_player_->Close();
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

void TQarnKestro::PackRecordedSound(bool last) {
  if (!media_player_ || !archive_ || record_audio_row_ < 0) return;
  if (media_player_->Mode() != mpRecording && media_player_->Mode() != mpStopped) return;
  const qarnaudio::clsSound sound = media_player_->TakeRecorded();
  const int q = frame_query_;
  const int row = InMemory(record_audio_row_);
  const int frame = archive_->SqlGetFieldColumn(q, "Frame");
  StartSoundPacker(sound.format);
  // The sound never passes what a player of this lesson takes
  // (MaxSoundBytes, its WAV header included): at the bound it ends whole,
  // the microphone stops, and the person is told, once, without a question
  // that would hold up the recording; the pictures go on.
  size_t frames = sound.Frames();
  const uint64_t room =
      max_sound_bytes_ > qarnaudio::kWavHeaderSize ? max_sound_bytes_ - qarnaudio::kWavHeaderSize : 0;
  const uint64_t frameBytes = sound_packer_->FrameBytes();
  bool bound = false;
  if (sound_packer_->Bytes() + frames * frameBytes > room) {
    frames = static_cast<size_t>((room - std::min(room, sound_packer_->Bytes())) / frameBytes);
    bound = true;
  }
  clsString piece = sound_packer_->Add(sound.samples.data(), frames);
  if (bound && !sound_full_) {
    sound_full_ = true;
    if (media_player_->Mode() == mpRecording) media_player_->Stop();
    Notice("L'audio della registrazione ha raggiunto il limite di " +
           AnsiString(static_cast<int>(max_sound_bytes_ >> 20)) +
           " MB (MaxSoundMB): l'audio finisce qui, le immagini continuano.");
  }
  if (last) {
    clsString head, tail;
    sound_packer_->HeadAndTail(head, tail);
    piece.Append(tail);
    // A short recording keeps its whole sound in its sound row, as lessons
    // always did.
    if (!sound_pieces_out_ && head.Length() + piece.Length() <= kSoundPieceBytes) {
      head.Append(piece);
      piece = clsString();
    }
    archive_->SqlSetTextFieldByColumnRow(q, row, frame, head, -1);
    archive_->SqlSetTextFieldByColumnRow(q, row, archive_->SqlGetFieldColumn(q, "Type"), "wav", -1);
  }
  AddSoundPieces(piece);
}

bool TQarnKestro::SoundAtItsBound() const {
  if (sound_full_ || !sound_packer_ || !media_player_ || media_player_->Mode() != mpRecording) return false;
  const uint64_t ms = static_cast<uint64_t>(std::max(0, media_player_->Position()));
  return qarnaudio::kWavHeaderSize + ms * sound_packer_->BytesPerSecond() / 1000 >= max_sound_bytes_;
}

int NewSoundPieceRow(orvante::clsArchivio& archive, int q, int time, TPoint pointer) {
  const int row = archive.SqlNewDataRow(q, /*transient=*/false);
  if (row < 0) return row;
  archive.SqlSetIntFieldByName(q, "Timer", time, -1);
  archive.SqlSetIntFieldByName(q, "LinkedFrame", -1, -1);
  archive.SqlSetIntFieldByName(q, "MouseX", pointer.x, -1);
  archive.SqlSetIntFieldByName(q, "MouseY", pointer.y, -1);
  archive.SqlSetTextFieldByName(q, "Type", kSoundPieceKind, -1);
  return row;
}

void TQarnKestro::AddSoundPieces(const clsString& piece) {
  const int q = frame_query_;
  for (int at = 0; at < piece.Length(); at += kSoundPieceBytes) {
    clsString bytes;
    bytes.Assign(std::min(kSoundPieceBytes, piece.Length() - at), piece.Data() + at, 0);
    // After every row of the last time, so no picture's position moves.
    if (NewSoundPieceRow(*archive_, q, last_time_, recorded_pointer_) < 0)
      throw Exception("Non posso aggiungere l'audio alla lezione");
    archive_->SqlSetTextFieldByName(q, "Frame", bytes, -1);
    archive_->SqlSetIntFieldByName(q, "TxtStart", static_cast<int>(sound_piece_offset_), -1);
    sound_piece_offset_ += bytes.Length();
    sound_pieces_out_ = true;
  }
}

void TQarnKestro::HoldSound() {
  try {
    if (media_player_ && media_player_->Mode() != mpNotReady) media_player_->Rest();
  } catch (const std::exception&) {
    // Without a speaker there is nothing to stop.
  }
}

void TQarnKestro::ReleaseSound() {
  lesson_audio_row_ = -1;
  if (!media_player_ || recording_open_) return;
  try {
    CloseAudio(/*keep=*/false);
  } catch (const std::exception&) {
  }
}

int TQarnKestro::FindAudioRow() const {
  if (!archive_) return -1;
  // By its kind, not by a position remembered from some other lesson.
  const int rows = RowCount();
  for (int row = 0; row < rows; ++row)
    if (KindAt(row).Compare("wav") == 0) return row;
  return -1;
}

void TQarnKestro::StoreSound(int row, const clsString& packed) {
  const int q = frame_query_;
  std::vector<int> pieces;
  const int rows = archive_->SqlGetRowCount(q);
  for (int r = 0; r < rows; ++r)
    if (archive_->SqlGetTextFieldByNameRow(q, r, "Type", -1).Compare(kSoundPieceKind) == 0)
      pieces.push_back(r);
  const int frame = archive_->SqlGetFieldColumn(q, "Frame");
  const int type = archive_->SqlGetFieldColumn(q, "Type");
  auto piece = [&packed](int at) {
    clsString bytes;
    bytes.Assign(std::min(kSoundPieceBytes, packed.Length() - at), packed.Data() + at, 0);
    return bytes;
  };
  archive_->SqlSetTextFieldByColumnRow(q, row, frame, piece(0), -1);
  archive_->SqlSetTextFieldByColumnRow(q, row, type, "wav", -1);
  // The pieces lie last in the frame query (the lesson's last time, added
  // after every row of that time), so no picture row's position moves.
  const int last = GetTickLast();
  size_t used = 0;
  for (int at = kSoundPieceBytes; at < packed.Length(); at += kSoundPieceBytes, ++used) {
    int r = used < pieces.size() ? pieces[used] : -1;
    if (r < 0 && (r = NewSoundPieceRow(*archive_, q, last, TPoint{-1, -1})) < 0)
      throw Exception("Non posso aggiungere l'audio alla lezione");
    archive_->SqlSetTextFieldByColumnRow(q, r, frame, piece(at), -1);
  }
  for (; used < pieces.size(); ++used)
    archive_->SqlSetTextFieldByColumnRow(q, pieces[used], frame, clsString(), -1);
}

clsString TQarnKestro::GatherSound(int row) const {
  clsString sound, piece;
  RowText(row, "Frame", sound);
  const int rows = RowCount();
  for (int r = row + 1; r < rows && !sound.IsEmpty(); ++r)
    if (KindAt(r).Compare(kSoundPieceKind) == 0) {
      RowText(r, "Frame", piece);
      sound.Append(piece);
    }
  return sound;
}

bool TQarnKestro::UnpackSound(int row, const std::function<bool(const char*, int)>& sink) const {
  const int rows = RowCount();
  int next = row;
  // Each piece is read from the lesson's file as it is unpacked; one the
  // file no longer holds as loaded makes the sound damaged, not shorter.
  bool unread = false;
  const bool whole = UnpackLessonSoundPieces(
      [&](clsString& piece) {
        if (next == row) return !(unread = !RowText(next++, "Frame", piece));
        for (; next < rows; ++next)
          if (KindAt(next).Compare(kSoundPieceKind) == 0) return !(unread = !RowText(next++, "Frame", piece));
        return false;
      },
      MaxSoundBytes(), sink);
  return whole && !unread;
}

long long TQarnKestro::UnpackSoundToFile(int row, const clsString& path, bool& damaged,
                                         const std::function<bool()>& goOn) const {
  damaged = false;
  qarnbase::clsFile file;
  bool written = file.Open(path, "wb");
  long long length = 0;
  bool given_up = false;
  const bool unpacked = written && UnpackSound(row, [&](const char* bytes, int n) {
                          length += n;
                          written = file.WriteRaw(bytes, n);
                          if (written && goOn && !goOn()) given_up = true;
                          return written && !given_up;
                        });
  written = file.Close() && written;
  if (unpacked && written) return length;
  qarnbase::clsFile::Remove(path);
  damaged = written && !given_up;
  return -1;
}

AnsiString TQarnKestro::SoundFailure() const {
  if (!sound_failure_.IsEmpty() || !media_player_) return sound_failure_;
  // A device that failed under the sound (a disk that filled, a card that
  // went) ended it: said as the failure to start it is.
  const AnsiString failed = media_player_->ErrorMessage();
  return failed.IsEmpty() ? AnsiString()
                          : AnsiString("Senza audio: ") + vcl::SaidText(failed.c_str()).c_str();
}

bool TQarnKestro::LoadAudio(bool play) {
  lesson_audio_row_ = -1;
  sound_failure_ = AnsiString();
  if (!media_player_) return false;
  try {
    media_player_->Close();
    if (!temp_wav_.IsEmpty()) qarnbase::clsFile::Remove(temp_wav_);
    temp_wav_ = TempFileName("ktw", "wav", /*unique=*/false);
    const int row = CurrentRow();
    if (RowHasText(row, "Frame")) {
      // Unpacked from its rows a piece at a time into the file the media
      // player opens (which plays it from there), neither the packed nor
      // the unpacked sound ever held whole, and only up to the size a
      // lesson's sound may have.
      bool damaged = false;
      // A long sound takes a while to unpack: a playback answers the window
      // meanwhile, and gives the sound up when it is stopped or another
      // lesson is opened from there.
      std::function<bool()> answer;
      long long answered = Clock();
      const int generation = open_generation_;
      const orvante::clsArchivio* const lesson = archive_.get();
      if (Application && (mode_ == kqPlaying || mode_ == kqPausing))
        answer = [&] {
          if (Clock() - answered < kAnswerMs) return true;
          Application->ProcessMessages();
          answered = Clock();
          return generation == open_generation_ && archive_.get() == lesson &&
                 (mode_ == kqPlaying || mode_ == kqPausing);
        };
      const long long length = UnpackSoundToFile(row, temp_wav_, damaged, answer);
      if (length < 0) {
        if (damaged) ++damaged_rows_;
        return false;
      }
      // A block that unpacks to nothing holds no sound, as an empty row.
      if (length == 0) {
        qarnbase::clsFile::Remove(temp_wav_);
        return true;
      }
      lesson_audio_row_ = row;
      media_player_->SetFileName(ClsStringToAnsi(temp_wav_));
      media_player_->Open();
      try {
        if (play) media_player_->Play();
      } catch (const std::exception& e) {
        // Without a speaker the pictures go on alone (the sound is whole),
        // and the person is told why nothing is heard.
        sound_failure_ = AnsiString("Senza audio: ") + vcl::SaidText(e.what()).c_str();
        Notice(sound_failure_);
      }
    }
    return true;
  } catch (const std::exception&) {
    ++damaged_rows_;
    return false;
  }
}

namespace {

// The sound layer's failure in the words of this program, which speaks
// Italian: the file's name, then what went wrong with it.
AnsiString SoundReason(const qarnaudio::clsAudioError& e) {
  using qarnaudio::clsAudioError;
  const AnsiString file(qarntext::Utf8ToCp1252(e.path()));
  const AnsiString cause(vcl::SystemReason(e.error()));
  switch (e.kind()) {
    case clsAudioError::kEmpty: return file + ": il file audio \xE8 vuoto.";
    case clsAudioError::kNotASound: return file + ": il file non \xE8 un suono WAV n\xE9 MP3.";
    case clsAudioError::kCannotOpen: return "Non riesco ad aprire " + file + ": " + cause + ".";
    case clsAudioError::kCannotRead: return "Non riesco a leggere " + file + ": " + cause + ".";
    case clsAudioError::kCannotWrite: return "Non riesco a scrivere " + file + ": " + cause + ".";
    case clsAudioError::kOther: break;
  }
  // Another failure names the file unless its reason already does.
  const AnsiString why(qarntext::Utf8ToCp1252(e.what()));
  if (file.IsEmpty() || why.str().rfind(file.str(), 0) == 0) return why;
  return file + ": " + why;
}

}  // namespace

bool TQarnKestro::AudioFailed(const AnsiString& why) {
  audio_error_ = why;
  return false;
}

bool TQarnKestro::ReplaceAudio(const clsString& path) {
  audio_error_ = AnsiString();
  if (media_player_) StopMediaPlayer();
  if (archive_ && archive_->TextsLeftInFile()) {
    // The lesson played holds its pictures and sound as places in its file,
    // and never writes it: the change is made on the whole lesson, read
    // again for it (its lock given up first, so that it can be taken again).
    ReleaseSound();
    try {
      LoadWholeLesson();
    } catch (const Exception& e) {
      return AudioFailed(e.Message);
    }
  }
  const int row = FindAudioRow();
  if (!archive_) return AudioFailed("Nessuna lezione aperta: avviane una, poi importa l'audio.");
  if (row < 0) return AudioFailed("La lezione non ha una traccia audio da sostituire.");
  clsString sound;
  if (!qarnbase::clsFile::Exists(path))
    return AudioFailed("Non trovo il file " + ClsStringToAnsi(path) + ".");
  sound.LoadFromFile(path);
  // What does not decode as sound would silence the lesson.
  try {
    qarnaudio::DecodeSound(reinterpret_cast<const uint8_t*>(sound.Data()),
                           static_cast<size_t>(sound.Length()));
  } catch (const qarnaudio::clsAudioError& e) {
    return AudioFailed(SoundReason(
        qarnaudio::clsAudioError(e.what(), e.kind(), qarntext::Cp1252ToUtf8(path.c_str()), e.error())));
  }
  sound.Compress(lz_);
  const clsString before = GatherSound(row);
  StoreSound(row, sound);
  // The sound loaded for playing is the old one.
  ReleaseSound();
  if (archive_->Save(/*backup=*/false, /*changesOnly=*/false)) return true;
  // The file keeps the old sound; so does the lesson in memory.
  StoreSound(row, before);
  return AudioFailed("Non riesco a salvare la lezione " + ShownPath(archive_path_) + ".");
}

bool TQarnKestro::ExportAudio(const clsString& path) {
  audio_error_ = AnsiString();
  if (media_player_) StopMediaPlayer();
  const int row = FindAudioRow();
  if (!archive_) return AudioFailed("Nessuna lezione aperta: avviane una, poi esporta l'audio.");
  if (row < 0) return AudioFailed("La lezione non ha audio.");
  // Unpacked a piece at a time into a temporary file, as playback does, and
  // written from there a piece at a time: neither the packed nor the
  // unpacked sound is ever held whole.
  const clsString temp = TempFileName("kte", "wav", /*unique=*/false);
  struct Removed {
    const clsString& path;
    ~Removed() { qarnbase::clsFile::Remove(path); }
  } removed{temp};
  try {
    bool damaged = false;
    if (!RowHasText(row, "Frame") || (UnpackSoundToFile(row, temp, damaged) < 0 && damaged))
      return AudioFailed("L'audio della lezione \xE8 danneggiato.");
    if (!qarnbase::clsFile::Exists(temp))
      return AudioFailed("Non riesco a scrivere " + ClsStringToAnsi(temp) + ".");
    qarnaudio::ExportSoundFile(qarntext::OsPath(temp.c_str()), qarntext::OsPath(path.c_str()));
    return true;
  } catch (const qarnaudio::clsAudioError& e) {
    return AudioFailed(SoundReason(e));
  } catch (const std::exception& e) {
    return AudioFailed(qarntext::Utf8ToCp1252(e.what()));
  }
}
