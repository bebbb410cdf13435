// The "pagine" program's table: a text of lines of tab-separated fields
// (";" when the text holds no tab) laid out as a table over pages. The
// first line is the title row, repeated on every page and set in bold; the
// columns take the width of their widest text; a header names the table
// and the page ("1a", "1b" when a page is too narrow), a footer counts the
// pages. GUI thread only.
#pragma once

#include "print/qarn_grid.h"

namespace qarngrafica {

class TTextTable : public TQarnGrid {
 public:
  explicit TTextTable(vcl::TComponent* owner);

  // Replaces the table with the lines of text; title heads every page.
  void SetText(const AnsiString& text, const AnsiString& title);
  // Puts back the program's styles that a configuration left out.
  void NeedDefaultStyles();

  void Compute(TCanvas* canvas) override;

 private:
  // The column widths follow the content at the next layout.
  bool fit_columns_ = false;
};

}  // namespace qarngrafica
