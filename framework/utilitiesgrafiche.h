// Utilitiesgrafiche: the drawing toolbox every part that paints or prints
// uses. Lengths of the page, table, diagram and script models are in dmm
// (tenths of a mm, 254 to the inch) and become device pixels only through
// DmmToPixels and PixelsToDmm, which take the resolution from the canvas
// font's PixelsPerInch. Then the frame painter, lines, grids, rectangle
// tests, pictures and window capture; and the text half: TextDraw, the one
// routine that writes text into a rectangle, its parameter block, boxes,
// fonts and the drawing-script language.
//
// The functions draw on canvases, pictures and bitmaps they do not own.
// GUI thread only.
#pragma once

#include <memory>

#include "QarnBase/collection.h"
#include "QarnBase/strings.h"
#include "framework/barcode.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

using qarnbase::clsString;
using vcl::TCanvas;
using vcl::TColor;
using vcl::TRect;

// ---- Units ----
// value rounded to the nearest multiple of step (> 0), half a step rounding
// up (towards positive values).
long long RoundToStep(long long value, long long step);
// value dmm in device pixels: MulDiv(value, ppi, 254), value first rounded to
// a multiple of step when step >= 1 (half a step rounds up). 0 for value 0,
// no canvas or font, and after any error.
int DmmToPixels(TCanvas* canvas, int value, int step);
// value pixels in dmm, then rounded to a multiple of step when step >= 1. 0
// for value 0, no canvas or font, a PixelsPerInch of 0, and after any error.
int PixelsToDmm(TCanvas* canvas, int value, int step);
// DmmToPixels(canvas, value * 10, 0).
int MmToPixels(TCanvas* canvas, int value);

// ---- Frames and lines ----
// A line from (x1, y1) to (x2, y2) with the current pen, end point not
// painted. Errors are swallowed.
void DrawLine(TCanvas* canvas, int x1, int y1, int x2, int y2);
// The closed outline of rect in colour and width; the pen's colour and width
// are put back afterwards. Errors are swallowed.
void DrawFrame(TCanvas* canvas, const TRect& rect, TColor color, int width);

// Frame painter flags (the flags word is shared with TextDraw).
constexpr int SF_TOP = 0x4;
constexpr int SF_TOP2 = 0x8;
constexpr int SF_RIGHT = 0x10;
constexpr int SF_RIGHT2 = 0x20;
constexpr int SF_BOTTOM = 0x40;
constexpr int SF_BOTTOM2 = 0x80;
constexpr int SF_LEFT = 0x100;
constexpr int SF_LEFT2 = 0x200;
constexpr int SF_OUTLINE = 0x154;
constexpr int SF_SHADOW_LEFT = 0x100000;
constexpr int SF_SHADOW_RIGHT = 0x200000;
constexpr int SF_SHADOW_TOP = 0x400000;
constexpr int SF_SHADOW_BOTTOM = 0x800000;
constexpr int SF_BEVEL = 0x2000000;
// Every element; with none of these bits set nothing at all is drawn.
constexpr int SF_ANY = 0x2F003FC;

// Draws the frame elements that flags selects around (left, top, right,
// bottom): fill, shadow strips, outer lines, inner lines at (lineDx, lineDy),
// bevel, and with styleWord bit 0 a middle vertical line; styleWord bits
// 20-22 give the pen style of the lines (a style other than solid leaves the
// pen width at 1). The brush and the pen style are put back. Errors are
// swallowed.
void DrawSmartFrame(TCanvas* canvas, int flags, int left, int top, int right, int bottom, int lineDx,
                    int lineDy, int shadowSize, int shadowColor, int fillColor, int styleWord);
void DrawSmartFrame(TCanvas* canvas, int flags, const TRect& rect, int lineDx, int lineDy, int shadowSize,
                    int shadowColor, int fillColor, int styleWord);
// DrawSmartFrame(canvas, 1, 0, 0, width, height, 0, 0, 0, clWhite, clWhite, 0):
// selects no element, so the canvas is left as it is.
void ClearCanvas(TCanvas* canvas, int width, int height);
// The ellipse in (x - r, y - r, x + r, y + r) with pen and brush. Errors reach
// the caller.
void DrawCircle(TCanvas* canvas, int x, int y, int r);
// A measuring grid in colour drawn in not-xor (drawing it twice removes it):
// column lines with every 5th numbered, row lines with every 2nd numbered;
// lines 5 apart are 2 pixels wide, 10 apart 3. Nothing for a size, column or
// row count <= 0. Errors reach the caller.
void DrawGrid(TCanvas* canvas, int width, int height, int columns, int rows, TColor color);
// Pen solid in penColor and penWidth, brush solid in brushColor, font in
// fontColor. Nothing without a canvas; errors are swallowed.
void SelectColors(TCanvas* canvas, TColor penColor, TColor brushColor, TColor fontColor, int penWidth);

// The dmm offset the free-cell page layout adds to every cell (0, 0).
struct tagDrawOffset {
  int x = 0;
  int y = 0;
};
extern tagDrawOffset DrawOffset;

// Keeps a canvas brush's colour and style and puts them back when destroyed;
// made for a null brush it keeps nothing.
class clsBrushRecall {
 public:
  explicit clsBrushRecall(vcl::TBrush* brush);
  ~clsBrushRecall();
  clsBrushRecall(const clsBrushRecall&) = delete;
  clsBrushRecall& operator=(const clsBrushRecall&) = delete;

 private:
  std::unique_ptr<vcl::TBrushRecall> recall_;
};

// ---- Rectangles ----
void MoveRect(TRect& rect, int dx, int dy);
// True when b's top-left corner lies in a (right and bottom edges outside) or
// a's lies in b. Two rectangles that cross without a corner inside give false.
bool InsideRect(const TRect& a, const TRect& b);
bool InsideRect(int aLeft, int aTop, int aRight, int aBottom, int bLeft, int bTop, int bRight, int bBottom);
// Left <= x < Right and Top <= y <= Bottom: the bottom edge counts as inside.
bool InsideRect(const TRect& rect, int x, int y);

// ---- Pictures ----
// Draws the picture at its natural size aligned to the canvas origin: once at
// the clip's top-left rounded down to a multiple of the picture's size, or
// with tile as wallpaper over the whole clip. Errors are swallowed.
void PaintPicture(vcl::TPicture* picture, TCanvas* canvas, bool tile);
// Paints the 0 bits of a one-bit bitmap as black cells stretched into the
// box; the last width mod 8 columns are not drawn. Errors reach the caller.
void PixelStretchBitmap(TCanvas* canvas, vcl::TBitmap* bitmap, int left, int top, int width, int height);
// Windows metafiles cannot be read here: raises vcl::EInvalidGraphic.
bool DrawMetaFile(TCanvas* canvas, const clsString& fileName, const TRect& rect);
// A new picture (the caller owns it) read from the bytes of a picture file,
// its kind chosen by the first bytes ("BM" bitmap, FF D8 JPEG; GIF and the
// rest give null). A damaged picture of a known kind comes back as far as it
// could be read.
vcl::TGraphic* LoadImage(const clsString& data);
// The screen rectangle ControlToBmp captures: a form's window with its frame
// where the window system says where it is, any other control's own area.
TRect ControlScreenRect(vcl::TControl* control);
// Captures the control's screen area (a form with its window frame) into a
// bitmap and writes it to the stream at its position: through graphic (which
// takes a copy first, e.g. a JPEG at its own quality) when given, else as a
// BMP file. previous, when given, receives a copy of the capture. Nothing
// for a null stream; errors reach the caller.
void ControlToBmp(vcl::TControl* control, vcl::TStream* stream, vcl::TGraphic* graphic,
                  vcl::TBitmap* previous);
// The same saved to the named file (created or replaced).
void ControlToBmp(vcl::TControl* control, const clsString& fileName, vcl::TGraphic* graphic,
                  vcl::TBitmap* previous);
// Captures the control into a new temporary BMP file and opens it with the
// desktop's viewer.
void SnapShot(vcl::TControl* control);
// Sends EM_SETTABSTOPS with one stop of tabWidth dialog units; the message's
// result, 0 without a control.
constexpr vcl::Cardinal EM_SETTABSTOPS = 0x00CB;
vcl::LRESULT SetTabStops(vcl::TWinControl* control, int tabWidth);

// ---- Text ----
// TextDraw flags beyond the frame painter's.
constexpr int TD_LEFT = 0x400;
constexpr int TD_CENTER = 0x800;
constexpr int TD_RIGHT = 0x1000;
constexpr int TD_THREE_COLUMNS = 0x2000;
constexpr int TD_ALTERNATE_HALF = 0x4000;
constexpr int TD_ALTERNATE = 0x8000;
constexpr int TD_KEEP_M_FREE = 0x20000;
constexpr int TD_CODE39 = 0x80000;
constexpr int TD_NO_SYLLABLES = 0x1000000;
constexpr int TD_HIDE_ZERO = 0x4000000;
constexpr int TD_ALTERNATE_PAIRS = 0x8000000;
constexpr int TD_COMB = 0x10000000;
constexpr int TD_FIRST_LINE = 0x20000000;
constexpr int TD_FIRST_PIECE = 0x40000000;
constexpr int TD_NOT_THREE_COLUMNS = static_cast<int>(0x80000000u);

// Writes text into rect and returns the height used (see the flags above
// and the frame painter's); measureOnly computes it without the background,
// frame or text of the normal and three-column layouts. The canvas brush is
// put back; a rotation leaves the rotated font on the canvas. Drawing errors
// are swallowed; a rect of width <= 0 gives topOffset.
int TextDraw(TCanvas* canvas, const clsString& text, const TRect& rect, int flags, int leftIndent,
             int topOffset, int marginX, int marginY, bool measureOnly, int shadowSize, int shadowColor,
             int backColor, int styleWord, int rightIndent, int bottomIndent);

// TextDraw's parameters with their usual values; owns its text, not the
// canvas.
class clsTextOut {
 public:
  TCanvas* canvas = nullptr;
  clsString text;
  TRect rect;
  int flags = 0x554;
  int styleWord = 0;
  int leftIndent = 1;
  int topOffset = 1;
  int marginX = 1;
  int marginY = 1;
  bool measureOnly = false;
  int shadowSize = 30;
  TColor shadowColor = vcl::clGray;
  TColor backColor = vcl::clDefault;
};
int TextDraw(const clsTextOut& out);

// Measures text in rect, grows a copy of rect to hold it, then draws it;
// the result of the drawing pass. The caller's rect is not changed.
int TextBox(TCanvas* canvas, const clsString& text, const TRect& rect, int flags, int backColor,
            int shadowSize, int shadowColor, int styleWord);
// The rectangle with pen and brush, then the text clipped inside the pen.
// Errors are swallowed.
void RectText(TCanvas* canvas, const TRect& rect, const clsString& text);
// Sets a new font on the canvas (height -MulDiv(size, ppi, 72); weight 1
// means bold) and returns the canvas font; null without a canvas or name.
vcl::TFont* NewFont(TCanvas* canvas, const clsString& faceName, int size, int weight, TColor color,
                    bool italic, bool underline, bool strikeOut, int escapement);
// Writes each non-empty line n at (0, MulDiv(n, dpi, linesPerInch)), or at n
// times the height of "X" when linesPerInch is 0.
void Draw(TCanvas* canvas, const qarnbase::clsCStrings& lines, int linesPerInch);
// Bold 0x10000, italic 0x20000, underline 0x40000, strike-out 0x2.
vcl::TFontStyles FontStylesFromFlags(int flags);

// The error a drawing script raises for a line it cannot run.
class EDrawScript : public vcl::Exception {
  using vcl::Exception::Exception;
};
// Runs the drawing script from line first (the language is described in
// draw_script.h). Returns the index of the line after a P (page break) line,
// or -1 at the end. A bad number or a length or font size beyond the reach
// of the canvas raises EDrawScript and draws nothing further; a command the
// language does not know is ignored. Errors of pictures (a file that cannot
// be read, a metafile) reach the caller.
int DrawScript(TCanvas* canvas, const TRect& rect, int reserved, const qarnbase::clsCStrings& lines,
               int first, vcl::TGraphic* picture);

// The registry of bar-code types that style bit 1 of TextDraw draws, by
// name; empty unless someone registers a type.
qarnbase::clsCollection<clsBarCode>& BarCodes();
