// TQarnPrinter: conversions between dmm and the pixels of the current
// canvas, the page after orientation, and the preparation of a canvas.
#include <cmath>

#include "framework/utilitiesgrafiche.h"
#include "platform/printer/printer.h"
#include "print/qarn_printer.h"

namespace qarngrafica {

using namespace vcl;

namespace {

// A length in dmm rounded to the nearest multiple of step when step > 0;
// false when the result no longer fits an int.
bool Stepped(long long value, int step, int& out) {
  if (step > 0) value = RoundToStep(value, step);
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<int>(value);
  return true;
}

// A floating-point length truncated toward zero; -1, as an overflowing
// MulDiv gives, when it is no int (a zero zoom, for one).
int Truncated(double v) {
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return -1;
  return static_cast<int>(v);
}

}  // namespace

int TQarnPrinter::DmmToPixelX(int dmm, int step) const {
  int v;
  return Stepped(dmm, step, v) ? MulDiv(v, dpi_x_, 254) : -1;
}

int TQarnPrinter::DmmToPixelY(int dmm, int step) const {
  int v;
  return Stepped(dmm, step, v) ? MulDiv(v, dpi_y_, 254) : -1;
}

int TQarnPrinter::PixelToDmmX(int px, int step) const {
  int v;
  return Stepped(MulDiv(px, 254, dpi_x_), step, v) ? v : -1;
}

int TQarnPrinter::PixelToDmmY(int px, int step) const {
  int v;
  return Stepped(MulDiv(px, 254, dpi_y_), step, v) ? v : -1;
}

int TQarnPrinter::ZoomToPixels(int dmm, int step, int dpi, double zoom) const {
  int v;
  if (!Stepped(dmm, step, v)) return -1;
  return Truncated(static_cast<double>(v) * dpi / (254.0 * zoom));
}

int TQarnPrinter::ZoomDmmToPixelX(int dmm, int step) const {
  return ZoomToPixels(dmm, step, dpi_x_, page_zoom_width_);
}

int TQarnPrinter::ZoomDmmToPixelY(int dmm, int step) const {
  return ZoomToPixels(dmm, step, dpi_y_, page_zoom_height_);
}

int TQarnPrinter::GetRealPageWidth() const { return page_orientation_ ? page_height_dmm_ : page_width_dmm_; }

int TQarnPrinter::GetRealPageHeight() const { return page_orientation_ ? page_width_dmm_ : page_height_dmm_; }

int TQarnPrinter::GetPageWidthPixels() const { return MulDiv(GetRealPageWidth(), dpi_x_, 254); }

int TQarnPrinter::GetPageHeightPixels() const { return MulDiv(GetRealPageHeight(), dpi_y_, 254); }

int TQarnPrinter::SetPageFromDefaultPrinter() {
  TPrinter device;
  device.SetOrientation(device.DefaultOrientation());
  int horizontal = device.GetDeviceCaps(HORZSIZE) * 10, vertical = device.GetDeviceCaps(VERTSIZE) * 10;
  bool landscape = device.Orientation() == poLandscape;
  // The sheet is kept in portrait terms.
  page_width_dmm_ = landscape ? vertical : horizontal;
  page_height_dmm_ = landscape ? horizontal : vertical;
  page_orientation_ = landscape ? 1 : 0;
  return page_orientation_;
}

void TQarnPrinter::ComputeMarginsPx() {
  margin_left_px_ = ZoomDmmToPixelX(page_left_margin_);
  margin_top_px_ = ZoomDmmToPixelY(page_top_margin_);
  margin_right_px_ = ZoomDmmToPixelX(page_right_margin_);
  margin_bottom_px_ = ZoomDmmToPixelY(page_bottom_margin_);
}

void TQarnPrinter::SetLayoutDpi(int dpi) {
  layout_dpi_ = std::max(dpi, 0);
  needs_compute_ = true;
}

void TQarnPrinter::SetCanvas(TCanvas* canvas, int widthPx, int heightPx) {
  draw_target_ = std::make_unique<clsCanvasQarnPrinter>(this);
  if (!canvas) return;
  canvas->Brush()->SetStyle(bsSolid);

  // A canvas of another resolution than the layout's takes the layout's
  // for the time it is drawn on, and the world transform scales what is
  // drawn back to its own pixels. A canvas already given the layout's
  // resolution (a print lays out, then draws its pages) keeps its scale.
  if (scaled_canvas_ != canvas) {
    // Every drawing and print gives its canvas back (ResetCanvas); one
    // still named here is not touched, as it may be gone.
    scaled_canvas_ = nullptr;
    device_scale_x_ = device_scale_y_ = 1.0;
    const int ownX = canvas->DpiX() > 0 ? canvas->DpiX() : 96,
              ownY = canvas->DpiY() > 0 ? canvas->DpiY() : 96;
    if (layout_dpi_ > 0 && (ownX != layout_dpi_ || ownY != layout_dpi_)) {
      scaled_canvas_ = canvas;
      scaled_dpi_x_ = canvas->DpiX();
      scaled_dpi_y_ = canvas->DpiY();
      scaled_font_ppi_ = canvas->Font()->PixelsPerInch();
      device_scale_x_ = static_cast<double>(ownX) / layout_dpi_;
      device_scale_y_ = static_cast<double>(ownY) / layout_dpi_;
      canvas->SetDpi(layout_dpi_, layout_dpi_);
      canvas->Font()->SetPixelsPerInch(layout_dpi_);
    }
  }
  const bool scaled = device_scale_x_ != 1.0 || device_scale_y_ != 1.0;

  if (auto_zoom_) {
    int content = GetContentWidthDmm(), sheet = GetRealPageWidth();
    if (content != 0 && sheet != 0) {
      double z = (sheet - page_left_margin_ - page_right_margin_) / (content + 10.0);
      page_zoom_width_ = page_zoom_height_ = std::min(z, 1.0);
    }
  }
  bool zoomed = page_zoom_width_ != 1.0 || page_zoom_height_ != 1.0;
  if (zoomed || scaled) {
    TRect clip = canvas->ClipRect();
    canvas->FillRect(TRect(0, 0, clip.Width() + 1, clip.Height() + 1));
    TXForm scale;
    scale.eM11 = page_zoom_width_ * device_scale_x_;
    scale.eM22 = page_zoom_height_ * device_scale_y_;
    canvas->SetWorldTransform(scale);
  }

  dpi_x_ = canvas->DpiX() > 0 ? canvas->DpiX() : 96;
  dpi_y_ = canvas->DpiY() > 0 ? canvas->DpiY() : 96;
  int width, height;
  if (printing_to_device_) {
    TRect clip = canvas->ClipRect();
    width = widthPx ? widthPx : clip.Width();
    height = heightPx ? heightPx : clip.Height();
  } else {
    // The page's own size is in the layout's pixels already; a size given
    // is in the canvas's.
    const int pageW = DmmToPixelX(GetRealPageWidth()), pageH = DmmToPixelY(GetRealPageHeight());
    width = widthPx ? Truncated(widthPx / device_scale_x_) : pageW;
    height = heightPx ? Truncated(heightPx / device_scale_y_) : pageH;
    SetBounds(Left(), Top(), widthPx ? widthPx : Truncated(pageW * device_scale_x_),
              heightPx ? heightPx : Truncated(pageH * device_scale_y_));
  }
  if (printing_to_device_ && (widthPx || heightPx)) {
    width = Truncated(width / device_scale_x_);
    height = Truncated(height / device_scale_y_);
  }
  // Under the zoom the page holds more logical pixels than device ones; a
  // clip box is logical already.
  if (zoomed && (!printing_to_device_ || widthPx || heightPx)) {
    width = Truncated(width / page_zoom_width_);
    height = Truncated(height / page_zoom_height_);
  }

  ComputeMarginsPx();
  content_width_px_ = width - margin_left_px_ - margin_right_px_;
  content_height_px_ = height - margin_top_px_ - margin_bottom_px_;
  if (!remark_.IsEmpty()) {
    canvas->SetFont(remark_font_.get());
    content_height_px_ -= canvas->TextHeight("M");
  }
  content_rect_px_ = TRect(margin_left_px_, margin_top_px_, margin_left_px_ + content_width_px_,
                           margin_top_px_ + content_height_px_);
  inside_margins_px_ = TRect(DmmToPixelX(inside_margin_left_), DmmToPixelY(inside_margin_top_),
                             DmmToPixelX(inside_margin_right_), DmmToPixelY(inside_margin_bottom_));
  draw_target_->Set(canvas, content_rect_px_, inside_margins_px_);

  canvas->FillRect(canvas->ClipRect());
  canvas->SetTextTransparent();

  for (int i = 0; i < styles_.Count(); ++i) {
    TQarnStyle* style = styles_.GetItem(i);
    if (!style || !style->Pen) continue;
    int w = DmmToPixelY(style->PenWidthDmm);
    style->Pen->SetWidth(w > 0 ? w : 1);
  }
}

void TQarnPrinter::ResetCanvas(TCanvas* canvas) {
  if (!canvas) return;
  canvas->SetWorldTransform(TXForm());
  if (canvas == scaled_canvas_) {
    canvas->SetDpi(scaled_dpi_x_, scaled_dpi_y_);
    canvas->Font()->SetPixelsPerInch(scaled_font_ppi_);
    scaled_canvas_ = nullptr;
  }
}

}  // namespace qarngrafica
