// Drawing: colours, pens, brushes, fonts, the canvas (a cairo painter over an
// image surface) and the pictures that draw on it (TGraphic, TBitmap,
// TPngImage, TPicture). TJPEGImage is in jpeg.h.
//
// Geometry follows GDI to the pixel: a rectangle's right and bottom edges are
// outside it; a line does not paint its end point; 1-pixel lines run through
// pixel centres; raster operations of the pen (pmNotXor, ...) are applied to
// the pixels themselves, so drawing twice in pmNotXor or pmXor erases.
// Text goes through fontconfig and always resolves to a DejaVu face, so its
// metrics are the same on every machine.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/classes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace vcl {

// 0x00BBGGRR; 0x80000000 | index is a system colour; clNone and clDefault
// are the two special values.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index));
}
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);

// The RGB value (0x00BBGGRR) of a colour: system colours resolve to a fixed
// classic palette; clNone resolves to black and clDefault to the window
// colour, as the platform does when they reach a drawing call.
TColor ColorToRGB(TColor color);
constexpr TColor RGB(int r, int g, int b) { return (r & 255) | ((g & 255) << 8) | ((b & 255) << 16); }
constexpr int GetRValue(TColor c) { return c & 255; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 255; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 255; }

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The sixteen raster operations of GDI, in their order (pmCopy is 4).
enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};
enum TBrushStyle {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;

// Base of pens, brushes and fonts: OnChange is called after every change.
class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;

 protected:
  void Changed();
};

class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  // Width in pixels, at least 1.
  int Width() const { return width_; }
  void SetWidth(int w);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode m);
  void Assign(const TPersistent& source) override;

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
};

class TBrush : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  // Setting a colour on a clear brush makes it solid, as the class library does.
  void SetColor(TColor c);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle s);
  void Assign(const TPersistent& source) override;

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

// Keeps a brush's colour and style and puts them back when destroyed.
class TBrushRecall {
 public:
  explicit TBrushRecall(TBrush* brush);
  ~TBrushRecall();
  TBrushRecall(const TBrushRecall&) = delete;
  TBrushRecall& operator=(const TBrushRecall&) = delete;

 private:
  TBrush* brush_;
  TColor color_;
  TBrushStyle style_;
};

// A font. The face is chosen by fontconfig among the DejaVu families: names
// of fixed-pitch faces map to DejaVu Sans Mono, names of serif faces to
// DejaVu Serif, every other name to DejaVu Sans.
class TFont : public TGraphicsObject {
 public:
  TFont();
  ~TFont() override;

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name);
  // Size in points: -MulDiv(Height, 72, PixelsPerInch) for a negative height.
  int Size() const;
  void SetSize(int points);
  // Negative: character height in pixels; positive: cell height in pixels.
  int Height() const { return height_; }
  void SetHeight(int pixels);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  // Device resolution used to convert points; the screen's by default.
  // Assign keeps it and takes the other font's size in points.
  int PixelsPerInch() const { return ppi_; }
  void SetPixelsPerInch(int ppi);
  // Rotation of the text in tenths of a degree, counter-clockwise.
  int Orientation() const { return orientation_; }
  void SetOrientation(int tenths);
  void Assign(const TPersistent& source) override;

  // The resolved fontconfig family ("DejaVu Sans").
  AnsiString FaceFamily() const;

 private:
  friend class TCanvas;
  void Invalidate();
  cairo_font_face_t* Face() const;
  // Em size in pixels.
  double PixelSize() const;
  cairo_scaled_font_t* Scaled() const;

  AnsiString name_ = "Tahoma";
  int height_ = -11;
  TFontStyles style_;
  TColor color_ = clWindowText;
  int ppi_ = 96;
  int orientation_ = 0;
  mutable cairo_scaled_font_t* scaled_ = nullptr;
};

class TGraphic;
class TVectorDevice;
struct TVectorState;

// Where a canvas draws: an image surface (always CAIRO_FORMAT_RGB24 or
// ARGB32), the origin of the canvas in surface pixels and the clip in
// surface pixels. A null surface makes every drawing call do nothing.
struct TCanvasTarget {
  cairo_surface_t* surface = nullptr;
  int originX = 0;
  int originY = 0;
  TRect clip;
};

// Scale and offset from canvas coordinates to device pixels (no rotation).
struct TXForm {
  double eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

// How CopyRect combines pixels; plain copying is the only mode the system uses.
enum TCopyMode { cmSrcCopy };

// A painter. Owns its pen, brush and font; draws on the target that
// Target() names at the time of each call (a plain TCanvas draws on the
// surface given to SetSurface, or nowhere). Measuring text needs no target.
class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  TPen* Pen() const { return pen_.get(); }
  TBrush* Brush() const { return brush_.get(); }
  TFont* Font() const { return font_.get(); }
  void SetPen(const TPen* pen) {
    if (pen) pen_->Assign(*pen);
  }
  void SetBrush(const TBrush* brush) {
    if (brush) brush_->Assign(*brush);
  }
  void SetFont(const TFont* font) {
    if (font) font_->Assign(*font);
  }

  TPoint PenPos() const { return pen_pos_; }
  void SetPenPos(TPoint p) { pen_pos_ = p; }
  void MoveTo(int x, int y) { pen_pos_ = TPoint(x, y); }
  // A line from PenPos to (x, y), without its end point; PenPos moves there.
  void LineTo(int x, int y);
  // Connected lines through the points; PenPos is neither used nor moved.
  void Polyline(const std::vector<TPoint>& points);
  // A closed figure, filled with the brush and outlined with the pen.
  void Polygon(const std::vector<TPoint>& points);
  // Outline with the pen, inside with the brush; right and bottom exclusive.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  // The rectangle with the brush alone; right and bottom exclusive.
  void FillRect(const TRect& r);
  // A one-pixel border in the brush colour.
  void FrameRect(const TRect& r);
  void RoundRect(int x1, int y1, int x2, int y2, int w, int h);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // Inverts alternate pixels of the rectangle's border: drawing it twice
  // erases it.
  void DrawFocusRect(const TRect& r);

  // Text with its top-left corner at (x, y); the background is filled with
  // the brush unless the brush is clear or the text transparent. PenPos
  // moves to the text's end.
  void TextOut(int x, int y, const AnsiString& text);
  // Text at (x, y) clipped to r; r is filled first unless the brush is clear.
  void TextRect(const TRect& r, int x, int y, const AnsiString& text);
  TSize TextExtent(const AnsiString& text);
  // Text leaves its background alone, whatever the brush, until the brush
  // next changes: the platform's transparent background mode.
  void SetTextTransparent() { text_transparent_ = true; }
  bool TextTransparent() const { return text_transparent_; }
  int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
  int TextHeight(const AnsiString& text) { return TextExtent(text).cy; }

  // The graphic at its natural size with its top-left corner at (x, y).
  void Draw(int x, int y, TGraphic* graphic);
  // The graphic scaled into r (nearest pixel, as the platform's copy).
  void StretchDraw(const TRect& r, TGraphic* graphic);
  // Copies source's pixels in sourceRect, scaled, into dest.
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
  TCopyMode CopyMode() const { return copy_mode_; }
  void SetCopyMode(TCopyMode m) { copy_mode_ = m; }

  // The colour of a pixel; -1 outside the clip.
  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor color);

  // The visible part of the canvas in canvas coordinates.
  TRect ClipRect();
  // Narrows the clip to r (canvas coordinates) until ResetClip.
  void IntersectClipRect(const TRect& r);
  void ResetClip();

  // Size in pixels of the device drawn on: the bitmap, or the screen for
  // a control's canvas.
  virtual TSize DeviceSize();
  // Logical pixels per inch of the device (96 on the screen and bitmaps).
  int DpiX() const { return dpi_x_; }
  int DpiY() const { return dpi_y_; }
  void SetDpi(int x, int y) {
    dpi_x_ = x;
    dpi_y_ = y;
  }
  // Scale and offset applied to every coordinate. Rotation and shear are
  // refused with an Exception on a canvas of pixels; a vector canvas takes
  // any transform.
  void SetWorldTransform(const TXForm& form);
  const TXForm& WorldTransform() const { return xform_; }

  // Copies sourceRect of an image surface scaled into dest (canvas
  // coordinates), nearest pixel; used by the pictures' Draw.
  void DrawSurface(cairo_surface_t* source, const TRect& sourceRect, const TRect& dest);

  // Where drawing goes now; overridden by control and bitmap canvases.
  virtual TCanvasTarget Target();
  // The device of a canvas that is not made of pixels (a PDF or printed
  // page, a metafile): every drawing call goes to it instead of Target().
  // Pixel reads answer -1 there and focus rectangles draw nothing.
  virtual TVectorDevice* Vector() { return nullptr; }
  // Called after drawing so the owner can repaint or mark data stale.
  virtual void Changed() {}

 protected:
  // A canvas over a surface that someone else owns.
  void SetSurface(cairo_surface_t* surface) { surface_ = surface; }

 private:
  struct Frame;
  friend struct Frame;
  void PlotLine(Frame& f, int x0, int y0, int x1, int y1, bool closeLast);
  void StrokePath(Frame& f, const std::vector<TPoint>& pts, bool closed);
  void FillShape(Frame& f, int kind, double x1, double y1, double x2, double y2, double rw, double rh,
                 const std::vector<TPoint>* pts);
  TVectorState VectorState() const;
  void VectorShape(TVectorDevice* v, int kind, int x1, int y1, int x2, int y2, int rw, int rh,
                   const std::vector<TPoint>* pts);

  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TFont> font_;
  TPoint pen_pos_;
  TCopyMode copy_mode_ = cmSrcCopy;
  cairo_surface_t* surface_ = nullptr;
  bool has_user_clip_ = false;
  TRect user_clip_;
  int dpi_x_ = 96;
  int dpi_y_ = 96;
  TXForm xform_;
  bool text_transparent_ = false;
};

class EInvalidGraphic : public Exception {
  using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
  using Exception::Exception;
};

// A picture that can draw itself on a canvas and read and write its file
// format.
class TGraphic : public TPersistent {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int w) = 0;
  virtual void SetHeight(int h) = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool t) { transparent_ = t; }

  // Draws the picture scaled into r.
  virtual void Draw(TCanvas* canvas, const TRect& r) = 0;
  // Reads the picture from the stream's current position to its end.
  // Throws EInvalidGraphic for data that is not a valid picture; the
  // picture keeps its previous content then.
  virtual void LoadFromStream(TStream& stream) = 0;
  // Writes the file form at the stream's current position.
  virtual void SaveToStream(TStream& stream) = 0;
  void LoadFromFile(const AnsiString& path);
  void SaveToFile(const AnsiString& path);

  TNotifyEvent OnChange;

 protected:
  void Changed();

 private:
  bool transparent_ = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TBitmap;
class TMetafile;

// The canvas of a bitmap: draws into the bitmap's pixels.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  TCanvasTarget Target() override;
  void Changed() override;

 private:
  TBitmap* bitmap_;
};

// A bitmap of 32-bit pixels. New pixels are white. Reads BMP files of 1, 4,
// 8, 16, 24 and 32 bits per pixel (uncompressed or bit fields) and writes
// 1-, 24- or 32-bit files by PixelFormat.
class TBitmap : public TGraphic {
 public:
  // The largest picture a bitmap holds: cairo's largest image side, and a
  // bound on its memory. A reader refuses a larger one before decoding it.
  static constexpr int kMaxSide = 32767;
  static constexpr long long kMaxPixels = 1LL << 28;

  TBitmap();
  ~TBitmap() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int w) override { SetSize(w, height_); }
  void SetHeight(int h) override { SetSize(width_, h); }
  // Keeps the pixels that still fit; new pixels are white. Throws
  // EInvalidGraphicOperation for more than 32768 pixels on a side or more
  // than 2^28 pixels in all.
  void SetSize(int w, int h);

  TPixelFormat PixelFormat() const { return format_; }
  // pf1bit turns the pixels black and white at once.
  void SetPixelFormat(TPixelFormat f);

  TCanvas* Canvas() { return canvas_.get(); }

  // The bytes of one row in the layout of PixelFormat: 4 bytes B, G, R, x
  // for pf32bit and pfDevice, 3 bytes B, G, R for pf24bit, one bit per
  // pixel (most significant first, 1 = white) for pf1bit; rows are padded
  // to 4 bytes. Valid until the canvas is next used. Throws
  // EInvalidGraphicOperation for another format or a row out of range.
  uint8_t* ScanLine(int row);

  // Transparent colour of Draw when Transparent: the bottom-left pixel
  // unless set.
  TColor TransparentColor();
  void SetTransparentColor(TColor c) { transparent_color_ = c; }

  void Draw(TCanvas* canvas, const TRect& r) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void Assign(const TPersistent& source) override;
  // PNG file form (for snapshots and tests).
  void SaveToPngStream(TStream& stream);
  void LoadFromPngStream(TStream& stream);

  // The pixels as a surface ready for cairo (nullptr when empty).
  cairo_surface_t* Surface();

 protected:
  void AssignTo(TPersistent& dest) const override;

 private:
  friend class TBitmapCanvas;
  void SyncSurface();
  void SyncRaw();
  int RawStride() const;
  void Reset(cairo_surface_t* surface, int w, int h);

  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = pfDevice;
  cairo_surface_t* surface_ = nullptr;
  std::unique_ptr<TBitmapCanvas> canvas_;
  // Rows in the layout of a pf1bit or pf24bit format, for ScanLine.
  std::vector<uint8_t> raw_;
  bool raw_valid_ = false;
  bool surface_stale_ = false;
  bool surface_dirty_ = false;
  TColor transparent_color_ = clDefault;
};

// Decodes the PNG picture at the stream's position into a new image surface
// (ARGB32 with its transparency, or RGB24) that the caller releases. Throws
// EInvalidGraphic for bad data or a picture too large for a bitmap.
cairo_surface_t* ReadPngSurface(TStream& stream);

// A bitmap whose file form is PNG.
class TPngImage : public TBitmap {
 public:
  void LoadFromStream(TStream& stream) override { LoadFromPngStream(stream); }
  void SaveToStream(TStream& stream) override { SaveToPngStream(stream); }
};

// Holds one graphic of any kind. The kind of a file is chosen by its
// extension (.bmp, .jpg/.jpeg/.jpe, .png), the kind of a stream by the
// bytes it starts with.
class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return graphic_.get(); }
  // Takes a copy of graphic (nullptr empties the picture).
  void SetGraphic(TGraphic* graphic);
  // The graphic as a bitmap; replaces any other graphic by an empty bitmap.
  TBitmap* Bitmap();
  // The graphic as a metafile; replaces any other graphic by an empty
  // metafile.
  TMetafile* Metafile();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // Throws EInvalidGraphic for an unknown extension or bad data.
  void LoadFromFile(const AnsiString& path);
  // Reads a picture from the stream's position; throws EInvalidGraphic when
  // its first bytes are of no known kind, or for bad data.
  void LoadFromStream(TStream& stream);
  void SaveToFile(const AnsiString& path);
  void Assign(const TPersistent& source) override;

  TNotifyEvent OnChange;

 private:
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace vcl
