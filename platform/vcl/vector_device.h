// Devices that are not grids of pixels: PDF pages, printed pages and
// metafiles. A canvas whose Vector() answers a device hands every drawing
// call to it instead of rasterising it, so lines, text and pictures keep
// their exact geometry at any resolution, and text stays text (a PDF reader
// can select and extract it).
//
// Calls carry canvas coordinates and the canvas state they draw with; the
// device applies the world transform itself (scale, offset and, unlike the
// pixel canvases, rotation). Raster operations other than copying cannot be
// applied to vector output: not-xor draws as copy (which is what it gives on
// a white page), xor as the difference, and nop not at all.
//
// GUI thread only, like the canvas.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"

namespace vcl {

enum TVectorShape { vsRectangle, vsEllipse, vsRoundRect, vsPolygon };

// What a call draws with beyond its pen, brush or font.
struct TVectorState {
  TXForm xform;
  // The canvas's own clip (IntersectClipRect), in canvas coordinates.
  bool clipped = false;
  TRect clip;
};

// One run of text, measured by the canvas. The top-left corner of the text
// cell is at (x, y); the baseline lies ascent below it.
struct TVectorText {
  int x = 0;
  int y = 0;
  AnsiString text;  // Windows-1252
  const TFont* font = nullptr;
  cairo_font_face_t* face = nullptr;
  double pixelSize = 0;  // em size in canvas units
  double ascent = 0;     // rounded, canvas units
  int width = 0;         // advance of the whole run, canvas units
  int height = 0;        // cell height, canvas units
  // The cell is filled with this brush first; null draws the text alone.
  const TBrush* background = nullptr;
};

class TVectorDevice {
 public:
  virtual ~TVectorDevice() = default;
  // The drawable area in device units (the canvas's own units before any
  // world transform): ClipRect and DeviceSize answer from it.
  virtual TRect Bounds() const = 0;
  // Connected lines through the points with the pen; closed joins the last
  // point to the first.
  virtual void Stroke(const TVectorState& state, const TPen& pen, const std::vector<TPoint>& points,
                      bool closed) = 0;
  // A figure in box (GDI's rectangle: right and bottom outside): inside with
  // the brush, outline with the pen. cornerW and cornerH are the corner
  // ellipse of a round rectangle; points are a polygon's (box then bounds it).
  virtual void Shape(const TVectorState& state, const TPen& pen, const TBrush& brush, TVectorShape kind,
                     const TRect& box, int cornerW, int cornerH, const std::vector<TPoint>* points) = 0;
  // The rectangle with the brush alone.
  virtual void FillRect(const TVectorState& state, const TBrush& brush, const TRect& r) = 0;
  virtual void Text(const TVectorState& state, const TVectorText& text) = 0;
  // sourceRect of a cairo surface (an image, or a recording of vector
  // drawing) scaled into dest.
  virtual void Image(const TVectorState& state, cairo_surface_t* source, const TRect& sourceRect,
                     const TRect& dest) = 0;
};

// A device that draws with cairo on any surface: a PDF surface, a recording
// surface or an image. scaleX and scaleY convert the canvas's device units
// to the surface's (72 / dpi for a PDF surface, whose unit is the point).
// The device keeps a reference to the surface while it lives.
class TCairoDevice : public TVectorDevice {
 public:
  TCairoDevice(cairo_surface_t* surface, double scaleX, double scaleY, const TRect& bounds);
  ~TCairoDevice() override;
  TCairoDevice(const TCairoDevice&) = delete;
  TCairoDevice& operator=(const TCairoDevice&) = delete;

  void SetBounds(const TRect& bounds) { bounds_ = bounds; }
  void SetScale(double scaleX, double scaleY) {
    scale_x_ = scaleX;
    scale_y_ = scaleY;
  }
  TRect Bounds() const override { return bounds_; }
  void Stroke(const TVectorState& state, const TPen& pen, const std::vector<TPoint>& points,
              bool closed) override;
  void Shape(const TVectorState& state, const TPen& pen, const TBrush& brush, TVectorShape kind,
             const TRect& box, int cornerW, int cornerH, const std::vector<TPoint>* points) override;
  void FillRect(const TVectorState& state, const TBrush& brush, const TRect& r) override;
  void Text(const TVectorState& state, const TVectorText& text) override;
  void Image(const TVectorState& state, cairo_surface_t* source, const TRect& sourceRect,
             const TRect& dest) override;

  cairo_t* Context() const { return cr_; }

 private:
  // Saves the context and sets the transform and clip of state; paired
  // with cairo_restore.
  void Begin(const TVectorState& state);
  // Sets the source to the brush (a colour or a hatch pattern); false for a
  // clear brush.
  bool SetBrushSource(const TBrush& brush);
  // Sets colour, width, dashes and operator of the pen; false when it draws
  // nothing.
  bool SetPenSource(const TPen& pen);

  cairo_surface_t* surface_;
  cairo_t* cr_;
  double scale_x_;
  double scale_y_;
  TRect bounds_;
};

// Hands every call to two devices: a metafile both records its drawing for
// replay and writes it as enhanced-metafile records. Bounds are the first's.
class TTeeDevice : public TVectorDevice {
 public:
  TTeeDevice(TVectorDevice* first, TVectorDevice* second) : a_(first), b_(second) {}
  TRect Bounds() const override { return a_->Bounds(); }
  void Stroke(const TVectorState& s, const TPen& pen, const std::vector<TPoint>& pts, bool closed) override {
    a_->Stroke(s, pen, pts, closed);
    b_->Stroke(s, pen, pts, closed);
  }
  void Shape(const TVectorState& s, const TPen& pen, const TBrush& brush, TVectorShape kind, const TRect& box,
             int cw, int ch, const std::vector<TPoint>* pts) override {
    a_->Shape(s, pen, brush, kind, box, cw, ch, pts);
    b_->Shape(s, pen, brush, kind, box, cw, ch, pts);
  }
  void FillRect(const TVectorState& s, const TBrush& brush, const TRect& r) override {
    a_->FillRect(s, brush, r);
    b_->FillRect(s, brush, r);
  }
  void Text(const TVectorState& s, const TVectorText& t) override {
    a_->Text(s, t);
    b_->Text(s, t);
  }
  void Image(const TVectorState& s, cairo_surface_t* src, const TRect& sr, const TRect& dest) override {
    a_->Image(s, src, sr, dest);
    b_->Image(s, src, sr, dest);
  }

 private:
  TVectorDevice* a_;
  TVectorDevice* b_;
};

namespace detail {
// Sets cr's source to the RGB value of a colour.
void SetSourceColor(cairo_t* cr, TColor color);
// On/off run lengths, in pixels, of the styled one-pixel pens; count 0 for
// solid lines (psSolid and the styles after psDashDotDot).
struct TDashPattern {
  int count;
  int runs[6];
};
const TDashPattern& DashPattern(TPenStyle style);
// Whether pixel (x, y) lies on a line of a hatch brush (always for solid).
bool HatchOn(TBrushStyle style, int x, int y);
// Adds the path of an ellipse inscribed in (x1, y1)-(x2, y2), or of a
// rectangle with corners of an rw by rh ellipse (an ellipse when the corners
// fill the box); nothing for an empty box.
void AddFigurePath(cairo_t* cr, bool ellipse, double x1, double y1, double x2, double y2, double rw,
                   double rh);
// Writes a measured run of text at the current point's cell origin (0, 0)
// of cr, with underline and strike-out bars as the font asks; shared by the
// pixel canvas and the vector devices. hintMetrics rounds advances to whole
// device units, which only a pixel device wants.
void PaintTextRun(cairo_t* cr, const TFont& font, cairo_font_face_t* face, double size,
                  const std::string& utf8, double ascent, double width, bool hintMetrics);
}  // namespace detail

}  // namespace vcl
