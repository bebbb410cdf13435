// TQarnKestro: recording, one row per tick of the recording timer.
#include <algorithm>

#include "QarnOrvante/archive/archive.h"
#include "app/qarn_kestro.h"
#include "app/qarn_kestro_packer.h"
#include "app/recording_file.h"
#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/text/text.h"
#include "platform/vcl/pointer_state.h"
#include "platform/vcl/screen_capture.h"

using namespace vcl;

namespace {

// Releases the lock on every way out.
class clsLockHeld {
 public:
  explicit clsLockHeld(qarnbase::clsMutex& mutex) : mutex_(mutex), held_(mutex.Lock()) {}
  ~clsLockHeld() {
    if (held_) mutex_.Unlock();
  }
  bool Held() const { return held_; }

 private:
  qarnbase::clsMutex& mutex_;
  bool held_;
};

}  // namespace

TRect TQarnKestro::CaptureRect() const {
  auto* form = dynamic_cast<TCustomForm*>(frame_);
  const TRect area = form ? WindowInnerScreenRect(*form) : ControlScreenRect(frame_);
  // A margin wider than the area leaves a line of it, never an empty picture.
  const int across = std::clamp(frame_margin_, 0, std::max(0, (area.Width() - 1) / 2));
  const int down = std::clamp(frame_margin_, 0, std::max(0, (area.Height() - 1) / 2));
  return TRect(area.Left + across, area.Top + down, area.Right - across, area.Bottom - down);
}

clsString TQarnKestro::CapturePicture(const TRect& area) {
  // ControlToBmp's work on pictures kept from tick to tick: a screen-sized
  // bitmap made anew at every tick costs more than its JPEG.
  if (!capture_) {
    capture_ = std::make_unique<TBitmap>();
    capture_jpeg_ = std::make_unique<TJPEGImage>();
    capture_stream_ = std::make_unique<TMemoryStream>();
  }
  CaptureScreen(area, *capture_);
  capture_jpeg_->SetCompressionQuality(quality_);
  capture_jpeg_->Assign(*capture_);
  capture_stream_->Clear();
  capture_jpeg_->SaveToStream(*capture_stream_);
  clsString bytes;
  bytes.Assign(static_cast<int>(capture_stream_->Size()),
               reinterpret_cast<const char*>(capture_stream_->Memory()), 0);
  return bytes;
}

int TQarnKestro::PushFrame(int time, bool pointerOnly, const clsString& text, int x, int y, int w, int h,
                           int txtStart, int txtTicks) {
  clsLockHeld lock(mutex_);
  if (!lock.Held() || !archive_) return -1;
  TPoint pointer(-1, -1);
  const char* kind = "";
  clsString picture;
  if (frame_) {
    click_ = LeftButtonDownOrPressed();
    TPoint screen = PointerPosition();
    const TRect area = CaptureRect();
    pointer = TPoint(screen.x - area.Left, screen.y - area.Top);
    if (!pointerOnly) {
      kind = "jpg";
      picture = CapturePicture(area);
    }
  }
  StorePackedPicture();
  const int row = archive_->SqlNewDataRow(frame_query_, /*transient=*/false);
  if (row < 0) return -1;
  const int position = InLesson(row);
  recorded_pointer_ = pointer;
  // The sound's rows go after this one.
  last_time_ = std::max(last_time_, time);
  bool pack = false;
  if (pointerOnly) {
    kind = "mou";
  } else if (last_picture_.IsEmpty() || !last_picture_.Match(picture, qarnbase::scExact)) {
    // Equal JPEG bytes pack to equal blocks, so comparing the JPEG bytes
    // spares packing a picture that is stored as a link anyway.
    last_picture_ = picture;
    last_picture_row_ = position;
    pack = !picture.IsEmpty();
  }
  const int q = frame_query_;
  archive_->SqlSetIntFieldByName(q, "Timer", time, -1);
  archive_->SqlSetIntFieldByName(q, "LinkedFrame", last_picture_row_, -1);
  archive_->SqlSetIntFieldByName(q, "MouseX", pointer.x, -1);
  archive_->SqlSetIntFieldByName(q, "MouseY", pointer.y, -1);
  archive_->SqlSetIntFieldByName(q, "MouseFlags", click_ ? 1 : 0, -1);
  archive_->SqlSetTextFieldByName(q, "Type", kind, -1);
  archive_->SqlSetTextFieldByName(q, "Frame", clsString(), -1);
  archive_->SqlSetTextFieldByName(q, "Text", text, -1);
  archive_->SqlSetIntFieldByName(q, "X", x, -1);
  archive_->SqlSetIntFieldByName(q, "Y", y, -1);
  archive_->SqlSetIntFieldByName(q, "W", w, -1);
  archive_->SqlSetIntFieldByName(q, "H", h, -1);
  archive_->SqlSetIntFieldByName(q, "TxtStart", txtStart, -1);
  archive_->SqlSetIntFieldByName(q, "TxtTicks", txtTicks, -1);
  click_ = false;
  // The row gets its block when the next row is added or the lesson saved.
  if (pack) packer_->Pack(std::move(picture), position);
  return position;
}

void TQarnKestro::StorePackedPicture() {
  clsString block;
  const int position = packer_->Take(block);
  if (position < 0 || !archive_) return;
  archive_->SqlSetTextFieldByColumnRow(frame_query_, InMemory(position),
                                       archive_->SqlGetFieldColumn(frame_query_, "Frame"), block, -1);
}

bool TQarnKestro::Record() {
  if (recording_open_ && archive_) {
    // The mode went elsewhere and came back: the same recording goes on,
    // keeping the rows it has (and leaving a pause it was in).
    EndPause();
    timer_->SetInterval(interval_);
    timer_->SetEnabled(true);
    return true;
  }
  // The first picture of every recording is stored with its bytes.
  last_picture_row_ = -1;
  last_picture_.Clear();
  Open(/*forRecording=*/true, /*loadExisting=*/true);
  record_start_ = last_flush_ = Clock();
  paused_time_ = 0;
  pause_under_way_ = false;
  last_time_ = 1;
  if (OnStartRecording) OnStartRecording(this);
  timer_->SetInterval(interval_);
  timer_->SetEnabled(true);
  return true;
}

void TQarnKestro::RecordOnTimerEvent(TObject* sender) {
  auto* timer = dynamic_cast<TTimer*>(sender);
  if (!timer || timer != timer_.get()) return;
  RecordOnTimerExecute();
}

void TQarnKestro::RecordOnTimerExecute() {
  switch (mode_) {
    case kqRecording: {
      // Rows keep the order of their times: positions in the frame query
      // are the same when the lesson is read again.
      const long long now = Clock() - record_start_ - paused_time_;
      last_time_ = static_cast<int>(std::max<long long>(now, last_time_));
      // A failing step is told, not asked about: a question would hold up
      // the ticks and appends after it until answered.
      try {
        PushFrame(last_time_, /*pointerOnly=*/false, clsString(), 0, 0, 0, 0, 0, 0);
        // The bound of the sound is met at the tick that reaches it, not at
        // the next append.
        if (SoundAtItsBound()) PackRecordedSound(/*last=*/false);
      } catch (const std::exception& e) {
        Notice(e.what());
      }
      if (flush_ms_ > 0 && Clock() - last_flush_ >= flush_ms_) {
        try {
          FlushRecording();
        } catch (const std::exception& e) {
          Notice(e.what());
        }
      }
      break;
    }
    case kqPausing:
      if (!pause_under_way_) {
        PauseRecordingSound();
        pause_start_ = Clock();
        pause_under_way_ = true;
      }
      break;
    case kqRestarting:
      EndPause();
      mode_ = kqRecording;
      break;
    case kqStop:
      timer_->SetEnabled(false);
      CloseOutput();
      SetMode(kqWaiting);
      break;
    default: break;
  }
}

void TQarnKestro::FlushRecording() {
  last_flush_ = Clock();
  if (!archive_) return;
  StorePackedPicture();
  PackRecordedSound(/*last=*/false);
  // Appended: a crash in the middle of an append leaves the rows of the
  // appends before, and what failed to go stays in memory for the next.
  if (!archive_->AppendRowChanges("Frames", work_file_ ? work_file_->Fd() : -1)) {
    // Said once; the next appends try again without a word until one goes
    // or the recording stops (and Stop says what became of it).
    if (!flush_failing_)
      Notice("Non posso salvare la registrazione in \"" + ShownPath(work_path_.c_str()) + "\": " +
             AppendFailure().c_str() + ". Le righe restano in memoria e riprovo a salvarle fino a Stop.");
    flush_failing_ = true;
    return;
  }
  flush_failing_ = false;
  ReleaseWrittenRows();
}

void TQarnKestro::EndPause() {
  // A restart without a pause under way has nothing to add.
  if (!pause_under_way_) return;
  pause_under_way_ = false;
  paused_time_ += Clock() - pause_start_;
  ResumeRecordingSound();
  // The sound goes on from its own length, whatever the device took to start
  // again: the pictures go on from the same time.
  if (media_player_ && media_player_->Mode() == mpRecording)
    paused_time_ = Clock() - record_start_ - media_player_->Position();
}

void TQarnKestro::FinishRecording() {
  timer_->SetEnabled(false);
  if (mode_ != kqStop && mode_ != kqWaiting) mode_ = kqStop;
  CloseOutput();
  mode_ = kqWaiting;
}
