// TBitmap: 32-bit pixels in a cairo image surface, with a second copy of the
// rows in the layout of a 1- or 24-bit pixel format for ScanLine; whichever
// copy was written last is the truth and the other is rebuilt on demand.
// BMP files are read and written here byte by byte (little-endian), PNG
// through cairo.
#include <cairo.h>

#include <cstring>

#include "platform/vcl/graphics.h"

namespace vcl {

namespace {

// Holds a picture in one cairo surface and converts to and from row bytes, BMP and PNG around it.
// Drawing reaches the surface through the bitmap's canvas, while direct pixel access goes through
// ScanLine, which returns either the surface's own rows or the raw copy, depending on the format.
// Three flags carry the state between them: raw_valid_ (the raw rows match), surface_stale_ (the
// raw rows may be newer) and surface_dirty_ (the surface was written behind cairo's back). Code
// that reads the surface calls SyncSurface first, and code that replaces it goes through Reset.
// Loaders check sizes before they allocate an image, and end with Changed.
const char kInvalidBitmap[] = "Bitmap image is not valid";

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// The top byte is shifted as unsigned because a value of 128 or more would not fit a signed int
// after a shift by 24.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

// Rows are found by cairo's own stride in bytes, which may exceed four times the width. Flush the
// surface before touching the pixels directly and mark it dirty after writing them.
uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                     static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
}

// Brightness in thousandths, the weights adding up to 1000. A grey of 128 gives 128000 and counts
// as white, 127 as black; pure green (149685) is white, pure red (76245) black.
bool IsWhiteish(uint32_t p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r * 299 + g * 587 + b * 114 >= 128 * 1000;
}

// Value of a bit field (mask) scaled to 0..255.
uint8_t Field(uint32_t v, uint32_t mask) {
  // Without this test the loop below would never end, as a zero mask has no lowest set bit to
  // find.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  // The mask is by now shifted down to the field's largest value, and half of it is added to round
  // to nearest. With mask 0x7C00 the shift is 10 and the mask 31, so a field of 16 gives (16 * 255
  // + 15) / 31 = 132, and 31 gives 255.
  uint32_t x = (v >> shift) & mask;
  // 64-bit: a mask may be up to 32 bits wide.
  return static_cast<uint8_t>(mask == 255 ? x : (uint64_t{x} * 255 + mask / 2) / mask);
}

// The caller owns the surface returned. On failure cairo hands back an error surface rather than
// null, so the status is tested, and that surface is released before the throw.
cairo_surface_t* NewWhiteSurface(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw EInvalidGraphicOperation("Out of memory for a bitmap of " + IntToStr(w) + " x " + IntToStr(h));
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

}  // namespace

TCanvasTarget TBitmapCanvas::Target() {
  TCanvasTarget t;
  // Pending ScanLine writes must reach the surface before anything is drawn over them; left
  // pending, they would later be converted on top of the new drawing.
  bitmap_->SyncSurface();
  bitmap_->raw_valid_ = false;  // the caller is about to draw
  t.surface = bitmap_->surface_;
  t.clip = TRect(0, 0, bitmap_->width_, bitmap_->height_);
  return t;
}

void TBitmapCanvas::Changed() { bitmap_->Changed(); }

TBitmap::TBitmap() : canvas_(new TBitmapCanvas(this)) {}

TBitmap::~TBitmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

// Takes ownership of surface, which may be null for an empty bitmap, and releases the old one.
// Clearing the flags makes the new surface the truth, so raw rows of the old picture are not used
// again. format_ is left alone: callers that change it set it themselves after this call.
void TBitmap::Reset(cairo_surface_t* surface, int w, int h) {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = surface;
  width_ = w;
  height_ = h;
  raw_valid_ = false;
  surface_stale_ = false;
  surface_dirty_ = false;
}

// Negative sides count as 0, and a size with either side 0 has no surface at all. The part common
// to both sizes is kept and the rest is white: going from 100 x 100 to 150 x 50 copies 100 x 50
// pixels. The limits are tested before anything changes, with the product in 64 bits so that it
// can't overflow.
void TBitmap::SetSize(int w, int h) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (w == width_ && h == height_) return;
  if (w > TBitmap::kMaxSide || h > TBitmap::kMaxSide || static_cast<long long>(w) * h > TBitmap::kMaxPixels)
    throw EInvalidGraphicOperation("Bitmap too large (" + IntToStr(w) + " x " + IntToStr(h) + ")");
  SyncSurface();
  cairo_surface_t* fresh = nullptr;
  if (w > 0 && h > 0) {
    fresh = NewWhiteSurface(w, h);
    if (surface_) {
      cairo_t* cr = cairo_create(fresh);
      cairo_set_source_surface(cr, surface_, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_rectangle(cr, 0, 0, std::min(w, width_), std::min(h, height_));
      cairo_fill(cr);
      cairo_destroy(cr);
    }
  }
  Reset(fresh, w, h);
  Changed();
}

// Rows are padded to a multiple of 4 bytes: 33 pixels of 1 bit take 8 bytes, 5 pixels of 24 bits
// take 16 rather than 15. Any format other than pf1bit gets the 24-bit layout.
int TBitmap::RawStride() const {
  if (format_ == pf1bit) return ((width_ + 31) / 32) * 4;
  return ((width_ * 3 + 3) / 4) * 4;
}

// Rebuilds the surface from the raw rows when they were written last.
void TBitmap::SyncSurface() {
  // ScanLine gave out a pointer into the surface's own pixels, so cairo must be told that they may
  // have changed before it uses them again.
  if (surface_dirty_ && surface_) {
    cairo_surface_mark_dirty(surface_);
    surface_dirty_ = false;
  }
  if (!surface_stale_ || !surface_) {
    surface_stale_ = false;
    return;
  }
  surface_stale_ = false;
  cairo_surface_flush(surface_);
  int stride = RawStride();
  for (int y = 0; y < height_; ++y) {
    uint32_t* dst = Row(surface_, y);
    const uint8_t* src = raw_.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width_; ++x) {
      if (format_ == pf1bit) {
        // The leftmost pixel is the top bit of its byte: pixel 10 is in byte 1, shifted down by 5.
        bool white = (src[x >> 3] >> (7 - (x & 7))) & 1;
        dst[x] = white ? 0xFFFFFFFFu : 0xFF000000u;
      } else {
        const uint8_t* p = src + x * 3;
        dst[x] = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
      }
    }
  }
  cairo_surface_mark_dirty(surface_);
}

// Rebuilds the raw rows from the surface when the surface was written last.
void TBitmap::SyncRaw() {
  // Stale surfaces come with valid raw rows, so this return also protects ScanLine writes that
  // have not reached the surface yet from being overwritten by older pixels.
  if (raw_valid_) return;
  int stride = RawStride();
  // Zeroing matters beyond the padding: the 1-bit branch below sets the bits of white pixels and
  // relies on the others being 0.
  raw_.assign(static_cast<size_t>(stride) * height_, 0);
  if (surface_) {
    cairo_surface_flush(surface_);
    for (int y = 0; y < height_; ++y) {
      const uint32_t* src = Row(surface_, y);
      uint8_t* dst = raw_.data() + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width_; ++x) {
        if (format_ == pf1bit) {
          if (IsWhiteish(src[x])) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else {
          dst[x * 3] = src[x] & 0xFF;
          dst[x * 3 + 1] = (src[x] >> 8) & 0xFF;
          dst[x * 3 + 2] = (src[x] >> 16) & 0xFF;
        }
      }
    }
  }
  raw_valid_ = true;
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
  if (f == format_) return;
  // Must run while format_ still describes the raw rows; after the change they would be decoded
  // with the wrong layout and stride.
  SyncSurface();
  format_ = f;
  raw_valid_ = false;
  // Going to 1 bit really reduces the picture: the surface is turned into bits by IsWhiteish and
  // rebuilt from them, so it shows plain black and white from here on. Other formats leave the
  // surface's colours as they are.
  if (f == pf1bit) {
    SyncRaw();
    surface_stale_ = true;
    SyncSurface();
  }
  Changed();
}

// The pointer may be written through, and what is written is picked up by the next sync. That sync
// clears the flag, so call ScanLine again before writing more, and don't keep the pointer across a
// resize, load or format change. Changed is not called here. The formats pf4bit, pf8bit and
// pf16bit, which a loaded file can set, end in the exception.
uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
  switch (format_) {
    case pfDevice:
    case pf32bit:
      SyncSurface();
      cairo_surface_flush(surface_);
      surface_dirty_ = true;
      return reinterpret_cast<uint8_t*>(Row(surface_, row));
    case pf1bit:
    case pf24bit:
      // SyncRaw comes first, so that the caller starts from the current picture; the surface then
      // counts as out of date even if the caller just reads.
      SyncRaw();
      surface_stale_ = true;
      return raw_.data() + static_cast<size_t>(row) * RawStride();
    default: throw EInvalidGraphicOperation("Scan lines are not available in this pixel format");
  }
}

// Hands out the bitmap's own surface, null when empty, and the bitmap still owns it. The raw rows
// are given up because the caller may draw on it.
cairo_surface_t* TBitmap::Surface() {
  SyncSurface();
  raw_valid_ = false;
  return surface_;
}

// clDefault stands for the bottom left pixel, looked up on each call, so the answer can change
// with the picture.
TColor TBitmap::TransparentColor() {
  if (transparent_color_ != clDefault) return transparent_color_;
  if (Empty()) return clNone;
  return canvas_->Pixel(0, height_ - 1);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
  if (!canvas || Empty()) return;
  SyncSurface();
  if (!Transparent()) {
    canvas->DrawSurface(surface_, TRect(0, 0, width_, height_), r);
    return;
  }
  // Colour keying: pixels of the transparent colour become fully transparent.
  TColor key = ColorToRGB(TransparentColor());
  // TColor keeps red in the low byte, the surface keeps blue there, so the outer bytes are
  // swapped: red is 0x0000FF as a TColor and 0xFF0000 as a pixel.
  uint32_t keyPixel = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
  cairo_surface_t* masked = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  cairo_surface_flush(surface_);
  cairo_surface_flush(masked);
  for (int y = 0; y < height_; ++y) {
    const uint32_t* src = Row(surface_, y);
    uint32_t* dst = Row(masked, y);
    // The match is exact, so a shade one step away stays visible. The top byte of src is masked
    // out of the comparison and set to 255 in the pixels kept, since the ARGB surface reads it as
    // opacity.
    for (int x = 0; x < width_; ++x) dst[x] = (src[x] & 0xFFFFFF) == keyPixel ? 0 : (src[x] | 0xFF000000u);
  }
  cairo_surface_mark_dirty(masked);
  canvas->DrawSurface(masked, TRect(0, 0, width_, height_), r);
  cairo_surface_destroy(masked);
}

void TBitmap::Assign(const TPersistent& source) {
  if (auto* b = dynamic_cast<const TBitmap*>(&source)) {
    if (b == this) return;
    // Syncing writes to the source's caches though its picture stays the same, hence the cast from
    // const.
    auto& src = const_cast<TBitmap&>(*b);
    src.SyncSurface();
    cairo_surface_t* copy = nullptr;
    if (src.surface_) {
      // The pixels are copied, so the two bitmaps share no surface afterwards. The copy is made
      // before Reset, and a failed allocation leaves this bitmap as it was.
      copy = NewWhiteSurface(src.width_, src.height_);
      cairo_t* cr = cairo_create(copy);
      cairo_set_source_surface(cr, src.surface_, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
    Reset(copy, src.width_, src.height_);
    format_ = src.format_;
    SetTransparent(src.Transparent());
    transparent_color_ = src.transparent_color_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::AssignTo(TPersistent& dest) const { TGraphic::AssignTo(dest); }

// ---- BMP ----

void TBitmap::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t size = stream.Size() - start;
  // 26 bytes are the 14 of the file header and the smallest information header of 12. The upper
  // limit keeps the size within the int that ReadBuffer is given.
  if (size < 26 || size > (1LL << 30)) throw EInvalidGraphic(kInvalidBitmap);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  stream.ReadBuffer(buf.data(), static_cast<int>(size));
  const uint8_t* d = buf.data();
  const size_t n = buf.size();
  if (d[0] != 'B' || d[1] != 'M') throw EInvalidGraphic(kInvalidBitmap);
  uint32_t offBits = Le32(d + 10);
  uint32_t headerSize = Le32(d + 14);
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    throw EInvalidGraphic(kInvalidBitmap);
  // The reads below go by headerSize, so the whole header must be present before any of its fields
  // is used.
  if (14 + static_cast<size_t>(headerSize) > n) throw EInvalidGraphic(kInvalidBitmap);
  const uint8_t* h = d + 14;
  int64_t width, height;
  int bits, planes;
  uint32_t compression = 0, colorsUsed = 0;
  if (headerSize == 12) {
    width = static_cast<int16_t>(Le16(h + 4));
    height = static_cast<int16_t>(Le16(h + 6));
    planes = Le16(h + 8);
    bits = Le16(h + 10);
  } else {
    width = static_cast<int32_t>(Le32(h + 4));
    height = static_cast<int32_t>(Le32(h + 8));
    planes = Le16(h + 12);
    bits = Le16(h + 14);
    compression = Le32(h + 16);
    colorsUsed = Le32(h + 32);
  }
  // A negative height says that the file's first row is the top one. The 64-bit type lets even the
  // lowest 32-bit value be negated.
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (planes != 1 || width <= 0 || height <= 0 || width > TBitmap::kMaxSide || height > TBitmap::kMaxSide ||
      width * height > TBitmap::kMaxPixels)
    throw EInvalidGraphic(kInvalidBitmap);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw EInvalidGraphic(kInvalidBitmap);
  bool bitFields = compression == 3 || compression == 6;
  if (compression != 0 && !(bitFields && (bits == 16 || bits == 32))) throw EInvalidGraphic(kInvalidBitmap);

  size_t after = 14 + headerSize;
  uint32_t rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
  if (bits == 32) rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF;
  if (bitFields) {
    const uint8_t* m = h + 40;
    // After a 40-byte header the masks are separate data and push the palette and pixels back; in
    // the longer headers they lie inside, at the same offset of 40. The 12-byte header can't get
    // here, as its compression stays 0.
    if (headerSize == 40) {
      m = d + after;
      after += compression == 6 ? 16 : 12;
    }
    if (after > n) throw EInvalidGraphic(kInvalidBitmap);
    rMask = Le32(m);
    gMask = Le32(m + 4);
    bMask = Le32(m + 8);
  }
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    // A count of 0 means a full palette, 16 entries for 4 bits; a count above that is refused.
    uint32_t entries = colorsUsed ? colorsUsed : (1u << bits);
    if (entries > (1u << bits)) throw EInvalidGraphic(kInvalidBitmap);
    size_t entrySize = headerSize == 12 ? 3 : 4;
    if (after + entries * entrySize > n) throw EInvalidGraphic(kInvalidBitmap);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = d + after + i * entrySize;
      palette.push_back(0xFF000000u | (e[2] << 16) | (e[1] << 8) | e[0]);
    }
    // Filling up to the full size makes every index the pixels can hold valid: a 4-bit file with
    // 10 colours gets 6 more entries of black, and no lookup below needs a check.
    palette.resize(1u << bits, 0xFF000000u);
    after += entries * entrySize;
  }
  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // Some writers leave the offset 0; an offset into the headers is corrupt.
  size_t dataStart = offBits ? offBits : after;
  // The order of the tests counts: dataStart is known to be at most n before it is subtracted, so
  // the unsigned difference can't wrap round. Once this passes, each row read below lies inside
  // the buffer.
  if (dataStart < 14 + static_cast<size_t>(headerSize) || dataStart > n ||
      stride * static_cast<size_t>(height) > n - dataStart)
    throw EInvalidGraphic(kInvalidBitmap);

  int w = static_cast<int>(width), hh = static_cast<int>(height);
  // The file has passed its checks by now, so a refused one leaves the bitmap as it was and no
  // surface to release.
  cairo_surface_t* s = NewWhiteSurface(w, hh);
  cairo_surface_flush(s);
  std::vector<uint8_t> raw1;
  size_t raw1Stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  if (bits == 1) raw1.assign(raw1Stride * hh, 0);
  for (int y = 0; y < hh; ++y) {
    // Rows are normally stored from the bottom up: with 3 rows, row 0 of the picture is row 2 of
    // the file.
    int fileRow = topDown ? y : hh - 1 - y;
    const uint8_t* src = d + dataStart + static_cast<size_t>(fileRow) * stride;
    uint32_t* dst = Row(s, y);
    if (bits == 1) std::memcpy(raw1.data() + y * raw1Stride, src, raw1Stride);
    for (int x = 0; x < w; ++x) {
      switch (bits) {
        case 1: dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        // Two pixels share a byte, the left one in the high half.
        case 4: dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: dst[x] = palette[src[x]]; break;
        case 16: {
          uint32_t v = Le16(src + x * 2);
          dst[x] = 0xFF000000u | (Field(v, rMask) << 16) | (Field(v, gMask) << 8) | Field(v, bMask);
          break;
        }
        case 24: dst[x] = 0xFF000000u | (src[x * 3 + 2] << 16) | (src[x * 3 + 1] << 8) | src[x * 3]; break;
        default: {
          uint32_t v = Le32(src + x * 4);
          dst[x] = 0xFF000000u | (Field(v, rMask) << 16) | (Field(v, gMask) << 8) | Field(v, bMask);
          break;
        }
      }
    }
  }
  cairo_surface_mark_dirty(s);
  Reset(s, w, hh);
  switch (bits) {
    case 1: format_ = pf1bit; break;
    case 4: format_ = pf4bit; break;
    case 8: format_ = pf8bit; break;
    case 16: format_ = pf16bit; break;
    case 24: format_ = pf24bit; break;
    default: format_ = pf32bit; break;
  }
  if (bits == 1) {
    // Keep the file's bits for ScanLine rather than a black-and-white guess.
    raw_ = std::move(raw1);
    // Must follow Reset, which clears the flag; otherwise the next SyncRaw would replace these
    // bits with ones judged by brightness.
    raw_valid_ = true;
  }
  Changed();
}

void TBitmap::SaveToStream(TStream& stream) {
  SyncSurface();
  // Formats other than pf1bit and pf32bit are written as 24 bits, so a picture loaded with 4, 8 or
  // 16 bits grows when saved.
  int bits = format_ == pf1bit ? 1 : format_ == pf32bit ? 32 : 24;
  size_t stride = ((static_cast<size_t>(width_) * bits + 31) / 32) * 4;
  uint32_t paletteBytes = bits == 1 ? 8 : 0;
  // The pixels start at byte 54, or at 62 when the two palette entries of 1-bit images come before
  // them.
  uint32_t offBits = 14 + 40 + paletteBytes;
  uint32_t imageBytes = static_cast<uint32_t>(stride * height_);
  std::vector<uint8_t> out;
  out.reserve(offBits + imageBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, offBits + imageBytes);
  Put32(out, 0);
  Put32(out, offBits);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width_));
  Put32(out, static_cast<uint32_t>(height_));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, 0);
  Put32(out, imageBytes);
  Put32(out, 3780);  // 96 dots per inch
  Put32(out, 3780);
  Put32(out, bits == 1 ? 2 : 0);
  Put32(out, 0);
  if (bits == 1) {
    // Entry 0 is black and entry 1 white, matching the bits SyncRaw makes, where 1 is white.
    Put32(out, 0x000000);
    Put32(out, 0xFFFFFF);
    SyncRaw();
  }
  if (surface_) cairo_surface_flush(surface_);
  std::vector<uint8_t> row(stride);
  // The height was written as positive, which promises rows from the bottom up.
  for (int y = height_ - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    if (bits == 1) {
      std::memcpy(row.data(), raw_.data() + static_cast<size_t>(y) * RawStride(),
                  std::min<size_t>(stride, RawStride()));
    } else {
      const uint32_t* src = Row(surface_, y);
      for (int x = 0; x < width_; ++x) {
        uint8_t* p = row.data() + static_cast<size_t>(x) * (bits / 8);
        p[0] = src[x] & 0xFF;
        p[1] = (src[x] >> 8) & 0xFF;
        p[2] = (src[x] >> 16) & 0xFF;
        if (bits == 32) p[3] = 0;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  stream.WriteBuffer(out.data(), static_cast<int>(out.size()));
}

// ---- PNG ----

namespace {

// An exception must not pass through cairo's C code, so it is caught here and becomes a status,
// which SaveToPngStream turns into an EStreamError.
cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<TStream*>(closure)->WriteBuffer(data, static_cast<int>(length));
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

// A reading position in bytes owned by someone else, which must outlive the decoding; pos stays at
// or below size.
struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

cairo_status_t ReadFromBuffer(void* closure, unsigned char* data, unsigned int length) {
  auto* src = static_cast<PngSource*>(closure);
  // Comparing with what is left avoids a sum that could overflow. A request for more than that
  // fails as a whole, with nothing copied and pos unmoved.
  if (src->size - src->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, src->data + src->pos, length);
  src->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void TBitmap::SaveToPngStream(TStream& stream) {
  SyncSurface();
  if (!surface_) throw EInvalidGraphicOperation("Cannot save an empty bitmap as PNG");
  cairo_surface_flush(surface_);
  if (cairo_surface_write_to_png_stream(surface_, WriteToStream, &stream) != CAIRO_STATUS_SUCCESS)
    throw EStreamError("Cannot write the PNG image");
}

// Reads the stream to its end and returns a surface the caller must destroy. Data that is
// malformed or too large raises EInvalidGraphic.
cairo_surface_t* ReadPngSurface(TStream& stream) {
  // Signature, then the first chunk, which must be the header: length,
  // "IHDR", width and height (big-endian), five more bytes, a checksum.
  constexpr int64_t kHeaderEnd = 8 + 8 + 13 + 4;
  int64_t size = stream.Size() - stream.Position();
  if (size < kHeaderEnd || size > (1LL << 30)) throw EInvalidGraphic("PNG image is not valid");
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  stream.ReadBuffer(buf.data(), static_cast<int>(size));
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(buf.data(), kSignature, 8) != 0 || std::memcmp(buf.data() + 12, "IHDR", 4) != 0)
    throw EInvalidGraphic("PNG image is not valid");
  // The size is checked before decoding: cairo allocates the whole image
  // before it reads a row, so a few bytes could otherwise cost gigabytes.
  uint32_t width = Be32(buf.data() + 16), height = Be32(buf.data() + 20);
  if (width == 0 || height == 0) throw EInvalidGraphic("PNG image is not valid");
  if (width > TBitmap::kMaxSide || height > TBitmap::kMaxSide ||
      static_cast<long long>(width) * height > TBitmap::kMaxPixels)
    throw EInvalidGraphic("PNG image too large");
  PngSource src{buf.data(), buf.size(), 0};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadFromBuffer, &src);
  // A failed decode returns an error surface, which has to be released like any other.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    throw EInvalidGraphic("PNG image is not valid");
  }
  return png;
}

void TBitmap::LoadFromPngStream(TStream& stream) {
  cairo_surface_t* png = ReadPngSurface(stream);
  int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  // Transparent parts show the white a new bitmap has.
  cairo_surface_t* s = NewWhiteSurface(w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, png, 0, 0);
  // Painted with cairo's default operator, which blends by opacity, unlike the plain copies in
  // SetSize and Assign: a half transparent black pixel ends as mid grey. The opacity itself is not
  // kept.
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  Reset(s, w, h);
  format_ = pf32bit;
  Changed();
}

}  // namespace vcl
