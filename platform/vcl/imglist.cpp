// The image list: equal-sized pictures with their masks, cut from strips.
#include "platform/vcl/imglist.h"

#include <cairo.h>

namespace vcl {

// Keeps pictures of one size as ARGB32 surfaces that the list owns and destroys. Bitmaps are cut
// up pixel by pixel in AddPieces, where a callback decides what is transparent; PNG strips are cut
// by cairo in AddSurfacePieces, which keeps their alpha. Draw paints a picture from its surface,
// and GetBitmap goes through Draw. Set the size before adding pictures, since a change of size
// empties the list.
TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList() { Clear(); }

void TCustomImageList::SetWidth(int w) {
  // Setting the present width keeps the pictures. Zero and negative widths are ignored, so the
  // divisions by width_ when a strip is cut stay valid.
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

// Pictures after index move down by one, so indexes held elsewhere for them no longer fit. An
// index out of range is ignored.
void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  cairo_surface_destroy(images_[index]);
  images_.erase(images_.begin() + index);
}

int TCustomImageList::AddPieces(TBitmap* image, const std::function<bool(int, int)>& transparent) {
  if (!image || image->Empty()) return -1;
  int first = Count();
  // Only whole pieces count, but at least one: with width_ 16, an image 40 wide gives two pieces
  // and its last 8 columns are left out, while one 10 wide still gives one.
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
        // A negative colour from Pixel counts as transparent whatever the callback would say. The
        // callback gets strip coordinates, not those within the piece.
        if (c < 0 || transparent(sx, y)) {
          row[x] = 0;
        } else {
          TColor rgb = ColorToRGB(c);
          // TColor holds red in the low byte and ARGB32 holds blue there, so the two swap:
          // 0x0000FF (red) becomes 0xFFFF0000. With alpha at 255 the premultiplied colour equals
          // the plain one.
          row[x] = 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        }
      }
    }
    // Cairo must be told that the pixels were written behind its back before it draws from the
    // surface.
    cairo_surface_mark_dirty(s);
    images_.push_back(s);
  }
  return first;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  return AddPieces(image, [mask](int x, int y) {
    if (!mask || mask->Empty()) return false;
    TColor c = mask->Canvas()->Pixel(x, y);
    // A negative mask pixel leaves the image pixel opaque.
    return c >= 0 && ColorToRGB(c) == clWhite;
  });
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
  // Tested here as well as in AddPieces, because the key colour may be read from the image first.
  if (!image || image->Empty()) return -1;
  TColor key =
      maskColor == clDefault ? image->Canvas()->Pixel(0, image->Height() - 1) : ColorToRGB(maskColor);
  return AddPieces(image, [image, key](int x, int y) { return image->Canvas()->Pixel(x, y) == key; });
}

int TCustomImageList::AddSurfacePieces(cairo_surface_t* strip) {
  int first = Count();
  int w = cairo_image_surface_get_width(strip), h = cairo_image_surface_get_height(strip);
  int pieces = std::max(1, w / width_);
  for (int p = 0; p < pieces; ++p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_t* cr = cairo_create(s);
    // Shifts the strip left so that piece p starts at column 0: with width_ 16, piece 1 shows
    // strip columns 16 to 31.
    cairo_set_source_surface(cr, strip, -p * width_, 0);
    // Limited to what the strip covers; the rest of the new surface stays transparent. A strip 10
    // wide fills 10 of 16 columns.
    cairo_rectangle(cr, 0, 0, std::min(width_, w - p * width_), std::min(height_, h));
    cairo_fill(cr);
    cairo_destroy(cr);
    images_.push_back(s);
  }
  return first;
}

int TCustomImageList::AddPngStrip(TStream& stream) {
  cairo_surface_t* strip = ReadPngSurface(stream);
  int first = AddSurfacePieces(strip);
  // The pieces are copies drawn from the strip, so it can go now.
  cairo_surface_destroy(strip);
  return first;
}

int TCustomImageList::AddPngStrip(const AnsiString& path) {
  TMemoryStream stream;
  stream.LoadFromFile(path);
  return AddPngStrip(stream);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
  if (!canvas || index < 0 || index >= Count()) return;
  TRect source(0, 0, width_, height_), dest(x, y, x + width_, y + height_);
  if (enabled) {
    canvas->DrawSurface(images_[index], source, dest);
    return;
  }
  // Grey by luminance at half strength (premultiplied pixels stay valid).
  cairo_surface_t* grey = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  cairo_surface_flush(images_[index]);
  cairo_surface_flush(grey);
  for (int row = 0; row < height_; ++row) {
    // The stride of grey serves for the source too: both surfaces have the same format and width.
    auto* from =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(images_[index]) +
                                          static_cast<size_t>(row) * cairo_image_surface_get_stride(grey));
    auto* to = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(grey) +
                                           static_cast<size_t>(row) * cairo_image_surface_get_stride(grey));
    for (int col = 0; col < width_; ++col) {
      uint32_t p = from[col];
      uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      uint32_t l = (r * 30 + g * 59 + b * 11) / 100;
      // Opaque red 0xFFFF0000 has l = 255 * 30 / 100 = 76 and becomes 0x7F262626. The weights add
      // up to 100, so l never exceeds a when the source is validly premultiplied, and halving both
      // keeps it so.
      to[col] = ((a / 2) << 24) | ((l / 2) << 16) | ((l / 2) << 8) | (l / 2);
    }
  }
  cairo_surface_mark_dirty(grey);
  canvas->DrawSurface(grey, source, dest);
  cairo_surface_destroy(grey);
}

void TCustomImageList::GetBitmap(int index, TBitmap* bitmap) {
  if (!bitmap || index < 0 || index >= Count()) return;
  bitmap->SetSize(width_, height_);
  // Draw blends over what is already there, so the white has to be laid down first.
  bitmap->Canvas()->Brush()->SetColor(clWhite);
  bitmap->Canvas()->FillRect(TRect(0, 0, width_, height_));
  Draw(bitmap->Canvas(), 0, 0, index);
}

}  // namespace vcl
