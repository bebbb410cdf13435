// The label.
#include "platform/vcl/stdctrls.h"

namespace vcl {

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 17);
  Font()->OnChange = [this](TObject*) {
    AdjustSize();
    Invalidate();
  };
}

void TCustomLabel::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout l) {
  if (l == layout_) return;
  layout_ = l;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool t) {
  if (t == transparent_) return;
  transparent_ = t;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool a) {
  auto_size_ = a;
  AdjustSize();
}

void TCustomLabel::SetCaption(const AnsiString& c) {
  TGraphicControl::SetCaption(c);
  AdjustSize();
}

void TCustomLabel::AdjustSize() {
  if (!auto_size_ || IsDestroying()) return;
  Canvas()->SetFont(Font());
  TSize s = Canvas()->TextExtent(Caption().IsEmpty() ? AnsiString(" ") : Caption());
  // The right edge stays put for right-aligned labels, as the class library does.
  int left = alignment_ == taRightJustify ? Left() + Width() - s.cx : Left();
  SetBounds(left, Top(), s.cx, s.cy);
}

void TCustomLabel::Paint() {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  if (!transparent_) {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ClientRect());
  }
  c->Brush()->SetStyle(bsClear);
  TSize s = c->TextExtent(Caption());
  int x = alignment_ == taLeftJustify    ? 0
          : alignment_ == taRightJustify ? Width() - s.cx
                                         : (Width() - s.cx) / 2;
  int y = layout_ == tlTop ? 0 : layout_ == tlBottom ? Height() - s.cy : (Height() - s.cy) / 2;
  c->TextOut(x, y, Caption());
}

}  // namespace vcl
