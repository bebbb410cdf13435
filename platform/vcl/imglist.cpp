// The image list: equal-sized pictures with their masks, cut from strips.
#include "platform/vcl/imglist.h"

#include <cairo.h>

namespace vcl {

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList() { Clear(); }

void TCustomImageList::SetWidth(int w) {
  if (w == width_ || w <= 0) return;
  width_ = w;
  Clear();
}

void TCustomImageList::SetHeight(int h) {
  if (h == height_ || h <= 0) return;
  height_ = h;
  Clear();
}

void TCustomImageList::Clear() {
  for (cairo_surface_t* s : images_) cairo_surface_destroy(s);
  images_.clear();
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  cairo_surface_destroy(images_[index]);
  images_.erase(images_.begin() + index);
}

int TCustomImageList::AddPieces(TBitmap* image, const std::function<bool(int, int)>& transparent) {
  if (!image || image->Empty()) return -1;
  int first = Count();
  int pieces = std::max(1, image->Width() / width_);
  for (int p = 0; p < pieces; ++p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width_; ++x) {
        int sx = p * width_ + x;
        TColor c = image->Canvas()->Pixel(sx, y);
        if (c < 0 || transparent(sx, y)) {
          row[x] = 0;
        } else {
          TColor rgb = ColorToRGB(c);
          row[x] = 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        }
      }
    }
    cairo_surface_mark_dirty(s);
    images_.push_back(s);
  }
  return first;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  return AddPieces(image, [mask](int x, int y) {
    if (!mask || mask->Empty()) return false;
    TColor c = mask->Canvas()->Pixel(x, y);
    return c >= 0 && ColorToRGB(c) == clWhite;
  });
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
  if (!image || image->Empty()) return -1;
  TColor key =
      maskColor == clDefault ? image->Canvas()->Pixel(0, image->Height() - 1) : ColorToRGB(maskColor);
  return AddPieces(image, [image, key](int x, int y) { return image->Canvas()->Pixel(x, y) == key; });
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool) {
  if (!canvas || index < 0 || index >= Count()) return;
  canvas->DrawSurface(images_[index], TRect(0, 0, width_, height_), TRect(x, y, x + width_, y + height_));
}

void TCustomImageList::GetBitmap(int index, TBitmap* bitmap) {
  if (!bitmap || index < 0 || index >= Count()) return;
  bitmap->SetSize(width_, height_);
  bitmap->Canvas()->Brush()->SetColor(clWhite);
  bitmap->Canvas()->FillRect(TRect(0, 0, width_, height_));
  Draw(bitmap->Canvas(), 0, 0, index);
}

}  // namespace vcl
