// clsCell: one free-positioned block of text on the pages of a page
// component: a rectangle in dmm, a text, a style of the printer's style
// list, an optional picture beside or behind the text, the pages it is
// drawn on, and anchors to the page's content area or (through its links)
// to cells laid out before it.
//
// One routine, Draw, does both jobs of a cell: measuring, it lays the cell
// out (its pixel rectangle, grown until the text fits, and its page);
// drawing, it paints the picture and the text on one page. A cell lays out
// after the targets of its links, so those are cells added before it.
//
// The cell owns its links, not their targets nor its picture (which
// belongs to the printer's picture cache). GUI thread only.
#pragma once

#include "QarnBase/pcollection.h"
#include "platform/vcl/graphics.h"
#include "print/links.h"

namespace qarngrafica {

class clsCanvasQarnPrinter;
class TQarnPrinter;
class TQarnStyle;

// Where a picture goes beside a text.
enum enPicturePos { ppBackground = 0, ppStretch = 1, ppLeft = 2, ppRight = 3, ppTop = 4, ppBottom = 5 };

// The page choice, page-edge anchors and page-number substitution of a
// cell, one flag word.
using ccWichPage = int;
enum : int {
  // The pages a cell is drawn on (any set bit admits a page).
  cwOwnPage = 0x01,    // its laid-out page
  cwFirstPage = 0x02,  // page 0
  cwEveryPage = 0x04,  // every page (so do 0x10 and 0x20)
  cwLastPage = 0x08,   // the last page
  cwBodyPage = 0x40,   // its laid-out page, as body cells have it
  // Edges set to the content area's while laying out.
  cwLeftEdge = 0x0080,
  cwTopEdge = 0x0100,
  cwRightEdge = 0x0200,
  cwBottomEdge = 0x0400,
  // The same, keeping the natural width or height.
  cwKeepLeft = 0x0800,
  cwKeepTop = 0x1000,
  cwKeepRight = 0x2000,
  cwKeepBottom = 0x4000,
  // "#PAGE#", "#MAXPAGE#" and "#N#" become page numbers.
  cwPageNumbers = 0x8000,
};

class clsCell {
 public:
  clsCell(const vcl::AnsiString& text, int styleIndex, const vcl::TRect& rectDmm, int page,
          ccWichPage whichPage, int tag, int documentNumber, int copyNumber);
  clsCell(const clsCell&) = delete;
  clsCell& operator=(const clsCell&) = delete;

  // Appends a link to target (offsets 0); nothing for a null target.
  // Returns this cell, so that calls chain.
  clsCell* AddLink(const clsCell* target, int flags, int distanceDmm);
  // Drops every link whose target is target; answers how many went.
  int RemoveLinksTo(const clsCell* target);
  void SetPicture(vcl::TGraphic* picture, enPicturePos position, int widthDmm, int insetDmm);

  // The printer's style at EffectiveStyle; null without a target, printer
  // or such a style.
  TQarnStyle* GetStyle(clsCanvasQarnPrinter* target) const;
  vcl::TFont* GetStyleFont(clsCanvasQarnPrinter* target) const;
  vcl::TPen* GetStylePen(clsCanvasQarnPrinter* target) const;
  vcl::TBrush* GetStyleBrush(clsCanvasQarnPrinter* target) const;
  // Give the target's canvas the style's font, pen or brush when the style
  // has one; the canvas keeps its own otherwise.
  void ApplyFont(clsCanvasQarnPrinter* target) const;
  void ApplyPen(clsCanvasQarnPrinter* target) const;
  void ApplyBrush(clsCanvasQarnPrinter* target) const;
  // The three above; failures of the drawing objects are absorbed.
  void ApplyStyle(clsCanvasQarnPrinter* target) const;

  // Whether the page choice admits page, for a document of totalPages.
  bool IsOnPage(int page, int totalPages) const;
  // Text as drawn on page of printer's document: with cwPageNumbers,
  // "#PAGE#", "#MAXPAGE#" and "#N#" (letter case ignored) become the page's
  // number, the last page's number and both joined by "/".
  qarnbase::clsString TextOnPage(const TQarnPrinter& printer, int page) const;

  // Measuring: lays the cell out on target (RectPx, EffectivePage,
  // EffectiveStyle), growing it until its text fits, in up to three
  // passes. Drawing: paints picture and text when the cell belongs on
  // page, shifted by offsetDmm (x, y). *visible (when given) receives
  // whether the cell belongs on page. Answers the text height in pixels; 0
  // without a target or canvas.
  int Draw(clsCanvasQarnPrinter* target, int page, bool measuring, bool noFrames, bool* visible,
           const int offsetDmm[2]);

  // The cell's own rectangle, dmm.
  vcl::TRect RectDmm;
  // The rectangle before anchoring, saved at the start of each measuring pass.
  vcl::TRect NaturalRectPx;
  // The laid-out rectangle in pixels of the canvas last measured on.
  vcl::TRect RectPx;
  // Not owned: the printer's picture cache keeps it.
  vcl::TGraphic* Picture = nullptr;
  enPicturePos PicturePos = ppStretch;
  // 0: the picture's own width in pixels.
  int PictureWidthDmm = 0;
  // The picture's rectangle shrinks by this on every side.
  int PictureInsetDmm = 0;
  // Style index and page of the last layout (a link may take its
  // target's style or page).
  int EffectiveStyle = -1;
  int EffectivePage;
  // The page given by the caller, 0 the first.
  int Page;
  // 0: drawn in every copy of the page; n: only in copy n.
  int CopyNumber;
  ccWichPage WhichPage;
  // The caller's value; the layout does not read it.
  int Tag;
  // When not 0, the document number of the cell's page.
  int DocumentNumber;
  vcl::AnsiString Text;
  int StyleIndex;
  // Applied in the order of addition.
  qarnbase::clsPCollection<clsLinkCell> Links;

 private:
  // The anchors to the content area, then the links.
  void Anchor(clsCanvasQarnPrinter* target);
};

}  // namespace qarngrafica
