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

#include <functional>
#include <memory>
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
  // The lines of each paragraph, after the last layout. They are measured
  // in tenths of a millimetre on a canvas of the page's own resolution, not
  // on the canvas drawn on, so the preview, the printer and a PDF break
  // every line at the same place.
  const std::vector<std::vector<std::string>>& Lines() const { return lines_; }
  // Breaks text into lines no wider than width by measure: at blanks, which
  // are dropped there; a word wider than a line alone is cut where it must
  // be, at least one character a line.
  static std::vector<std::string> WrapWords(const std::string& text, int width,
                                            const std::function<int(const std::string&)>& measure);
  // Makes the styles "Titolo" and "Testo" when missing (a configuration
  // may have brought its own).
  void NeedDefaultStyles();

  void Compute(TCanvas* canvas) override;
  int DrawCustomPage(TCanvas* canvas, int page) override;

 private:
  // Puts a style's font, pen and brush on the canvas.
  void UseStyle(TCanvas* canvas, TQarnStyle* style);
  // Lays paragraph i out into its lines on the reference canvas and returns
  // its height with the gap below it, in dmm.
  int Layout(int i, int widthDmm);
  // Draws paragraph i's lines from top (pixels of canvas); the height used
  // with the gap below it.
  int Draw(TCanvas* canvas, int i, int top);
  // A canvas whose pixel is a tenth of a millimetre.
  TCanvas* Reference();

  std::vector<Paragraph> paragraphs_;
  std::vector<int> page_starts_;
  std::vector<std::vector<std::string>> lines_;
  std::unique_ptr<vcl::TBitmap> reference_;
};

}  // namespace qarngrafica
