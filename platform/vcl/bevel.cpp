// The raised and sunken edges drawn round buttons, edits and lists.
#include "platform/vcl/bevel.h"

namespace vcl {

TRect DrawEdge(TCanvas& c, const TRect& r, TColor outerLit, TColor outerShade, TColor innerLit,
               TColor innerShade) {
  TBrushRecall keep(c.Brush());
  c.Brush()->SetStyle(bsSolid);
  TRect e = r;
  for (auto [lit, shade] : {std::pair{outerLit, outerShade}, std::pair{innerLit, innerShade}}) {
    c.Brush()->SetColor(lit);
    c.FillRect(TRect(e.Left, e.Top, e.Right - 1, e.Top + 1));
    c.FillRect(TRect(e.Left, e.Top, e.Left + 1, e.Bottom - 1));
    c.Brush()->SetColor(shade);
    c.FillRect(TRect(e.Left, e.Bottom - 1, e.Right, e.Bottom));
    c.FillRect(TRect(e.Right - 1, e.Top, e.Right, e.Bottom));
    e = TRect(e.Left + 1, e.Top + 1, e.Right - 1, e.Bottom - 1);
  }
  return e;
}

void DrawSunkenFrame(TCanvas& c, const TRect& r) {
  if (r.Width() < 4 || r.Height() < 4) return;
  DrawEdge(c, r, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight);
}

}  // namespace vcl
