// TTextPages: the page printer of the "pagine" program. It lays a plain
// text out over pages: paragraphs are separated by empty lines, and a line
// beginning with "# " is a heading that starts a new page and a new
// document (so a PDF export can give each section a file of its own).
// Text is drawn with the printer's styles "Titolo" and "Testo", which a
// configuration may redefine, and every page carries its number at the
// bottom right of the content area, the remark line and, when asked, the
// ruler.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "print/qarn_printer.h"

namespace qarngrafica {

class TTextPages : public TQarnPrinter {
 public:
  explicit TTextPages(vcl::TComponent* owner);

  // Windows-1252 text; CR LF and LF both end a line. The layout is made
  // again at the next drawing.
  void SetText(const AnsiString& text);
  // The paragraphs, headings first marked by isHeading.
  struct Paragraph {
    AnsiString text;
    bool isHeading = false;
  };
  const std::vector<Paragraph>& Paragraphs() const { return paragraphs_; }
  // The paragraphs of a text, as SetText reads them.
  static std::vector<Paragraph> Split(const AnsiString& text);
  // The index of the first paragraph of each page, after the last layout.
  const std::vector<int>& PageStarts() const { return page_starts_; }
  // Makes the styles "Titolo" and "Testo" when missing (a configuration
  // may have brought its own).
  void NeedDefaultStyles();

  void Compute(TCanvas* canvas) override;
  int DrawCustomPage(TCanvas* canvas, int page) override;

 private:
  // Puts a style's font, pen and brush on the canvas.
  void UseStyle(TCanvas* canvas, TQarnStyle* style);
  // Height of a paragraph in the content width, pixels.
  int Measure(TCanvas* canvas, const Paragraph& p);
  int Draw(TCanvas* canvas, const Paragraph& p, int top, bool measureOnly);

  std::vector<Paragraph> paragraphs_;
  std::vector<int> page_starts_;
};

}  // namespace qarngrafica
