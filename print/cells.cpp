// clsCell: a free-positioned cell, its layout on the page and its drawing.
#include "print/cells.h"

#include <cxxabi.h>

#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "print/canvas_target.h"
#include "print/qarn_printer.h"
#include "print/qarn_style.h"

namespace qarngrafica {

using namespace vcl;

namespace {

// The frame bits that draw borders and shadows; noFrames keeps the others.
constexpr int kNoFramesMask = static_cast<int>(0xFF0FFC03u);
// Bit 0 of the extra word draws a line down the middle.
constexpr int kMiddleLine = 0x1;
// The frame word of a cell without a style: one line on every edge.
constexpr int kDefaultFrame = 340;
// A measured cell grows at most this many times.
constexpr int kPasses = 3;

bool PictureBeside(enPicturePos p) { return p == ppLeft || p == ppRight || p == ppTop || p == ppBottom; }

}  // namespace

// EffectivePage starts at page, so IsOnPage can answer before any layout, while EffectiveStyle
// stays -1 until a measuring pass of Draw copies StyleIndex into it.
clsCell::clsCell(const AnsiString& text, int styleIndex, const TRect& rectDmm, int page, ccWichPage whichPage,
                 int tag, int documentNumber, int copyNumber)
    : RectDmm(rectDmm),
      EffectivePage(page),
      Page(page),
      CopyNumber(copyNumber),
      WhichPage(whichPage),
      Tag(tag),
      DocumentNumber(documentNumber),
      Text(text),
      StyleIndex(styleIndex) {}

clsCell* clsCell::AddLink(const clsCell* target, int flags, int distanceDmm) {
  if (target) Links.Add(new clsLinkCell(target, flags, distanceDmm));
  return this;
}

int clsCell::RemoveLinksTo(const clsCell* target) {
  int removed = 0;
  // Runs from the end because Delete also removes the slot, which moves later links down; going
  // forward would skip the one after each removed link.
  for (int i = Links.Count() - 1; i >= 0; --i) {
    const clsLinkCell* link = Links.GetItem(i);
    if (link && link->Target == target) {
      Links.Delete(i, /*removeSlot=*/true);
      ++removed;
    }
  }
  return removed;
}

void clsCell::SetPicture(TGraphic* picture, enPicturePos position, int widthDmm, int insetDmm) {
  Picture = picture;
  PicturePos = position;
  PictureWidthDmm = widthDmm;
  PictureInsetDmm = insetDmm;
}

TQarnStyle* clsCell::GetStyle(clsCanvasQarnPrinter* target) const {
  if (!target || !target->Printer) return nullptr;
  // Looks up EffectiveStyle rather than StyleIndex, so a style taken over from a link's target
  // reaches the font, pen and brush alike.
  return target->Printer->GetStyleP(EffectiveStyle);
}

TFont* clsCell::GetStyleFont(clsCanvasQarnPrinter* target) const {
  TQarnStyle* style = GetStyle(target);
  return style ? style->Font.get() : nullptr;
}

TPen* clsCell::GetStylePen(clsCanvasQarnPrinter* target) const {
  TQarnStyle* style = GetStyle(target);
  return style ? style->Pen.get() : nullptr;
}

TBrush* clsCell::GetStyleBrush(clsCanvasQarnPrinter* target) const {
  TQarnStyle* style = GetStyle(target);
  return style ? style->Brush.get() : nullptr;
}

void clsCell::ApplyFont(clsCanvasQarnPrinter* target) const {
  if (!target || !target->GetCanvas()) return;
  if (TFont* font = GetStyleFont(target)) target->GetCanvas()->SetFont(font);
}

void clsCell::ApplyPen(clsCanvasQarnPrinter* target) const {
  if (!target || !target->GetCanvas()) return;
  if (TPen* pen = GetStylePen(target)) target->GetCanvas()->SetPen(pen);
}

void clsCell::ApplyBrush(clsCanvasQarnPrinter* target) const {
  if (!target || !target->GetCanvas()) return;
  if (TBrush* brush = GetStyleBrush(target)) target->GetCanvas()->SetBrush(brush);
}

void clsCell::ApplyStyle(clsCanvasQarnPrinter* target) const {
  // One try covers all three calls, so an exception from the font also leaves the pen and brush
  // unset. Forced unwinding, with which the GNU runtime cancels a thread, has to travel on and is
  // rethrown.
  try {
    ApplyFont(target);
    ApplyPen(target);
    ApplyBrush(target);
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const std::exception&) {
    // The canvas keeps what it had for what could not be applied.
  }
}

// The tests are alternatives, so bits add up: cwFirstPage with cwLastPage in a document of 5 pages
// admits pages 0 and 4. With none of the page bits set, no page is admitted.
bool clsCell::IsOnPage(int page, int totalPages) const {
  if (WhichPage & (cwOwnPage | cwBodyPage) && page == EffectivePage) return true;
  if (WhichPage & cwFirstPage && page == 0) return true;
  if (WhichPage & (cwEveryPage | 0x10 | 0x20)) return true;
  return WhichPage & cwLastPage && page == totalPages - 1;
}

clsString clsCell::TextOnPage(const TQarnPrinter& printer, int page) const {
  clsString text = AnsiToClsString(Text);
  if (!(WhichPage & cwPageNumbers)) return text;
  clsString n, m;
  // page counts from 0 and the first page number is added. With a first number of 3 and 5 pages,
  // page 1 gives "4" for #PAGE#, "7" for #MAXPAGE# and "4/7" for #N#.
  n.SetInt(printer.GetFirstPageNumber() + page);
  m.SetInt(printer.TotalPages() + printer.GetFirstPageNumber() - 1);
  return text.Replace("#PAGE#", n).Replace("#MAXPAGE#", m).Replace("#N#", n + "/" + m);
}

void clsCell::Anchor(clsCanvasQarnPrinter* target) {
  TRect& r = RectPx;
  const TRect& area = target->ContentRect;
  const TRect& natural = NaturalRectPx;
  // Edges are pinned first and sizes restored afterwards. In an area from 100 to 900, cwLeftEdge
  // with cwRightEdge stretches the cell to 100..900, while cwKeepRight with a natural width of 200
  // gives 700..900. If both cwKeepLeft and cwKeepRight are set, the left edge wins, because Right
  // is recomputed before Left.
  if (WhichPage & (cwLeftEdge | cwKeepLeft)) r.Left = area.Left;
  if (WhichPage & (cwRightEdge | cwKeepRight)) r.Right = area.Right;
  if (WhichPage & (cwTopEdge | cwKeepTop)) r.Top = area.Top;
  if (WhichPage & (cwBottomEdge | cwKeepBottom)) r.Bottom = area.Bottom;
  if (WhichPage & cwKeepLeft) r.Right = r.Left + natural.Width();
  if (WhichPage & cwKeepRight) r.Left = r.Right - natural.Width();
  if (WhichPage & cwKeepTop) r.Bottom = r.Top + natural.Height();
  if (WhichPage & cwKeepBottom) r.Top = r.Bottom - natural.Height();

  TQarnPrinter* printer = target->Printer;
  // Links come after the page anchors, so they work on the anchored rectangle and have the last
  // word. The distance is converted once for each axis, and is 0 without a printer.
  for (int i = 0; i < Links.Count(); ++i) {
    const clsLinkCell* link = Links.GetItem(i);
    if (!link) continue;
    int dx = printer ? printer->DmmToPixelX(link->DistanceDmm) : 0;
    int dy = printer ? printer->DmmToPixelY(link->DistanceDmm) : 0;
    link->Place(*this, dx, dy);
  }
}

int clsCell::Draw(clsCanvasQarnPrinter* target, int page, bool measuring, bool noFrames, bool* visible,
                  const int offsetDmm[2]) {
  if (!target || !target->GetCanvas()) return 0;
  TCanvas* canvas = target->GetCanvas();
  TQarnPrinter* printer = target->Printer;
  const int totalPages = printer ? printer->TotalPages() : 1;
  int h = 0;
  // Drawing leaves the loop after one pass; only measuring repeats, when the text came out taller
  // than the rectangle.
  for (int pass = 0; pass < kPasses; ++pass) {
    if (measuring) {
      // Later passes start from the grown rectangle, so that a cell that
      // flows on keeps the height its text needs.
      if (pass == 0) {
        RectPx = printer
                     ? TRect(printer->DmmToPixelX(RectDmm.Left), printer->DmmToPixelY(RectDmm.Top),
                             printer->DmmToPixelX(RectDmm.Right), printer->DmmToPixelY(RectDmm.Bottom))
                     : TRect(DmmToPixels(canvas, RectDmm.Left, 0), DmmToPixels(canvas, RectDmm.Top, 0),
                             DmmToPixels(canvas, RectDmm.Right, 0), DmmToPixels(canvas, RectDmm.Bottom, 0));
      }
      // Saved before Anchor, which reads the size from it. On later passes it holds the grown
      // height, so a cell kept at the bottom grows upwards: with the area ending at 1000, a height
      // of 50 and text needing 80, the cell moves from 950..1000 to 920..1000.
      NaturalRectPx = RectPx;
      // Style and page go back to the cell's own values on each pass, so that the links apply to
      // them afresh and not to an earlier result.
      EffectiveStyle = StyleIndex;
      EffectivePage = Page;
      Anchor(target);
    }
    // Has to follow Anchor, since a link may change the style and the text is measured with the
    // canvas's font.
    ApplyStyle(target);
    const bool onPage = IsOnPage(page, totalPages);
    if (visible) *visible = onPage;

    int frame = kDefaultFrame, extra = 0, shadow, xm = 0, ym = 0;
    TColor shadowColor = clSilver, background = clNone;
    if (TQarnStyle* style = GetStyle(target)) {
      frame = style->Frame;
      extra = style->ExtraFrame;
      shadow = DmmToPixels(canvas, style->ShadowSizeDmm, 0);
      shadowColor = style->ShadowColor;
      if (style->Brush) background = style->Brush->Color();
      xm = DmmToPixels(canvas, style->xMarginDmm, 0);
      ym = DmmToPixels(canvas, style->yMarginDmm, 0);
    } else {
      shadow = DmmToPixels(canvas, 30, 0);
    }
    if (noFrames) {
      // The mask clears bits 2 to 9 and 20 to 23; the default frame 340 has bits 2, 4, 6 and 8 set
      // and becomes 0.
      frame &= kNoFramesMask;
      extra &= ~kMiddleLine;
    }

    const clsString text = printer ? TextOnPage(*printer, page) : AnsiToClsString(Text);

    const int ox = DmmToPixels(canvas, offsetDmm ? offsetDmm[0] : 0, 0);
    const int oy = DmmToPixels(canvas, offsetDmm ? offsetDmm[1] : 0, 0);
    // The offset moves only this copy; RectPx keeps the laid-out position for later draws and for
    // linked cells.
    TRect textRect(RectPx.Left + ox, RectPx.Top + oy, RectPx.Right + ox, RectPx.Bottom + oy);
    TRect pictureRect = textRect;
    int li = 0, ti = 0, ri = 0;

    const bool placed = onPage && Picture && !Picture->Empty() && !measuring;
    if (placed) {
      const int pw = PictureWidthDmm ? DmmToPixels(canvas, PictureWidthDmm, 0) : Picture->Width();
      const int inset = DmmToPixels(canvas, PictureInsetDmm, 0);
      switch (PicturePos) {
        case ppLeft:
          li = pw;
          pictureRect.Right = pictureRect.Left + pw;
          break;
        case ppRight:
          ri = pw;
          pictureRect.Left = pictureRect.Right - pw;
          break;
        case ppTop:
        case ppBottom: pictureRect.Left = pictureRect.Right - pw; break;
        case ppBackground:
        case ppStretch: break;
      }
      // The height follows the picture's proportions: drawn 200 pixels wide, a 400 by 300 picture
      // becomes 150 high. ppStretch fills the cell's rectangle instead.
      if (PicturePos != ppStretch)
        pictureRect.Bottom = pictureRect.Top + MulDiv(pw, Picture->Height(), Picture->Width());
      // Taken before the inset shrinks the rectangle, so the text starts below the picture's full
      // height.
      if (PicturePos == ppTop) ti = pictureRect.Height();
      if (PictureInsetDmm != 0)
        pictureRect = TRect(pictureRect.Left + inset, pictureRect.Top + inset, pictureRect.Right - inset,
                            pictureRect.Bottom - inset);
      if (PicturePos != ppBottom) canvas->StretchDraw(pictureRect, Picture);
    }

    // Measuring needs the text height whatever page was passed in; a cell that is neither measured
    // nor on the page just reports its laid-out height.
    if (onPage || measuring) {
      const TRect& im = target->InsideMargins;
      h = TextDraw(canvas, text, textRect, frame, im.Left + xm + li, im.Top + ym + ti, im.Right + xm,
                   im.Bottom + ym, measuring, shadow, shadowColor, background, extra, ri, 0);
    } else {
      h = RectPx.Height();
    }

    // A picture beside the text goes over the background the text filled.
    if (placed && background != clNone && background != clWhite && PictureBeside(PicturePos))
      canvas->StretchDraw(pictureRect, Picture);

    // Growing Bottom sets up the next pass, which anchors again with the new height. After the
    // third pass the growth stays, without another anchoring.
    if (!measuring || h <= RectPx.Height()) break;
    RectPx.Bottom = RectPx.Top + h;
  }
  return h;
}

}  // namespace qarngrafica
