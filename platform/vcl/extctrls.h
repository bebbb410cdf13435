// The timer and the picture control.
// GUI thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

namespace vcl {

// Calls OnTimer every Interval milliseconds from the event loop while
// Enabled. Interval 0 never fires. Ticks are not queued up: a timer whose
// handler runs late fires once, then again one interval later.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);

  TNotifyEvent OnTimer;

 protected:
  // One tick: raises OnTimer.
  virtual void Timer();

 private:
  void Update();
  int interval_ = 1000;
  bool enabled_ = true;
  int id_ = 0;
};

// Shows a picture: at its natural size in the top-left corner, centred
// (Center), or scaled to the control (Stretch).
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(const TPicture* p) {
    if (p) picture_->Assign(*p);
  }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool s);
  bool Center() const { return center_; }
  void SetCenter(bool c);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool a);
  // Draws the picture with its transparent colour left out.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t);
  // The canvas of the picture's bitmap (an empty picture becomes a bitmap of
  // the control's size). Throws EInvalidGraphicOperation when the picture
  // holds another kind of graphic.
  TCanvas* Canvas();

 protected:
  void Paint() override;

 private:
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool auto_size_ = false;
  bool transparent_ = false;
};

}  // namespace vcl
