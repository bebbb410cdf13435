// TCanvas: shapes are rasterised here, pixel by pixel, with GDI's rules
// (exclusive right and bottom edges, lines without their end point, the
// sixteen raster operations); cairo only supplies coverage masks for curved
// shapes and wide lines (without antialiasing), text and picture copies.
// A canvas with a vector device hands each call to it instead.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text/text.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/vector_device.h"

namespace vcl {

namespace {

// cairo keeps RGB24 pixels as 0x00RRGGBB words; TColor is 0x00BBGGRR.
uint32_t ToPixel(TColor c) {
  uint32_t rgb = static_cast<uint32_t>(ColorToRGB(c));
  return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

TColor FromPixel(uint32_t p) {
  return static_cast<TColor>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
}

// Truth table of each raster operation: bit (2 * pen + dest) of the entry is
// the result for that pair of source bits.
constexpr uint8_t kRop2[16] = {
    0x0,  // pmBlack
    0xF,  // pmWhite
    0xA,  // pmNop: dest
    0x5,  // pmNot: not dest
    0xC,  // pmCopy: pen
    0x3,  // pmNotCopy: not pen
    0xD,  // pmMergePenNot: pen or not dest
    0x4,  // pmMaskPenNot: pen and not dest
    0xB,  // pmMergeNotPen: not pen or dest
    0x2,  // pmMaskNotPen: not pen and dest
    0xE,  // pmMerge: pen or dest
    0x1,  // pmNotMerge: not (pen or dest)
    0x8,  // pmMask: pen and dest
    0x7,  // pmNotMask: not (pen and dest)
    0x6,  // pmXor
    0x9,  // pmNotXor: not (pen xor dest)
};

uint32_t ApplyRop(int mode, uint32_t pen, uint32_t dest) {
  uint8_t t = kRop2[mode & 15];
  uint32_t r = 0;
  if (t & 1) r |= ~pen & ~dest;
  if (t & 2) r |= ~pen & dest;
  if (t & 4) r |= pen & ~dest;
  if (t & 8) r |= pen & dest;
  return (r & 0x00FFFFFF) | 0xFF000000u;
}

enum ShapeKind { kEllipse, kRoundRect, kPolygon };

}  // namespace

// One drawing call: the target resolved, the clip in device pixels, and
// direct access to the pixels.
struct TCanvas::Frame {
  TCanvas& canvas;
  TCanvasTarget target;
  TRect clip;  // device pixels, inside the surface
  uint8_t* data = nullptr;
  int stride = 0;
  bool wrote = false;

  explicit Frame(TCanvas& c) : canvas(c), target(c.Target()) {
    if (!target.surface) return;
    cairo_surface_flush(target.surface);
    data = cairo_image_surface_get_data(target.surface);
    stride = cairo_image_surface_get_stride(target.surface);
    TRect bounds(0, 0, cairo_image_surface_get_width(target.surface),
                 cairo_image_surface_get_height(target.surface));
    clip = IntersectRect(target.clip, bounds);
    if (c.has_user_clip_) {
      TRect u(DevX(c.user_clip_.Left), DevY(c.user_clip_.Top), DevX(c.user_clip_.Right),
              DevY(c.user_clip_.Bottom));
      clip = IntersectRect(clip, u);
    }
    if (!data) clip = TRect();
  }
  ~Frame() {
    if (wrote && target.surface) {
      cairo_surface_mark_dirty(target.surface);
      canvas.Changed();
    }
  }
  bool Ok() const { return data && !clip.IsEmpty(); }

  // Canvas coordinates to device pixels.
  double DevXf(double x) const { return x * canvas.xform_.eM11 + canvas.xform_.eDx + target.originX; }
  double DevYf(double y) const { return y * canvas.xform_.eM22 + canvas.xform_.eDy + target.originY; }
  int DevX(int x) const { return static_cast<int>(std::lround(DevXf(x))); }
  int DevY(int y) const { return static_cast<int>(std::lround(DevYf(y))); }
  double Scale() const { return (std::fabs(canvas.xform_.eM11) + std::fabs(canvas.xform_.eM22)) / 2; }

  uint32_t& At(int x, int y) {
    return *reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride + x * 4);
  }

  // Combines pixel into (x, y), which the caller has checked is in the clip.
  void Mix(int x, int y, uint32_t pixel, int mode) {
    uint32_t& d = At(x, y);
    d = ApplyRop(mode, pixel, d);
  }

  void Plot(int x, int y, uint32_t pixel, int mode) {
    if (!clip.Contains(TPoint(x, y))) return;
    Mix(x, y, pixel, mode);
    wrote = true;
  }

  // Fills device rectangle r with the brush (solid or hatched) in mode.
  void FillDevRect(TRect r, const TBrush& brush, int mode) {
    if (brush.Style() == bsClear) return;
    r = IntersectRect(r, clip);
    if (r.IsEmpty()) return;
    uint32_t p = ToPixel(brush.Color());
    wrote = true;
    if (brush.Style() == bsSolid && mode == pmCopy) {
      for (int y = r.Top; y < r.Bottom; ++y) std::fill(&At(r.Left, y), &At(r.Left, y) + r.Width(), p);
      return;
    }
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (brush.Style() == bsSolid || detail::HatchOn(brush.Style(), x, y)) Mix(x, y, p, mode);
  }

  void FillDevRectColor(TRect r, uint32_t pixel, int mode) {
    r = IntersectRect(r, clip);
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) Mix(x, y, pixel, mode);
    if (!r.IsEmpty()) wrote = true;
  }

  // Renders a coverage mask of the device-space path built by addPath over
  // the clip and applies colourFor(x, y) where it is set.
  template <class AddPath, class Apply>
  void Masked(const TRect& bbox, bool evenOdd, bool stroke, double lineWidth, AddPath addPath, Apply apply) {
    TRect r = IntersectRect(bbox, clip);
    if (r.IsEmpty()) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, r.Width(), r.Height());
    cairo_t* cr = cairo_create(mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, -r.Left, -r.Top);
    addPath(cr);
    if (stroke) {
      cairo_set_line_width(cr, lineWidth);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
    } else {
      cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    const uint8_t* m = cairo_image_surface_get_data(mask);
    int ms = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x)
        if (m[y * ms + x] >= 128) apply(r.Left + x, r.Top + y);
    cairo_surface_destroy(mask);
    wrote = true;
  }

  // A cairo context on the target, clipped, for text and pictures.
  cairo_t* Context() {
    cairo_t* cr = cairo_create(target.surface);
    cairo_rectangle(cr, clip.Left, clip.Top, clip.Width(), clip.Height());
    cairo_clip(cr);
    wrote = true;
    return cr;
  }
};

TCanvas::TCanvas() : pen_(new TPen), brush_(new TBrush), font_(new TFont) {
  // A new brush brings the text background back, as selecting one does on
  // the platform.
  brush_->OnChange = [this](TObject*) { text_transparent_ = false; };
}

TCanvas::~TCanvas() = default;

TCanvasTarget TCanvas::Target() {
  TCanvasTarget t;
  t.surface = surface_;
  if (surface_)
    t.clip = TRect(0, 0, cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_));
  return t;
}

TSize TCanvas::DeviceSize() {
  if (TVectorDevice* v = Vector()) {
    TRect b = v->Bounds();
    return TSize{b.Width(), b.Height()};
  }
  TCanvasTarget t = Target();
  if (!t.surface) return TSize();
  return TSize{cairo_image_surface_get_width(t.surface), cairo_image_surface_get_height(t.surface)};
}

void TCanvas::SetWorldTransform(const TXForm& form) {
  if ((form.eM12 != 0 || form.eM21 != 0) && !Vector())
    throw Exception("Canvas transforms support scale and offset only");
  xform_ = form;
}

TVectorState TCanvas::VectorState() const {
  TVectorState s;
  s.xform = xform_;
  s.clipped = has_user_clip_;
  s.clip = user_clip_;
  return s;
}

// The figures of the vector path, in canvas coordinates, corners ordered.
void TCanvas::VectorShape(TVectorDevice* v, int kind, int x1, int y1, int x2, int y2, int rw, int rh,
                          const std::vector<TPoint>* pts) {
  static constexpr TVectorShape kShapes[] = {vsEllipse, vsRoundRect, vsPolygon};
  TRect box(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  v->Shape(VectorState(), *pen_, *brush_, kind < 0 ? vsRectangle : kShapes[kind], box, rw, rh, pts);
}

// One-pixel lines step along the major axis; the minor coordinate of step k
// is the exact position rounded, halves towards the start, which is what
// Bresenham's walk gives. Only
// the steps whose major coordinate lies in the clip are visited, so a line
// of any length costs at most the clip's size.
void TCanvas::PlotLine(Frame& f, int x0, int y0, int x1, int y1, bool closeLast) {
  const TPen& pen = *pen_;
  if (pen.Style() == psClear) return;
  uint32_t pixel = ToPixel(pen.Color());
  int mode = pen.Mode();
  long long dx = static_cast<long long>(x1) - x0, dy = static_cast<long long>(y1) - y0;
  long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool xMajor = adx >= ady;
  long long n = xMajor ? adx : ady;  // steps, end point excluded
  long long minorLen = xMajor ? ady : adx;
  int sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
  int sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
  long long last = closeLast ? n : n - 1;
  if (last < 0) return;
  // Steps whose major coordinate falls inside the clip.
  long long m0 = xMajor ? x0 : y0;
  long long cLo = xMajor ? f.clip.Left : f.clip.Top, cHi = (xMajor ? f.clip.Right : f.clip.Bottom) - 1;
  long long kLo, kHi;
  if (sMajor > 0) {
    kLo = cLo - m0;
    kHi = cHi - m0;
  } else {
    kLo = m0 - cHi;
    kHi = m0 - cLo;
  }
  kLo = std::max(kLo, 0LL);
  kHi = std::min(kHi, last);
  const detail::TDashPattern* dash = &detail::DashPattern(pen.Style());
  int period = 0;
  for (int i = 0; i < dash->count; ++i) period += dash->runs[i];
  auto on = [&](long long k) {
    if (dash->count == 0) return true;
    long long r = k % period;
    for (int i = 0; i < dash->count; ++i) {
      if (r < dash->runs[i]) return i % 2 == 0;
      r -= dash->runs[i];
    }
    return true;
  };
  for (long long k = kLo; k <= kHi; ++k) {
    if (!on(k)) continue;
    long long minor = n == 0 ? 0 : (2 * k * minorLen + n - 1) / (2 * n);
    long long px = xMajor ? x0 + sMajor * k : x0 + sMinor * minor;
    long long py = xMajor ? y0 + sMinor * minor : y0 + sMajor * k;
    if (px < f.clip.Left || px >= f.clip.Right || py < f.clip.Top || py >= f.clip.Bottom) continue;
    f.Plot(static_cast<int>(px), static_cast<int>(py), pixel, mode);
  }
}

void TCanvas::StrokePath(Frame& f, const std::vector<TPoint>& pts, bool closed) {
  if (pts.empty() || pen_->Style() == psClear) return;
  int w = std::max(1, static_cast<int>(std::lround(pen_->Width() * f.Scale())));
  std::vector<TPoint> dev;
  dev.reserve(pts.size());
  for (const TPoint& p : pts) dev.emplace_back(f.DevX(p.x), f.DevY(p.y));
  if (w <= 1) {
    for (size_t i = 0; i + 1 < dev.size(); ++i)
      PlotLine(f, dev[i].x, dev[i].y, dev[i + 1].x, dev[i + 1].y, /*closeLast=*/false);
    if (closed && dev.size() > 1)
      PlotLine(f, dev.back().x, dev.back().y, dev[0].x, dev[0].y, /*closeLast=*/false);
    return;
  }
  int minX = dev[0].x, maxX = dev[0].x, minY = dev[0].y, maxY = dev[0].y;
  for (const TPoint& p : dev) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  TRect bbox(minX - w, minY - w, maxX + w + 1, maxY + w + 1);
  uint32_t pixel = ToPixel(pen_->Color());
  int mode = pen_->Mode();
  f.Masked(
      bbox, /*evenOdd=*/false, /*stroke=*/true, w,
      [&](cairo_t* cr) {
        cairo_move_to(cr, dev[0].x + 0.5, dev[0].y + 0.5);
        for (size_t i = 1; i < dev.size(); ++i) cairo_line_to(cr, dev[i].x + 0.5, dev[i].y + 0.5);
        if (closed) cairo_close_path(cr);
      },
      [&](int x, int y) { f.Mix(x, y, pixel, mode); });
}

void TCanvas::LineTo(int x, int y) {
  if (TVectorDevice* v = Vector()) {
    v->Stroke(VectorState(), *pen_, {pen_pos_, TPoint(x, y)}, /*closed=*/false);
    pen_pos_ = TPoint(x, y);
    return;
  }
  Frame f(*this);
  if (f.Ok()) StrokePath(f, {pen_pos_, TPoint(x, y)}, /*closed=*/false);
  pen_pos_ = TPoint(x, y);
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (TVectorDevice* v = Vector()) {
    if (!points.empty()) v->Stroke(VectorState(), *pen_, points, /*closed=*/false);
    return;
  }
  Frame f(*this);
  if (f.Ok()) StrokePath(f, points, /*closed=*/false);
}

// Fills a figure with the brush (inner path) and its border with the pen
// (outer minus inner), so no pixel gets both and raster operations stay exact.
void TCanvas::FillShape(Frame& f, int kind, double x1, double y1, double x2, double y2, double rw, double rh,
                        const std::vector<TPoint>* pts) {
  int w =
      pen_->Style() == psClear ? 0 : std::max(1, static_cast<int>(std::lround(pen_->Width() * f.Scale())));
  // As with Rectangle, a wide pen is centred on the one-pixel outline; only
  // psInsideFrame keeps it within the box.
  if (w > 1 && kind != kPolygon && pen_->Style() != psInsideFrame) {
    int lo = (w - 1) / 2;
    x1 -= lo, y1 -= lo, x2 += lo, y2 += lo;
    if (kind == kRoundRect) rw += 2 * lo, rh += 2 * lo;
  }
  TRect bbox(static_cast<int>(std::floor(x1)) - 1, static_cast<int>(std::floor(y1)) - 1,
             static_cast<int>(std::ceil(x2)) + 1, static_cast<int>(std::ceil(y2)) + 1);
  const TBrush& brush = *brush_;
  int mode = pen_->Mode();
  if (brush.Style() != bsClear) {
    uint32_t bp = ToPixel(brush.Color());
    f.Masked(
        bbox, /*evenOdd=*/false, /*stroke=*/false, 0,
        [&](cairo_t* cr) {
          if (kind == kPolygon) {
            cairo_move_to(cr, (*pts)[0].x + 0.5, (*pts)[0].y + 0.5);
            for (size_t i = 1; i < pts->size(); ++i) cairo_line_to(cr, (*pts)[i].x + 0.5, (*pts)[i].y + 0.5);
            cairo_close_path(cr);
          } else {
            detail::AddFigurePath(cr, kind == kEllipse, x1 + w, y1 + w, x2 - w, y2 - w, rw - 2 * w,
                                  rh - 2 * w);
          }
        },
        [&](int x, int y) {
          if (brush.Style() == bsSolid || detail::HatchOn(brush.Style(), x, y)) {
            f.Mix(x, y, bp, mode);
          }
        });
  }
  if (w == 0 || kind == kPolygon) return;
  uint32_t pp = ToPixel(pen_->Color());
  f.Masked(
      bbox, /*evenOdd=*/true, /*stroke=*/false, 0,
      [&](cairo_t* cr) {
        detail::AddFigurePath(cr, kind == kEllipse, x1, y1, x2, y2, rw, rh);
        detail::AddFigurePath(cr, kind == kEllipse, x1 + w, y1 + w, x2 - w, y2 - w, rw - 2 * w, rh - 2 * w);
      },
      [&](int x, int y) { f.Mix(x, y, pp, mode); });
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  if (points.size() < 2) return;
  if (TVectorDevice* v = Vector()) {
    int minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const TPoint& p : points) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    VectorShape(v, kPolygon, minX, minY, maxX + 1, maxY + 1, 0, 0, &points);
    return;
  }
  Frame f(*this);
  if (!f.Ok()) return;
  std::vector<TPoint> dev;
  int minX = f.DevX(points[0].x), maxX = minX, minY = f.DevY(points[0].y), maxY = minY;
  for (const TPoint& p : points) {
    dev.emplace_back(f.DevX(p.x), f.DevY(p.y));
    minX = std::min(minX, dev.back().x);
    maxX = std::max(maxX, dev.back().x);
    minY = std::min(minY, dev.back().y);
    maxY = std::max(maxY, dev.back().y);
  }
  FillShape(f, kPolygon, minX, minY, maxX + 1, maxY + 1, 0, 0, &dev);
  StrokePath(f, points, /*closed=*/true);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (TVectorDevice* v = Vector()) {
    VectorShape(v, -1, x1, y1, x2, y2, 0, 0, /*pts=*/nullptr);
    return;
  }
  Frame f(*this);
  if (!f.Ok()) return;
  int l = f.DevX(std::min(x1, x2)), r = f.DevX(std::max(x1, x2));
  int t = f.DevY(std::min(y1, y2)), b = f.DevY(std::max(y1, y2));
  int mode = pen_->Mode();
  if (pen_->Style() == psClear) {
    // Without a pen GDI fills one pixel less to the right and bottom.
    f.FillDevRect(TRect(l, t, r - 1, b - 1), *brush_, mode);
    return;
  }
  int w = std::max(1, static_cast<int>(std::lround(pen_->Width() * f.Scale())));
  // The border is a band of w pixels centred on the outermost pixel row or
  // column of the figure (lo pixels outside, hi inside), or wholly inside
  // for psInsideFrame.
  int lo = (w - 1) / 2, hi = w / 2;
  if (pen_->Style() == psInsideFrame) {
    lo = 0;
    hi = w - 1;
  }
  int L = l - lo, T = t - lo, R = r - 1 + lo + 1, B = b - 1 + lo + 1;      // outer edge, exclusive
  int il = l + hi + 1, it = t + hi + 1, ir = r - 1 - hi, ib = b - 1 - hi;  // inner edge, exclusive
  f.FillDevRect(TRect(il, it, ir, ib), *brush_, mode);
  uint32_t p = ToPixel(pen_->Color());
  if (ir <= il || ib <= it) {
    f.FillDevRectColor(TRect(L, T, R, B), p, mode);
    return;
  }
  f.FillDevRectColor(TRect(L, T, R, it), p, mode);
  f.FillDevRectColor(TRect(L, ib, R, B), p, mode);
  f.FillDevRectColor(TRect(L, it, il, ib), p, mode);
  f.FillDevRectColor(TRect(ir, it, R, ib), p, mode);
}

void TCanvas::FillRect(const TRect& r) {
  if (TVectorDevice* v = Vector()) {
    if (!r.IsEmpty()) v->FillRect(VectorState(), *brush_, r);
    return;
  }
  Frame f(*this);
  if (!f.Ok()) return;
  f.FillDevRect(TRect(f.DevX(r.Left), f.DevY(r.Top), f.DevX(r.Right), f.DevY(r.Bottom)), *brush_, pmCopy);
}

void TCanvas::FrameRect(const TRect& r) {
  if (TVectorDevice* v = Vector()) {
    if (r.IsEmpty()) return;
    TBrush solid;
    solid.SetColor(brush_->Color());
    TVectorState s = VectorState();
    v->FillRect(s, solid, TRect(r.Left, r.Top, r.Right, r.Top + 1));
    v->FillRect(s, solid, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
    v->FillRect(s, solid, TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
    v->FillRect(s, solid, TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
    return;
  }
  Frame f(*this);
  if (!f.Ok()) return;
  int l = f.DevX(r.Left), t = f.DevY(r.Top), rr = f.DevX(r.Right), b = f.DevY(r.Bottom);
  if (rr <= l || b <= t) return;
  uint32_t p = ToPixel(brush_->Color());
  f.FillDevRectColor(TRect(l, t, rr, t + 1), p, pmCopy);
  if (b - 1 > t) f.FillDevRectColor(TRect(l, b - 1, rr, b), p, pmCopy);
  f.FillDevRectColor(TRect(l, t + 1, l + 1, b - 1), p, pmCopy);
  if (rr - 1 > l) f.FillDevRectColor(TRect(rr - 1, t + 1, rr, b - 1), p, pmCopy);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int w, int h) {
  if (TVectorDevice* v = Vector()) {
    VectorShape(v, kRoundRect, x1, y1, x2, y2, w, h, /*pts=*/nullptr);
    return;
  }
  Frame f(*this);
  if (!f.Ok()) return;
  double s = f.Scale();
  FillShape(f, kRoundRect, f.DevX(std::min(x1, x2)), f.DevY(std::min(y1, y2)), f.DevX(std::max(x1, x2)),
            f.DevY(std::max(y1, y2)), w * s, h * s, /*pts=*/nullptr);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (TVectorDevice* v = Vector()) {
    VectorShape(v, kEllipse, x1, y1, x2, y2, 0, 0, /*pts=*/nullptr);
    return;
  }
  Frame f(*this);
  if (!f.Ok()) return;
  FillShape(f, kEllipse, f.DevX(std::min(x1, x2)), f.DevY(std::min(y1, y2)), f.DevX(std::max(x1, x2)),
            f.DevY(std::max(y1, y2)), 0, 0, /*pts=*/nullptr);
}

void TCanvas::DrawFocusRect(const TRect& r) {
  if (Vector()) return;  // an inverting mark belongs on a screen only
  Frame f(*this);
  if (!f.Ok()) return;
  int l = f.DevX(r.Left), t = f.DevY(r.Top), rr = f.DevX(r.Right) - 1, b = f.DevY(r.Bottom) - 1;
  if (rr < l || b < t) return;
  const uint32_t white = 0xFFFFFFFFu;
  auto dot = [&](int x, int y) {
    if (((x + y) & 1) == 0) f.Plot(x, y, white, pmXor);
  };
  // Only the part of the border inside the clip is walked.
  for (int x = std::max(l, f.clip.Left); x <= std::min(rr, f.clip.Right - 1); ++x) {
    dot(x, t);
    if (b != t) dot(x, b);
  }
  for (int y = std::max(t + 1, f.clip.Top); y <= std::min(b - 1, f.clip.Bottom - 1); ++y) {
    dot(l, y);
    if (rr != l) dot(rr, y);
  }
}

TColor TCanvas::Pixel(int x, int y) {
  if (Vector()) return -1;
  Frame f(*this);
  int dx = f.DevX(x), dy = f.DevY(y);
  if (!f.Ok() || !f.clip.Contains(TPoint(dx, dy))) return -1;
  return FromPixel(f.At(dx, dy));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (TVectorDevice* v = Vector()) {
    TBrush dot;
    dot.SetColor(color);
    v->FillRect(VectorState(), dot, TRect(x, y, x + 1, y + 1));
    return;
  }
  Frame f(*this);
  if (f.Ok()) f.Plot(f.DevX(x), f.DevY(y), ToPixel(color), pmCopy);
}

TRect TCanvas::ClipRect() {
  if (TVectorDevice* v = Vector()) {
    // The device's area in canvas coordinates: the bounding box of its
    // corners taken back through the world transform.
    TRect b = v->Bounds();
    const TXForm& m = xform_;
    double det = m.eM11 * m.eM22 - m.eM12 * m.eM21;
    if (b.IsEmpty() || det == 0) return TRect();
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (TPoint p : {b.TopLeft(), TPoint(b.Right, b.Top), TPoint(b.Left, b.Bottom), b.BottomRight()}) {
      double dx = p.x - m.eDx, dy = p.y - m.eDy;
      double x = (dx * m.eM22 - dy * m.eM21) / det, y = (dy * m.eM11 - dx * m.eM12) / det;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    auto clampInt = [](double d) { return static_cast<int>(std::clamp(d, -1e9, 1e9)); };
    TRect r(clampInt(std::floor(minX + 1e-9)), clampInt(std::floor(minY + 1e-9)),
            clampInt(std::ceil(maxX - 1e-9)), clampInt(std::ceil(maxY - 1e-9)));
    return has_user_clip_ ? IntersectRect(r, user_clip_) : r;
  }
  Frame f(*this);
  if (!f.target.surface || f.clip.IsEmpty()) return TRect();
  auto cx = [&](int dx) {
    return static_cast<int>(
        std::floor((dx - f.target.originX - xform_.eDx) / (xform_.eM11 ? xform_.eM11 : 1)));
  };
  auto cy = [&](int dy) {
    return static_cast<int>(
        std::floor((dy - f.target.originY - xform_.eDy) / (xform_.eM22 ? xform_.eM22 : 1)));
  };
  return TRect(cx(f.clip.Left), cy(f.clip.Top), cx(f.clip.Right), cy(f.clip.Bottom));
}

void TCanvas::IntersectClipRect(const TRect& r) {
  user_clip_ = has_user_clip_ ? IntersectRect(user_clip_, r) : r;
  has_user_clip_ = true;
}

void TCanvas::ResetClip() { has_user_clip_ = false; }

// ---- text ----

TSize TCanvas::TextExtent(const AnsiString& text) {
  cairo_scaled_font_t* sf = font_->Scaled();
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(sf, &fe);
  TSize s;
  s.cy = static_cast<int>(std::lround(fe.ascent + fe.descent));
  if (!text.IsEmpty()) {
    std::string utf8 = qarntext::Cp1252ToUtf8(text.str());
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(sf, utf8.c_str(), &te);
    s.cx = static_cast<int>(std::lround(te.x_advance));
  }
  return s;
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  TSize ext = TextExtent(text);
  if (TVectorDevice* v = Vector()) {
    if (!text.IsEmpty()) {
      cairo_font_extents_t fe;
      cairo_scaled_font_extents(font_->Scaled(), &fe);
      TVectorText t;
      t.x = x;
      t.y = y;
      t.text = text;
      t.font = font_.get();
      t.face = font_->Face();
      t.pixelSize = font_->PixelSize();
      t.ascent = std::round(fe.ascent);
      t.width = ext.cx;
      t.height = ext.cy;
      t.background = brush_->Style() != bsClear && !text_transparent_ ? brush_.get() : nullptr;
      v->Text(VectorState(), t);
    }
    pen_pos_ = TPoint(x + ext.cx, y);
    return;
  }
  {
    Frame f(*this);
    if (f.Ok() && !text.IsEmpty()) {
      int dx = f.DevX(x), dy = f.DevY(y);
      double angle = font_->Orientation() / 10.0 * M_PI / 180.0;
      double s = f.Scale();
      cairo_font_extents_t fe;
      cairo_scaled_font_extents(font_->Scaled(), &fe);
      cairo_t* cr = f.Context();
      cairo_translate(cr, dx, dy);
      if (angle != 0) cairo_rotate(cr, -angle);
      cairo_scale(cr, s, s);
      if (brush_->Style() != bsClear && !text_transparent_) {
        detail::SetSourceColor(cr, brush_->Color());
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr, 0, 0, ext.cx, ext.cy);
        cairo_fill(cr);
        cairo_restore(cr);
      }
      detail::PaintTextRun(cr, *font_, font_->Face(), font_->PixelSize(), qarntext::Cp1252ToUtf8(text.str()),
                           std::round(fe.ascent), ext.cx, /*hintMetrics=*/true);
      cairo_destroy(cr);
    }
  }
  pen_pos_ = TPoint(x + ext.cx, y);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text) {
  bool had = has_user_clip_;
  TRect old = user_clip_;
  if (brush_->Style() != bsClear) FillRect(r);
  IntersectClipRect(r);
  TBrushStyle style = brush_->Style();
  bool transparent = text_transparent_;
  brush_->SetStyle(bsClear);
  TextOut(x, y, text);
  if (style != bsClear) brush_->SetStyle(style);
  text_transparent_ = transparent;
  has_user_clip_ = had;
  user_clip_ = old;
}

// ---- pictures ----

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  graphic->Draw(this, TRect(x, y, x + graphic->Width(), y + graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  graphic->Draw(this, r);
}

void TCanvas::DrawSurface(cairo_surface_t* source, const TRect& sourceRect, const TRect& dest) {
  if (!source || sourceRect.IsEmpty() || dest.IsEmpty()) return;
  if (TVectorDevice* v = Vector()) {
    v->Image(VectorState(), source, sourceRect, dest);
    return;
  }
  Frame f(*this);
  if (!f.Ok()) return;
  int dl = f.DevX(dest.Left), dt = f.DevY(dest.Top), dr = f.DevX(dest.Right), db = f.DevY(dest.Bottom);
  if (dr <= dl || db <= dt) return;
  cairo_t* cr = f.Context();
  cairo_rectangle(cr, dl, dt, dr - dl, db - dt);
  cairo_clip(cr);
  cairo_translate(cr, dl, dt);
  cairo_scale(cr, static_cast<double>(dr - dl) / sourceRect.Width(),
              static_cast<double>(db - dt) / sourceRect.Height());
  cairo_set_source_surface(cr, source, -sourceRect.Left, -sourceRect.Top);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // A recording of vector drawing (a metafile) replays here at this scale.
  if (cairo_surface_get_type(source) == CAIRO_SURFACE_TYPE_IMAGE &&
      cairo_image_surface_get_format(source) == CAIRO_FORMAT_RGB24)
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, 0, 0, sourceRect.Width(), sourceRect.Height());
  cairo_fill(cr);
  cairo_destroy(cr);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  if (!source || sourceRect.IsEmpty()) return;
  TCanvasTarget st = source->Target();
  if (!st.surface) return;
  // Snapshot the source first: source and destination may share a surface.
  int sl = sourceRect.Left + st.originX, stp = sourceRect.Top + st.originY;
  cairo_surface_t* copy =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, sourceRect.Width(), sourceRect.Height());
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_rectangle(cr, st.clip.Left - sl, st.clip.Top - stp, st.clip.Width(), st.clip.Height());
  cairo_clip(cr);
  cairo_set_source_surface(cr, st.surface, -sl, -stp);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  DrawSurface(copy, TRect(0, 0, sourceRect.Width(), sourceRect.Height()), dest);
  cairo_surface_destroy(copy);
}

}  // namespace vcl
