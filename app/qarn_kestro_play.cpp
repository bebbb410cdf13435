// TQarnKestro: playback, painting, dragging, seeking and frame export.
#include <algorithm>
#include <utility>

#include "QarnBase/numeric.h"
#include "QarnOrvante/archive/archive.h"
#include "app/lesson_rows.h"
#include "app/qarn_kestro.h"
#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/forms.h"
#include "platform/win/sound.h"

using namespace vcl;

namespace {

// Holds the control's lock for a scope; Held() is false when it could not
// be taken.
class clsShowLock {
 public:
  explicit clsShowLock(qarnbase::clsMutex& mutex) : mutex_(mutex), held_(mutex.Lock()) {}
  ~clsShowLock() {
    if (held_) mutex_.Unlock();
  }
  bool Held() const { return held_; }

 private:
  qarnbase::clsMutex& mutex_;
  bool held_;
};

bool IsKind(const clsString& kind, const char* name) { return kind.Compare(name) == 0; }

// How long the sound may go on after the last row's time: a recording's
// sound ends a tick after its last picture, with the device's latency.
constexpr int kSoundPastTheLastRowMs = 1000;

}  // namespace

int LessonPercent(int row, int length) {
  if (length == 0) return 0;
  return static_cast<int>(static_cast<long long>(row) * 100 / length);
}

bool TQarnKestro::Play(int startMs) { return Playback(startMs, /*load=*/true); }

bool TQarnKestro::Playback(int startMs, bool load) {
  sound_waits_ = false;
  seek_to_ = -1;
  // A stop or a pause asked for while the lesson loads (the window answers
  // meanwhile) holds when the load is done.
  const kqModes asked = mode_;
  if (load || !archive_ || frame_query_ < 0 || loaded_path_ != archive_path_) {
    // From the start, the first picture shows before the lesson is read whole.
    show_opening_ = startMs <= 0;
    struct Opening {
      bool& flag;
      ~Opening() { flag = false; }
    } opening{show_opening_};
    if (!Open(/*forRecording=*/false, /*loadExisting=*/true)) return false;
    loaded_path_ = archive_path_;
  }
  // A seek asked for while this loop runs is taken by it (seek_to_), never
  // by a playback started inside its events.
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } running{playing_ = true};
  // The opening picture stays: it is the first row's picture.
  if (!std::exchange(opening_shown_, false)) current_picture_ = nullptr;
  if (mode_ == asked) mode_ = kqPlaying;
  damaged_rows_ = 0;
  // The media player is made and the old picture goes; no row is shown
  // yet (the engine leaves a new query on its first row, not before it).
  SetMediaPlayer();
  Invalidate();
  const int last = GetTickLast();
  long long base = 0;
  // Sought during a pause, the place is taken before the pause holds again:
  // its sound unpacked, a row of its very time shown.
  bool showFirst = false;
  int placed = startMs;
  auto seek = [&](int ms, bool held) {
    placed = ms;
    PlaceAt(ms, held);
    // The rows' clock starts with the sound, whatever starting it took.
    base = Clock() - ms;
    showFirst = held;
    // Paused, no row shows until the pause ends: the readout says the place
    // now, not the time of the row shown before the seek.
    if (held && OnShowFrame) OnShowFrame(this, ms, last);
  };
  seek(startMs, /*held=*/false);
  if (OnStartPlaying) OnStartPlaying(this);
  for (;;) {
    while (archive_ && !RowsEnd() && (mode_ == kqPlaying || mode_ == kqPausing)) {
      const bool sought = std::exchange(showFirst, false);
      if (!sought) base += CheckPausing(kqPlaying);
      if (seek_to_ >= 0) {
        seek(std::exchange(seek_to_, -1), mode_ == kqPausing);
        continue;
      }
      if (!archive_ || RowsEnd()) break;
      const int t = TimeAt(CurrentRow());
      // The sound a seek left packed is unpacked once a picture shows: the
      // one in force at the place, while the next row is not due yet, else
      // the row at the place, just below.
      if (sound_due_ >= 0 && t > Clock() - base) {
        if (Application) Application->ProcessMessages();
        LoadDueSound(placed, base);
        continue;
      }
      // Paused, the place sought holds its own picture: a row of that very
      // time shows, one due later waits for the pause to end.
      if (sought && mode_ == kqPausing && t > placed) continue;
      // The wait answers the window as things come: the row just shown is
      // painted at once, and a click (a seek, a stop, a pause) is taken when
      // it comes, not when the next row is due.
      for (;;) {
        if (Application) Application->ProcessMessages();
        const long long now = Clock() - base;
        if (t <= now || mode_ != kqPlaying || seek_to_ >= 0) break;
        WaitForMessages(static_cast<int>(std::min<long long>(t - now, 1000)));
      }
      if (seek_to_ >= 0) continue;
      if (!archive_) break;
      if (OnShowFrame) OnShowFrame(this, t, last);
      // A long lesson's sound takes a while to unpack: its first picture is
      // on screen meanwhile, not after it.
      if (!current_picture_ && SoundToUnpack()) ShowFirstPicture();
      ShowFrame(t, clsString());
      if (!archive_) break;
      if (sound_due_ >= 0) LoadDueSound(t, base);
      // Unpacking a long sound takes a while: the rows' clock goes on from
      // where the sound starts, so pictures and sound keep together.
      if (lesson_audio_row_ >= 0 && lesson_audio_row_ == CurrentRow() && mode_ == kqPlaying)
        base = Clock() - t;
      NextRow();
    }
    // A seek asked for while the sound's end was awaited plays on from there.
    if (!PlaySoundToItsEnd(last)) break;
    seek(std::exchange(seek_to_, -1), mode_ == kqPausing);
  }
  seek_to_ = sound_due_ = -1;
  // The sound stays loaded: a seek after the end plays it from memory.
  HoldSound();
  try {
    SetMode(kqWaiting);
  } catch (const std::exception&) {
  }
  if (OnStopPlaying) OnStopPlaying(this);
  ReportDamage();
  return true;
}

bool TQarnKestro::SoundToUnpack() const {
  const int row = CurrentRow();
  if (!IsKind(KindAt(row), "wav")) return false;
  // One this playback loaded already starts again at once.
  return !media_player_ || lesson_audio_row_ != row || media_player_->Mode() == mpNotReady;
}

void TQarnKestro::ShowFirstPicture() {
  const int here = CurrentRow();
  const int rows = RowCount();
  // Only the picture: its pointer, click and caption come with its row.
  for (int r = here + 1; r < rows && r <= here + kPictureLookBack; ++r) {
    const clsString kind = KindAt(r);
    if (!IsKind(kind, "jpg") && !IsKind(kind, "bmp")) continue;
    SetCurrentRow(r);
    LoadImage(kind);
    break;
  }
  SetCurrentRow(here);
  Update();
}

bool TQarnKestro::PlaySoundToItsEnd(int last) {
  // The sound runs on past the last row (a recording's sound ends a tick
  // after its last picture): it is heard to its end, answering the window
  // meanwhile as the rows' wait does. A sound put in far longer than the
  // pictures still ends with them, a moment after the last.
  const int end = last + kSoundPastTheLastRowMs;
  auto sounding = [this, end] {
    if (!media_player_) return false;
    const TMPModes m = media_player_->Mode();
    return (m == mpPlaying || (m == mpPaused && mode_ == kqPausing)) && media_player_->Position() < end;
  };
  while (archive_ && (mode_ == kqPlaying || mode_ == kqPausing) && seek_to_ < 0 && sounding()) {
    CheckPausing(kqPlaying);
    if (seek_to_ >= 0 || mode_ != kqPlaying) break;
    if (Application) Application->ProcessMessages();
    if (mode_ != kqPlaying || seek_to_ >= 0 || !sounding()) break;
    const int left = std::min(media_player_->Length(), end) - media_player_->Position();
    WaitForMessages(std::clamp(left, 1, 100));
  }
  return archive_ && seek_to_ >= 0 && (mode_ == kqPlaying || mode_ == kqPausing);
}

void TQarnKestro::LoadDueSound(int at, long long& base) {
  if (!archive_ || sound_due_ < 0) return;
  const int shown = CurrentRow();
  SetCurrentRow(std::exchange(sound_due_, -1));
  const bool loaded = LoadAudio(/*play=*/false) && lesson_audio_row_ >= 0;
  SetCurrentRow(shown);
  if (!loaded) return;
  try {
    media_player_->SetPosition(at);
    if (mode_ == kqPlaying)
      media_player_->Play();
    else
      sound_waits_ = true;
  } catch (const std::exception&) {
    // Without a speaker the pictures go on alone.
  }
  // The rows' clock goes on from the sound's place once it is unpacked.
  base = Clock() - at;
}

int TQarnKestro::FirstRowFrom(int ms) const {
  // The frame query is in the order of the rows' times.
  int low = 0, high = RowCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (TimeAt(middle) < ms)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

void TQarnKestro::PlaceAt(int ms, bool held) {
  const int row = ms > 0 ? FirstRowFrom(ms) : 0;
  // The sound row lies before the place: its sound is needed, so that it
  // can be sought. One loaded already (kept since this lesson's last
  // playback) is sought at once; one still packed is unpacked once the row
  // at the place has shown (sound_due_), so the picture does not wait for it.
  const int sound = ms > 0 ? FindAudioRow() : -1;
  sound_due_ = -1;
  if (sound >= 0 && sound < row && media_player_ &&
      (lesson_audio_row_ != sound || media_player_->Mode() == mpNotReady))
    sound_due_ = sound;
  // The picture in force at the place shows at once, not only when the next
  // row's time comes.
  for (int r = row - 1; r >= 0 && r >= row - kPictureLookBack; --r) {
    const clsString kind = KindAt(r);
    if (!IsKind(kind, "jpg") && !IsKind(kind, "bmp")) continue;
    SetCurrentRow(r);
    ShowFrame(TimeAt(r), clsString());
    // On screen before the sound is sought: the person sees the place
    // clicked at once, whatever the sound device takes.
    Update();
    break;
  }
  if (row == 0) {
    FirstRow();
  } else if (SetCurrentRow(row) != row) {
    // Past the last row: nothing is left to show.
    PastLastRow();
  }
  sound_waits_ = false;
  try {
    if (media_player_ && media_player_->Mode() != mpNotReady && sound_due_ < 0) {
      StopMediaPlayer();
      media_player_->SetPosition(ms);
      if (held)
        sound_waits_ = true;
      else
        media_player_->Play();
    }
  } catch (const std::exception&) {
    // No sound loaded yet: the sound row starts it when its time comes.
  }
}

int TQarnKestro::CheckPausing(kqModes resumeMode) {
  if (mode_ != kqPausing) return 0;
  if (media_player_) media_player_->Pause();
  const long long start = Clock();
  // A seek ends the wait: the playback places the lesson and pauses again.
  // The mode is looked at again at least every 100 ms, and at once after
  // each message: the picture a seek placed is painted as soon as it is.
  for (;;) {
    if (Application) Application->ProcessMessages();
    if (mode_ != kqPausing || seek_to_ >= 0) break;
    WaitForMessages(100);
  }
  const long long paused = Clock() - start;
  if (mode_ == kqRestarting) {
    mode_ = resumeMode;
    if (media_player_) {
      try {
        // A sound held since a seek starts from its place; a paused one
        // goes on.
        if (std::exchange(sound_waits_, false))
          media_player_->Play();
        else
          media_player_->Pause();
      } catch (const std::exception&) {
        // Without a speaker the pictures go on alone.
      }
    }
  }
  return static_cast<int>(paused);
}

void TQarnKestro::WaitForMessages(int ms) {
  if (Application)
    Application->HandleMessage(ms);
  else
    qarnbase::SleepMs(ms);
}

void TQarnKestro::ReportDamage() {
  if (damaged_rows_ == 0) return;
  const int count = damaged_rows_;
  damaged_rows_ = 0;
  Report(Exception("La lezione " + ShownPath(archive_path_) + " \xE8 danneggiata: " + AnsiString(count) +
                   " fotogrammi non si possono mostrare"));
}

bool TQarnKestro::ShowFrame(int time, const clsString& exportPrefix) {
  clsShowLock lock(mutex_);
  if (!lock.Held()) return false;
  SetMediaPlayer();
  if (!archive_) return false;
  try {
    if (RowsEnd()) {
      if (media_player_ && (media_player_->Mode() == mpPlaying || media_player_->Mode() == mpStopped))
        HoldSound();
      return false;
    }
    // A row without a pointer (-1, -1: written without a window, or the
    // last sound piece of a recovered recording) leaves it where it was:
    // drawn there it would stand at the picture's corner.
    const int row = CurrentRow();
    const TPoint pointer(IntAt(row, clsLessonIndex::kMouseX), IntAt(row, clsLessonIndex::kMouseY));
    if (pointer.x != -1 || pointer.y != -1) pointer_ = pointer;
    click_ = (IntAt(row, clsLessonIndex::kMouseFlags) & 1) != 0;
    const clsString kind = KindAt(row);
    if (!RowText(row, "Text", caption_text_)) ++damaged_rows_;
    shown_time_ = time;
    if (IsKind(kind, "jpg") || IsKind(kind, "bmp")) {
      LoadImage(kind);
      if (!exportPrefix.IsEmpty() && current_picture_) {
        TBitmap frame;
        frame.Assign(*current_picture_);
        DrawMouse(frame.Canvas(), pointer_.x, pointer_.y);
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(quality_);
        jpeg.Assign(frame);
        jpeg.SaveToFile(ClsStringToAnsi(exportPrefix + ".jpg"));
      }
    } else if (IsKind(kind, "wav")) {
      // An export copies the sound without playing it; a pause holds it
      // until it ends.
      const bool play = exportPrefix.IsEmpty() && mode_ != kqPausing;
      // The sound this lesson's playback loaded before starts again from
      // its beginning; any other is unpacked.
      bool loaded = false;
      if (exportPrefix.IsEmpty() && media_player_ && lesson_audio_row_ >= 0 && lesson_audio_row_ == row &&
          media_player_->Mode() != mpNotReady) {
        try {
          StopMediaPlayer();
          media_player_->SetPosition(0);
          if (play) media_player_->Play();
          loaded = true;
        } catch (const std::exception&) {
          // Without a speaker the pictures go on alone: the sound is whole.
          loaded = true;
        }
      }
      if (!loaded) LoadAudio(play);
      if (!play && exportPrefix.IsEmpty() && lesson_audio_row_ >= 0) sound_waits_ = true;
      if (!exportPrefix.IsEmpty() && media_player_ && lesson_audio_row_ >= 0) {
        media_player_->Close();
        FileCopy(ClsStringToAnsi(temp_wav_), ClsStringToAnsi(exportPrefix + "." + kind.c_str()),
                 /*verify=*/false, /*createFolders=*/false, /*skipIfSame=*/false);
      }
    } else if (IsKind(kind, "txt")) {
      tagLessonCaption caption;
      if (LessonCaption(IntAt(row, clsLessonIndex::kX), IntAt(row, clsLessonIndex::kY),
                        IntAt(row, clsLessonIndex::kW), IntAt(row, clsLessonIndex::kH),
                        IntAt(row, clsLessonIndex::kTxtStart), IntAt(row, clsLessonIndex::kTxtTicks),
                        caption)) {
        caption_rect_ = TRect(caption.left, caption.top, caption.right, caption.bottom);
        caption_from_ = caption.from;
        caption_to_ = caption.to;
      } else {
        // Its text stays unshown: the window and rectangle are the last good ones.
        caption_text_ = clsString();
        ++damaged_rows_;
      }
    }
    // The caption is drawn by Paint, over the picture.
    Invalidate();
  } catch (const std::exception&) {
    win::MessageBeep(0);
  }
  return false;
}

bool TQarnKestro::UnpackPicture(const clsString& block, bool bmp, uint64_t maxBytes, TMemoryStream& stream) {
  // Unpacked straight into the stream the picture reads, and only when the
  // block claims no more than the picture's own header can need: a row of
  // a gigabyte of zeros is damaged, not a gigabyte to hold.
  size_t size = 0;
  auto room = [&stream](size_t n) -> char* {
    try {
      stream.SetSize(static_cast<int64_t>(n));
      return reinterpret_cast<char*>(stream.Memory());
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  if (!UnpackLessonPicture(block, bmp, room, size, maxBytes) || size == 0) return false;
  try {
    stream.SetSize(static_cast<int64_t>(size));
    stream.SetPosition(0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TQarnKestro::LoadImage(const clsString& type) {
  const bool bmp = IsKind(type, "bmp");
  current_picture_ = bmp ? static_cast<TGraphic*>(bitmap_.get()) : jpeg_.get();
  int& holds = bmp ? bitmap_holds_ : jpeg_holds_;
  const int link = IntAt(CurrentRow(), clsLessonIndex::kLinkedFrame);
  const bool linked = link >= 0 && link < RowCount();
  // A recording links every row to the last picture that changed: most
  // rows show the picture on screen already, which is not read and
  // decoded again.
  const int id = linked ? IdFrameAt(link) : -1;
  if (id >= 0 && id == holds && !current_picture_->Empty()) {
    Invalidate();
    return true;
  }
  holds = -1;
  clsString bytes;
  // Read from the lesson's file as it is shown; a file changed or damaged
  // since it was loaded shows no picture of it.
  if (linked && !RowText(link, "Frame", bytes)) {
    ++damaged_rows_;
    return false;
  }
  if (bytes.IsEmpty()) return false;
  TMemoryStream stream;
  if (!UnpackPicture(bytes, bmp, max_picture_bytes_, stream)) {
    ++damaged_rows_;
    return false;
  }
  bytes = clsString();
  try {
    current_picture_->LoadFromStream(stream);
    holds = id;
  } catch (const std::exception&) {
    // The previous picture stays on screen.
    ++damaged_rows_;
  }
  Invalidate();
  return true;
}

TPoint TQarnKestro::ToCanvas(TPoint p) const {
  if (!stretch_) return TPoint(p.x + pic_left_, p.y + pic_top_);
  const int w = current_picture_ ? current_picture_->Width() : 0;
  const int h = current_picture_ ? current_picture_->Height() : 0;
  return TPoint(w ? MulDiv(p.x, Width(), w) : p.x, h ? MulDiv(p.y, Height(), h) : p.y);
}

void TQarnKestro::Paint() {
  if (!current_picture_ || current_picture_->Empty()) return;
  try {
    TCanvas* canvas = Canvas();
    if (stretch_)
      canvas->StretchDraw(TRect(0, 0, Width(), Height()), current_picture_);
    else
      canvas->Draw(pic_left_, pic_top_, current_picture_);
    // The trail follows a pointer that moved in both directions.
    if (previous_pointer_.x != pointer_.x && previous_pointer_.y != pointer_.y) {
      const TPoint from = ToCanvas(previous_pointer_), to = ToCanvas(pointer_);
      canvas->Pen()->SetStyle(psDot);
      DrawLine(canvas, from.x, from.y, to.x, to.y);
      canvas->Pen()->SetStyle(psSolid);
      previous_pointer_ = pointer_;
      pointer_countdown_ = 4;
    }
    const TPoint at = ToCanvas(pointer_);
    DrawMouse(canvas, at.x, at.y);
    if (!caption_text_.IsEmpty() && caption_from_ <= shown_time_ && shown_time_ <= caption_to_)
      TextDraw(canvas, caption_text_, caption_rect_, 0x554, 0, 0, 2, 2, /*measureOnly=*/false, 30, clGray,
               clNone, 0, 0, 0);
  } catch (const std::exception&) {
  }
}

void TQarnKestro::DrawMouse(TCanvas* canvas, int x, int y) {
  if (click_ && mouse_click_image_ && mouse_click_image_->Picture()->Graphic()) {
    TGraphic* click = mouse_click_image_->Picture()->Graphic();
    canvas->Draw(x - click->Width() / 2, y - click->Height() / 2, click);
    click_ = false;
  }
  if (pointer_countdown_ > 0 && mouse_image_ && mouse_image_->Picture()->Graphic()) {
    canvas->Draw(x, y, mouse_image_->Picture()->Graphic());
    --pointer_countdown_;
  }
}

void TQarnKestro::Click() {
  click_ = true;
  TCustomControl::Click();
}

void TQarnKestro::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  down_ = TPoint(x, y);
  TCustomControl::MouseDown(button, shift, x, y);
}

void TQarnKestro::MouseMove(TShiftState shift, int x, int y) {
  if (shift.Contains(ssLeft)) {
    // Dragging moves a picture that is not stretched.
    if (y != down_.y) SetPicTop(pic_top_ + y - down_.y);
    if (x != down_.x) SetPicLeft(pic_left_ + x - down_.x);
    down_ = TPoint(x, y);
  }
  TCustomControl::MouseMove(shift, x, y);
}

int TQarnKestro::GetTickLast() {
  if (!archive_) return 0;
  // The rows are in the order of their times: the last is the latest.
  if (index_) return index_->Count() > 0 ? index_->Time(index_->Count() - 1) : 0;
  return archive_->QueryInt("select Timer from Frames order by Timer desc", 0, /*store=*/false);
}

int TQarnKestro::GetTickPosition() {
  if (!archive_) return 0;
  if (index_) return index_->Time(index_row_);
  return archive_->SqlGetIntFieldByName(frame_query_, "Timer", -1);
}

void TQarnKestro::SetTickPosition(int ms) {
  // Seeking plays the lesson from memory: never over the one being recorded.
  if (!archive_ || frame_query_ < 0 || recording_open_) return;
  // The playback under way takes the seek itself.
  if (playing_) {
    seek_to_ = std::max(ms, 0);
    return;
  }
  if (mode_ != kqStop && mode_ != kqWaiting) return;
  try {
    Playback(ms, /*load=*/false);
  } catch (const std::exception& e) {
    Report(e);
  }
}

bool TQarnKestro::ExportFrames(const clsString& prefix) {
  if (!Open(/*forRecording=*/false, /*loadExisting=*/true)) return false;
  current_picture_ = nullptr;
  mode_ = kqExporting;
  damaged_rows_ = 0;
  clsString number;
  for (int i = 0; archive_ && !RowsEnd(); ++i) {
    number.SetInt(i, 10, 6, /*letters=*/false);
    ShowFrame(TimeAt(CurrentRow()), prefix + "_" + number);
    NextRow();
  }
  SetMode(kqWaiting);
  ReportDamage();
  return true;
}
