// TQarnImage: the zoomable metafile picture, its painting and zoom protocol.
#include "print/qarn_image.h"

#include <algorithm>
#include <utility>

#include "framework/utilitiescomuni.h"
#include "platform/vcl/metafile.h"
#include "print/absorb_errors.h"

namespace qarngrafica {

using namespace vcl;

namespace {
constexpr int kShadow = 6;
}

TQarnImage::TQarnImage(TComponent* owner) : TCustomControl(owner), picture_(std::make_unique<TPicture>()) {
  SetDoubleBuffered(true);
}

TQarnImage::~TQarnImage() = default;

void TQarnImage::Zoom(int left, int top, int right, int bottom) {
  zoom_left_ = left;
  zoom_top_ = top;
  zoom_right_ = right;
  zoom_bottom_ = bottom;
  AbsorbErrors([&] { TControl::Repaint(); });
}

void TQarnImage::SetOriginalPicture(const TPicture* picture) {
  AbsorbErrors([&] {
    if (picture) picture_->Assign(*picture);
    Repaint();
  });
}

void TQarnImage::Repaint() {
  AbsorbErrors([&] {
    TGraphic* graphic = picture_->Graphic();
    if (!graphic) return;
    // A metafile with a size but nothing drawn is still a page: it shows
    // empty and white.
    const auto* page = dynamic_cast<const TMetafile*>(graphic);
    if (page ? page->Empty() && (page->MMWidth() <= 0 || page->MMHeight() <= 0) : graphic->Empty()) return;
    if (!page) {
      // A bitmap or photo becomes a metafile holding it at its own size,
      // so that it is shown (and zoomed) like any other picture.
      TMetafile drawing;
      drawing.SetWidth(graphic->Width());
      drawing.SetHeight(graphic->Height());
      {
        TMetafileCanvas canvas(&drawing, nullptr);
        canvas.Draw(0, 0, graphic);
      }
      picture_->SetGraphic(&drawing);
    }
    TMetafile* metafile = picture_->Metafile();
    original_width_ = metafile->MMWidth();
    original_height_ = metafile->MMHeight();
    zoom_left_ = 0;
    zoom_top_ = 0;
    zoom_right_ = original_width_;
    zoom_bottom_ = original_height_;
    TControl::Repaint();
  });
}

void TQarnImage::Paint() {
  if (busy_) return;
  PushMouseWait();
  busy_ = true;
  AbsorbErrors([&] { PaintPicture(); });
  busy_ = false;
  ClearMouseWait();
}

void TQarnImage::PaintPicture() {
  TGraphic* graphic = picture_->Graphic();
  if (!graphic) return;
  const int w = ClientWidth(), h = ClientHeight();
  const int cx = w / 2, cy = h / 2;
  if (zoom_right_ < zoom_left_) std::swap(zoom_left_, zoom_right_);
  if (zoom_bottom_ < zoom_top_) std::swap(zoom_top_, zoom_bottom_);
  int zw = zoom_right_ - zoom_left_, zh = zoom_bottom_ - zoom_top_;
  if (w == 0 || h == 0 || zw == 0 || zh == 0) return;

  // Fit the window to the control's shape around its centre.
  const int zcx0 = (zoom_left_ + zoom_right_) / 2, zcy0 = (zoom_top_ + zoom_bottom_) / 2;
  if (static_cast<long long>(zw) * h < static_cast<long long>(zh) * w) {
    zw = MulDiv(zh, w, h);
    zoom_left_ = zcx0 - zw / 2;
    zoom_right_ = zoom_left_ + zw;
  } else {
    zh = MulDiv(zw, h, w);
    zoom_top_ = zcy0 - zh / 2;
    zoom_bottom_ = zoom_top_ + zh;
  }
  const int zcx = (zoom_left_ + zoom_right_) / 2, zcy = (zoom_top_ + zoom_bottom_) / 2;
  const int offX = cx - MulDiv(zcx, w, zw), offY = cy - MulDiv(zcy, h, zh);
  const TRect p(offX, offY, offX + MulDiv(original_width_, w, zw), offY + MulDiv(original_height_, h, zh));

  UpdateScrollBars();

  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clSilver);
  if (p.Top > 0) c->FillRect(TRect(0, 0, w, p.Top));
  if (p.Right < w) c->FillRect(TRect(p.Right, 0, w, h));
  if (p.Bottom < h) c->FillRect(TRect(0, p.Bottom, w, h));
  if (p.Left > 0) c->FillRect(TRect(0, 0, p.Left, h));

  c->Brush()->SetColor(clWhite);
  c->FillRect(p);
  // The metafile's own size is left alone: it is what OriginalWidth and
  // OriginalHeight are read from at the next Repaint.
  c->StretchDraw(p, graphic);
  c->Brush()->SetColor(clBlue);
  c->FrameRect(p);
  c->Brush()->SetColor(clSilver);
  c->FillRect(TRect(p.Right, p.Top + kShadow, p.Right + kShadow, p.Bottom + kShadow));
  c->FillRect(TRect(p.Left + kShadow, p.Bottom, p.Right + kShadow, p.Bottom + kShadow));
  c->Brush()->SetColor(clWhite);
}

void TQarnImage::UpdateScrollBars() {
  auto update = [](TScrollBar* bar, int size, int position) {
    AbsorbErrors([&] {
      // A bar is touched only when something changes: changing it repaints
      // it, and a repaint pending while this paint lets messages run would
      // paint the picture again, and again.
      const int page = size / 20, small = size / 20, large = size / 4;
      const int shown = std::max(0, std::min(position, size));
      if (bar->Min() == 0 && bar->Max() == size && bar->PageSize() == page && bar->Position() == shown &&
          bar->SmallChange() == small && bar->LargeChange() == large)
        return;
      bar->SetPageSize(0);
      bar->SetParams(position, 0, size);
      bar->SetSmallChange(small);
      bar->SetLargeChange(large);
      bar->SetPageSize(page);
    });
  };
  if (scroll_vertical_) update(scroll_vertical_, original_height_, zoom_top_);
  if (scroll_horizontal_) update(scroll_horizontal_, original_width_, zoom_left_);
}

void TQarnImage::Selezione() {
  TCanvas* c = Canvas();
  TPenMode mode = c->Pen()->Mode();
  c->Pen()->SetMode(pmNotMerge);
  c->MoveTo(selection_.Left, selection_.Top);
  c->LineTo(selection_.Right, selection_.Top);
  c->LineTo(selection_.Right, selection_.Bottom);
  c->LineTo(selection_.Left, selection_.Bottom);
  c->LineTo(selection_.Left, selection_.Top);
  c->Pen()->SetMode(mode);
}

void TQarnImage::MouseDown(TMouseButton button, TShiftState, int x, int y) {
  if (button == mbLeft) {
    dragging_ = true;
    selection_ = TRect(x, y, x, y);
    Selezione();
  } else if (button == mbMiddle && dragging_) {
    // The middle button cancels the drag; its band goes with it.
    dragging_ = false;
    Selezione();
  }
}

void TQarnImage::MouseMove(TShiftState, int x, int y) {
  if (!dragging_ || busy_) return;
  busy_ = true;
  Selezione();
  selection_.Right = x;
  selection_.Bottom = y;
  Selezione();
  busy_ = false;
}

void TQarnImage::MouseUp(TMouseButton button, TShiftState, int, int) {
  // Only the left button ends a zoom: releasing another one while dragging
  // leaves the drag going.
  if (busy_ || !dragging_ || button != mbLeft) return;
  dragging_ = false;
  Selezione();
  const int w = ClientWidth(), h = ClientHeight();
  if (w == 0) return;
  AbsorbErrors([&] {
    if (h != 0) {
      const int xs = zoom_right_ - zoom_left_, ys = zoom_bottom_ - zoom_top_;
      const TRect& s = selection_;
      zoom_left_ += MulDiv(s.Left, xs, w);
      zoom_right_ = zoom_left_ + MulDiv(s.Right - s.Left, xs, w);
      zoom_top_ += MulDiv(s.Top, ys, h);
      zoom_bottom_ = zoom_top_ + MulDiv(s.Bottom - s.Top, ys, h);
    }
    if (zoom_left_ == zoom_right_ || zoom_top_ == zoom_bottom_)
      Repaint();
    else
      TControl::Repaint();
  });
}

}  // namespace qarngrafica
