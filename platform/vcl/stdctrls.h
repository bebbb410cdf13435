// Standard controls that the system's Parts use: the label and the scroll
// bar.
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/hotkey.h"

namespace vcl {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// Draws width nested one-pixel frames inside rect, topColor on the top and
// left edges and bottomColor on the others, and leaves rect as the area
// inside them.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

// A caption drawn in the label's font, placed by Alignment (horizontally)
// and Layout (vertically), over the label's Color unless Transparent. Line
// breaks in the caption start new lines; with WordWrap, lines are also
// broken between words to fit the label's width. With ShowAccelChar (the
// default) "&" marks the accelerator letter. With AutoSize the label takes
// the size of its caption (with WordWrap, only its height).
class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool a);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool w);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool s);
  void SetCaption(const AnsiString& c) override;

 protected:
  // Fills the background unless transparent, draws the caption and leaves
  // the canvas brush clear.
  void Paint() override;
  void AdjustSize();

 private:
  // The caption's lines as they are drawn, at the label's width.
  std::vector<AnsiString> Lines(TCanvas* canvas) const;
  int LineWidth(TCanvas* canvas, const AnsiString& line) const;

  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool transparent_ = false;
  bool auto_size_ = true;
  bool word_wrap_ = false;
  bool show_accel_char_ = true;
};

// A path as a line of room pixels in font shows it: whole when it fits,
// else its end (the file or folder itself and its nearest folders) after
// "...", cut at a '/' when one leaves enough, as a person reads a path
// from its end.
AnsiString FitPath(const TFont* font, const std::string& path, int room);

class TLabel : public TCustomLabel {
 public:
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode {
  scLineUp,
  scLineDown,
  scPageUp,
  scPageDown,
  scPosition,
  scTrack,
  scTop,
  scBottom,
  scEndScroll
};
using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, int& scrollPos)>;

// A scroll bar: arrows at both ends move by SmallChange (repeating while
// held), a press on the track moves by LargeChange towards the pointer,
// the thumb (as long as PageSize allows) follows a drag. The arrow keys,
// Page Up/Down, Home and End work it when it has the focus. Each move
// raises OnScroll, which may change the new position, then sets Position,
// which raises OnChange when it changed. Positions run from Min to
// Max - PageSize + 1 (to Max without a page).
class TScrollBar : public TCustomControl {
 public:
  explicit TScrollBar(TComponent* owner);
  ~TScrollBar() override;

  TScrollBarKind Kind() const { return kind_; }
  // Turns the bar, swapping its width and height.
  void SetKind(TScrollBarKind k);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // Throws EInvalidOperation "Scroll bar property out of range" when max
  // is below min or below the page size; the position is clamped to
  // min..max.
  void SetParams(int position, int min, int max);
  void SetMin(int v) { SetParams(position_, v, max_); }
  void SetMax(int v) { SetParams(position_, min_, v); }
  void SetPosition(int v) { SetParams(v, min_, max_); }
  int SmallChange() const { return small_change_; }
  void SetSmallChange(int v) { small_change_ = v; }
  int LargeChange() const { return large_change_; }
  void SetLargeChange(int v) { large_change_ = v; }
  // Throws EInvalidOperation when larger than Max - Min + 1.
  int PageSize() const { return page_size_; }
  void SetPageSize(int v);

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  bool TakesDoubleClicks() const override { return false; }
  // Raises OnChange.
  virtual void Change();
  // Raises OnScroll, then moves to the position it leaves.
  virtual void Scroll(TScrollCode code, int& scrollPos);

 private:
  enum Part { kNone, kLessArrow, kMoreArrow, kLessTrack, kMoreTrack, kThumb };
  // Length of the bar along its kind, thickness across it.
  int Length() const { return kind_ == sbHorizontal ? Width() : Height(); }
  int Thickness() const { return kind_ == sbHorizontal ? Height() : Width(); }
  int Along(int x, int y) const { return kind_ == sbHorizontal ? x : y; }
  int Arrow() const;
  int LastPosition() const;
  // The thumb's start and length along the track, in pixels.
  void Thumb(int& start, int& length) const;
  Part PartAt(int along) const;
  void Step(Part part);
  void ScrollTo(TScrollCode code, int position);
  void StopRepeat();

  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int small_change_ = 1;
  int large_change_ = 1;
  int page_size_ = 0;
  Part pressed_ = kNone;
  int grab_offset_ = 0;
  int last_along_ = 0;
  int repeat_timer_ = 0;
};

}  // namespace vcl
