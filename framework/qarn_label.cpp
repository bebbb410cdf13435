// The caption label: a shadowed caption over a tiled picture.
#include "framework/qarn_label.h"

#include "framework/utilitiesgrafiche.h"

namespace qarnapp {

using vcl::TCanvas;

TQarnLabel::TQarnLabel(vcl::TComponent* owner) : vcl::TLabel(owner) {}

void TQarnLabel::SetShadowColor(vcl::TColor c) {
  shadow_color_ = c;
  Invalidate();
}

void TQarnLabel::SetShadowWidth(int w) {
  shadow_width_ = w;
  Invalidate();
}

void TQarnLabel::Paint() {
  try {
    vcl::TLabel::Paint();
    if (IsDestroying()) return;
    TCanvas* c = Canvas();
    if (Image) PaintPicture(Image->Picture(), c, /*tile=*/true);
    c->SetFont(Font());
    c->Brush()->SetStyle(vcl::bsClear);
    int textWidth = c->TextWidth(Caption());
    int x = Alignment() == vcl::taRightJustify ? Width() - textWidth
            : Alignment() == vcl::taCenter     ? (Width() - textWidth) / 2
                                               : 0;
    // The custom caption always starts at the top, whatever the Layout.
    const int y = 0;
    c->Font()->SetColor(shadow_color_);
    for (int i = 1; i <= shadow_width_; ++i) c->TextOut(x + i, y + i, Caption());
    c->Font()->SetColor(Font()->Color());
    c->TextOut(x, y, Caption());
  } catch (const std::exception&) {
    // A label that cannot draw leaves its area as it is.
  }
}

}  // namespace qarnapp
