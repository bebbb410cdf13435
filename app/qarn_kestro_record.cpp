// TQarnKestro: recording, one row per tick of the recording timer.
#include <algorithm>

#include "QarnOrvante/archive/archive.h"
#include "app/qarn_kestro.h"
#include "app/utilitiescomuni.h"
#include "app/utilitiesgrafiche.h"
#include "platform/vcl/pointer_state.h"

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

clsString TQarnKestro::CapturePicture() {
  TJPEGImage jpeg;
  jpeg.SetCompressionQuality(quality_);
  // In memory: the capture never touches the disk.
  TMemoryStream stream;
  ControlToBmp(frame_, &stream, &jpeg, nullptr);
  clsString bytes;
  bytes.Assign(static_cast<int>(stream.Size()), reinterpret_cast<const char*>(stream.Memory()), 0);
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
    TRect outer = ControlScreenRect(frame_);
    pointer = TPoint(screen.x - outer.Left, screen.y - outer.Top);
    if (!pointerOnly) {
      kind = "jpg";
      picture = CapturePicture();
    }
  }
  const int position = archive_->SqlNewDataRow(frame_query_, /*transient=*/false);
  if (position < 0) return -1;
  clsString packed;
  if (pointerOnly) {
    kind = "mou";
  } else if (last_picture_.IsEmpty() || !last_picture_.Match(picture, qarnbase::scExact)) {
    // Equal JPEG bytes pack to equal blocks, so comparing the JPEG bytes
    // spares packing a picture that is stored as a link anyway.
    last_picture_ = picture;
    last_picture_row_ = position;
    packed = picture;
    packed.Compress(lz_);
  }
  const int q = frame_query_;
  archive_->SqlSetIntFieldByName(q, "Timer", time, -1);
  archive_->SqlSetIntFieldByName(q, "LinkedFrame", last_picture_row_, -1);
  archive_->SqlSetIntFieldByName(q, "MouseX", pointer.x, -1);
  archive_->SqlSetIntFieldByName(q, "MouseY", pointer.y, -1);
  archive_->SqlSetIntFieldByName(q, "MouseFlags", click_ ? 1 : 0, -1);
  archive_->SqlSetTextFieldByName(q, "Type", kind, -1);
  archive_->SqlSetTextFieldByName(q, "Frame", packed, -1);
  archive_->SqlSetTextFieldByName(q, "Text", text, -1);
  archive_->SqlSetIntFieldByName(q, "X", x, -1);
  archive_->SqlSetIntFieldByName(q, "Y", y, -1);
  archive_->SqlSetIntFieldByName(q, "W", w, -1);
  archive_->SqlSetIntFieldByName(q, "H", h, -1);
  archive_->SqlSetIntFieldByName(q, "TxtStart", txtStart, -1);
  archive_->SqlSetIntFieldByName(q, "TxtTicks", txtTicks, -1);
  click_ = false;
  return position;
}

bool TQarnKestro::Record() {
  if (recording_open_ && archive_) {
    // The mode went elsewhere and came back: the same recording goes on,
    // keeping the rows it has.
    timer_->SetInterval(interval_);
    timer_->SetEnabled(true);
    return true;
  }
  // The first picture of every recording is stored with its bytes.
  last_picture_row_ = -1;
  last_picture_.Clear();
  Open(/*forRecording=*/true, /*loadExisting=*/true);
  record_start_ = Clock();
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
      PushFrame(last_time_, /*pointerOnly=*/false, clsString(), 0, 0, 0, 0, 0, 0);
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
      // A restart without a pause under way has nothing to add.
      if (pause_under_way_) paused_time_ += Clock() - pause_start_;
      pause_under_way_ = false;
      ResumeRecordingSound();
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

void TQarnKestro::FinishRecording() {
  timer_->SetEnabled(false);
  if (mode_ != kqStop && mode_ != kqWaiting) mode_ = kqStop;
  CloseOutput();
  mode_ = kqWaiting;
}
