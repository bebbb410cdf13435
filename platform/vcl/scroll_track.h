// A scroll bar that a control draws inside its own area and drives with the
// mouse (memos, grids, drop-down lists): an arrow button at each end and a
// thumb on the track between them, sized to the visible part. The control
// places it, hands it the presses, moves and releases that fall on it, and
// hears of every change of position through OnChange.
//
// GUI thread only.
#pragma once

#include <functional>

#include "platform/vcl/graphics.h"

namespace vcl {

// Thickness of a scroll bar and side of its arrow buttons, in pixels.
constexpr int kScrollBarSize = 16;
// A thumb is never shorter than this; a track shorter than it has none.
constexpr int kMinScrollThumb = 8;

class TScrollTrack {
 public:
  enum TPart { stNone, stLineBack, stLineForward, stPageBack, stPageForward, stThumb };

  explicit TScrollTrack(bool vertical) : vertical_(vertical) {}
  ~TScrollTrack();
  TScrollTrack(const TScrollTrack&) = delete;
  TScrollTrack& operator=(const TScrollTrack&) = delete;

  bool Vertical() const { return vertical_; }
  // Where the bar lies, in the client coordinates of its control; an empty
  // rectangle hides it.
  const TRect& Bounds() const { return bounds_; }
  void SetBounds(const TRect& r) { bounds_ = r; }
  bool Visible() const { return !bounds_.IsEmpty(); }

  // Positions run from min to max − page + 1: the first of page visible
  // units of a content that spans min..max. A page of 0 counts as 1. The
  // position is kept inside the range; OnChange is not raised.
  void SetParams(int min, int max, int page);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Page() const { return page_; }
  int Position() const { return position_; }
  int MaxPosition() const;
  void SetPosition(int position);
  // Units an arrow moves; the page moves by Page() units.
  int SmallChange() const { return small_change_; }
  void SetSmallChange(int units) { small_change_ = units < 1 ? 1 : units; }

  // The part under a point, stNone outside the bar.
  TPart PartAt(int x, int y) const;
  void Paint(TCanvas& canvas) const;

  // A press of the left button: true when it fell on the bar (the bar then
  // tracks the pointer until MouseUp, and an arrow or the track repeats
  // while it stays pressed).
  bool MouseDown(int x, int y);
  void MouseMove(int x, int y);
  void MouseUp();
  bool Tracking() const { return pressed_ != stNone; }

  // Raised with the new position whenever the mouse moved it.
  std::function<void(int position)> OnChange;
  // Raised when the bar needs repainting (a press, a release, a move).
  std::function<void()> OnInvalidate;

 private:
  // Length of the track between the arrows, and the thumb on it.
  int TrackStart() const;
  int TrackLength() const;
  void ThumbSpan(int& start, int& length) const;
  void Step(TPart part);
  void MoveBy(int units);
  void StopRepeat();
  void Repaint() const {
    if (OnInvalidate) OnInvalidate();
  }

  bool vertical_;
  TRect bounds_;
  int min_ = 0, max_ = 100, page_ = 1, position_ = 0;
  int small_change_ = 1;
  TPart pressed_ = stNone;
  // While the thumb is dragged: the pointer's offset into the thumb.
  int grab_offset_ = 0;
  TPoint last_point_;
  int repeat_timer_ = 0;
};

}  // namespace vcl
