// Utilitiesgrafiche: units, the frame painter, lines, grids and rectangles.
#include "framework/utilitiesgrafiche.h"

#include <cxxabi.h>

#include <algorithm>

using namespace vcl;

// Converts lengths between dmm and pixels, paints lines, frames and grids, and tests rectangles.
// The conversions read the resolution from the canvas font, so a canvas without a font gives 0.
// DrawSmartFrame paints in layers, each over the one before: fill, shadow strips, outer and inner
// lines, bevel, middle line. Line, frame and colour painters run inside Swallow, so a failure
// leaves a partial drawing, while DrawCircle and DrawGrid let it out.
tagDrawOffset DrawOffset;

namespace {

// Runs a drawing step whose failures the caller must not see: what was drawn
// so far stays.
template <class F>
void Swallow(F draw) {
  // A forced unwind is how the C++ runtime ends a cancelled thread. Ending it in a catch-all would
  // abort the process, so it is rethrown ahead of the general handler.
  try {
    draw();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
}

int FontPpi(TCanvas* canvas) { return canvas->Font()->PixelsPerInch(); }

// Puts a pen's style back when the frame painter leaves, by any path.
class PenStyleRecall {
 public:
  // Reads the style at once, so it must be built before the style is changed; the pen is borrowed
  // and has to outlive this object.
  explicit PenStyleRecall(TPen* pen) : pen_(pen), style_(pen->Style()) {}
  ~PenStyleRecall() { pen_->SetStyle(style_); }

 private:
  TPen* pen_;
  TPenStyle style_;
};

}  // namespace

// ---- Units ----

long long RoundToStep(long long value, long long step) {
  // Computes floor((2 * value + step) / (2 * step)) in whole numbers, so an odd step needs no
  // fraction. For 7 and step 5 that is 19 / 10 = 1, giving 5; for -5 and step 10 it is 0 / 20,
  // giving 0. A step of 0 would divide by zero, hence the step >= 1 tests in the callers.
  long long twice = 2 * value + step, unit = 2 * step;
  long long q = twice / unit;
  // Division truncates towards zero: for -7 and step 5, -9 / 10 gives 0, and this lowers it to -1,
  // giving -5.
  if (twice % unit != 0 && twice < 0) --q;  // floor, not truncation
  return q * step;
}

int DmmToPixels(TCanvas* canvas, int value, int step) {
  if (value == 0 || !canvas || !canvas->Font()) return 0;
  int result = 0;
  Swallow([&] {
    // Rounds in dmm before converting, in 64 bits because rounding up can leave the int range:
    // 2147483647 with step 10 becomes 2147483650, and the result stays 0.
    long long v = step >= 1 ? RoundToStep(value, step) : value;
    if (v > INT32_MAX || v < INT32_MIN) return;
    // At 96 ppi, 254 dmm give 96 pixels; with step 100 the 254 first become 300 and give 113.
    result = MulDiv(static_cast<int>(v), FontPpi(canvas), 254);
  });
  return result;
}

int PixelsToDmm(TCanvas* canvas, int value, int step) {
  // The resolution is the divisor here, so 0 must be ruled out, which DmmToPixels has no need to
  // do.
  if (value == 0 || !canvas || !canvas->Font() || FontPpi(canvas) == 0) return 0;
  int result = 0;
  Swallow([&] {
    // Converts first and rounds afterwards, the reverse of DmmToPixels, so that the dmm result
    // itself is a multiple of step: 96 pixels at 96 ppi are 254 dmm, or 300 with step 100.
    long long d = MulDiv(value, 254, FontPpi(canvas));
    if (step >= 1) d = RoundToStep(d, step);
    if (d <= INT32_MAX && d >= INT32_MIN) result = static_cast<int>(d);
  });
  return result;
}

int MmToPixels(TCanvas* canvas, int value) {
  if (!canvas) return 0;
  return DmmToPixels(canvas, value * 10, 0);
}

// ---- Frames and lines ----

clsBrushRecall::clsBrushRecall(TBrush* brush) {
  if (brush) recall_ = std::make_unique<TBrushRecall>(brush);
}

clsBrushRecall::~clsBrushRecall() {
  Swallow([&] { recall_.reset(); });
}

void DrawLine(TCanvas* canvas, int x1, int y1, int x2, int y2) {
  if (!canvas) return;
  Swallow([&] {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  });
}

void DrawFrame(TCanvas* canvas, const TRect& rect, TColor color, int width) {
  if (!canvas) return;
  TPen* pen = canvas->Pen();
  const TColor oldColor = pen->Color();
  const int oldWidth = pen->Width();
  // Drawing and restoring are two separate Swallow calls, so a failure while drawing still reaches
  // the restoring step.
  Swallow([&] {
    pen->SetColor(color);
    pen->SetWidth(width);
    // Polyline does not close the figure by itself, hence the first corner again as fifth point.
    canvas->Polyline({{rect.Left, rect.Top},
                      {rect.Right, rect.Top},
                      {rect.Right, rect.Bottom},
                      {rect.Left, rect.Bottom},
                      {rect.Left, rect.Top}});
  });
  Swallow([&] {
    pen->SetColor(oldColor);
    pen->SetWidth(oldWidth);
  });
}

void DrawSmartFrame(TCanvas* canvas, int flags, int left, int top, int right, int bottom, int lineDx,
                    int lineDy, int shadowSize, int shadowColor, int fillColor, int styleWord) {
  // Fill colour and styleWord select nothing alone: without an SF_ANY bit neither the fill nor the
  // middle line is painted.
  if (!canvas || !(flags & SF_ANY)) return;
  // Lives outside the lambda, so the brush is restored after the drawing step has ended, whether
  // or not it failed.
  clsBrushRecall keepBrush(canvas->Brush());
  Swallow([&] {
    TBrush* brush = canvas->Brush();
    // White counts as no fill, so whatever lies under the frame stays visible.
    if (fillColor != clNone && fillColor != clWhite) {
      brush->SetColor(fillColor);
      brush->SetStyle(bsSolid);
      // FillRect leaves out the right and bottom edges; the + 1 takes the fill under the lines
      // drawn at right and bottom.
      canvas->FillRect(TRect(left, top, right + 1, bottom + 1));
    }
    if (flags & (SF_SHADOW_LEFT | SF_SHADOW_RIGHT | SF_SHADOW_TOP | SF_SHADOW_BOTTOM)) {
      clsBrushRecall keepStrips(brush);
      const int b = shadowSize;
      // Where a neighbouring strip is drawn too, a strip reaches over its
      // corner; otherwise it starts b in, so right + bottom make a drop shadow.
      const int top2 = flags & SF_SHADOW_TOP ? top - b : top + b;
      // With a frame of (0, 0, 100, 50), size 5 and only right and bottom set, the right strip is
      // (100, 5, 105, 55) and the bottom strip (5, 50, 105, 55).
      const int bottom2 = flags & SF_SHADOW_BOTTOM ? bottom + b : bottom - b;
      const int left2 = flags & SF_SHADOW_LEFT ? left - b : left + b;
      const int right2 = flags & SF_SHADOW_RIGHT ? right + b : right - b;
      brush->SetColor(shadowColor);
      brush->SetStyle(bsSolid);
      if (flags & SF_SHADOW_LEFT) canvas->FillRect(TRect(left - b, top2, left, bottom2));
      if (flags & SF_SHADOW_RIGHT) canvas->FillRect(TRect(right, top2, right + b, bottom2));
      if (flags & SF_SHADOW_TOP) canvas->FillRect(TRect(left2, top - b, right2, top));
      if (flags & SF_SHADOW_BOTTOM) canvas->FillRect(TRect(left2, bottom, right2, bottom + b));
    }
    TPen* pen = canvas->Pen();
    PenStyleRecall keepStyle(pen);
    const auto style = static_cast<TPenStyle>((styleWord >> 20) & 7);
    pen->SetStyle(style);
    // Windows draws dashed and dotted pens as such only at width 1.
    if (style != psSolid) pen->SetWidth(1);
    struct Pass {
      int top, right, bottom, left, dx, dy;
    };
    const Pass passes[2] = {{SF_TOP, SF_RIGHT, SF_BOTTOM, SF_LEFT, 0, 0},
                            {SF_TOP2, SF_RIGHT2, SF_BOTTOM2, SF_LEFT2, lineDx, lineDy}};
    for (int p = 0; p < 2; ++p) {
      const Pass& s = passes[p];
      // With both offsets 0 the inner lines would fall on the outer ones, so the second pass is
      // dropped even if its flags are set.
      if (p == 1 && lineDx == 0 && lineDy == 0) break;
      const int l = left + s.dx, t = top + s.dy, r = right - s.dx, b = bottom - s.dy;
      // The four lines run clockwise, each starting at the corner where the previous one stopped.
      // As an end point is not painted, this order is what fills all corners of a full outline.
      if (flags & s.top) DrawLine(canvas, l, t, r, t);
      if (flags & s.right) DrawLine(canvas, r, t, r, b);
      if (flags & s.bottom) DrawLine(canvas, r, b, l, b);
      if (flags & s.left) DrawLine(canvas, l, b, l, t);
    }
    if (flags & SF_BEVEL) {
      // DrawLine swallows its own errors, so a bevel line that fails does not keep the colour from
      // being put back below.
      const TColor color = pen->Color();
      pen->SetColor(clGray);
      DrawLine(canvas, left + 1, bottom - 1, right - 1, bottom - 1);
      DrawLine(canvas, right - 1, top + 1, right - 1, bottom - 1);
      pen->SetColor(clWhite);
      DrawLine(canvas, left + 1, top + 1, right - 1, top + 1);
      DrawLine(canvas, left + 1, top + 1, left + 1, bottom - 1);
      pen->SetColor(color);
    }
    if (styleWord & 1) {
      const int x = (left + right) / 2;
      DrawLine(canvas, x, top + 1, x, bottom - 1);
    }
  });
}

void DrawSmartFrame(TCanvas* canvas, int flags, const TRect& rect, int lineDx, int lineDy, int shadowSize,
                    int shadowColor, int fillColor, int styleWord) {
  DrawSmartFrame(canvas, flags, rect.Left, rect.Top, rect.Right, rect.Bottom, lineDx, lineDy, shadowSize,
                 shadowColor, fillColor, styleWord);
}

void ClearCanvas(TCanvas* canvas, int width, int height) {
  DrawSmartFrame(canvas, 1, 0, 0, width, height, 0, 0, 0, clWhite, clWhite, 0);
}

void DrawCircle(TCanvas* canvas, int x, int y, int r) {
  if (!canvas) throw Exception("DrawCircle: no canvas");
  canvas->Ellipse(x - r, y - r, x + r, y + r);
}

void DrawGrid(TCanvas* canvas, int width, int height, int columns, int rows, TColor color) {
  // Also keeps the column and row counts, the divisors in MulDiv below, from being 0.
  if (!canvas || width <= 0 || height <= 0 || columns <= 0 || rows <= 0) return;
  TPen* pen = canvas->Pen();
  const TColor kept = pen->Color();
  pen->SetColor(color);
  pen->SetMode(pmNotXor);
  // Gives 3 for 0 and 10, 2 for 5 and 1 for 7.
  auto widthFor = [](int n) { return 1 + (n % 5 == 0 ? 1 : 0) + (n % 10 == 0 ? 1 : 0); };
  for (int n = 0; n < columns; ++n) {
    // Computed from n each time instead of adding a rounded step, so rounding errors do not build
    // up across the grid.
    const int x = MulDiv(n, width, columns);
    if (n % 5 == 0) canvas->TextOut(x, 0, IntToStr(n));
    pen->SetWidth(widthFor(n));
    canvas->MoveTo(x, 0);
    canvas->LineTo(x, height);
  }
  for (int n = 0; n < rows; ++n) {
    const int y = MulDiv(n, height, rows);
    if (n % 2 == 0) canvas->TextOut(0, y, IntToStr(n));
    pen->SetWidth(widthFor(n));
    canvas->MoveTo(0, y);
    canvas->LineTo(width, y);
  }
  // Width and mode end at these fixed values whatever they were before; only the colour is
  // remembered.
  pen->SetWidth(1);
  pen->SetMode(pmCopy);
  pen->SetColor(kept);
}

void SelectColors(TCanvas* canvas, TColor penColor, TColor brushColor, TColor fontColor, int penWidth) {
  if (!canvas) return;
  // One Swallow covers all the setters, so the first failure skips those after it.
  Swallow([&] {
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(penColor);
    canvas->Pen()->SetWidth(penWidth);
    canvas->Brush()->SetColor(brushColor);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Font()->SetColor(fontColor);
  });
}

// ---- Rectangles ----

void MoveRect(TRect& rect, int dx, int dy) {
  rect.Left += dx;
  rect.Right += dx;
  rect.Top += dy;
  rect.Bottom += dy;
}

bool InsideRect(int aLeft, int aTop, int aRight, int aBottom, int bLeft, int bTop, int bRight, int bBottom) {
  // Half-open test: (0, 0, 10, 10) and (10, 0, 20, 10) only touch and give false. An empty
  // rectangle contains no corner, yet its own corner may lie in the other one and give true.
  auto corner = [](int l, int t, int r, int b, int x, int y) { return l <= x && x < r && t <= y && y < b; };
  return corner(aLeft, aTop, aRight, aBottom, bLeft, bTop) ||
         corner(bLeft, bTop, bRight, bBottom, aLeft, aTop);
}

bool InsideRect(const TRect& a, const TRect& b) {
  return InsideRect(a.Left, a.Top, a.Right, a.Bottom, b.Left, b.Top, b.Right, b.Bottom);
}

bool InsideRect(const TRect& rect, int x, int y) {
  // For (0, 0, 10, 10) the point (9, 10) is inside and (10, 9) is not.
  return rect.Left <= x && x < rect.Right && rect.Top <= y && y <= rect.Bottom;
}
