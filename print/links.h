// clsLinkCell: one anchor of a free-positioned cell to another cell. While a
// page is laid out, each link of a cell moves the cell's pixel rectangle,
// page and style relative to its target's last layout: below it, beside it,
// aligned with its edges, within its vertical band, on the page after it.
// The flag bits and what each does are listed below, in the order they are
// applied.
//
// A link does not own its target. The target's page component drops the
// links to a cell it removes. GUI thread only.
#pragma once

#include "platform/vcl/system.h"

namespace qarngrafica {

class clsCell;

// Link flags (clsLinkCell::Flags). T is the target's laid-out rectangle, C
// the rectangle of the cell being laid out, dx and dy the link distance in
// pixels, W and H the width and height kept by the placing flags.
enum : int {
  lkLeftOf = 0x1,            // C.right = T.left - dx, C keeps W
  lkRightOf = 0x2,           // C.left = T.right + dx, C keeps W
  lkAbove = 0x4,             // C.bottom = T.top - dy, C keeps H
  lkBelow = 0x8,             // C.top = T.bottom + dy, C keeps H
  lkAlignLeft = 0x10,        // C.left = T.left + dx, C keeps W
  lkAlignRight = 0x20,       // C.right = T.right - dx, C keeps W
  lkAlignTop = 0x40,         // C.top = T.top + dy, C keeps H
  lkAlignBottom = 0x80,      // C.bottom = T.bottom - dy, C keeps H
  lkLeft = 0x100,            // C.left = T.left (that edge only)
  lkRight = 0x200,           // C.right = T.right
  lkTop = 0x400,             // C.top = T.top
  lkBottom = 0x800,          // C.bottom = T.bottom
  lkRightToLeft = 0x1000,    // C.right = T.left - dx
  lkLeftToRight = 0x2000,    // C.left = T.right + dx
  lkBottomToTop = 0x4000,    // C.bottom = T.top - dy
  lkTopToBottom = 0x8000,    // C.top = T.bottom + dy
  lkTargetWidth = 0x10000,   // W is T's width, else C's own
  lkTargetHeight = 0x20000,  // H is T's height, else C's own
  lkSameStyle = 0x40000,     // C takes T's effective style
  lkFlow = 0x80000,          // C stays within T's vertical band, else goes to its top on the next page
  lkUnionLeft = 0x100000,    // C.left = min(T.left, C.left)
  lkUnionRight = 0x200000,   // C.right = max(T.right, C.right)
  lkUnionTop = 0x400000,     // C.top = min(T.top, C.top)
  lkUnionBottom = 0x800000,  // C.bottom = max(T.bottom, C.bottom) when T's page is not before C's
  lkTopBelow = 0x1000000,    // C.top = max(T.bottom, C.top) when T's page is not before C's
  lkSamePage = 0x2000000,    // C takes T's page (so do 0x1, 0x2, 0x4, 0x8, 0x100000, 0x200000, 0x800000)
  lkNextPage = 0x4000000,    // C goes to the page after T's
  lkOffsets = 0x8000000,     // C's edges move by the link's four offsets
};

class clsLinkCell {
 public:
  // A link to target (not owned) with flags and a distance in dmm; the
  // four offsets 0.
  clsLinkCell(const clsCell* target, int flags, int distanceDmm)
      : Target(target), Flags(flags), DistanceDmm(distanceDmm) {}

  // Moves cell's RectPx, EffectivePage and EffectiveStyle by the flags,
  // from the target's last layout; dx and dy are DistanceDmm in pixels of
  // the canvas being laid out.
  void Place(clsCell& cell, int dx, int dy) const;

  const clsCell* Target;
  int Flags;
  int DistanceDmm;
  // Pixels added to the four edges under lkOffsets.
  int OffsetLeft = 0;
  int OffsetTop = 0;
  int OffsetRight = 0;
  int OffsetBottom = 0;
};

}  // namespace qarngrafica
