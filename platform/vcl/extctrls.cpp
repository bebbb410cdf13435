// The timer, the picture control, panels, shapes, paint boxes and splitters.
#include "platform/vcl/extctrls.h"

#include "platform/vcl/actnlist.h"
#include "platform/vcl/event_loop.h"
#include "platform/vcl/property.h"

namespace vcl {

// Implements a timer and several visual controls on top of the event loop and the control base
// classes. Setters store a value and then start what depends on it: the timer registers anew, a
// panel realigns its children, drawn controls invalidate themselves, and Paint later reads the
// stored fields. Owned pictures, pens and brushes reach the same repaint through their OnChange
// handlers. The splitter keeps drag state between mouse events: MouseDown picks the sibling and
// measures the room, MouseMove resizes it, MouseUp ends the drag.
TTimer::TTimer(TComponent* owner) : TComponent(owner) { Update(); }

TTimer::~TTimer() {
  // The loop's callback captures this, so it must be removed before the object goes.
  if (id_) loop::RemoveTimer(id_);
}

void TTimer::SetInterval(int ms) {
  SetProperty(interval_, ms, [this] { Update(); });
}

void TTimer::SetEnabled(bool e) {
  SetProperty(enabled_, e, [this] { Update(); });
}

// Restarts the period, as the platform's timers do when changed.
void TTimer::Update() {
  if (id_) loop::RemoveTimer(id_);
  id_ = 0;
  if (enabled_ && interval_ > 0) id_ = loop::AddTimer(interval_, [this] { Timer(); });
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(new TPicture) {
  SetBounds(0, 0, 105, 105);
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() { Destroying(); }

void TImage::PictureChanged() {
  if (TGraphic* g = picture_->Graphic()) {
    // The handler sits on the graphic, not on the picture, so it is set again for whichever
    // graphic the picture now holds.
    g->OnChange = [this](TObject*) { Invalidate(); };
    if (transparent_ != g->Transparent()) g->SetTransparent(transparent_);
  }
  if (auto_size_ && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  Invalidate();
}

void TImage::SetTransparent(bool t) {
  transparent_ = t;
  if (TGraphic* g = picture_->Graphic()) g->SetTransparent(t);
  Invalidate();
}

void TImage::SetStretch(bool s) {
  SetProperty(stretch_, s, [this] { Invalidate(); });
}

void TImage::SetCenter(bool c) {
  SetProperty(center_, c, [this] { Invalidate(); });
}

void TImage::SetAutoSize(bool a) {
  auto_size_ = a;
  // Turning AutoSize on fits the control to the present picture at once; turning it off keeps the
  // current bounds.
  PictureChanged();
}

TCanvas* TImage::Canvas() {
  TGraphic* g = picture_->Graphic();
  if (g && !dynamic_cast<TBitmap*>(g))
    throw EInvalidGraphicOperation("Can only modify an image if it contains a bitmap");
  TBitmap* b = picture_->Bitmap();
  if (b->Empty()) b->SetSize(Width(), Height());
  return b->Canvas();
}

void TImage::Paint() {
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  TRect dest(0, 0, g->Width(), g->Height());
  // Stretch wins over Center. Centring a graphic 25 wide in a control 105 wide gives (105 - 25) /
  // 2 = 40 to 65; one 205 wide starts at -50, so both sides are cut equally.
  if (stretch_)
    dest = ClientRect();
  else if (center_)
    dest = TRect((Width() - g->Width()) / 2, (Height() - g->Height()) / 2,
                 (Width() - g->Width()) / 2 + g->Width(), (Height() - g->Height()) / 2 + g->Height());
  // Named with its class because TImage::Canvas hides it and would return the canvas of the
  // picture's own bitmap.
  TGraphicControl::Canvas()->StretchDraw(dest, g);
}

// ---- TCustomPanel ----

namespace {

void BevelColors(TBevelCut cut, TColor& top, TColor& bottom) {
  top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
  bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
}

}  // namespace

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 185, 41); }

void TCustomPanel::Relayout() {
  AlignControls();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut b) {
  SetProperty(bevel_outer_, b, [this] { Relayout(); });
}

void TCustomPanel::SetBevelInner(TBevelCut b) {
  SetProperty(bevel_inner_, b, [this] { Relayout(); });
}

void TCustomPanel::SetBevelWidth(int w) {
  if (w == bevel_width_ || w < 1) return;
  bevel_width_ = w;
  Relayout();
}

void TCustomPanel::SetBorderWidth(int w) {
  if (w == border_width_ || w < 0) return;
  border_width_ = w;
  Relayout();
}

void TCustomPanel::SetAlignment(TAlignment a) {
  SetProperty(alignment_, a, [this] { Invalidate(); });
}

void TCustomPanel::AdjustClientRect(TRect& rect) const {
  // Must equal what the frames in Paint take from each side, or children would cover the bevels.
  // With border 2, bevel width 1 and both bevels shown the inset is 2 + 1 + 1 = 4, so a 185 by 41
  // panel leaves 4, 4 to 181, 37.
  int inset = border_width_ + (bevel_outer_ != bvNone ? bevel_width_ : 0) +
              (bevel_inner_ != bvNone ? bevel_width_ : 0);
  rect = TRect(rect.Left + inset, rect.Top + inset, rect.Right - inset, rect.Bottom - inset);
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  TColor top, bottom;
  if (bevel_outer_ != bvNone) {
    BevelColors(bevel_outer_, top, bottom);
    // Frame3D also shrinks r by the width drawn, so the border, inner bevel, fill and caption each
    // start where the previous ring ended.
    Frame3D(c, r, top, bottom, bevel_width_);
  }
  Frame3D(c, r, Color(), Color(), border_width_);
  if (bevel_inner_ != bvNone) {
    BevelColors(bevel_inner_, top, bottom);
    Frame3D(c, r, top, bottom, bevel_width_);
  }
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  if (Caption().IsEmpty()) return;
  c->Brush()->SetStyle(bsClear);
  c->SetFont(Font());
  int h = c->TextHeight("W");
  // Measured without the hotkey mark, which is not drawn as a character and would push the text
  // off centre.
  int w = c->TextWidth(StripHotkey(Caption()));
  int x = alignment_ == taLeftJustify    ? r.Left
          : alignment_ == taRightJustify ? r.Right - w
                                         : (r.Left + r.Right - w) / 2;
  c->IntersectClipRect(r);
  DrawHotkeyText(c, x, (r.Top + r.Bottom - h) / 2, Caption(), /*showAccel=*/true);
  c->ResetClip();
}

// ---- TShape ----

TShape::TShape(TComponent* owner) : TGraphicControl(owner), pen_(new TPen), brush_(new TBrush) {
  SetBounds(0, 0, 65, 65);
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  brush_->OnChange = [this](TObject*) { Invalidate(); };
}

TShape::~TShape() { Destroying(); }

void TShape::SetShape(TShapeType s) {
  SetProperty(shape_, s, [this] { Invalidate(); });
}

void TShape::Paint() {
  TCanvas* c = Canvas();
  c->SetPen(pen_.get());
  c->SetBrush(brush_.get());
  // Half the pen lies outside the figure's outline, so the figure is inset
  // by it and still fits the control.
  int pw = pen_->Style() == psClear ? 0 : pen_->Width();
  // In a 65 by 65 control with pen 3, x is 1 and w is 65 - 3 + 1 = 63, so the figure spans 1 to
  // 64. The extra 1 makes up for the exclusive right and bottom edges.
  int x = pw / 2, y = x;
  int w = Width() - pw + 1, h = Height() - pw + 1;
  if (pw == 0) {
    w = Width();
    h = Height();
  }
  int s = std::min(w, h);
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  switch (shape_) {
    case stRectangle:
    case stSquare: c->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect:
    case stRoundSquare: c->RoundRect(x, y, x + w, y + h, s / 4, s / 4); break;
    case stEllipse:
    case stCircle: c->Ellipse(x, y, x + w, y + h); break;
  }
}

// ---- TPaintBox ----

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 105, 105); }

void TPaintBox::Paint() {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  c->Brush()->SetColor(Color());
  if (OnPaint) OnPaint(this);
}

// ---- TSplitter ----

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
  SetCursor(crHSplit);
}

void TSplitter::Resize() {
  // Only the two split pointers are swapped; any other cursor set on the splitter is kept.
  if (Cursor() == crHSplit || Cursor() == crVSplit) SetCursor(Beside() ? crHSplit : crVSplit);
  TGraphicControl::Resize();
}

TControl* TSplitter::FindControl() const {
  if (!Parent()) return nullptr;
  // The probe point lies just past the splitter's edge, on the side of the control it resizes: for
  // a left-aligned splitter at 100 it is x = 99.
  TPoint p(Left(), Top());
  switch (Align()) {
    case alLeft: --p.x; break;
    case alRight: p.x += Width(); break;
    case alTop: --p.y; break;
    case alBottom: p.y += Height(); break;
    default: return nullptr;
  }
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (c == this || !c->Visible() || !c->Enabled() || c->Align() != Align()) continue;
    TRect r = c->BoundsRect();
    // A closed control still touches the splitter.
    if (r.Width() == 0) (Align() == alLeft || Align() == alTop) ? --r.Left : ++r.Right;
    if (r.Height() == 0) (Align() == alLeft || Align() == alTop) ? --r.Top : ++r.Bottom;
    if (r.Contains(p)) return c;
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  control_ = FindControl();
  if (!control_) return;
  // Taken in parent coordinates because the splitter itself moves with each live resize, which
  // would shift its own x and y under the pointer.
  down_pos_ = ParentPos(x, y);
  old_size_ = Beside() ? control_->Width() : control_->Height();
  // The room: the parent less MinSize for the rest and less every other
  // control aligned along the same axis.
  max_size_ = (Beside() ? Parent()->ClientWidth() : Parent()->ClientHeight()) - min_size_;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (!c->Visible()) continue;
    bool along = Beside() ? (c->Align() == alLeft || c->Align() == alRight)
                          : (c->Align() == alTop || c->Align() == alBottom);
    if (along) max_size_ -= Beside() ? c->Width() : c->Height();
  }
  // The loop took off the resized control too, so its size is given back. Parent 400, MinSize 30,
  // control 100 and splitter 3 give 400 - 30 - 100 - 3 + 100 = 367.
  max_size_ += old_size_;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!control_) return;
  int delta = ParentPos(x, y) - down_pos_;
  if (Align() == alRight || Align() == alBottom) delta = -delta;
  int size = old_size_ + delta;
  // With MinSize 30, old size 100 and delta -80, the size 20 becomes 0 under AutoSnap and 30
  // without it.
  if (size < min_size_) size = auto_snap_ ? 0 : min_size_;
  // Applied after the minimum, so in a crowded parent the room left can hold the size below
  // MinSize.
  size = std::min(size, max_size_);
  bool accept = true;
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept || !control_) return;
  if (Beside())
    control_->SetWidth(size);
  else
    control_->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!control_) return;
  // Cleared before the event, so mouse moves that arrive while the handler runs no longer resize
  // anything.
  control_ = nullptr;
  if (OnMoved) OnMoved(this);
}

void TSplitter::Paint() {
  Canvas()->Brush()->SetStyle(bsSolid);
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

}  // namespace vcl
