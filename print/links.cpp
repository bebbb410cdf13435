// The geometry of a link: how one anchor moves a cell relative to its target.
#include "print/links.h"

#include <algorithm>

#include "print/cells.h"

namespace qarngrafica {

namespace {

using vcl::TRect;

// What one placing flag does to C, given T, the distances and the kept size.
struct Move {
  // Tested with a bitwise and against the link's Flags, so one link can run several entries, in
  // table order rather than by bit value.
  int flag;
  // w and h are the sizes Place fixed before the first move, not the current size of c. The
  // lambdas capture nothing, which lets them convert to this plain function pointer and keeps the
  // tables constexpr.
  void (*apply)(TRect& c, const TRect& t, int dx, int dy, int w, int h);
};

// The placing flags in the order they apply; a later flag sees what an
// earlier one did.
constexpr Move kMoves[] = {
    {lkLeftOf,
     [](TRect& c, const TRect& t, int dx, int, int w, int) { c.Right = t.Left - dx, c.Left = c.Right - w; }},
    {lkAbove,
     [](TRect& c, const TRect& t, int, int dy, int, int h) { c.Bottom = t.Top - dy, c.Top = c.Bottom - h; }},
    {lkRightOf,
     [](TRect& c, const TRect& t, int dx, int, int w, int) { c.Left = t.Right + dx, c.Right = c.Left + w; }},
    {lkBelow,
     [](TRect& c, const TRect& t, int, int dy, int, int h) { c.Top = t.Bottom + dy, c.Bottom = c.Top + h; }},
    {lkAlignLeft,
     [](TRect& c, const TRect& t, int dx, int, int w, int) { c.Left = t.Left + dx, c.Right = c.Left + w; }},
    {lkAlignTop,
     [](TRect& c, const TRect& t, int, int dy, int, int h) { c.Top = t.Top + dy, c.Bottom = c.Top + h; }},
    {lkAlignRight,
     [](TRect& c, const TRect& t, int dx, int, int w, int) { c.Right = t.Right - dx, c.Left = c.Right - w; }},
    {lkAlignBottom, [](TRect& c, const TRect& t, int, int dy, int,
                       int h) { c.Bottom = t.Bottom - dy, c.Top = c.Bottom - h; }},
    {lkLeft, [](TRect& c, const TRect& t, int, int, int, int) { c.Left = t.Left; }},
    {lkTop, [](TRect& c, const TRect& t, int, int, int, int) { c.Top = t.Top; }},
    {lkRight, [](TRect& c, const TRect& t, int, int, int, int) { c.Right = t.Right; }},
    {lkBottom, [](TRect& c, const TRect& t, int, int, int, int) { c.Bottom = t.Bottom; }},
    {lkUnionLeft, [](TRect& c, const TRect& t, int, int, int, int) { c.Left = std::min(t.Left, c.Left); }},
    {lkUnionTop, [](TRect& c, const TRect& t, int, int, int, int) { c.Top = std::min(t.Top, c.Top); }},
    {lkUnionRight,
     [](TRect& c, const TRect& t, int, int, int, int) { c.Right = std::max(t.Right, c.Right); }},
};

// Edges set alone, after the page-dependent ones.
constexpr Move kEdges[] = {
    {lkRightToLeft, [](TRect& c, const TRect& t, int dx, int, int, int) { c.Right = t.Left - dx; }},
    {lkBottomToTop, [](TRect& c, const TRect& t, int, int dy, int, int) { c.Bottom = t.Top - dy; }},
    {lkLeftToRight, [](TRect& c, const TRect& t, int dx, int, int, int) { c.Left = t.Right + dx; }},
    {lkTopToBottom, [](TRect& c, const TRect& t, int, int dy, int, int) { c.Top = t.Bottom + dy; }},
};

// Flags that also pull the cell onto the target's page. The align and single-edge flags are
// absent, so a cell placed by those alone keeps its page.
constexpr int kSamePageFlags =
    lkLeftOf | lkRightOf | lkAbove | lkBelow | lkUnionLeft | lkUnionRight | lkUnionBottom | lkSamePage;

}  // namespace

// Changes the cell in place, so several links applied in turn build on each other's result. With T
// from 100 to 300 across, dx 10 and C 50 wide, lkRightOf gives Left 310 and Right 360; adding
// lkTargetWidth makes w 200 and Right 510.
void clsLinkCell::Place(clsCell& cell, int dx, int dy) const {
  if (!Target) return;
  const TRect& t = Target->RectPx;
  TRect& c = cell.RectPx;
  // Both sizes are taken before any edge moves, as the edge flags change c.Width() and c.Height()
  // along the way. lkTargetWidth or lkTargetHeight alone changes nothing: w and h matter only to a
  // move that keeps a size.
  const int w = Flags & lkTargetWidth ? t.Width() : c.Width();
  const int h = Flags & lkTargetHeight ? t.Height() : c.Height();
  for (const Move& m : kMoves)
    if (Flags & m.flag) m.apply(c, t, dx, dy, w, h);
  // The bottom of a target on an earlier page says nothing about this page.
  const bool targetNotBefore = Target->EffectivePage >= cell.EffectivePage;
  if (Flags & lkUnionBottom && targetNotBefore) c.Bottom = std::max(t.Bottom, c.Bottom);
  if (Flags & lkTopBelow && targetNotBefore) c.Top = std::max(t.Bottom, c.Top);
  // Run after the moves above, these set one edge and leave the opposite one, so the cell
  // stretches or shrinks. One link can fix the left edge and another the right, spanning the gap
  // between two targets.
  for (const Move& m : kEdges)
    if (Flags & m.flag) m.apply(c, t, dx, dy, w, h);
  if (Flags & lkSameStyle) cell.EffectiveStyle = Target->EffectiveStyle;
  // Must stay below the targetNotBefore test, which needs the page the cell had on entry.
  if (Flags & kSamePageFlags) cell.EffectivePage = Target->EffectivePage;
  // Coming second, this wins over the same-page flags: a target on page 2 gives 3.
  if (Flags & lkNextPage) cell.EffectivePage = Target->EffectivePage + 1;
  if (Flags & lkFlow) {
    if (t.Top > c.Top) c.Top = t.Top, c.Bottom = c.Top + h;
    // With T from 100 to 500 and h 80, a cell at 450 would end at 530, so it goes to 100..180 one
    // page on. Ending exactly at 500 still fits. The step counts from the page set just above, and
    // h replaces any height the edge flags gave.
    if (t.Bottom < c.Bottom) {
      c.Top = t.Top, c.Bottom = c.Top + h;
      ++cell.EffectivePage;
    }
  }
  // Applied last, so the flow test does not see them. Each edge has its own offset: unequal left
  // and right values change the width as well as the position.
  if (Flags & lkOffsets) {
    c.Left += OffsetLeft;
    c.Top += OffsetTop;
    c.Right += OffsetRight;
    c.Bottom += OffsetBottom;
  }
}

}  // namespace qarngrafica
