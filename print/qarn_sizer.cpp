// TQarnSizer: the sizing handle, its grab regions and its grid.
#include "print/qarn_sizer.h"

#include <algorithm>

#include "print/absorb_errors.h"

namespace qarngrafica {

using namespace vcl;

namespace {

// The pointer shape over each grab region, by region number.
constexpr TCursor kRegionCursors[9] = {crSizeAll,  crSizeNWSE, crSizeNS,   crSizeNESW, crSizeWE,
                                       crSizeNWSE, crSizeNS,   crSizeNESW, crSizeWE};

// A point of from's client area in to's client area (either may be absent:
// a control without a parent has no coordinates but its own).
TPoint Convert(TPoint p, const TWinControl* from, const TWinControl* to) {
  // Both sides having the same parent, the point already fits. Otherwise it passes through screen
  // coordinates, and an absent side skips its half of the trip.
  if (from == to) return p;
  if (from) p = from->ClientToScreen(p);
  if (to) p = to->ScreenToClient(p);
  return p;
}

}  // namespace

TQarnSizer::TQarnSizer(TComponent* owner) : TCustomControl(owner) {
  Brush()->SetColor(clRed);
  Brush()->SetStyle(bsDiagCross);
}

void TQarnSizer::SetSize(int n) {
  if (n != size_ && n > 0 && n < 100) {
    size_ = n;
    Invalidate();
  }
}

void TQarnSizer::SetGridSize(int n) {
  if (n >= 1) grid_size_ = n;
}

// Integer division drops the remainder, so with a grid of 8 both 13 and 8 give 8, and -13 gives
// -8.
int TQarnSizer::Grid(int v) const { return grid_size_ < 2 ? v : grid_size_ * (v / grid_size_); }

// The left and top bands are tested first, so they win when the handle is too small to hold both
// bands. With size 5 in a handle of 100 by 60, the point (97, 30) falls in column 2 and row 1,
// which is region 4.
int TQarnSizer::Direction(int x, int y) const {
  const int s = size_, w = Width(), h = Height();
  const int column = x <= s ? 0 : (x >= w - s ? 2 : 1);
  const int row = y <= s ? 0 : (y >= h - s ? 2 : 1);
  static constexpr int kRegions[3][3] = {{1, 2, 3}, {8, 0, 4}, {7, 6, 5}};
  return kRegions[row][column];
}

void TQarnSizer::SetLinkedControl(TControl* c) {
  if (c == linked_) return;
  // The link stays empty while SetBounds runs below. Resize would otherwise pass the new rectangle
  // on to the control that was linked before.
  linked_ = nullptr;
  if (!c) return;
  TPoint p = Convert(TPoint(c->Left(), c->Top()), c->Parent(), Parent());
  SetBounds(p.x, p.y, c->Width(), c->Height());
  SetReference(linked_, c);
}

void TQarnSizer::ResizeLinkedControl() {
  AbsorbErrors([&] {
    if (!linked_) return;
    // This is the reverse of the conversion in SetLinkedControl, so the handle and the control may
    // have different parents.
    TPoint p = Convert(TPoint(Left(), Top()), Parent(), linked_->Parent());
    linked_->SetBounds(p.x, p.y, Width(), Height());
  });
}

void TQarnSizer::DeleteLinkedControl() {
  AbsorbErrors([&] {
    if (!linked_) return;
    TControl* c = linked_;
    // Cleared before the control is taken apart, so that nothing running during its removal
    // reaches it through the link.
    linked_ = nullptr;
    c->SetParent(nullptr);
    delete c;
    Hide();
  });
}

void TQarnSizer::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == linked_) linked_ = nullptr;
}

void TQarnSizer::Paint() {
  AbsorbErrors([&] {
    TCanvas* c = Canvas();
    c->SetBrush(Brush());
    c->FillRect(ClientRect());
    const int s = size_, w = Width(), h = Height();
    const int mx = (w - s) / 2, my = (h - s) / 2;
    // The recall puts the hatch brush back when the block ends, so the solid black is used for the
    // squares alone.
    TBrushRecall keep(c->Brush());
    c->Brush()->SetColor(clBlack);
    c->Brush()->SetStyle(bsSolid);
    for (TPoint p : {TPoint(0, 0), TPoint(mx, 0), TPoint(w - s, 0), TPoint(w - s, my), TPoint(w - s, h - s),
                     TPoint(mx, h - s), TPoint(0, h - s), TPoint(0, my)})
      c->FillRect(TRect(p.x, p.y, p.x + s, p.y + s));
  });
}

void TQarnSizer::Resize() {
  TCustomControl::Resize();
  ResizeLinkedControl();
}

void TQarnSizer::DoStartDrag(TDragObject*& dragObject) {
  TCustomControl::DoStartDrag(dragObject);
  ResizeLinkedControl();
}

void TQarnSizer::DoEndDrag(TObject* target, int x, int y) {
  TCustomControl::DoEndDrag(target, x, y);
  ResizeLinkedControl();
}

void TQarnSizer::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  press_ = TPoint(x, y);
  // State 1 means a drag is under way. Pressing another button ends it, and a second left press
  // during a drag keeps the region chosen at its start.
  if (button != mbLeft) {
    state_ = 0;
  } else if (state_ == 0) {
    region_ = Direction(x, y);
    state_ = 1;
  }
}

void TQarnSizer::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
  AbsorbErrors([&] {
    if (state_ == 1) {
      Drag(x, y);
    } else {
      int region = Direction(x, y);
      SetCursor(region >= 0 && region <= 8 ? kRegionCursors[region] : crHandPoint);
    }
  });
}

void TQarnSizer::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
  if (state_ == 1) state_ = 0;
}

// x and y are relative to the handle, gx and gy to its parent. Moving a left or top edge snaps its
// position in the parent, while moving a right or bottom edge snaps the width or height itself.
void TQarnSizer::Drag(int x, int y) {
  int l = Left(), t = Top(), w = Width(), h = Height();
  const int gx = x + l, gy = y + t;
  int n, m;
  switch (region_) {
    case 0:
      // The press point is subtracted so that the handle keeps its place under the pointer.
      // Pressed at 10 with Left 40, a pointer at x 23 gives 63 - 10 = 53, snapped to 48.
      l = Grid(gx - press_.x);
      t = Grid(gy - press_.y);
      break;
    case 1:
      n = Grid(gx);
      m = Grid(gy);
      // The size takes up what the edge moves, so the opposite edge stays put; it must be computed
      // before l and t change. With l 40, w 50 and gx 29, n is 24 and w 66, and the right edge
      // remains at 90.
      w += l - n;
      h += t - m;
      l = n;
      t = m;
      break;
    case 2:
      m = Grid(gy);
      h += t - m;
      t = m;
      break;
    case 3:
      m = Grid(gy);
      w = Grid(x);
      h += t - m;
      t = m;
      break;
    case 4: w = Grid(x); break;
    case 5:
      w = Grid(x);
      h = Grid(y);
      break;
    case 6: h = Grid(y); break;
    case 7:
      n = Grid(gx);
      h = Grid(y);
      w += l - n;
      l = n;
      break;
    case 8:
      n = Grid(gx);
      w += l - n;
      l = n;
      break;
  }
  SetBounds(l, t, std::max(w, 1), std::max(h, 1));
  // A plain move leaves the size alone and so does not count on Resize; the linked control is made
  // to follow here.
  if (region_ == 0) ResizeLinkedControl();
}

}  // namespace qarngrafica
