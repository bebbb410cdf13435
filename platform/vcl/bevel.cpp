// The raised and sunken edges drawn round buttons, edits, lists and grids.
#include "platform/vcl/bevel.h"

namespace vcl {

// Draws one-pixel edges as thin filled strips and builds frames, borders and button faces from
// them. Each edge returns the rectangle inside it, where a second edge can be nested. The lit
// strips stop one pixel short, so the shade colour takes the top right and bottom left corners.
TRect DrawEdge(TCanvas& c, const TRect& r, TColor lit, TColor shade) {
  TBrushRecall keep(c.Brush());
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(lit);
  c.FillRect(TRect(r.Left, r.Top, r.Right - 1, r.Top + 1));
  c.FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom - 1));
  c.Brush()->SetColor(shade);
  c.FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
  c.FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
  return TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
}

TRect DrawEdge(TCanvas& c, const TRect& r, TColor outerLit, TColor outerShade, TColor innerLit,
               TColor innerShade) {
  // The outer edge is drawn first, as the argument: from (0, 0, 10, 10) it returns (1, 1, 9, 9)
  // for the inner one.
  return DrawEdge(c, DrawEdge(c, r, outerLit, outerShade), innerLit, innerShade);
}

void DrawSunkenFrame(TCanvas& c, const TRect& r) {
  // Two nested edges take two pixels on each side, four in all.
  if (r.Width() < 4 || r.Height() < 4) return;
  DrawEdge(c, r, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight);
}

int DrawBorder(TCanvas& c, const TRect& r, bool single, bool ctl3D) {
  if (!single) return 0;
  if (ctl3D) {
    DrawSunkenFrame(c, r);
  } else {
    TBrushRecall keep(c.Brush());
    c.Brush()->SetColor(clWindowFrame);
    c.FrameRect(r);
  }
  // The width is reported even when DrawSunkenFrame found the rectangle too small to draw in.
  return BorderWidth(single, ctl3D);
}

void DrawButtonFace(TCanvas& c, const TRect& r, bool pressed) {
  // No brush is saved here, so the caller's brush is left solid clBtnFace.
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(clBtnFace);
  c.FillRect(r);
  if (r.Width() < 4 || r.Height() < 4) return;
  if (pressed)
    DrawEdge(c, r, clBtnShadow, clBtnShadow);
  else
    DrawEdge(c, r, clBtnHighlight, cl3DDkShadow, cl3DLight, clBtnShadow);
}

}  // namespace vcl
