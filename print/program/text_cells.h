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

 private:
  void AddParagraphs(const std::vector<TTextPages::Paragraph>& paragraphs);
};

}  // namespace qarngrafica
