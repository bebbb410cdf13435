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
  SetLayoutDpi(TTextPages::kLayoutDpi);
  NeedDefaultStyles();
}

void TTextCells::NeedDefaultStyles() {
  NeedStyle("Titolo", "Verdana", 14, kHeadingFrame, TFontStyles(), clNavy, 2, clNavy, clWhite, bsSolid, 0);
  NeedStyle("Testo", "Verdana", 10, kTextFrame, TFontStyles(), clBlack, 1, clBlack, clWhite, bsSolid, 0);
  NeedStyle("Piede", "Verdana", 8, kFooterFrame, TFontStyles(), clGray, 1, clGray, clWhite, bsSolid, 0);
}

void TTextCells::SetText(const AnsiString& text) {
  paragraphs_ = TTextPages::Split(text);
  AddWholeParagraphs();
}

void TTextCells::AddWholeParagraphs() {
  std::vector<Piece> whole;
  for (const TTextPages::Paragraph& p : paragraphs_) whole.push_back({p.text, p.isHeading, false});
  AddPieces(whole);
  split_ = false;
}

void TTextCells::Compute(TCanvas* canvas) {
  // Each layout starts from whole paragraphs: the room may have grown.
  if (split_) AddWholeParagraphs();
  TQarnWord::Compute(canvas);
  if (!canvas || !band_) return;
  const int room = band_->RectPx.Height();
  std::vector<Piece> pieces;
  bool tall = false;
  for (size_t i = 0; i < paragraphs_.size() && i < cells_of_pieces_.size(); ++i) {
    const TTextPages::Paragraph& p = paragraphs_[i];
    clsCell* cell = cells_of_pieces_[i];
    TQarnStyle* style = GetStyleP(cell->EffectiveStyle);
    if (cell->RectPx.Height() <= room || !style || !style->Font) {
      pieces.push_back({p.text, p.isHeading, false});
      continue;
    }
    tall = true;
    // The lines as the cell breaks them: its width less the inside margins
    // and the style's, measured in the style's font.
    canvas->SetFont(style->Font.get());
    const int width = cell->RectPx.Width() - InsideMarginsPx().Left - InsideMarginsPx().Right -
                      2 * DmmToPixels(canvas, style->xMarginDmm, 0);
    const std::vector<std::string> lines = TTextPages::WrapWords(
        p.text.str(), width, [canvas](const std::string& s) { return canvas->TextWidth(AnsiString(s)); });
    for (size_t k = 0; k < lines.size(); ++k) pieces.push_back({AnsiString(lines[k]), p.isHeading, k > 0});
  }
  if (!tall) return;
  AddPieces(pieces);
  split_ = true;
  TQarnWord::Compute(canvas);
}

void TTextCells::AddPieces(const std::vector<Piece>& pieces) {
  DestroyCells();
  cells_of_pieces_.clear();
  const int heading = GetStyle("Titolo"), body = GetStyle("Testo");
  // The footer first: the body's band ends above it.
  clsCell* footer = AddCell("#PAGE# / #MAXPAGE#", GetStyle("Piede"), TRect(0, 0, 600, 60), 0,
                            cwEveryPage | cwKeepBottom | cwKeepRight | cwPageNumbers);
  band_ = AddCell("", body, TRect(), 0, cwLeftEdge | cwTopEdge | cwRightEdge);
  band_->AddLink(footer, lkBottomToTop, kGapDmm);
  // A strip as wide as the band at its top, never drawn, that the first
  // paragraph goes below and every heading aligns with.
  clsCell* start = AddCell("", body, TRect(), 0, cwLeftEdge | cwRightEdge | cwKeepTop);
  clsCell* previous = start;
  int document = 0;
  for (const Piece& p : pieces) {
    if (p.isHeading && !p.continues) ++document;
    const int style = p.isHeading ? heading : body;
    if (previous != start && (p.continues || !p.isHeading)) {
      // A line that goes on from the piece before stands right below it.
      clsCell* cell =
          LinkBodyCell(p.text, band_, previous, nullptr, nullptr, style, 0, p.continues ? 0 : kGapDmm);
      cell->DocumentNumber = document;
      cells_of_pieces_.push_back(cell);
      continue;
    }
    // The first cell, and every heading after it on a page of its own, at
    // the top of the band.
    const bool first = previous == start;
    clsCell* cell = AddCell(p.text, style, TRect(0, 0, 10, 10), 0, cwBodyPage, 0, "", ppStretch, 0, document);
    cell->AddLink(previous, lkLeft | lkRight | (first ? 0 : lkNextPage), 0)
        ->AddLink(start, lkAlignTop, 0)
        ->AddLink(band_, lkFlow, 0);
    previous = cell;
    cells_of_pieces_.push_back(cell);
  }
}

}  // namespace qarngrafica
