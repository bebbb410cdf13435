// The edges of the classic look, two lines of colour round a rectangle: a
// raised one round buttons, a sunken one round edits and lists.
//
// GUI thread only.
#pragma once

#include "platform/vcl/graphics.h"

namespace vcl {

// Draws two one-pixel edges round r, the outer one first: each lit colour
// on the top and left sides, each shaded colour on the bottom and right
// sides (which take the two far corners). Returns the rectangle inside.
TRect DrawEdge(TCanvas& c, const TRect& r, TColor outerLit, TColor outerShade, TColor innerLit,
               TColor innerShade);
// The sunken well of an edit or a list box; nothing when r is smaller
// than 4 pixels either way.
void DrawSunkenFrame(TCanvas& c, const TRect& r);

}  // namespace vcl
