// TCairoDevice: the canvas's drawing calls as cairo paths on any surface,
// and the pen, hatch and text helpers that the pixel canvas shares.
#include "platform/vcl/vector_device.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"

namespace vcl {

namespace detail {

// ColorToRGB runs first, and its result holds red in the low byte: 0x0080FF gives red 1.0, green
// 128/255 and blue 0.
void SetSourceColor(cairo_t* cr, TColor c) {
  uint32_t rgb = static_cast<uint32_t>(ColorToRGB(c));
  cairo_set_source_rgb(cr, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0);
}

const TDashPattern& DashPattern(TPenStyle style) {
  // Indexed by the pen style's value, so the rows must keep the order of the enum. No row may
  // exceed six runs, which is also the size of the buffer SetPenSource copies them into.
  static constexpr TDashPattern kDashes[] = {
      {0, {}},                  // psSolid
      {2, {18, 6}},             // psDash
      {2, {3, 3}},              // psDot
      {4, {9, 6, 3, 6}},        // psDashDot
      {6, {9, 3, 3, 3, 3, 3}},  // psDashDotDot
  };
  return style >= psSolid && style <= psDashDotDot ? kDashes[style] : kDashes[0];
}

// Lines sit on multiples of 8 on both sides of zero, so the pattern is anchored to the origin and
// repeats every 8 pixels. With y growing downwards, x - y is constant along a line falling to the
// right: (3, 3) and (11, 3) are both on. Clear also lands in the default and answers true, so
// callers have to sort it out beforehand, as SetBrushSource does.
bool HatchOn(TBrushStyle s, int x, int y) {
  auto m = [](int v) { return ((v % 8) + 8) % 8 == 0; };
  switch (s) {
    case bsHorizontal: return m(y);
    case bsVertical: return m(x);
    case bsFDiagonal: return m(x - y);
    case bsBDiagonal: return m(x + y);
    case bsCross: return m(x) || m(y);
    case bsDiagCross: return m(x - y) || m(x + y);
    default: return true;
  }
}

// Leaves its font, options, source colour and current point set in cr, so a caller that needs the
// old ones wraps the call in a save and restore.
void PaintTextRun(cairo_t* cr, const TFont& font, cairo_font_face_t* face, double size,
                  const std::string& utf8, double ascent, double width, bool hintMetrics) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(fo, hintMetrics ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, fo);
  cairo_font_options_destroy(fo);
  SetSourceColor(cr, font.Color());
  cairo_move_to(cr, 0, ascent);
  cairo_show_text(cr, utf8.c_str());
  // Bars grow with the em size but never drop below one unit: size 12 gives 1, size 40 gives 3.
  // Their length is the measured width passed in, not what cairo advanced by.
  double thick = std::max(1.0, std::round(size / 14));
  if (font.Style().Contains(fsUnderline)) {
    cairo_rectangle(cr, 0, std::round(ascent) + 1, width, thick);
    cairo_fill(cr);
  }
  if (font.Style().Contains(fsStrikeOut)) {
    cairo_rectangle(cr, 0, std::round(ascent * 2 / 3), width, thick);
    cairo_fill(cr);
  }
}

void AddFigurePath(cairo_t* cr, bool ellipse, double x1, double y1, double x2, double y2, double rw,
                   double rh) {
  if (x2 <= x1 || y2 <= y1) return;
  // Corners as large as the box leave no straight edges, so the ellipse branch draws the same
  // figure with one arc.
  if (ellipse || (rw >= x2 - x1 && rh >= y2 - y1)) {
    // A unit circle is stretched to the box. The path is not part of cairo's saved state, so it
    // survives the restore while the scale does not, and a later stroke keeps an even pen width.
    cairo_save(cr);
    cairo_translate(cr, (x1 + x2) / 2, (y1 + y2) / 2);
    cairo_scale(cr, (x2 - x1) / 2, (y2 - y1) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
    return;
  }
  // rw and rh are full axes, hence the halves, capped at half the box: rw 30 on a box 20 wide
  // gives min(15, 10) = 10.
  double rx = std::min(rw / 2, (x2 - x1) / 2), ry = std::min(rh / 2, (y2 - y1) / 2);
  // A zero radius would make the scale in corner singular, which puts the cairo context into an
  // error state.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    return;
  }
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(cr);
  };
  // Starting a new sub-path keeps the first arc from being joined to an earlier point. The corners
  // then go clockwise from the top right, and cairo_arc itself draws the straight edge from the
  // end of the previous corner.
  cairo_new_sub_path(cr);
  corner(x2 - rx, y1 + ry, -M_PI / 2);
  corner(x2 - rx, y2 - ry, 0);
  corner(x1 + rx, y2 - ry, M_PI / 2);
  corner(x1 + rx, y1 + ry, M_PI);
  cairo_close_path(cr);
}

}  // namespace detail

namespace {

// The figure's path; inset moves every edge inwards (the outline of a pen
// runs through the figure's outermost pixels, half a unit inside its box).
void ShapePath(cairo_t* cr, TVectorShape kind, const TRect& box, int cw, int ch,
               const std::vector<TPoint>* pts, double inset) {
  // With inset 0.5 a box from 0 to 10 gives a path from 0.5 to 9.5, so a one-unit pen covers
  // exactly 0 to 10.
  double x = box.Left + inset, y = box.Top + inset;
  double w = box.Width() - 2 * inset, h = box.Height() - 2 * inset;
  switch (kind) {
    case vsRectangle:
      if (w > 0 && h > 0) cairo_rectangle(cr, x, y, w, h);
      break;
    case vsEllipse:
    case vsRoundRect: detail::AddFigurePath(cr, kind == vsEllipse, x, y, x + w, y + h, cw, ch); break;
    case vsPolygon:
      if (!pts || pts->empty()) break;
      // Polygon points name pixels, so the path runs through their centres; box and inset play no
      // part here.
      cairo_move_to(cr, (*pts)[0].x + 0.5, (*pts)[0].y + 0.5);
      for (size_t i = 1; i < pts->size(); ++i) cairo_line_to(cr, (*pts)[i].x + 0.5, (*pts)[i].y + 0.5);
      cairo_close_path(cr);
      break;
  }
}

}  // namespace

TCairoDevice::TCairoDevice(cairo_surface_t* surface, double scaleX, double scaleY, const TRect& bounds)
    : surface_(cairo_surface_reference(surface)),
      cr_(cairo_create(surface)),
      scale_x_(scaleX),
      scale_y_(scaleY),
      bounds_(bounds) {}

TCairoDevice::~TCairoDevice() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// Calls made later on the matrix apply first to a point: the world transform acts, then the device
// scale. With scale 0.5, eM11 2 and eDx 10, x = 5 becomes 20 and then 10. Each caller must end
// with cairo_restore, also when nothing was drawn.
void TCairoDevice::Begin(const TVectorState& state) {
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  cairo_scale(cr_, scale_x_, scale_y_);
  const TXForm& f = state.xform;
  cairo_matrix_t m;
  cairo_matrix_init(&m, f.eM11, f.eM12, f.eM21, f.eM22, f.eDx, f.eDy);
  // A transform that squashes everything to a line or a point draws
  // nothing; cairo would otherwise fail the whole surface for it.
  double det = f.eM11 * f.eM22 - f.eM12 * f.eM21;
  if (std::isfinite(det) && det != 0 && std::isfinite(f.eDx) && std::isfinite(f.eDy)) {
    cairo_transform(cr_, &m);
  } else {
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
  }
  // Set after the transform, so the clip is read in canvas coordinates and turns with the drawing.
  // cairo_clip also consumes the path, leaving callers an empty one.
  if (state.clipped) {
    cairo_rectangle(cr_, state.clip.Left, state.clip.Top, state.clip.Width(), state.clip.Height());
    cairo_clip(cr_);
  }
}

bool TCairoDevice::SetBrushSource(const TBrush& brush) {
  if (brush.Style() == bsClear) return false;
  if (brush.Style() == bsSolid) {
    detail::SetSourceColor(cr_, brush.Color());
    return true;
  }
  // A hatch: an 8 by 8 tile of the hatch lines over a transparent ground.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* t = cairo_create(tile);
  detail::SetSourceColor(t, brush.Color());
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (detail::HatchOn(brush.Style(), x, y)) cairo_rectangle(t, x, y, 1, 1);
  cairo_fill(t);
  cairo_destroy(t);
  // The pattern holds its own reference to the tile, and the context one to the pattern, so both
  // local references can be dropped below.
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr_, p);
  cairo_pattern_destroy(p);
  cairo_surface_destroy(tile);
  return true;
}

bool TCairoDevice::SetPenSource(const TPen& pen) {
  if (pen.Style() == psClear || pen.Mode() == pmNop) return false;
  // The difference operator is set only for the two modes below; the caller's cairo_restore undoes
  // it.
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  switch (pen.Mode()) {
    case pmBlack: detail::SetSourceColor(cr_, clBlack); break;
    case pmWhite: detail::SetSourceColor(cr_, clWhite); break;
    case pmNot:
      // The difference from white inverts what is there: a channel of 0.25 becomes 0.75.
      detail::SetSourceColor(cr_, clWhite);
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      break;
    case pmXor:
      detail::SetSourceColor(cr_, pen.Color());
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      break;
    default: detail::SetSourceColor(cr_, pen.Color()); break;
  }
  // Widths of zero or less draw as one unit. Wider pens ignore the dash style and draw solid.
  int w = std::max(1, pen.Width());
  cairo_set_line_width(cr_, w);
  if (w > 1) {
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_dash(cr_, nullptr, 0, 0);
  } else {
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    const detail::TDashPattern& d = detail::DashPattern(pen.Style());
    double runs[6];
    for (int i = 0; i < d.count; ++i) runs[i] = d.runs[i];
    // A count of 0 turns dashing off, and the unfilled runs are then not read.
    cairo_set_dash(cr_, runs, d.count, 0);
  }
  return true;
}

void TCairoDevice::Stroke(const TVectorState& state, const TPen& pen, const std::vector<TPoint>& points,
                          bool closed) {
  if (points.empty()) return;
  Begin(state);
  if (SetPenSource(pen)) {
    cairo_move_to(cr_, points[0].x + 0.5, points[0].y + 0.5);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x + 0.5, points[i].y + 0.5);
    if (closed) cairo_close_path(cr_);
    cairo_stroke(cr_);
  }
  cairo_restore(cr_);
}

void TCairoDevice::Shape(const TVectorState& state, const TPen& pen, const TBrush& brush, TVectorShape kind,
                         const TRect& box, int cornerW, int cornerH, const std::vector<TPoint>* points) {
  Begin(state);
  // The fill has to finish before SetPenSource replaces the source and perhaps the operator; the
  // outline then lies over the fill's edge.
  if (SetBrushSource(brush)) {
    ShapePath(cr_, kind, box, cornerW, cornerH, points, 0);
    cairo_fill(cr_);
  }
  if (SetPenSource(pen)) {
    // An inside-frame pen of width 4 is inset by 2, so its outer edge meets the box. Other styles
    // centre on the outermost pixel: at Left 10 the same pen spans 8.5 to 12.5.
    double inset = pen.Style() == psInsideFrame ? std::max(1, pen.Width()) / 2.0 : 0.5;
    ShapePath(cr_, kind, box, cornerW, cornerH, points, kind == vsPolygon ? 0 : inset);
    cairo_stroke(cr_);
  }
  cairo_restore(cr_);
}

void TCairoDevice::FillRect(const TVectorState& state, const TBrush& brush, const TRect& r) {
  Begin(state);
  if (SetBrushSource(brush)) {
    cairo_rectangle(cr_, r.Left, r.Top, r.Width(), r.Height());
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

void TCairoDevice::Text(const TVectorState& state, const TVectorText& t) {
  if (!t.font || !t.face) return;
  Begin(state);
  cairo_translate(cr_, t.x, t.y);
  // Orientation counts tenths of a degree anticlockwise, while cairo's positive angles turn
  // clockwise with y downwards: 900 becomes -90 degrees. Moving the origin first makes the cell's
  // top-left corner the pivot, and the background turns with the text.
  if (t.font->Orientation() != 0) cairo_rotate(cr_, -t.font->Orientation() / 10.0 * M_PI / 180.0);
  if (t.background) {
    detail::SetSourceColor(cr_, t.background->Color());
    cairo_rectangle(cr_, 0, 0, t.width, t.height);
    cairo_fill(cr_);
  }
  detail::PaintTextRun(cr_, *t.font, t.face, t.pixelSize, qarntext::Cp1252ToUtf8(t.text.str()), t.ascent,
                       t.width, /*hintMetrics=*/false);
  cairo_restore(cr_);
}

void TCairoDevice::Image(const TVectorState& state, cairo_surface_t* source, const TRect& sourceRect,
                         const TRect& dest) {
  // Empty rectangles must stop here, since the scale below divides by the source size.
  if (!source || sourceRect.IsEmpty() || dest.IsEmpty()) return;
  Begin(state);
  cairo_rectangle(cr_, dest.Left, dest.Top, dest.Width(), dest.Height());
  cairo_clip(cr_);
  cairo_translate(cr_, dest.Left, dest.Top);
  cairo_scale(cr_, static_cast<double>(dest.Width()) / sourceRect.Width(),
              static_cast<double>(dest.Height()) / sourceRect.Height());
  // cairo fixes a source's placement by the matrix in force when it is set, so the move and scale
  // come first. The negative offset brings the corner of sourceRect to the origin: 50 source units
  // into a dest of 100 draw at scale 2.
  cairo_set_source_surface(cr_, source, -sourceRect.Left, -sourceRect.Top);
  // Pictures keep their pixels sharp (bar codes must stay readable).
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, 0, 0, sourceRect.Width(), sourceRect.Height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

}  // namespace vcl
