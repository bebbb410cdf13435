// Raised and sunken edges of the controls drawn by the layer.
#include "platform/vcl/frame3d.h"

namespace vcl {

namespace {

// The top and left lines of f in one colour, the bottom and right in another.
void Frame(TCanvas& c, const TRect& f, TColor topLeft, TColor bottomRight) {
  TPen* pen = c.Pen();
  pen->SetColor(topLeft);
  // The end point is not painted, so the line aims one pixel past the corner: for f from 0 to 10
  // it stops at x = 9.
  c.Polyline({TPoint(f.Left, f.Bottom - 1), TPoint(f.Left, f.Top), TPoint(f.Right, f.Top)});
  pen->SetColor(bottomRight);
  // Drawn second, so the bottom left and top right corner pixels take this colour.
  c.Polyline(
      {TPoint(f.Left, f.Bottom - 1), TPoint(f.Right - 1, f.Bottom - 1), TPoint(f.Right - 1, f.Top - 1)});
}

// A dashed, wide or pmNotXor pen left by earlier drawing would spoil the edges; the caller's
// settings are not put back.
void PlainPen(TCanvas& c) {
  c.Pen()->SetStyle(psSolid);
  c.Pen()->SetWidth(1);
  c.Pen()->SetMode(pmCopy);
}

}  // namespace

void DrawSunkenFrame(TCanvas& c, const TRect& r) {
  // Two nested one-pixel rings need four pixels each way.
  if (r.Width() < 4 || r.Height() < 4) return;
  PlainPen(c);
  Frame(c, r, clBtnShadow, clBtnHighlight);
  Frame(c, TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), cl3DDkShadow, cl3DLight);
}

int DrawBorder(TCanvas& c, const TRect& r, bool single, bool ctl3D) {
  if (!single) return 0;
  if (ctl3D) {
    DrawSunkenFrame(c, r);
    // Returned even when r was too small to draw, which keeps it equal to BorderWidth.
    return 2;
  }
  TBrushRecall keep(c.Brush());
  c.Brush()->SetColor(clWindowFrame);
  c.FrameRect(r);
  return 1;
}

void DrawButtonFace(TCanvas& c, const TRect& r, bool pressed) {
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(clBtnFace);
  c.FillRect(r);
  if (r.Width() < 2 || r.Height() < 2) return;
  PlainPen(c);
  if (pressed) {
    Frame(c, r, clBtnShadow, clBtnShadow);
    return;
  }
  Frame(c, r, clBtnHighlight, cl3DDkShadow);
  if (r.Width() > 3 && r.Height() > 3) {
    c.Pen()->SetColor(clBtnShadow);
    // Runs just inside the dark edge, ending at r.Top + 1 below the highlight.
    c.Polyline(
        {TPoint(r.Left + 1, r.Bottom - 2), TPoint(r.Right - 2, r.Bottom - 2), TPoint(r.Right - 2, r.Top)});
  }
}

void DrawRaisedEdge(TCanvas& c, const TRect& r) {
  if (r.Width() < 2 || r.Height() < 2) return;
  PlainPen(c);
  Frame(c, r, clBtnHighlight, clBtnShadow);
}

}  // namespace vcl
