// TEmfWriter: canvas calls as enhanced-metafile records, built with libUEMF.
#include "platform/vcl/emf_writer.h"

#include <cairo.h>
#include <uemf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/text/text.h"

namespace vcl {

namespace {

// Drawing calls are recorded as a growing byte buffer of EMF records, which is joined at the end
// with a header and an end record to make a complete file. A call that draws first brings the
// transform up to date, then the objects or text settings it needs, then opens the clip, appends
// its record and closes the clip. The order matters: the members mirror the state a player will
// have, and a change recorded between the save and the restore of a clip would be undone on
// playback while the mirror still held it. Finish reads the buffer without changing it.
constexpr uint32_t kHeaderType = 1;  // EMR_HEADER
// The binary raster operation of each TPenMode (pmBlack ... pmNotXor).
constexpr int kRop2[16] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
// Pictures larger than this many pixels are written at a reduced size.
constexpr double kMaxPicturePixels = 1 << 24;

U_COLORREF Ref(TColor c) {
  TColor rgb = ColorToRGB(c);
  return colorref3_set(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

U_RECTL RectL(const TRect& r) {
  return rectl_set(point32_set(r.Left, r.Top), point32_set(r.Right, r.Bottom));
}

// Windows-1252 text as UTF-16 (every Windows-1252 character lies in the
// basic plane, so one unit each).
std::u16string Utf16(const AnsiString& text) {
  std::u16string out;
  std::string utf8 = qarntext::Cp1252ToUtf8(text.str());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    char32_t cp = c;
    // The lead byte gives the number of continuation bytes. The euro sign arrives as E2 82 AC:
    // extra is 2, E2 leaves 2, then 2 * 64 + 2 = 0x82, and 0x82 * 64 + 0x2C = 0x20AC.
    int extra = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (extra == 2 ? 0x0F : 0x1F);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(static_cast<char16_t>(cp));
    i += 1 + extra;
  }
  return out;
}

// Low byte first, as EMF stores its integers, whatever the byte order of the machine.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

EMFHANDLES* Handles(void* h) { return static_cast<EMFHANDLES*>(h); }

}  // namespace

TEmfWriter::TEmfWriter(const TRect& bounds, int frameWidth, int frameHeight, int dpi,
                       const AnsiString& createdBy, const AnsiString& description)
    : bounds_(bounds), frame_width_(frameWidth), frame_height_(frameHeight), dpi_(dpi > 0 ? dpi : 96) {
  // With both texts empty description_ stays empty, and Finish then passes a null description. If
  // one is given, both zeros are kept in place: "A" and "B" become A 0 B 0 0, five units.
  if (!createdBy.IsEmpty() || !description.IsEmpty()) {
    // The header's description: the maker, a zero, the title, two zeros.
    description_ = Utf16(createdBy);
    description_.push_back(0);
    description_ += Utf16(description);
    description_.push_back(0);
    description_.push_back(0);
  }
  EMFHANDLES* h = nullptr;
  emf_htable_create(128, 128, &h);
  handles_ = h;
}

TEmfWriter::~TEmfWriter() {
  EMFHANDLES* h = Handles(handles_);
  if (h) emf_htable_free(&h);
}

// Takes ownership of the record. Its length is read from the second 32-bit word, where every EMF
// record keeps its size. A null record is skipped and not counted, so record_count_ agrees with
// what records_ holds.
void TEmfWriter::Append(char* record) {
  if (!record) return;
  uint32_t size;
  std::memcpy(&size, record + 4, 4);
  records_.insert(records_.end(), record, record + size);
  ++record_count_;
  std::free(record);
}

// All four corners are mapped, since under a rotation or shear any of them can become an extreme.
// With eM11 = 0, eM12 = 1, eM21 = -1, eM22 = 0 and no offset, the box 0,0,10,20 becomes
// -20,0,0,10.
TRect TEmfWriter::DeviceBox(const TRect& r) const {
  const TXForm& m = xform_;
  double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
  for (TPoint p : {r.TopLeft(), TPoint(r.Right, r.Top), TPoint(r.Left, r.Bottom), r.BottomRight()}) {
    double x = p.x * m.eM11 + p.y * m.eM21 + m.eDx, y = p.x * m.eM12 + p.y * m.eM22 + m.eDy;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // Clamped before the cast, because converting a double outside int's range is undefined.
  auto clampInt = [](double d) { return static_cast<int>(std::clamp(std::round(d), -1e9, 1e9)); };
  return TRect(clampInt(minX), clampInt(minY), clampInt(maxX), clampInt(maxY));
}

void TEmfWriter::SetTransform(const TXForm& f) {
  if (f.eM11 == xform_.eM11 && f.eM12 == xform_.eM12 && f.eM21 == xform_.eM21 && f.eM22 == xform_.eM22 &&
      f.eDx == xform_.eDx && f.eDy == xform_.eDy)
    return;
  xform_ = f;
  Append(U_EMRSETWORLDTRANSFORM_set(xform_set(static_cast<U_FLOAT>(f.eM11), static_cast<U_FLOAT>(f.eM12),
                                              static_cast<U_FLOAT>(f.eM21), static_cast<U_FLOAT>(f.eM22),
                                              static_cast<U_FLOAT>(f.eDx), static_cast<U_FLOAT>(f.eDy))));
}

// Must follow SetTransform and the Select calls: GDI takes the clip rectangle in logical units
// under the current transform, and RestoreDC brings back whatever was selected at the save.
void TEmfWriter::BeginClip(const TVectorState& state) {
  if (!state.clipped) return;
  Append(U_EMRSAVEDC_set());
  Append(U_EMRINTERSECTCLIPRECT_set(RectL(state.clip)));
}

void TEmfWriter::EndClip(const TVectorState& state) {
  // -1 means the most recent save, so the state passed here must be the one given to BeginClip.
  if (state.clipped) Append(U_EMRRESTOREDC_set(-1));
}

template <class Make>
void TEmfWriter::Select(Selected& slot, bool stock, uint32_t stockHandle, const std::string& key, Make make) {
  std::string k = stock ? "stock" : key;
  // The second condition keeps a made object's key from matching a slot that holds a stock object,
  // such as the initial slot with its empty key.
  if (slot.key == k && (stock || !slot.stock)) return;
  // A stock handle is not ours to delete, so it counts as 0. One of our own is deleted after its
  // successor is selected, because GDI must not delete an object still in use: a change of pen
  // writes create, select, delete.
  uint32_t previous = slot.stock ? 0 : slot.handle;
  if (stock) {
    Append(U_EMRSELECTOBJECT_set(stockHandle));
    slot.handle = stockHandle;
  } else {
    uint32_t ih = 0;
    // The create record has to come before the select; make also enters the object in the handle
    // table and returns its index through ih.
    Append(make(&ih));
    Append(selectobject_set(ih, Handles(handles_)));
    slot.handle = ih;
  }
  slot.stock = stock;
  slot.key = k;
  // The object it replaced is no longer selected and can go.
  if (previous) Append(deleteobject_set(&previous, Handles(handles_)));
}

void TEmfWriter::SelectPen(const TPen* pen) {
  bool none = !pen || pen->Style() == psClear;
  // The mask keeps the index inside the table. The mode also governs how shapes are filled, so a
  // null pen returns it to 13; otherwise a FillRect after an XOR outline would be combined with
  // the background.
  int rop = pen ? kRop2[pen->Mode() & 15] : 13;
  if (rop != rop2_) {
    rop2_ = rop;
    Append(U_EMRSETROP2_set(rop));
  }
  std::string key;
  // The key must name every property the record below is built from, or a changed pen would be
  // taken for the selected one. The mode is left out because it has its own record.
  if (!none)
    key = std::to_string(pen->Style()) + "/" + std::to_string(pen->Width()) + "/" +
          std::to_string(ColorToRGB(pen->Color()));
  Select(pen_, none, U_NULL_PEN, key, [&](uint32_t* ih) {
    // The pen styles share the ordinals of the platform's pen styles.
    U_LOGPEN lp =
        logpen_set(static_cast<uint32_t>(pen->Style()), point32_set(pen->Width(), 0), Ref(pen->Color()));
    return createpen_set(ih, Handles(handles_), lp);
  });
}

void TEmfWriter::SelectBrush(const TBrush* brush) {
  bool none = !brush || brush->Style() == bsClear;
  std::string key;
  if (!none) key = std::to_string(brush->Style()) + "/" + std::to_string(ColorToRGB(brush->Color()));
  Select(brush_, none, U_NULL_BRUSH, key, [&](uint32_t* ih) {
    bool solid = brush->Style() == bsSolid;
    // Hatch styles follow bsClear in the platform's order, as in GDI's.
    U_LOGBRUSH lb = logbrush_set(solid ? U_BS_SOLID : U_BS_HATCHED, Ref(brush->Color()),
                                 solid ? 0 : static_cast<int32_t>(brush->Style()) - bsHorizontal);
    return createbrushindirect_set(ih, Handles(handles_), lb);
  });
}

void TEmfWriter::SelectFont(const TFont& font) {
  TFontStyles st = font.Style();
  // The colour is not part of the key: Text records it separately, so a change of colour alone
  // creates no new font.
  std::string key = font.Name().str() + "/" + std::to_string(font.Height()) + "/" +
                    std::to_string(st.Bits()) + "/" + std::to_string(font.Orientation());
  Select(font_, /*stock=*/false, 0, key, [&](uint32_t* ih) {
    // Cut one unit short of the array, so that the zero-filled name still ends in a zero.
    std::u16string face = Utf16(font.Name()).substr(0, U_LF_FACESIZE - 1);
    uint16_t name[U_LF_FACESIZE] = {};
    std::copy(face.begin(), face.end(), name);
    // The same angle serves as escapement and orientation, so the line of text and its characters
    // turn together.
    U_LOGFONT lf =
        logfont_set(font.Height(), 0, font.Orientation(), font.Orientation(),
                    st.Contains(fsBold) ? U_FW_BOLD : U_FW_NORMAL, st.Contains(fsItalic),
                    st.Contains(fsUnderline), st.Contains(fsStrikeOut), U_ANSI_CHARSET, 0, 0, 0, 0, name);
    return extcreatefontindirectw_set(ih, Handles(handles_), reinterpret_cast<const char*>(&lf), nullptr);
  });
}

void TEmfWriter::Stroke(const TVectorState& state, const TPen& pen, const std::vector<TPoint>& points,
                        bool closed) {
  // pmNop leaves the destination as it is, so such a line needs no record.
  if (points.empty() || pen.Style() == psClear || pen.Mode() == pmNop) return;
  std::vector<U_POINTL> pts;
  int minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
  for (const TPoint& p : points) {
    pts.push_back(point32_set(p.x, p.y));
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // A polyline does not close itself: a closed triangle is written as four points.
  if (closed) pts.push_back(pts.front());
  // Also needed before the bounds are worked out, since DeviceBox uses the transform stored here.
  SetTransform(state.xform);
  SelectPen(&pen);
  BeginClip(state);
  Append(U_EMRPOLYLINE_set(RectL(DeviceBox(TRect(minX, minY, maxX, maxY))), static_cast<uint32_t>(pts.size()),
                           pts.data()));
  EndClip(state);
}

void TEmfWriter::Shape(const TVectorState& state, const TPen& pen, const TBrush& brush, TVectorShape kind,
                       const TRect& box, int cornerW, int cornerH, const std::vector<TPoint>* points) {
  SetTransform(state.xform);
  SelectPen(&pen);
  SelectBrush(&brush);
  BeginClip(state);
  switch (kind) {
    case vsRectangle: Append(U_EMRRECTANGLE_set(RectL(box))); break;
    case vsEllipse: Append(U_EMRELLIPSE_set(RectL(box))); break;
    case vsRoundRect: Append(U_EMRROUNDRECT_set(RectL(box), sizel_set(cornerW, cornerH))); break;
    // The polygon record closes the figure itself, so the first point is not repeated. Here the
    // box serves for the bounds alone; null or empty points draw nothing, though the clip is still
    // opened and closed.
    case vsPolygon:
      if (points && !points->empty()) {
        std::vector<U_POINTL> pts;
        for (const TPoint& p : *points) pts.push_back(point32_set(p.x, p.y));
        Append(U_EMRPOLYGON_set(RectL(DeviceBox(box)), static_cast<uint32_t>(pts.size()), pts.data()));
      }
      break;
  }
  EndClip(state);
}

void TEmfWriter::FillRect(const TVectorState& state, const TBrush& brush, const TRect& r) {
  if (brush.Style() == bsClear || r.IsEmpty()) return;
  SetTransform(state.xform);
  // Drops any outline left from an earlier shape. The enlarged rectangle below relies on this: a
  // width of 10 is written as 11 to cover ten columns.
  SelectPen(nullptr);
  SelectBrush(&brush);
  BeginClip(state);
  // Without a pen GDI's rectangle leaves out its last column and row.
  Append(U_EMRRECTANGLE_set(RectL(TRect(r.Left, r.Top, r.Right + 1, r.Bottom + 1))));
  EndClip(state);
}

void TEmfWriter::Text(const TVectorState& state, const TVectorText& t) {
  if (!t.font || t.text.IsEmpty()) return;
  std::u16string text = Utf16(t.text);
  // Advances of each character as the canvas measured the run, rounded
  // cumulatively so that they add up to the run's width.
  std::vector<uint32_t> dx(text.size(), 0);
  if (t.face && t.pixelSize > 0) {
    cairo_matrix_t m, ctm;
    cairo_matrix_init_scale(&m, t.pixelSize, t.pixelSize);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* sf = cairo_scaled_font_create(t.face, &m, &ctm, fo);
    double cum = 0;
    long long placed = 0;
    // Cp1252 characters and UTF-16 units correspond one to one, so i indexes both texts.
    for (size_t i = 0; i < text.size() && i < static_cast<size_t>(t.text.Length()); ++i) {
      std::string one = qarntext::Cp1252ToUtf8(std::string(1, t.text.str()[i]));
      cairo_text_extents_t te;
      cairo_scaled_font_text_extents(sf, one.c_str(), &te);
      cum += te.x_advance;
      // Rounding the running total keeps the error from adding up: three advances of 5.4 total
      // 5.4, 10.8 and 16.2, giving 5, 6 and 5, which sum to 16, where rounding each alone would
      // give 15.
      long long next = std::llround(cum);
      // A total that moves backwards gives 0, as a negative value would wrap to a huge unsigned
      // advance.
      dx[i] = static_cast<uint32_t>(std::max(0LL, next - placed));
      placed = next;
    }
    cairo_scaled_font_destroy(sf);
    cairo_font_options_destroy(fo);
  }
  SetTransform(state.xform);
  SelectFont(*t.font);
  if (t.font->Color() != text_color_) {
    text_color_ = t.font->Color();
    Append(U_EMRSETTEXTCOLOR_set(Ref(text_color_)));
  }
  int mode = t.background ? U_OPAQUE : U_TRANSPARENT;
  // Mode and colours are compared with the last recorded values, which start at the device's
  // defaults, and are set before the clip opens so that the restore does not undo them.
  if (mode != bk_mode_) {
    bk_mode_ = mode;
    Append(U_EMRSETBKMODE_set(mode));
  }
  if (t.background && t.background->Color() != bk_color_) {
    bk_color_ = t.background->Color();
    Append(U_EMRSETBKCOLOR_set(Ref(bk_color_)));
  }
  BeginClip(state);
  TRect cell(t.x, t.y, t.x + t.width, t.y + t.height);
  char* run = emrtext_set(point32_set(t.x, t.y), static_cast<U_NUM_STR>(text.size()), 2,
                          const_cast<char16_t*>(text.data()), t.background ? U_ETO_OPAQUE : 0, RectL(cell),
                          dx.data());
  // The run is a part to be copied into the record, not a record itself, so it is freed here and
  // not by Append.
  if (run) {
    Append(
        U_EMREXTTEXTOUTW_set(RectL(DeviceBox(cell)), U_GM_ADVANCED, 0, 0, reinterpret_cast<PU_EMRTEXT>(run)));
    std::free(run);
  }
  EndClip(state);
}

void TEmfWriter::Image(const TVectorState& state, cairo_surface_t* source, const TRect& sourceRect,
                       const TRect& dest) {
  if (!source || sourceRect.IsEmpty() || dest.IsEmpty()) return;
  // A picture's own pixels are kept; a recording is drawn at the size it
  // takes on the page.
  bool image = cairo_surface_get_type(source) == CAIRO_SURFACE_TYPE_IMAGE;
  double w = image ? sourceRect.Width() : dest.Width(), h = image ? sourceRect.Height() : dest.Height();
  if (w * h > kMaxPicturePixels) {
    // The root splits the reduction evenly over both sides and keeps the proportions: 8192 x 4096
    // is twice the limit, f is about 0.707, and the result is 5792 x 2896.
    double f = std::sqrt(kMaxPicturePixels / (w * h));
    w *= f;
    h *= f;
  }
  // Truncation could bring a very thin picture to zero, hence the minimum of one pixel.
  int pw = std::max(1, static_cast<int>(w)), ph = std::max(1, static_cast<int>(h));
  cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pixels);
    return;
  }
  cairo_t* cr = cairo_create(pixels);
  // The record carries no alpha, so transparent parts of the source come out white.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Maps sourceRect onto the whole pixel surface; the offset below is therefore in source units.
  cairo_scale(cr, static_cast<double>(pw) / sourceRect.Width(),
              static_cast<double>(ph) / sourceRect.Height());
  cairo_set_source_surface(cr, source, -sourceRect.Left, -sourceRect.Top);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(pixels);
  // A bottom-up 24-bit DIB, rows padded to four bytes.
  int stride = (pw * 3 + 3) & ~3;
  std::vector<char> px(static_cast<size_t>(stride) * ph, 0);
  const uint8_t* data = cairo_image_surface_get_data(pixels);
  int sstride = cairo_image_surface_get_stride(pixels);
  for (int y = 0; y < ph; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * sstride);
    // Cairo's first row is the top one, so it goes to the last row of the DIB.
    char* out = px.data() + static_cast<size_t>(ph - 1 - y) * stride;
    for (int x = 0; x < pw; ++x) {
      // An RGB24 pixel is a native 32-bit word with blue in its low byte; the DIB wants blue,
      // green, red.
      out[3 * x] = static_cast<char>(row[x] & 0xFF);
      out[3 * x + 1] = static_cast<char>((row[x] >> 8) & 0xFF);
      out[3 * x + 2] = static_cast<char>((row[x] >> 16) & 0xFF);
    }
  }
  cairo_surface_destroy(pixels);
  U_BITMAPINFOHEADER bh =
      bitmapinfoheader_set(pw, ph, 1, 24, U_BI_RGB, static_cast<uint32_t>(px.size()), 0, 0, 0, 0);
  PU_BITMAPINFO bmi = bitmapinfo_set(bh, nullptr);
  SetTransform(state.xform);
  BeginClip(state);
  // Gives the whole bitmap and the destination size, so a picture written at a reduced size is
  // stretched back on playback.
  Append(U_EMRSTRETCHDIBITS_set(RectL(DeviceBox(dest)), point32_set(dest.Left, dest.Top),
                                point32_set(dest.Width(), dest.Height()), point32_set(0, 0),
                                point32_set(pw, ph), U_DIB_RGB_COLORS, U_SRCCOPY, bmi,
                                static_cast<uint32_t>(px.size()), px.data()));
  EndClip(state);
  std::free(bmi);
}

std::vector<uint8_t> TEmfWriter::Finish() const {
  // The header's bounds include their last column and row, hence the minus one.
  U_RECTL boundsL =
      rectl_set(point32_set(bounds_.Left, bounds_.Top), point32_set(bounds_.Right - 1, bounds_.Bottom - 1));
  U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(frame_width_, frame_height_));
  U_SIZEL device = sizel_set(bounds_.Width(), bounds_.Height());
  // An inch is 25.4 mm, written as 254 over ten times the dpi to stay in integers: 960 pixels at
  // 96 dpi give 254 mm.
  U_SIZEL mm = sizel_set(MulDiv(bounds_.Width(), 254, dpi_ * 10), MulDiv(bounds_.Height(), 254, dpi_ * 10));
  std::u16string desc = description_;
  char* header =
      U_EMRHEADER_set(boundsL, frame, nullptr, static_cast<U_CBSTR>(desc.size()),
                      desc.empty() ? nullptr : reinterpret_cast<uint16_t*>(desc.data()), device, mm, 0);
  std::vector<uint8_t> out;
  if (!header) return out;
  uint32_t headerSize;
  std::memcpy(&headerSize, header + 4, 4);
  out.assign(header, header + headerSize);
  std::free(header);
  out.insert(out.end(), records_.begin(), records_.end());
  // The end record: no palette entries.
  Put32(out, U_EMR_EOF);
  // The end record is five 32-bit words, 20 bytes, and its size is repeated in the last word.
  Put32(out, 20);
  Put32(out, 0);
  Put32(out, 16);
  Put32(out, 20);
  // Taken after the last insertion, since growth of the vector would move the header.
  auto* h = reinterpret_cast<U_EMRHEADER*>(out.data());
  static_assert(kHeaderType == U_EMR_HEADER);
  h->nBytes = static_cast<uint32_t>(out.size());
  // The header and the end record do not pass through Append, so five drawing records give a count
  // of 7.
  h->nRecords = record_count_ + 2;
  EMFHANDLES* eht = Handles(handles_);
  // Based on the highest index used at any time, not on the objects still alive; the extra one is
  // for index 0, which EMF reserves for the metafile itself.
  h->nHandles = static_cast<uint16_t>(eht ? eht->peak + 1 : 1);
  return out;
}

}  // namespace vcl
