// TTextCells: the "pagine" program's text laid out as free-positioned
// cells: each paragraph a body cell below the one before, flowing onto the
// next page when the page is full, each heading at the top of a new page;
// the page number in a footer anchored to the bottom right of every page.
// It reads the text as TTextPages does and draws with the same styles
// ("Titolo" and "Testo", which a configuration may redefine) and "Piede"
// for the footer.
//
// GUI thread only.
#pragma once

#include "print/program/text_pages.h"
#include "print/qarn_word.h"

namespace qarngrafica {

class TTextCells : public TQarnWord {
 public:
  explicit TTextCells(vcl::TComponent* owner);

  // Makes the cells of a Windows-1252 text afresh.
  void SetText(const AnsiString& text);
  // Makes the styles "Titolo", "Testo" and "Piede" when missing.
  void NeedDefaultStyles();
  // Lays the cells out. A paragraph taller than the room above the footer
  // would run over the footer and off the page: it is laid out again a
  // line a cell, so that it goes on on the next page.
  void Compute(TCanvas* canvas) override;

 private:
  // A paragraph, or a line of one that goes on from the piece before.
  struct Piece {
    AnsiString text;
    bool isHeading = false;
    bool continues = false;
  };
  // Makes the cells afresh: the footer, the band above it, and a cell for
  // each piece (cells_of_pieces_).
  void AddPieces(const std::vector<Piece>& pieces);
  void AddWholeParagraphs();

  std::vector<TTextPages::Paragraph> paragraphs_;
  std::vector<clsCell*> cells_of_pieces_;
  clsCell* band_ = nullptr;
  bool split_ = false;
};

}  // namespace qarngrafica
