// The label and the scroll bar.
#include "platform/vcl/stdctrls.h"

#include <algorithm>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/event_loop.h"
#include "platform/vcl/property.h"
#include "platform/vcl/scroll_track.h"

namespace vcl {

namespace {

// Splits at "\r\n", "\n" or "\r".
std::vector<AnsiString> SplitLines(const AnsiString& text) {
  // Starting with one empty line means empty text still yields a line, and a break at the end
  // yields an empty last one.
  std::vector<AnsiString> lines(1);
  for (int i = 1; i <= text.Length(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // Skips the second half of "\r\n", which would otherwise count as another break.
      if (c == '\r' && i < text.Length() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// A scroll bar's arrow buttons repeat after this, then at this period.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatPeriodMs = 50;

// A raised button face with a small triangle pointing along the bar.
void DrawArrowButton(TCanvas* c, const TRect& r, int direction, bool pressed, bool enabled) {
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(r);
  TRect inner = r;
  if (pressed)
    Frame3D(c, inner, clBtnShadow, clBtnShadow, 1);
  else
    Frame3D(c, inner, clBtnHighlight, cl3DDkShadow, 1);
  // A pressed button shifts its triangle one pixel right and down.
  int cx = (r.Left + r.Right) / 2 + (pressed ? 1 : 0), cy = (r.Top + r.Bottom) / 2 + (pressed ? 1 : 0);
  int s = std::max(2, std::min(r.Width(), r.Height()) / 4);
  std::vector<TPoint> tri;
  // 0 points left, 1 right, 2 up and anything else down.
  switch (direction) {
    case 0: tri = {TPoint(cx - s / 2, cy), TPoint(cx + s / 2, cy - s), TPoint(cx + s / 2, cy + s)}; break;
    case 1: tri = {TPoint(cx + s / 2, cy), TPoint(cx - s / 2, cy - s), TPoint(cx - s / 2, cy + s)}; break;
    case 2: tri = {TPoint(cx, cy - s / 2), TPoint(cx - s, cy + s / 2), TPoint(cx + s, cy + s / 2)}; break;
    default: tri = {TPoint(cx, cy + s / 2), TPoint(cx - s, cy - s / 2), TPoint(cx + s, cy - s / 2)}; break;
  }
  TColor mark = enabled ? clBtnText : clGrayText;
  c->Pen()->SetColor(mark);
  c->Brush()->SetColor(mark);
  c->Polygon(tri);
}

}  // namespace

// Draws width nested frames one pixel thick and leaves rect as the area inside them: (0, 0, 10,
// 10) with width 1 comes back as (1, 1, 9, 9).
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  // Right and bottom lie just past the rectangle, so they are pulled in to address its last pixels
  // and pushed out again after the loop.
  --rect.Bottom;
  --rect.Right;
  for (; width > 0; --width) {
    canvas->Pen()->SetColor(topColor);
    canvas->Polyline(
        {TPoint(rect.Left, rect.Bottom), TPoint(rect.Left, rect.Top), TPoint(rect.Right, rect.Top)});
    canvas->Pen()->SetColor(bottomColor);
    canvas->Polyline(
        {TPoint(rect.Right, rect.Top), TPoint(rect.Right, rect.Bottom), TPoint(rect.Left - 1, rect.Bottom)});
    rect = TRect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
  }
  ++rect.Bottom;
  ++rect.Right;
}

// ---- TCustomLabel ----

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 17);
  // The font decides the text's size. The Invalidate is for the case where the bounds do not
  // follow it, as with auto size off.
  Font()->OnChange = [this](TObject*) {
    AdjustSize();
    Invalidate();
  };
}

void TCustomLabel::SetAlignment(TAlignment a) {
  SetProperty(alignment_, a, [this] { Invalidate(); });
}

void TCustomLabel::SetLayout(TTextLayout l) {
  SetProperty(layout_, l, [this] { Invalidate(); });
}

void TCustomLabel::SetTransparent(bool t) {
  SetProperty(transparent_, t, [this] { Invalidate(); });
}

void TCustomLabel::SetAutoSize(bool a) {
  // Switching it off keeps the present bounds, since AdjustSize then returns at once.
  auto_size_ = a;
  AdjustSize();
}

void TCustomLabel::SetWordWrap(bool w) {
  if (w == word_wrap_) return;
  word_wrap_ = w;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool s) {
  if (s == show_accel_char_) return;
  show_accel_char_ = s;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetCaption(const AnsiString& c) {
  TGraphicControl::SetCaption(c);
  // Has to come after the base class has taken the caption, because Lines reads it back.
  AdjustSize();
}

int TCustomLabel::LineWidth(TCanvas* canvas, const AnsiString& line) const {
  int accel;
  // Measures the line as Paint draws it, so a hotkey mark that is not shown adds no width.
  return canvas->TextWidth(show_accel_char_ ? StripHotkey(line, accel) : line);
}

// AdjustSize and Paint both take their lines from here, so the height set matches the rows drawn.
// Explicit breaks are split first, then each line is wrapped to Width().
std::vector<AnsiString> TCustomLabel::Lines(TCanvas* canvas) const {
  std::vector<AnsiString> lines = SplitLines(Caption());
  if (!word_wrap_) return lines;
  std::vector<AnsiString> wrapped;
  for (const AnsiString& line : lines) {
    // Words go onto the line while they fit; a word wider than the label
    // stands on a line of its own.
    AnsiString current;
    int i = 1;
    while (i <= line.Length()) {
      // Each word is taken together with the spaces before it, so the gaps inside a line survive:
      // "ab  cd" is read as "ab" and "  cd".
      int end = i;
      while (end <= line.Length() && line[end] == ' ') ++end;
      while (end <= line.Length() && line[end] != ' ') ++end;
      AnsiString word = line.SubString(i, end - i);
      AnsiString candidate = current + word;
      // Trailing spaces do not count towards the width. The test for an empty current keeps an
      // overlong first word from leaving a blank line above it.
      if (!current.IsEmpty() && LineWidth(canvas, candidate.TrimRight()) > Width()) {
        wrapped.push_back(current.TrimRight());
        // The spaces at the break are dropped, so a wrapped line starts flush.
        current = word.TrimLeft();
      } else {
        current = candidate;
      }
      i = end;
    }
    // Pushed even when empty, so a blank line in the caption keeps its row.
    wrapped.push_back(current.TrimRight());
  }
  return wrapped;
}

void TCustomLabel::AdjustSize() {
  if (!auto_size_ || IsDestroying()) return;
  TCanvas* c = Canvas();
  c->SetFont(Font());
  std::vector<AnsiString> lines = Lines(c);
  int lineHeight = c->TextHeight(" ");
  int width = 0;
  // An empty line measures as one space, so a label without a caption does not shrink to zero
  // width.
  for (const AnsiString& line : lines) width = std::max(width, LineWidth(c, line.IsEmpty() ? " " : line));
  int height = lineHeight * static_cast<int>(lines.size());
  // The width is what the text was wrapped to, so only the height follows; changing it would move
  // the breaks.
  if (word_wrap_) {
    SetBounds(Left(), Top(), Width(), height);
    return;
  }
  // The right edge stays put for right-aligned labels, as the class library does.
  int left = alignment_ == taRightJustify ? Left() + Width() - width : Left();
  // A right-aligned label at 10 with width 60 that shrinks to 40 moves to 30, its right edge
  // staying at 70.
  SetBounds(left, Top(), width, height);
}

void TCustomLabel::Paint() {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  if (!transparent_) {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ClientRect());
  }
  // The text is drawn without a background, so a transparent label keeps what lies behind it.
  c->Brush()->SetStyle(bsClear);
  std::vector<AnsiString> lines = Lines(c);
  int lineHeight = c->TextHeight(" ");
  int total = lineHeight * static_cast<int>(lines.size());
  // Text taller than the label gives a negative start: 30 pixels of text centred in 20 begin at -5
  // and overhang both ends evenly.
  int y = layout_ == tlTop ? 0 : layout_ == tlBottom ? Height() - total : (Height() - total) / 2;
  for (const AnsiString& line : lines) {
    int w = LineWidth(c, line);
    int x = alignment_ == taLeftJustify ? 0 : alignment_ == taRightJustify ? Width() - w : (Width() - w) / 2;
    DrawHotkeyText(c, x, y, line, show_accel_char_);
    y += lineHeight;
  }
}

// ---- TScrollBar ----

TScrollBar::TScrollBar(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 121, 17);
  SetTabStop(true);
}

TScrollBar::~TScrollBar() {
  Destroying();
  // The repeat callbacks capture this, so they must not outlive the bar.
  StopRepeat();
}

void TScrollBar::SetKind(TScrollBarKind k) {
  if (k == kind_) return;
  kind_ = k;
  // Turning the bar swaps its sides: 121 by 17 becomes 17 by 121.
  SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

void TScrollBar::SetParams(int position, int min, int max) {
  // Tested before anything is stored, so a refused call leaves the bar as it was. A position
  // outside the range is clamped instead of refused.
  if (max < min || max < page_size_) throw EInvalidOperation("Scroll bar property out of range");
  position = std::clamp(position, min, max);
  bool changed = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  Invalidate();
  if (changed) Change();
}

void TScrollBar::SetPageSize(int v) {
  if (v == page_size_) return;
  // 0 is allowed and gives a thumb of fixed size; the upper limit is the number of positions, 101
  // for 0..100.
  if (v < 0 || v > max_ - min_ + 1) throw EInvalidOperation("Scroll bar property out of range");
  page_size_ = v;
  Invalidate();
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

// The handler gets scrollPos by reference, so it can alter or hold back a move before ScrollTo
// applies it.
void TScrollBar::Scroll(TScrollCode code, int& scrollPos) {
  if (OnScroll) OnScroll(this, code, scrollPos);
}

// A bar shorter than two square buttons shares its length between them: 20 long and 17 thick gives
// 10 each.
int TScrollBar::Arrow() const { return std::min(Thickness(), Length() / 2); }

// The last position that still shows a full page: 0..100 with a page of 11 stops at 90, while
// pages of 0 and 1 both reach 100.
int TScrollBar::LastPosition() const { return std::max(min_, max_ - std::max(page_size_ - 1, 0)); }

// Shared by painting, hit testing and dragging. A bar 121 long and 17 thick has a track of 87;
// with page size 0 the thumb is 17, leaving a room of 70, so position 50 of 0..100 starts it at 17
// + 35 = 52.
void TScrollBar::Thumb(int& start, int& length) const {
  int track = Length() - 2 * Arrow();
  int range = max_ - min_ + 1;
  length = page_size_ > 0 ? MulDiv(track, page_size_, range) : Thickness();
  length = std::min(track, std::max(length, kMinScrollThumb));
  int span = LastPosition() - min_;
  int room = track - length;
  start = Arrow() + (span > 0 ? MulDiv(room, position_ - min_, span) : 0);
  if (track < kMinScrollThumb) length = 0;  // too short for a thumb: arrows only
}

// Looks only along the bar, so a pointer that strays sideways during a press still counts as on
// its part, and one beyond an end counts as on that arrow.
TScrollBar::Part TScrollBar::PartAt(int along) const {
  if (along < Arrow()) return kLessArrow;
  if (along >= Length() - Arrow()) return kMoreArrow;
  int start, length;
  Thumb(start, length);
  if (length == 0) return kNone;
  if (along < start) return kLessTrack;
  if (along >= start + length) return kMoreTrack;
  return kThumb;
}

void TScrollBar::ScrollTo(TScrollCode code, int position) {
  // The handler sees a position already within reach, and what it leaves in pos is what the bar
  // takes.
  int pos = std::clamp(position, min_, LastPosition());
  Scroll(code, pos);
  if (!IsDestroying()) SetPosition(pos);
}

// Held buttons and keys share these moves, so each reports the same scroll code whichever way it
// was made.
void TScrollBar::Step(Part part) {
  switch (part) {
    case kLessArrow: ScrollTo(scLineUp, position_ - small_change_); break;
    case kMoreArrow: ScrollTo(scLineDown, position_ + small_change_); break;
    case kLessTrack: ScrollTo(scPageUp, position_ - large_change_); break;
    case kMoreTrack: ScrollTo(scPageDown, position_ + large_change_); break;
    default: break;
  }
}

void TScrollBar::StopRepeat() {
  if (repeat_timer_) loop::RemoveTimer(repeat_timer_);
  repeat_timer_ = 0;
}

void TScrollBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  int along = Along(x, y);
  last_along_ = along;
  pressed_ = PartAt(along);
  if (pressed_ == kThumb) {
    int start, length;
    Thumb(start, length);
    // Lets MouseMove keep the grabbed point of the thumb under the pointer.
    grab_offset_ = along - start;
    Invalidate();
    return;
  }
  Step(pressed_);
  Invalidate();
  // Held arrows and track repeat, the track only while the thumb has not
  // reached the pointer.
  StopRepeat();
  repeat_timer_ = loop::AddTimer(kRepeatDelayMs, [this] {
    loop::RemoveTimer(repeat_timer_);
    repeat_timer_ = loop::AddTimer(kRepeatPeriodMs, [this] {
      // Looked up afresh at each tick: a pointer off the pressed part pauses the stepping without
      // ending the timer, and coming back resumes it.
      Part now = PartAt(last_along_);
      if (pressed_ == now) Step(pressed_);
    });
  });
}

void TScrollBar::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  // Recorded for every move, not just drags, because the repeat timer compares it with the pressed
  // part.
  last_along_ = Along(x, y);
  if (pressed_ != kThumb) return;
  int start, length;
  Thumb(start, length);
  int room = Length() - 2 * Arrow() - length;
  int span = LastPosition() - min_;
  // A thumb that fills its track or a single position leaves nothing to drag, and room is the
  // divisor below.
  if (room <= 0 || span <= 0) return;
  // The inverse of Thumb: with a room of 70 and a span of 100, a thumb 35 pixels into the track
  // means position 50.
  int pos = min_ + MulDiv(last_along_ - grab_offset_ - Arrow(), span, room);
  pos = std::clamp(pos, min_, LastPosition());
  // Pointer moves too small to reach another position raise no scTrack.
  if (pos != position_) ScrollTo(scTrack, pos);
}

void TScrollBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (pressed_ == kNone) return;
  bool thumb = pressed_ == kThumb;
  // Cleared before the handlers below run, so they find the bar already released. A dropped thumb
  // reports scPosition first; scEndScroll closes every press that hit a part.
  pressed_ = kNone;
  StopRepeat();
  Invalidate();
  int pos = position_;
  if (thumb) ScrollTo(scPosition, pos);
  ScrollTo(scEndScroll, position_);
}

void TScrollBar::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  bool horizontal = kind_ == sbHorizontal;
  switch (key) {
    case VK_LEFT:
    case VK_UP:
      // Only the arrow keys along the bar move it: VK_UP on a horizontal bar does nothing, yet it
      // is still used up below.
      if ((key == VK_LEFT) == horizontal) Step(kLessArrow);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      if ((key == VK_RIGHT) == horizontal) Step(kMoreArrow);
      break;
    case VK_PRIOR: Step(kLessTrack); break;
    case VK_NEXT: Step(kMoreTrack); break;
    case VK_HOME: ScrollTo(scTop, min_); break;
    case VK_END: ScrollTo(scBottom, LastPosition()); break;
    // Leaves before key is cleared, so keys the bar has no use for stay available to others.
    default: return;
  }
  // A zero key marks the press as handled.
  key = 0;
}

void TScrollBar::Paint() {
  TCanvas* c = Canvas();
  int len = Length(), thick = Thickness(), arrow = Arrow();
  // Turns a stretch along the bar into a rectangle across its full thickness, so the drawing below
  // serves both kinds.
  auto box = [&](int from, int to) {
    return kind_ == sbHorizontal ? TRect(from, 0, to, thick) : TRect(0, from, thick, to);
  };
  // The track: the platform's light dither, drawn as a plain light grey.
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(RGB(0xE8, 0xE8, 0xE8));
  c->FillRect(ClientRect());
  int start, length;
  Thumb(start, length);
  if (pressed_ == kLessTrack || pressed_ == kMoreTrack) {
    c->Brush()->SetColor(cl3DDkShadow);
    c->FillRect(pressed_ == kLessTrack ? box(arrow, start) : box(start + length, len - arrow));
  }
  // A range with a single position looks disabled as well: grey arrows and no thumb.
  bool enabled = Enabled() && max_ > min_;
  int lessDir = kind_ == sbHorizontal ? 0 : 2, moreDir = kind_ == sbHorizontal ? 1 : 3;
  DrawArrowButton(c, box(0, arrow), lessDir, pressed_ == kLessArrow, enabled);
  DrawArrowButton(c, box(len - arrow, len), moreDir, pressed_ == kMoreArrow, enabled);
  if (length > 0 && enabled) {
    TRect t = box(start, start + length);
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(t);
    Frame3D(c, t, clBtnHighlight, cl3DDkShadow, 1);
  }
}

// Shortens from the left, longest result first: "/usr/share/a.txt" is tried whole, then as
// ".../share/a.txt", ".../a.txt", "...a.txt", and on with fewer letters of the file name. When
// nothing fits, "..." is returned even if it is wider than room.
AnsiString FitPath(const TFont* font, const std::string& path, int room) {
  // Never drawn on; the bitmap only supplies a canvas to measure text with.
  TBitmap measure;
  measure.SetSize(1, 1);
  TCanvas& c = *measure.Canvas();
  c.SetFont(font);
  if (c.TextWidth(AnsiString(path)) <= room) return AnsiString(path);
  auto tail = [&](size_t from) { return AnsiString("..." + path.substr(from)); };
  // The search starts at 1 because cutting at a leading slash would put the dots before the whole
  // path, which has already proved too wide.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (c.TextWidth(tail(slash)) <= room) return tail(slash);
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole text is treated as the
  // file name.
  for (size_t from = path.rfind('/') + 1; from < path.size(); ++from)
    if (c.TextWidth(tail(from)) <= room) return tail(from);
  return "...";
}

}  // namespace vcl
