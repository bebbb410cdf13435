// The progress bar: position within its range, stepping, horizontal and vertical drawing.
#include <algorithm>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/property.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

TProgressBar::TProgressBar(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 150, 16); }

void TProgressBar::SetMin(int v) {
  if (v == min_) return;
  min_ = v;
  max_ = std::max(max_, min_);
  position_ = std::clamp(position_, min_, max_);
  Invalidate();
}

void TProgressBar::SetMax(int v) {
  if (v == max_) return;
  max_ = v;
  min_ = std::min(min_, max_);
  position_ = std::clamp(position_, min_, max_);
  Invalidate();
}

void TProgressBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  Invalidate();
}

void TProgressBar::StepIt() {
  int next = position_ + step_;
  SetPosition(next > max_ ? min_ : next);
}

void TProgressBar::StepBy(int delta) { SetPosition(position_ + delta); }

void TProgressBar::SetSmooth(bool s) {
  SetProperty(smooth_, s, [this] { Invalidate(); });
}

void TProgressBar::SetOrientation(TProgressBarOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

void TProgressBar::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(r);
  r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  bool vertical = orientation_ == pbVertical;
  int length = vertical ? r.Height() : r.Width();
  int range = max_ - min_;
  if (range <= 0 || length <= 0) return;
  int filled = MulDiv(length, position_ - min_, range);
  c->Brush()->SetColor(clHighlight);
  // A piece of the bar from offset a to b along it (from the left, or up
  // from the bottom).
  auto piece = [&](int a, int b) {
    return vertical ? TRect(r.Left, r.Bottom - b, r.Right, r.Bottom - a)
                    : TRect(r.Left + a, r.Top, r.Left + b, r.Bottom);
  };
  if (smooth_) {
    c->FillRect(piece(0, filled));
    return;
  }
  // Blocks as the platform draws them: two thirds of the thickness wide,
  // two pixels apart; a block shows once the position reaches into it.
  int thickness = vertical ? r.Width() : r.Height();
  int block = std::max(2, thickness * 2 / 3);
  for (int a = 0; a < filled; a += block + 2) c->FillRect(piece(a, std::min(a + block, length)));
}

}  // namespace vcl
