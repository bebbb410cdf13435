// Diagram boxes on a canvas: framed texts, lines, pictures, the compute-state
// flag and the connectors of links.
#include <cxxabi.h>

#include "framework/utilitiesgrafiche.h"
#include "print/box_diagram.h"
#include "print/diagram_box.h"

namespace qarngrafica {

using namespace vcl;

namespace {

// Text wrapped at word boundaries without syllables, centred lines, a border
// on all four edges and a drop shadow along the right and bottom.
constexpr int kBoxTextFlags = 0x01A00954;

// Built from c_str(), so text after an embedded NUL is dropped.
AnsiString Ansi(const clsString& s) { return AnsiString(s.c_str()); }

}  // namespace

void clsBox::ApplyFont(TCanvas* canvas) const {
  // The canvas font is shared by whatever is drawn next. An empty FontName or a FontSize of 0
  // therefore leaves the face or size already set on it, while the colour is set every time.
  TFont* font = canvas->Font();
  if (FontName.Length() > 0) font->SetName(Ansi(FontName));
  if (FontSize != 0) font->SetSize(FontSize);
  font->SetColor(FontColor);
}

void clsBox::Draw(TCanvas* canvas, bool, bool, bool, bool) { DrawFlag(canvas); }

void clsBox::DrawFlag(TCanvas* canvas) const {
  const int w = ShadowWidth, l = Frame.Left, t = Frame.Top;
  TRect flag;
  TColor fill;
  TPoint poleFrom, poleTo;
  // With ShadowWidth 3 and the corner at (100, 50), a computed box gets the flag (82, 20)-(100,
  // 32) on a pole rising from the corner to (100, 20). A failed one gets (70, 50)-(82, 68) on a
  // horizontal pole from (70, 50) to the corner. In the other two states the method returns
  // without drawing.
  if (State == bsComputed) {
    flag = TRect(l - 6 * w, t - 10 * w, l, t - 6 * w);
    fill = clLime;
    poleFrom = TPoint(l, t);
    poleTo = TPoint(l, t - 10 * w);
  } else if (State == bsFailed) {
    flag = TRect(l - 10 * w, t, l - 6 * w, t + 6 * w);
    fill = clRed;
    poleFrom = TPoint(l - 10 * w, t);
    poleTo = TPoint(l, t);
  } else {
    return;
  }
  DrawSmartFrame(canvas, SF_OUTLINE, flag, 0, 0, w, clGray, fill, 0);
  DrawLine(canvas, poleFrom.x, poleFrom.y, poleTo.x, poleTo.y);
}

void clsBoxRectangle::Draw(TCanvas* canvas, bool selected, bool showName, bool showText, bool drawFlags) {
  ApplyFont(canvas);
  clsString shown = showName ? Name : clsString();
  if (showText && Text.Length() > 0) {
    // The break goes in only when both parts are present, so a name alone has no blank line under
    // it.
    if (showName) shown.Append('\n');
    shown.Append(Text);
  }
  if (selected) {
    const int w = ShadowWidth;
    // The selection frame lies two shadow widths outside the box: with ShadowWidth 3, a box from
    // 10 to 50 is framed from 4 to 56.
    DrawFrame(canvas, TRect(Frame.Left - 2 * w, Frame.Top - 2 * w, Frame.Right + 2 * w, Frame.Bottom + 2 * w),
              clBlue, w);
  }
  TextDraw(canvas, shown, Frame, kBoxTextFlags, 1, 1, 0, 0, /*measureOnly=*/false, ShadowWidth, ShadowColor,
           FillColor, 0, 0, 0);
  if (drawFlags) DrawFlag(canvas);
}

void clsBoxLine::Draw(TCanvas* canvas, bool, bool, bool, bool) {
  DrawLine(canvas, Frame.Left, Frame.Top, Frame.Right, Frame.Bottom);
}

void clsBoxPicture::Draw(TCanvas* canvas, bool selected, bool showName, bool showText, bool drawFlags) {
  clsBoxRectangle::Draw(canvas, selected, showName, showText, drawFlags);
  if (PictureFile.Length() == 0) return;
  try {
    TPicture picture;
    picture.LoadFromFile(Ansi(PictureFile));
    if (picture.Graphic()) canvas->StretchDraw(Frame, picture.Graphic());
  } catch (const abi::__forced_unwind&) {
    // Thread cancellation unwinds as this exception, and the runtime requires it to be rethrown;
    // the catch-all below would otherwise swallow it.
    throw;
  } catch (...) {
    // A missing or unreadable picture leaves the plain rectangle.
  }
}

void clsBox::DrawLinks(TCanvas* canvas, const clsGraf* diagram) const {
  if (Links.Count() == 0) return;
  const TColor brushBefore = canvas->Brush()->Color();
  const int l = Frame.Left, t = Frame.Top, r = Frame.Right, b = Frame.Bottom;
  const int cx = (l + r) / 2, cy = (t + b) / 2;
  const int half = LinkSize, o = 2 * LinkSize;
  for (int i = 0; i < Links.Count(); ++i) {
    const clsBox* d = Links.GetItem(i);
    if (!d) continue;
    const TRect& df = d->Frame;
    const int dcx = (df.Left + df.Right) / 2, dcy = (df.Top + df.Bottom) / 2;
    TPoint from, to;
    // The offsets put the two directions between one pair side by side.
    if (df.Bottom < t) {
      from = TPoint(cx - o, t);
      to = TPoint(dcx - o, df.Bottom);
    } else if (b < df.Top) {
      from = TPoint(cx + o, b);
      to = TPoint(dcx + o, df.Top);
    } else if (df.Right < l) {
      from = TPoint(l, cy - o);
      to = TPoint(df.Right, dcy - o);
    } else {
      from = TPoint(r, cy + o);
      to = TPoint(df.Left, dcy + o);
    }
    if (diagram) {
      from = TPoint(diagram->SnapX(from.x), diagram->SnapY(from.y));
      to = TPoint(diagram->SnapX(to.x), diagram->SnapY(to.y));
    }
    canvas->Pen()->SetColor(LinkLineColor);
    DrawLine(canvas, from.x, from.y, to.x, to.y);
    canvas->Brush()->SetColor(LinkSrcColor);
    canvas->FillRect(TRect(from.x - half, from.y - half, from.x + half, from.y + half));
    canvas->Brush()->SetColor(LinkDstColor);
    canvas->Ellipse(to.x - half, to.y - half, to.x + half, to.y + half);
  }
  // The loop recolours the brush for each end marker, so the caller's colour is put back here.
  canvas->Brush()->SetColor(brushBefore);
}

}  // namespace qarngrafica
