// The timer, the picture control, panels, shapes, paint boxes and
// splitters.
// GUI thread only.
#pragma once

#include <algorithm>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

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

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A windowed control that groups others: an outer bevel, a border of its
// colour, an inner bevel, and its caption in the middle, placed by
// Alignment. Aligned children share the area inside the bevels and border.
class TCustomPanel : public TCustomControl {
 public:
  explicit TCustomPanel(TComponent* owner);

  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut b);
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut b);
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int w);
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  void AdjustClientRect(TRect& rect) const override;

 protected:
  void Paint() override;

 private:
  void Relayout();
  TBevelCut bevel_outer_ = bvRaised;
  TBevelCut bevel_inner_ = bvNone;
  int bevel_width_ = 1;
  int border_width_ = 0;
  TAlignment alignment_ = taCenter;
};

class TPanel : public TCustomPanel {
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A figure drawn with its Pen and filled with its Brush, inside the
// control's bounds less half the pen; the square kinds are centred.
class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* owner);
  ~TShape() override;

  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType s);
  TPen* Pen() const { return pen_.get(); }
  TBrush* Brush() const { return brush_.get(); }
  void SetPen(const TPen* p) {
    if (p) pen_->Assign(*p);
  }
  void SetBrush(const TBrush* b) {
    if (b) brush_->Assign(*b);
  }

 protected:
  void Paint() override;

 private:
  TShapeType shape_ = stRectangle;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
};

// A control whose painting is its OnPaint handler's, on its Canvas (with
// the box's font and colour set first).
class TPaintBox : public TGraphicControl {
 public:
  explicit TPaintBox(TComponent* owner);

  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
};

using TCanResizeEvent = std::function<void(TObject* sender, int& newSize, bool& accept)>;

// A bar between an aligned control and the rest of its parent: dragging it
// resizes that control (the sibling aligned the same way that touches the
// splitter), live, within MinSize and the room the other aligned controls
// leave. With AutoSnap a drag below MinSize closes the control. Horizontal
// bars (aligned top or bottom) show the vertical split pointer.
class TSplitter : public TGraphicControl {
 public:
  explicit TSplitter(TComponent* owner);

  int MinSize() const { return min_size_; }
  void SetMinSize(int v) { min_size_ = std::max(1, v); }
  bool AutoSnap() const { return auto_snap_; }
  void SetAutoSnap(bool a) { auto_snap_ = a; }

  // May change the new size or refuse it.
  TCanResizeEvent OnCanResize;
  // After a drag.
  TNotifyEvent OnMoved;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // The pointer shape follows the alignment the layout gave.
  void Resize() override;

 private:
  bool Beside() const { return Align() == alLeft || Align() == alRight; }
  // The control the splitter resizes, or null.
  TControl* FindControl() const;
  // The pointer along the split, in the parent's coordinates.
  int ParentPos(int x, int y) const { return Beside() ? Left() + x : Top() + y; }

  int min_size_ = 30;
  bool auto_snap_ = true;
  TControl* control_ = nullptr;
  int down_pos_ = 0;
  int old_size_ = 0;
  int max_size_ = 0;
};

}  // namespace vcl
