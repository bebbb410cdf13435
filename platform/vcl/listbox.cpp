// The list box: its lines, the chosen line, scrolling, painting, mouse and keys.
#include "platform/vcl/listbox.h"

#include <algorithm>

#include "platform/vcl/bevel.h"

namespace vcl {

namespace {

// The sunken frame's width.
constexpr int kListFrame = 2;

}  // namespace

// The items, the scroll bar, top_index_ and item_index_ have to agree; Relayout is where they are
// brought back in line after a change of lines, size or position. The items and the bar are
// created in the initialiser list because SetBounds below already runs Relayout, which uses both.
TCustomListBox::TCustomListBox(TComponent* owner)
    : TCustomControl(owner), items_(new TStringList), bar_(new TScrollTrack(/*vertical=*/true)) {
  SetColor(clWindow);
  SetTabStop(true);
  SetBounds(0, 0, 121, 97);
  items_->OnChange = [this](TStrings*) {
    Relayout();
    Invalidate();
  };
  bar_->OnInvalidate = [this] { InvalidateRect(bar_->Bounds()); };
  bar_->OnChange = [this](int position) {
    top_index_ = position;
    Invalidate();
  };
}

// Members are destroyed after this body, so the handler is unhooked first: a change raised by the
// dying list would otherwise call back into a control that is half gone.
TCustomListBox::~TCustomListBox() {
  Destroying();
  items_->OnChange = nullptr;
}

// Leaves the control's font selected on the canvas. The two extra pixels are the one above and the
// one below the text that Paint leaves.
int TCustomListBox::ItemHeight() {
  Canvas()->SetFont(Font());
  return Canvas()->TextHeight("Ag") + 2;
}

TRect TCustomListBox::LinesRect() {
  TRect r(kListFrame, kListFrame, Width() - kListFrame, Height() - kListFrame);
  if (bar_->Visible()) r.Right = bar_->Bounds().Left;
  return r;
}

// Counts whole lines only: at height 97 with 15-pixel lines, 93 / 15 gives 6, and the partial
// seventh is painted but not counted.
int TCustomListBox::VisibleLines() { return std::max(1, (Height() - 2 * kListFrame) / ItemHeight()); }

void TCustomListBox::Relayout() {
  if (IsDestroying()) return;
  int visible = VisibleLines();
  int count = Count();
  if (count > visible)
    bar_->SetBounds(TRect(Width() - kListFrame - kScrollBarSize, kListFrame, Width() - kListFrame,
                          Height() - kListFrame));
  else
    bar_->SetBounds(TRect());
  // With 10 lines and 6 visible the top line stops at 4, so the last page is full. An empty list
  // brings the top to 0 and, on the next line, the choice to -1.
  top_index_ = std::clamp(top_index_, 0, std::max(0, count - visible));
  item_index_ = std::min(item_index_, count - 1);
  bar_->SetParams(0, std::max(0, count - 1), visible);
  bar_->SetPosition(top_index_);
}

void TCustomListBox::SetBounds(int left, int top, int width, int height) {
  TCustomControl::SetBounds(left, top, width, height);
  Relayout();
}

void TCustomListBox::SetTopIndex(int index) {
  top_index_ = index;
  Relayout();
  Invalidate();
}

void TCustomListBox::SetItemIndex(int index) {
  index = std::clamp(index, -1, Count() - 1);
  if (index >= 0) {
    // Into view: at the top when above, at the bottom when below.
    int visible = VisibleLines();
    if (index < top_index_) top_index_ = index;
    if (index >= top_index_ + visible) top_index_ = index - visible + 1;
  }
  item_index_ = index;
  Relayout();
  Invalidate();
}

void TCustomListBox::Choose(int index) {
  index = std::clamp(index, Count() > 0 ? 0 : -1, Count() - 1);
  bool changed = index != item_index_;
  SetItemIndex(index);
  if (changed) TCustomControl::Click();
}

// A press and release tell nothing more: OnClick tells of a new choice.
void TCustomListBox::Click() {}

// Only y counts. A point above the lines gives the top line, and one below the visible area can
// give a line that is not shown yet, which dragging relies on.
int TCustomListBox::ItemAtPos(TPoint p, bool existing) {
  TRect lines = LinesRect();
  int index = p.y < lines.Top ? top_index_ : top_index_ + (p.y - lines.Top) / ItemHeight();
  if (index < Count()) return index;
  return existing ? -1 : Count();
}

void TCustomListBox::Paint() {
  // Line height depends on the font, so the layout is worked out afresh before the lines are
  // measured and drawn.
  Relayout();
  TCanvas& c = *Canvas();
  DrawSunkenFrame(c, ClientRect());
  TRect lines = LinesRect();
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(Color());
  c.FillRect(lines);
  // Keeps a partial last row off the frame. The clip is lifted again before the scroll bar is
  // painted, since the bar lies outside this rectangle.
  c.IntersectClipRect(lines);
  c.SetFont(Font());
  int h = ItemHeight();
  for (int i = top_index_; i < Count(); ++i) {
    TRect row(lines.Left, lines.Top + (i - top_index_) * h, lines.Right,
              lines.Top + (i - top_index_ + 1) * h);
    if (row.Top >= lines.Bottom) break;
    bool chosen = i == item_index_;
    c.Brush()->SetColor(chosen ? clHighlight : Color());
    c.FillRect(row);
    c.Font()->SetColor(!Enabled() ? clGrayText : chosen ? clHighlightText : Font()->Color());
    // Text goes over the row's fill without a background of its own; the solid style is restored
    // below for the next row's fill.
    c.Brush()->SetStyle(bsClear);
    c.TextOut(row.Left + 2, row.Top + 1, items_->Strings(i));
    c.Brush()->SetStyle(bsSolid);
    if (chosen && Focused()) c.DrawFocusRect(row);
  }
  // With the focus and no line chosen, the first line shown wears the frame.
  if (Focused() && item_index_ < 0) c.DrawFocusRect(TRect(lines.Left, lines.Top, lines.Right, lines.Top + h));
  c.ResetClip();
  if (bar_->Visible()) bar_->Paint(c);
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  if (CanFocus() && !Focused()) SetFocus();
  // The bar gets the press first; once it takes it, moves go to the bar until the left button is
  // released.
  if (bar_->Visible() && bar_->MouseDown(x, y)) {
    bar_tracking_ = true;
    return;
  }
  int index = ItemAtPos(TPoint(x, y), /*existing=*/true);
  if (index >= 0) Choose(index);
  // Set even when the press hit no line, so a drag that starts below the last line can still
  // choose.
  selecting_ = true;
}

void TCustomListBox::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  if (bar_tracking_) {
    bar_->MouseMove(x, y);
    return;
  }
  if (!selecting_) return;
  // Dragged above or below the lines, the choice moves on and scrolls.
  TRect lines = LinesRect();
  int index = y < lines.Top ? item_index_ - 1 : ItemAtPos(TPoint(x, std::min(y, lines.Bottom)), false);
  if (index >= 0) Choose(index);
}

void TCustomListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    if (bar_tracking_) bar_->MouseUp();
    bar_tracking_ = false;
    selecting_ = false;
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

bool TCustomListBox::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // Division comes first, so whole notches count: a delta of 240 at 3 lines a notch moves the top
  // up by 6. Relayout keeps the result in range.
  SetTopIndex(top_index_ - wheelDelta / 120 * Mouse->WheelScrollLines());
  return true;
}

void TCustomListBox::DefaultKeyDown(Word& key, TShiftState) {
  // A page is one line less than what fits, so one line of the old page stays in view: 5 when 6
  // fit.
  int page = std::max(1, VisibleLines() - 1);
  switch (key) {
    case VK_UP: Choose(item_index_ - 1); break;
    case VK_DOWN: Choose(item_index_ + 1); break;
    case VK_PRIOR: Choose(item_index_ - page); break;
    case VK_NEXT: Choose(item_index_ + page); break;
    case VK_HOME: Choose(0); break;
    case VK_END: Choose(Count() - 1); break;
    // Other keys leave with their code intact; a handled one is set to 0 below, even if the choice
    // could not move.
    default: return;
  }
  key = 0;
}

void TCustomListBox::DefaultKeyPress(char& key) {
  // The cast keeps accented letters, which are negative where char is signed, from being taken for
  // control characters.
  if (static_cast<unsigned char>(key) < ' ' || Count() == 0) return;
  // The next line after the chosen one that starts with the character.
  char wanted = AnsiUpperChar(key);
  for (int step = 1; step <= Count(); ++step) {
    int i = (item_index_ + step) % Count();
    const AnsiString& text = items_->Strings(i);
    if (!text.IsEmpty() && AnsiUpperChar(text[1]) == wanted) {
      Choose(i);
      break;
    }
  }
  key = 0;
}

// Gaining or losing the focus needs a repaint because Paint draws the focus rectangle only while
// the control is focused.
void TCustomListBox::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void TCustomListBox::DoExit() {
  Invalidate();
  TCustomControl::DoExit();
}

}  // namespace vcl
