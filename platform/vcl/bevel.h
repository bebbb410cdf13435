// The edges of the classic look, lines of colour round a rectangle: a
// raised one round buttons and fixed grid cells, a sunken one round edits,
// lists and grids.
//
// GUI thread only.
#pragma once

#include "platform/vcl/graphics.h"

namespace vcl {

// Draws one one-pixel edge round r: the lit colour on the top and left
// sides, the shaded colour on the bottom and right sides (which take the
// two far corners). Returns the rectangle inside.
TRect DrawEdge(TCanvas& c, const TRect& r, TColor lit, TColor shade);
// Two such edges, the outer one first.
TRect DrawEdge(TCanvas& c, const TRect& r, TColor outerLit, TColor outerShade, TColor innerLit,
               TColor innerShade);
// The sunken well of an edit or a list box; nothing when r is smaller
// than 4 pixels either way.
void DrawSunkenFrame(TCanvas& c, const TRect& r);
// The frame of a text box or grid as its border style and 3D look ask:
// nothing, one line in the window frame colour, or the sunken well.
// Returns its width in pixels (BorderWidth).
int DrawBorder(TCanvas& c, const TRect& r, bool single, bool ctl3D);
constexpr int BorderWidth(bool single, bool ctl3D) { return single ? (ctl3D ? 2 : 1) : 0; }
// r filled with the button colour inside a raised edge, or a flat pressed
// one (the small buttons of scroll bars and drop-down boxes).
void DrawButtonFace(TCanvas& c, const TRect& r, bool pressed);

}  // namespace vcl
