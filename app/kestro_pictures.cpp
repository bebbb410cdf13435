// The lesson program's pictures, drawn with cairo on a 64-unit square.
#include "app/kestro_pictures.h"

#include <cairo.h>

#include <cmath>

#include "platform/vcl/graphics.h"
#include "platform/vcl/system.h"

namespace {

// Builds two strips of icons, returned as PNG bytes, and three pictures loaded straight into a
// caller's bitmap. For the strips, Strip gives each index a square cell, maps the 64-unit square
// onto it and calls DrawCommand or DrawTree, which choose the shapes by index. The shape helpers
// share one cairo context, whose path, source colour and line settings carry over from one call to
// the next, so a helper's effect depends on what ran before it. The bitmap pictures are drawn in
// plain pixels instead. Both routes end in Png, which encodes the finished surface in memory.
struct Rgb {
  double r, g, b;
};
// Splits 0xRRGGBB into channels from 0 to 1, the range cairo expects. 0x2E9E4F gives 46/255,
// 158/255 and 79/255, about 0.18, 0.62 and 0.31. Bits above the lowest 24 are masked off.
constexpr Rgb Hex(unsigned v) {
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

constexpr Rgb kGreen = Hex(0x2E9E4F), kGreenLight = Hex(0x6AD48A);
constexpr Rgb kRed = Hex(0xC62828), kRedLight = Hex(0xF26B5E);
constexpr Rgb kAmber = Hex(0xE69500), kAmberLight = Hex(0xFFCB52);
constexpr Rgb kBlue = Hex(0x2563C9), kBlueLight = Hex(0x6FA3F2);
constexpr Rgb kSlate = Hex(0x455A64), kSlateLight = Hex(0x8FA4AE);
constexpr Rgb kFolder = Hex(0xE8A81C), kFolderLight = Hex(0xFFD66B);
constexpr Rgb kPaper = Hex(0xFFFFFF), kPaperEdge = Hex(0x90A4AE);
constexpr Rgb kInk = Hex(0x37474F);

constexpr double kPi = 3.14159265358979323846;

// Replaces the current source, including a gradient left by Shade, and leaves the path alone, so
// it may be called between building a path and filling it.
void Color(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// A vertical shade from light (top) to base (bottom) over [top, bottom].
void Shade(cairo_t* cr, Rgb light, Rgb base, double top, double bottom) {
  // Only the y values differ, so the colour is constant along each row. Beyond top and bottom
  // cairo continues the end colours, so a shape that sticks out a little is still painted.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, bottom);
  cairo_pattern_add_color_stop_rgb(p, 0, light.r, light.g, light.b);
  cairo_pattern_add_color_stop_rgb(p, 1, base.r, base.g, base.b);
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern after cairo_set_source, so this gives up
  // only the local one and the gradient stays usable for the next fill.
  cairo_pattern_destroy(p);
}

// Adds four quarter circles, and cairo joins each to the next with a straight side. The new
// sub-path stops a line being drawn from an earlier current point, and it lets several rectangles
// gather in one path, as the two bars of kpPause do. The radius should be at most half the shorter
// side, or the corners overlap.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Adds a closed outline to the current path without clearing what is already there. Callers that
// need only this shape must start with an empty path.
void Polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
  bool first = true;
  for (auto [x, y] : points) {
    if (first)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_close_path(cr);
}

// Fills the current path with a shade and outlines it a little darker.
void FillShaded(cairo_t* cr, Rgb light, Rgb base, double top, double bottom, double line = 1.5) {
  Shade(cr, light, base, top, bottom);
  // Keeps the path so that the same outline can be stroked afterwards. The stroke then clears it,
  // so the next shape starts with an empty path.
  cairo_fill_preserve(cr);
  Color(cr, {base.r * 0.7, base.g * 0.7, base.b * 0.7});
  cairo_set_line_width(cr, line);
  cairo_stroke(cr);
}

// A round button of the player: a soft shadow, a shaded disc and a gloss.
void Disc(cairo_t* cr, Rgb light, Rgb base) {
  cairo_arc(cr, 32.5, 34, 27, 0, 2 * kPi);
  Color(cr, {0, 0, 0}, 0.18);
  cairo_fill(cr);
  cairo_arc(cr, 32, 32, 26, 0, 2 * kPi);
  FillShaded(cr, light, base, 6, 58, 2);
  // The gloss is a unit circle stretched to an ellipse, 14 to 50 across and 9 to 29 down. Points
  // are transformed as they enter the path, so the restore keeps the ellipse but returns to plain
  // units. The gradient from 9 to 29 therefore fits it exactly.
  cairo_save(cr);
  cairo_translate(cr, 32, 19);
  cairo_scale(cr, 18, 10);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 9, 0, 29);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.0);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void White(cairo_t* cr) { cairo_set_source_rgb(cr, 1, 1, 1); }

// A folder seen from the front, in the box (x, y, w, h); open shows its
// front flap tilted.
void Folder(cairo_t* cr, double x, double y, double w, double h) {
  // Back with its tab.
  cairo_new_path(cr);
  cairo_move_to(cr, x, y + h * 0.16);
  cairo_line_to(cr, x + w * 0.36, y + h * 0.16);
  cairo_line_to(cr, x + w * 0.44, y);
  cairo_line_to(cr, x + w, y);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_close_path(cr);
  FillShaded(cr, kFolder, Hex(0xB77F0E), y, y + h);
  // A sheet peeping out.
  cairo_rectangle(cr, x + w * 0.12, y + h * 0.12, w * 0.76, h * 0.5);
  Color(cr, kPaper);
  cairo_fill_preserve(cr);
  Color(cr, kPaperEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Front flap.
  cairo_new_path(cr);
  // The flap is wider than the back by 4% of w on each side at its top edge and narrows to the
  // back's width at the bottom. With x = 8 and w = 48 the top runs from 6.08 to 57.92, so callers
  // must leave room for it.
  Polygon(cr, {{x - w * 0.04, y + h * 0.3}, {x + w * 1.04, y + h * 0.3}, {x + w, y + h}, {x, y + h}});
  FillShaded(cr, kFolderLight, kFolder, y + h * 0.3, y + h);
}

// A thick arrow pointing down from (cx, top) to (cx, bottom).
void ArrowDown(cairo_t* cr, double cx, double top, double bottom, double width, Rgb light, Rgb base) {
  // Serves as both the length of the head and half its breadth. For kpDownload, width 12 gives
  // 13.2: the shaft runs from 6 to 32.8 and the head spans 18.8 to 45.2 across. The arrow must be
  // longer than this value, or the shaft turns back on itself.
  const double head = width * 1.1;
  cairo_new_path(cr);
  Polygon(cr, {{cx - width / 2, top},
               {cx + width / 2, top},
               {cx + width / 2, bottom - head},
               {cx + head, bottom - head},
               {cx, bottom},
               {cx - head, bottom - head},
               {cx - width / 2, bottom - head}});
  FillShaded(cr, light, base, top, bottom);
}

// A thick arrow pointing right from (left, cy) to (right, cy).
void ArrowRight(cairo_t* cr, double left, double right, double cy, double width, Rgb light, Rgb base) {
  // Same proportions as ArrowDown, turned on its side. The shade still runs vertically, across the
  // full breadth of the head.
  const double head = width * 1.1;
  cairo_new_path(cr);
  Polygon(cr, {{left, cy - width / 2},
               {right - head, cy - width / 2},
               {right - head, cy - head},
               {right, cy},
               {right - head, cy + head},
               {right - head, cy + width / 2},
               {left, cy + width / 2}});
  FillShaded(cr, light, base, cy - head, cy + head);
}

// A loudspeaker facing right in the box from (x, y), 30 x 34 units.
void Speaker(cairo_t* cr, double x, double y) {
  cairo_new_path(cr);
  Polygon(cr, {{x, y + 11}, {x + 9, y + 11}, {x + 21, y}, {x + 21, y + 34}, {x + 9, y + 23}, {x, y + 23}});
  FillShaded(cr, kSlateLight, kSlate, y, y + 34);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  Color(cr, kSlate);
  // Two sound waves, each a quarter circle centred on the middle of the cone's wide edge. Stroking
  // them one at a time keeps cairo from joining the end of one to the start of the other.
  for (double r : {7.0, 13.0}) {
    cairo_new_path(cr);
    cairo_arc(cr, x + 21, y + 17, r, -kPi / 4, kPi / 4);
    cairo_stroke(cr);
  }
}

// A strip of film in the box (x, y, w, h).
void Film(cairo_t* cr, double x, double y, double w, double h) {
  RoundedRect(cr, x, y, w, h, 3);
  FillShaded(cr, Hex(0x546E7A), Hex(0x263238), y, y + h);
  // Taken from the width alone and used for both sides, so the holes stay square whatever the
  // height. They start at 12%, 34%, 56% and 78% of w, and the last ends at about 89%, inside the
  // strip.
  const double hole = w / 9;
  for (int i = 0; i < 4; ++i) {
    const double hx = x + w * (0.12 + 0.22 * i);
    for (double hy : {y + 2.5, y + h - 2.5 - hole}) {
      cairo_rectangle(cr, hx, hy, hole, hole);
      Color(cr, kPaper, 0.9);
      cairo_fill(cr);
    }
  }
  cairo_rectangle(cr, x + w * 0.1, y + h * 0.3, w * 0.37, h * 0.4);
  Shade(cr, kBlueLight, kBlue, y + h * 0.3, y + h * 0.7);
  cairo_fill(cr);
  cairo_rectangle(cr, x + w * 0.53, y + h * 0.3, w * 0.37, h * 0.4);
  Shade(cr, kGreenLight, kGreen, y + h * 0.3, y + h * 0.7);
  cairo_fill(cr);
}

// A sheet of the lesson list, with lines of text.
void Sheet(cairo_t* cr, double x, double y, double w, double h) {
  cairo_new_path(cr);
  Polygon(cr, {{x, y}, {x + w - 10, y}, {x + w, y + 10}, {x + w, y + h}, {x, y + h}});
  Color(cr, kPaper);
  cairo_fill_preserve(cr);
  Color(cr, kPaperEdge);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 3);
  for (int i = 0; i < 4; ++i) {
    const double ly = y + 12 + i * 8;
    // Drops lines that would come within 5 units of the lower edge. With h = 46 the lines lie 12,
    // 20, 28 and 36 below y, all above the limit of 41, so four are drawn; a shorter sheet gets
    // fewer.
    if (ly > y + h - 5) break;
    cairo_move_to(cr, x + 6, ly);
    cairo_line_to(cr, x + w - 7 - (i % 2) * 8, ly);
  }
  Color(cr, kSlateLight);
  cairo_stroke(cr);
}

void CheckBox(cairo_t* cr, double x, double y, bool checked) {
  RoundedRect(cr, x, y, 15, 15, 3);
  Color(cr, kPaper);
  cairo_fill_preserve(cr);
  Color(cr, kSlate);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  if (checked) {
    cairo_move_to(cr, x + 3, y + 8);
    cairo_line_to(cr, x + 6.5, y + 12);
    cairo_line_to(cr, x + 13, y + 3);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Color(cr, kGreen);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, x + 21, y + 7.5);
  cairo_line_to(cr, x + 44, y + 7.5);
  cairo_set_line_width(cr, 3);
  Color(cr, kSlateLight);
  cairo_stroke(cr);
}

// A circular arrow around (32, 32): from start to end angle, head at end.
void CircleArrow(cairo_t* cr, double start, double end, Rgb light, Rgb base) {
  // r is the radius of the band's middle and w its thickness, so the band lies between radii 13
  // and 21.
  const double r = 17, w = 8;
  cairo_new_path(cr);
  // One closed outline: the outer edge forwards, the three corners of the head, then the inner
  // edge backwards. Because y points down, growing angles turn clockwise on screen.
  cairo_arc(cr, 32, 32, r + w / 2, start, end);
  const double hx = 32 + r * std::cos(end), hy = 32 + r * std::sin(end);
  const double tx = -std::sin(end), ty = std::cos(end);  // along the turn
  const double nx = std::cos(end), ny = std::sin(end);   // outwards
  // The head's base reaches 5 units past the band on both sides, from radius 26 to radius 8, and
  // its tip lies 12 units further along the tangent at the end angle.
  cairo_line_to(cr, hx + nx * (w / 2 + 5), hy + ny * (w / 2 + 5));
  cairo_line_to(cr, hx + tx * 12, hy + ty * 12);
  cairo_line_to(cr, hx - nx * (w / 2 + 5), hy - ny * (w / 2 + 5));
  cairo_arc_negative(cr, 32, 32, r - w / 2, end, start);
  cairo_close_path(cr);
  FillShaded(cr, light, base, 10, 54);
}

void Text(cairo_t* cr, const char* text, double cx, double baseline, double size) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  // Centres the visible ink rather than the advance width. If the ink is 20 wide and starts 2 to
  // the right of the origin, the text starts at cx - 12 and the ink covers cx - 10 to cx + 10.
  // Only the horizontal position is worked out; the caller chooses the baseline, and must set the
  // colour beforehand.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, baseline);
  cairo_show_text(cr, text);
}

// The index is also the cell number in the strip, so the numbering of the kp constants fixes the
// order of the pictures. An index without a case leaves its cell fully transparent.
void DrawCommand(cairo_t* cr, int index) {
  switch (index) {
    case kpRun:
      Disc(cr, kGreenLight, kGreen);
      Polygon(cr, {{25, 18}, {46, 32}, {25, 46}});
      White(cr);
      cairo_fill(cr);
      break;
    case kpPause:
      Disc(cr, kAmberLight, kAmber);
      RoundedRect(cr, 21, 19, 8, 26, 2);
      RoundedRect(cr, 35, 19, 8, 26, 2);
      White(cr);
      cairo_fill(cr);
      break;
    case kpStop:
      Disc(cr, kSlateLight, kSlate);
      RoundedRect(cr, 21, 21, 22, 22, 3);
      White(cr);
      cairo_fill(cr);
      break;
    case kpRecord:
      Disc(cr, Hex(0xF5F5F5), Hex(0xB0BEC5));
      cairo_arc(cr, 32, 32, 13, 0, 2 * kPi);
      FillShaded(cr, kRedLight, kRed, 19, 45);
      break;
    case kpZoom: {
      RoundedRect(cr, 10, 12, 44, 40, 5);
      FillShaded(cr, kBlueLight, kBlue, 12, 52);
      RoundedRect(cr, 14, 16, 36, 32, 3);
      Color(cr, Hex(0xE3F2FD));
      cairo_fill(cr);
      // Four arrows out to the corners.
      cairo_set_line_width(cr, 3.5);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      Color(cr, kBlue);
      // Each row holds the inner end and then the tip of one arrow. dx and dy point from the tip
      // back towards the centre: for {27, 27, 18, 20} they are 6 and 5, so the barbs start at (24,
      // 20) and (18, 25).
      const double c[4][4] = {{27, 27, 18, 20}, {37, 27, 46, 20}, {27, 37, 18, 44}, {37, 37, 46, 44}};
      for (const auto& a : c) {
        const double dx = a[2] > a[0] ? -6 : 6, dy = a[3] > a[1] ? -5 : 5;
        cairo_move_to(cr, a[0], a[1]);
        cairo_line_to(cr, a[2], a[3]);
        cairo_move_to(cr, a[2] + dx, a[3]);
        cairo_line_to(cr, a[2], a[3]);
        cairo_line_to(cr, a[2], a[3] + dy);
      }
      cairo_stroke(cr);
      break;
    }
    case kpList:
      Sheet(cr, 10, 6, 36, 46);
      cairo_arc(cr, 44, 44, 14, 0, 2 * kPi);
      FillShaded(cr, kBlueLight, kBlue, 30, 58);
      ArrowDown(cr, 44, 35, 53, 6, kPaper, Hex(0xE3F2FD));
      break;
    case kpDownload:
      RoundedRect(cr, 8, 38, 48, 18, 4);
      FillShaded(cr, kSlateLight, kSlate, 38, 56);
      RoundedRect(cr, 14, 42, 36, 5, 2);
      Color(cr, Hex(0x263238));
      cairo_fill(cr);
      ArrowDown(cr, 32, 6, 46, 12, kGreenLight, kGreen);
      break;
    case kpClose:
      RoundedRect(cr, 12, 8, 26, 48, 2);
      FillShaded(cr, Hex(0xA1887F), Hex(0x6D4C41), 8, 56);
      cairo_arc(cr, 33, 33, 2.2, 0, 2 * kPi);
      Color(cr, kAmberLight);
      cairo_fill(cr);
      ArrowRight(cr, 28, 58, 32, 9, kRedLight, kRed);
      break;
    case kpSelectAll:
    case kpSelectNone:
      for (int i = 0; i < 3; ++i) CheckBox(cr, 9, 10 + i * 16, index == kpSelectAll);
      break;
    case kpHelp:
      Disc(cr, kBlueLight, kBlue);
      White(cr);
      Text(cr, "?", 32, 44, 34);
      break;
    case kpFolder: Folder(cr, 8, 12, 48, 40); break;
    case kpExportAudio:
    case kpImportAudio:
      Speaker(cr, 4, 15);
      if (index == kpExportAudio)
        ArrowRight(cr, 36, 62, 46, 7, kGreenLight, kGreen);
      else {
        cairo_save(cr);
        // Mirrors the arrow by mapping x to 98 - x. The span 36 to 62 maps onto itself, so the
        // import arrow takes the same room as the export one but points left, towards the speaker.
        cairo_translate(cr, 98, 0);
        cairo_scale(cr, -1, 1);
        ArrowRight(cr, 36, 62, 46, 7, kBlueLight, kBlue);
        cairo_restore(cr);
      }
      break;
    case kpOpenLesson:
      Folder(cr, 6, 16, 46, 38);
      Film(cr, 26, 6, 34, 22);
      break;
    case kpDeleteLesson: {
      // A bin with its lid.
      cairo_new_path(cr);
      Polygon(cr, {{16, 20}, {48, 20}, {45, 57}, {19, 57}});
      FillShaded(cr, kRedLight, kRed, 20, 57);
      RoundedRect(cr, 12, 12, 40, 7, 2);
      FillShaded(cr, kRedLight, kRed, 12, 19);
      RoundedRect(cr, 26, 7, 12, 6, 2);
      FillShaded(cr, kRedLight, kRed, 7, 13);
      cairo_set_line_width(cr, 2.5);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      Color(cr, kPaper, 0.85);
      for (double x : {25.0, 32.0, 39.0}) {
        cairo_move_to(cr, x, 26);
        cairo_line_to(cr, x + (x - 32) * 0.05, 51);
      }
      cairo_stroke(cr);
      break;
    }
    case kpUpdate:
      // The two arrows are half a turn apart: both angles of the second equal those of the first
      // minus pi, give or take a full turn. Each band covers 0.9 pi.
      CircleArrow(cr, kPi * 0.95, kPi * 1.85, kGreenLight, kGreen);
      CircleArrow(cr, -kPi * 0.05, kPi * 0.85, kGreenLight, kGreen);
      break;
    case kpImportLessons:
      Folder(cr, 8, 22, 48, 36);
      ArrowDown(cr, 32, 2, 42, 11, kBlueLight, kBlue);
      break;
    case kpExportFrames: Film(cr, 6, 14, 52, 36); break;
    case kpAuto:
      Disc(cr, kGreenLight, kGreen);
      White(cr);
      Text(cr, "A", 32, 44, 30);
      break;
    default: break;
  }
}

void DrawTree(cairo_t* cr, int index) {
  switch (index) {
    case ktFolder: Folder(cr, 6, 12, 52, 42); break;
    case ktLesson: Film(cr, 4, 12, 56, 40); break;
    case ktChosen:
      cairo_arc(cr, 32, 32, 24, 0, 2 * kPi);
      FillShaded(cr, kGreenLight, kGreen, 8, 56, 2);
      cairo_move_to(cr, 20, 33);
      cairo_line_to(cr, 28, 42);
      cairo_line_to(cr, 45, 22);
      cairo_set_line_width(cr, 7);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      White(cr);
      cairo_stroke(cr);
      break;
    case ktListed:
      // A faded lesson with a download arrow: on the site, not on disk yet.
      cairo_push_group(cr);
      Film(cr, 4, 6, 48, 34);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, 0.45);
      cairo_arc(cr, 44, 44, 16, 0, 2 * kPi);
      FillShaded(cr, kBlueLight, kBlue, 28, 60, 2);
      ArrowDown(cr, 44, 34, 55, 7, kPaper, Hex(0xE3F2FD));
      break;
    default: break;
  }
}

// Cairo calls this repeatedly with successive pieces of the file, and closure is the string that
// Png passed. The length is given explicitly because PNG data contains zero bytes.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string Png(cairo_surface_t* surface) {
  std::string bytes;
  cairo_surface_write_to_png_stream(surface, AppendPng, &bytes);
  return bytes;
}

// A strip of count pictures of size x size, each drawn on the 64-unit square.
template <class Draw>
std::string Strip(int count, int size, Draw draw) {
  // An ARGB32 surface starts fully transparent, so whatever a picture does not cover stays
  // see-through in the PNG.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, count * size, size);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < count; ++i) {
    cairo_save(cr);
    // The cell is marked in pixels, before the origin moves and the scale changes. Clipping keeps
    // wide shapes out of the neighbouring cells and also clears the path, which cairo_save does
    // not cover, so each picture starts with an empty one.
    cairo_rectangle(cr, i * size, 0, size, size);
    cairo_clip(cr);
    cairo_translate(cr, i * size, 0);
    // With size 16 the scale is 0.25, so in cell 3, whose origin is at 48, the centre (32, 32)
    // lands on pixel (56, 8).
    cairo_scale(cr, size / 64.0, size / 64.0);
    draw(cr, i);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  std::string png = Png(surface);
  cairo_surface_destroy(surface);
  return png;
}

// Loads the picture of surface into bitmap.
void LoadSurface(vcl::TBitmap& bitmap, cairo_surface_t* surface) {
  const std::string png = Png(surface);
  vcl::TMemoryStream stream;
  stream.Write(png.data(), static_cast<int>(png.size()));
  // Writing leaves the position at the end of the data, so it goes back to the start before the
  // picture is read. The surface still belongs to the caller, who destroys it.
  stream.SetPosition(0);
  bitmap.LoadFromPngStream(stream);
}

// Draws on an opaque picture of the transparent colour, without smoothing
// (a smoothed edge would blend with the transparent colour), and loads it.
template <class Draw>
void KeyedPicture(vcl::TBitmap& bitmap, int width, int height, Draw draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // Full red and blue without green is the same colour as clFuchsia, set as transparent below. The
  // two must stay equal, and a drawing must not use this colour for parts meant to be seen. PNG is
  // lossless, so the match survives the encoding.
  cairo_set_source_rgb(cr, 1, 0, 1);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  draw(cr);
  cairo_destroy(cr);
  LoadSurface(bitmap, surface);
  cairo_surface_destroy(surface);
  bitmap.SetTransparentColor(vcl::clFuchsia);
  bitmap.SetTransparent(true);
}

}  // namespace

std::string CommandPicturesPng(int size) { return Strip(kpCount, size, DrawCommand); }

std::string TreePicturesPng(int size) { return Strip(ktCount, size, DrawTree); }

void DrawPointerPicture(vcl::TBitmap& bitmap) {
  KeyedPicture(bitmap, 32, 32, [](cairo_t* cr) {
    // The arrow's tip is at (0, 0), the top left corner of the bitmap, and the outline reaches
    // only 16 across and 26 down. The rest of the 32 by 32 picture keeps the transparent colour.
    Polygon(cr, {{0, 0}, {0, 22}, {5, 17}, {9, 26}, {13, 24}, {9, 16}, {16, 16}});
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
}

void DrawClickPicture(vcl::TBitmap& bitmap) {
  KeyedPicture(bitmap, 32, 32, [](cairo_t* cr) {
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgb(cr, 0.95, 0.2, 0.1);
    cairo_arc(cr, 16, 16, 9, 0, 2 * kPi);
    cairo_stroke(cr);
    // Eight rays, 45 degrees apart, from radius 11 to 15. The ring, 3 wide at radius 9, ends at
    // 10.5, so it stays clear of the rays, and the rays end 1 pixel short of the edge. They gather
    // in one path and are stroked together.
    for (int i = 0; i < 8; ++i) {
      const double a = i * kPi / 4;
      cairo_move_to(cr, 16 + 11 * std::cos(a), 16 + 11 * std::sin(a));
      cairo_line_to(cr, 16 + 15 * std::cos(a), 16 + 15 * std::sin(a));
    }
    cairo_set_source_rgb(cr, 1, 0.75, 0);
    cairo_stroke(cr);
  });
}

void DrawLabelBackground(vcl::TBitmap& bitmap, int height) {
  // The colour changes only from top to bottom, so a few columns hold the whole shade. No
  // transparent colour is set here: the picture is opaque throughout and its smooth gradient needs
  // no key.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, height);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.27, 0.60, 0.58);
  cairo_pattern_add_color_stop_rgb(p, 0.5, 0.15, 0.47, 0.46);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.09, 0.36, 0.36);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  LoadSurface(bitmap, surface);
  cairo_surface_destroy(surface);
}
