// The timer and the picture control.
#include "platform/vcl/extctrls.h"

#include "platform/vcl/event_loop.h"

namespace vcl {

TTimer::TTimer(TComponent* owner) : TComponent(owner) { Update(); }

TTimer::~TTimer() {
  if (id_) loop::RemoveTimer(id_);
}

void TTimer::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::SetEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  Update();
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
  if (s == stretch_) return;
  stretch_ = s;
  Invalidate();
}

void TImage::SetCenter(bool c) {
  if (c == center_) return;
  center_ = c;
  Invalidate();
}

void TImage::SetAutoSize(bool a) {
  auto_size_ = a;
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
  if (stretch_)
    dest = ClientRect();
  else if (center_)
    dest = TRect((Width() - g->Width()) / 2, (Height() - g->Height()) / 2,
                 (Width() - g->Width()) / 2 + g->Width(), (Height() - g->Height()) / 2 + g->Height());
  TGraphicControl::Canvas()->StretchDraw(dest, g);
}

}  // namespace vcl
