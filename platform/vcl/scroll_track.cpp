// Scroll bars drawn inside a control: geometry, painting, mouse tracking and repeat.
#include "platform/vcl/scroll_track.h"

#include <algorithm>

#include "platform/vcl/event_loop.h"
#include "platform/vcl/bevel.h"

namespace vcl {

namespace {

// Holds a bar's range, position and rectangle and turns presses, drags and held buttons into
// position changes. TrackStart, TrackLength and ThumbSpan work the layout out afresh from these on
// each call, and PartAt, Paint and the drag share them, so what is drawn is also what is hit.
// MouseDown records the pressed part; arrows and track go through Step to MoveBy, a thumb drag
// goes from MouseMove to MoveBy, and MoveBy raises OnChange. The repeat timer reads the pressed
// part and the last pointer position, so a press has to be ended with MouseUp.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 50;
constexpr TColor kTrackColor = RGB(224, 224, 224);
constexpr TColor kPressedTrackColor = RGB(96, 96, 96);

// A small solid triangle pointing up, down, left or right in the middle of r.
void DrawArrow(TCanvas& c, const TRect& r, bool vertical, bool forward, TColor color) {
  int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
  // A quarter of the shorter side, but at least 2: a 16 by 16 button gives 4.
  int s = std::max(2, std::min(r.Width(), r.Height()) / 4);
  std::vector<TPoint> pts;
  if (vertical)
    pts = forward ? std::vector<TPoint>{{cx - s, cy - s / 2}, {cx + s, cy - s / 2}, {cx, cy + s / 2 + 1}}
                  : std::vector<TPoint>{{cx - s, cy + s / 2}, {cx + s, cy + s / 2}, {cx, cy - s / 2 - 1}};
  else
    pts = forward ? std::vector<TPoint>{{cx - s / 2, cy - s}, {cx - s / 2, cy + s}, {cx + s / 2 + 1, cy}}
                  : std::vector<TPoint>{{cx + s / 2, cy - s}, {cx + s / 2, cy + s}, {cx - s / 2 - 1, cy}};
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(color);
  c.Pen()->SetColor(color);
  c.Polygon(pts);
}

}  // namespace

// The timer callbacks capture this, so a pending one has to go before the object does.
TScrollTrack::~TScrollTrack() { StopRepeat(); }

void TScrollTrack::SetParams(int min, int max, int page) {
  min_ = min;
  // Raising max to min and page to 1 keeps MaxPosition() at or above min_, which the clamp below
  // needs.
  max_ = std::max(min, max);
  page_ = std::max(1, page);
  position_ = std::clamp(position_, min_, MaxPosition());
}

// With 0..99 and a page of 10 this is 90, where 90..99 shows; a page larger than the content
// leaves min_ as the one position.
int TScrollTrack::MaxPosition() const { return std::max(min_, max_ - page_ + 1); }

// Silent: repainting and OnChange belong to MoveBy, the path the mouse takes.
void TScrollTrack::SetPosition(int position) { position_ = std::clamp(position, min_, MaxPosition()); }

int TScrollTrack::TrackStart() const {
  int length = vertical_ ? bounds_.Height() : bounds_.Width();
  // A bar too short for two full buttons is split between them: 20 pixels give two arrows of 10
  // and no track.
  int arrow = std::min(kScrollBarSize, length / 2);
  return (vertical_ ? bounds_.Top : bounds_.Left) + arrow;
}

int TScrollTrack::TrackLength() const {
  int length = vertical_ ? bounds_.Height() : bounds_.Width();
  int arrow = std::min(kScrollBarSize, length / 2);
  return std::max(0, length - 2 * arrow);
}

void TScrollTrack::ThumbSpan(int& start, int& length) const {
  int track = TrackLength();
  int span = max_ - min_ + 1;
  start = TrackStart();
  length = 0;
  // A length of 0 tells PartAt and Paint that there is no thumb. Leaving here also keeps the last
  // division from dividing by zero.
  if (MaxPosition() <= min_ || track < kMinScrollThumb) return;
  // A track of 168 with 0..99 and a page of 10 gives a thumb of 16. The room left is 152, so
  // position 45 of 90 puts it 76 pixels into the track. The products are taken in 64 bits because
  // large ranges would overflow an int.
  length = std::max(kMinScrollThumb, static_cast<int>(static_cast<long long>(track) * page_ / span));
  length = std::min(length, track);
  int room = track - length;
  start += static_cast<int>(static_cast<long long>(room) * (position_ - min_) / (MaxPosition() - min_));
}

TScrollTrack::TPart TScrollTrack::PartAt(int x, int y) const {
  if (!bounds_.Contains(TPoint(x, y))) return stNone;
  int p = vertical_ ? y : x;
  int trackStart = TrackStart(), trackEnd = trackStart + TrackLength();
  if (p < trackStart) return stLineBack;
  if (p >= trackEnd) return stLineForward;
  int thumb, length;
  ThumbSpan(thumb, length);
  // Without a thumb there is no before or after it, so the track is dead while the arrows still
  // answer.
  if (length == 0) return stNone;
  if (p < thumb) return stPageBack;
  if (p >= thumb + length) return stPageForward;
  return stThumb;
}

void TScrollTrack::Paint(TCanvas& c) const {
  if (!Visible()) return;
  // The brush comes back when this goes out of scope; the pen colour, which DrawArrow changes, is
  // put back by hand at the end.
  TBrushRecall keepBrush(c.Brush());
  TColor penColor = c.Pen()->Color();
  bool active = MaxPosition() > min_;
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(kTrackColor);
  c.FillRect(bounds_);
  int trackStart = TrackStart(), trackEnd = trackStart + TrackLength();
  TRect back = vertical_ ? TRect(bounds_.Left, bounds_.Top, bounds_.Right, trackStart)
                         : TRect(bounds_.Left, bounds_.Top, trackStart, bounds_.Bottom);
  TRect forward = vertical_ ? TRect(bounds_.Left, trackEnd, bounds_.Right, bounds_.Bottom)
                            : TRect(trackEnd, bounds_.Top, bounds_.Right, bounds_.Bottom);
  int thumb, length;
  ThumbSpan(thumb, length);
  if (pressed_ == stPageBack || pressed_ == stPageForward) {
    TRect page =
        vertical_ ? (pressed_ == stPageBack ? TRect(bounds_.Left, trackStart, bounds_.Right, thumb)
                                            : TRect(bounds_.Left, thumb + length, bounds_.Right, trackEnd))
                  : (pressed_ == stPageBack ? TRect(trackStart, bounds_.Top, thumb, bounds_.Bottom)
                                            : TRect(thumb + length, bounds_.Top, trackEnd, bounds_.Bottom));
    c.Brush()->SetColor(kPressedTrackColor);
    c.FillRect(page);
  }
  TColor glyph = active ? clBtnText : clGrayText;
  DrawButtonFace(c, back, pressed_ == stLineBack);
  DrawArrow(c, back, vertical_, /*forward=*/false, glyph);
  DrawButtonFace(c, forward, pressed_ == stLineForward);
  DrawArrow(c, forward, vertical_, /*forward=*/true, glyph);
  if (length > 0)
    DrawButtonFace(c,
                   vertical_ ? TRect(bounds_.Left, thumb, bounds_.Right, thumb + length)
                             : TRect(thumb, bounds_.Top, thumb + length, bounds_.Bottom),
                   /*pressed=*/false);
  c.Pen()->SetColor(penColor);
}

void TScrollTrack::MoveBy(int units) {
  int old = position_;
  SetPosition(position_ + units);
  // At either end the clamp leaves the position as it was, and then neither a repaint nor OnChange
  // follows.
  if (position_ == old) return;
  Repaint();
  if (OnChange) OnChange(position_);
}

void TScrollTrack::Step(TPart part) {
  switch (part) {
    case stLineBack: MoveBy(-small_change_); break;
    case stLineForward: MoveBy(small_change_); break;
    case stPageBack: MoveBy(-page_); break;
    case stPageForward: MoveBy(page_); break;
    default: break;
  }
}

bool TScrollTrack::MouseDown(int x, int y) {
  TPart part = PartAt(x, y);
  // Inside the bounds stNone means a track without a thumb: the press is claimed, but nothing is
  // pressed or tracked.
  if (part == stNone) return bounds_.Contains(TPoint(x, y));
  pressed_ = part;
  last_point_ = TPoint(x, y);
  if (part == stThumb) {
    int thumb, length;
    ThumbSpan(thumb, length);
    // Keeps the grabbed pixel under the pointer; without it the thumb's edge would jump to the
    // pointer at the first move.
    grab_offset_ = (vertical_ ? y : x) - thumb;
    Repaint();
    return true;
  }
  Repaint();
  Step(part);
  // Held down, the press repeats: first after a pause, then quickly, while
  // the pointer stays on the part pressed.
  StopRepeat();
  repeat_timer_ = loop::AddTimer(kFirstRepeatMs, [this] {
    StopRepeat();
    repeat_timer_ = loop::AddTimer(kRepeatMs, [this] {
      // The part is looked up again at each tick: off the pressed part the timer runs on without
      // stepping, and stepping resumes when the pointer returns. Paging halts once the thumb lies
      // under the pointer.
      if (pressed_ != stNone && PartAt(last_point_.x, last_point_.y) == pressed_) Step(pressed_);
    });
    if (pressed_ != stNone && PartAt(last_point_.x, last_point_.y) == pressed_) Step(pressed_);
  });
  return true;
}

void TScrollTrack::MouseMove(int x, int y) {
  // Kept up to date outside a drag too, since the repeat callbacks read it.
  last_point_ = TPoint(x, y);
  if (pressed_ != stThumb) return;
  int thumb, length;
  ThumbSpan(thumb, length);
  int room = TrackLength() - length;
  if (room <= 0) return;
  int offset = (vertical_ ? y : x) - grab_offset_ - TrackStart();
  offset = std::clamp(offset, 0, room);
  int range = MaxPosition() - min_;
  // The inverse of ThumbSpan, with half of room added to round to the nearest position: for a room
  // of 152 and a range of 90, offset 77 gives 46.
  int target = min_ + static_cast<int>((static_cast<long long>(offset) * range + room / 2) / room);
  MoveBy(target - position_);
}

void TScrollTrack::MouseUp() {
  StopRepeat();
  if (pressed_ == stNone) return;
  pressed_ = stNone;
  Repaint();
}

void TScrollTrack::StopRepeat() {
  if (repeat_timer_) loop::RemoveTimer(repeat_timer_);
  repeat_timer_ = 0;
}

}  // namespace vcl
