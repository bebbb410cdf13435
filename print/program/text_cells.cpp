// TTextCells: a text's paragraphs as chained cells over pages.
#include "print/program/text_cells.h"

#include "framework/utilitiesgrafiche.h"

namespace qarngrafica {

using namespace vcl;

namespace {

// Paragraphs stand this far apart, dmm.
constexpr int kGapDmm = 30;
// A heading with a line below it; body text without frame; the footer
// right-aligned.
constexpr int kHeadingFrame = SF_BOTTOM | TD_NO_SYLLABLES;
constexpr int kTextFrame = TD_NO_SYLLABLES;
constexpr int kFooterFrame = TD_RIGHT;

}  // namespace

TTextCells::TTextCells(TComponent* owner) : TQarnWord(owner) {
  SetPageWidthDmm(2100);
  SetPageHeightDmm(2970);
  SetPageLeftMargin(200);
  SetPageRightMargin(200);
  SetPageTopMargin(200);
  SetPageBottomMargin(200);
  NeedDefaultStyles();
}

void TTextCells::NeedDefaultStyles() {
  NeedStyle("Titolo", "Verdana", 14, kHeadingFrame, TFontStyles(), clNavy, 2, clNavy, clWhite, bsSolid, 0);
  NeedStyle("Testo", "Verdana", 10, kTextFrame, TFontStyles(), clBlack, 1, clBlack, clWhite, bsSolid, 0);
  NeedStyle("Piede", "Verdana", 8, kFooterFrame, TFontStyles(), clGray, 1, clGray, clWhite, bsSolid, 0);
}

void TTextCells::SetText(const AnsiString& text) {
  DestroyCells();
  AddParagraphs(TTextPages::Split(text));
}

void TTextCells::AddParagraphs(const std::vector<TTextPages::Paragraph>& paragraphs) {
  const int heading = GetStyle("Titolo"), body = GetStyle("Testo");
  // The footer first: the body's band ends above it.
  clsCell* footer = AddCell("#PAGE# / #MAXPAGE#", GetStyle("Piede"), TRect(0, 0, 600, 60), 0,
                            cwEveryPage | cwKeepBottom | cwKeepRight | cwPageNumbers);
  clsCell* band = AddCell("", body, TRect(), 0, cwLeftEdge | cwTopEdge | cwRightEdge);
  band->AddLink(footer, lkBottomToTop, kGapDmm);
  // A strip as wide as the band at its top, never drawn, that the first
  // paragraph goes below and every heading aligns with.
  clsCell* start = AddCell("", body, TRect(), 0, cwLeftEdge | cwRightEdge | cwKeepTop);
  clsCell* previous = start;
  int document = 0;
  for (const TTextPages::Paragraph& p : paragraphs) {
    if (p.isHeading) ++document;
    if (!p.isHeading && previous != start) {
      LinkBodyCell(p.text, band, previous, nullptr, nullptr, body, 0, kGapDmm)->DocumentNumber = document;
      continue;
    }
    // The first cell, and every heading after it on a page of its own, at
    // the top of the band.
    const bool first = previous == start;
    clsCell* cell = AddCell(p.text, p.isHeading ? heading : body, TRect(0, 0, 10, 10), 0, cwBodyPage, 0, "",
                            ppStretch, 0, document);
    cell->AddLink(previous, lkLeft | lkRight | (first ? 0 : lkNextPage), 0)
        ->AddLink(start, lkAlignTop, 0)
        ->AddLink(band, lkFlow, 0);
    previous = cell;
  }
}

}  // namespace qarngrafica
