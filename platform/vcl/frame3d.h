// The raised and sunken edges that controls drawn by the layer share: the
// frame of a text box or grid, the face of a small button, the edge of a
// fixed grid cell.
//
// GUI thread only.
#pragma once

#include "platform/vcl/graphics.h"

namespace vcl {

// Two lines of shadow above and left, two of light below and right, just
// inside r.
void DrawSunkenFrame(TCanvas& canvas, const TRect& r);
// The frame of a text box or grid as its border style and 3D look ask:
// nothing, one line in the window frame colour, or the sunken frame.
// Returns its width in pixels.
int DrawBorder(TCanvas& canvas, const TRect& r, bool single, bool ctl3D);
// The width DrawBorder gives.
constexpr int BorderWidth(bool single, bool ctl3D) { return single ? (ctl3D ? 2 : 1) : 0; }
// r filled with the button colour and given a raised edge, or a flat
// pressed one.
void DrawButtonFace(TCanvas& canvas, const TRect& r, bool pressed);
// One line of light above and left and one of shadow below and right,
// inside r (a fixed grid cell).
void DrawRaisedEdge(TCanvas& canvas, const TRect& r);

}  // namespace vcl
