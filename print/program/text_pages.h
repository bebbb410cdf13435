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
  // The index of the paragraph each page starts in, after the last layout.
  const std::vector<int>& PageStarts() const { return page_starts_; }
  // The line of that paragraph each page starts with: a paragraph longer
  // than the room left goes on on the next page.
  const std::vector<int>& PageFirstLines() const { return page_first_lines_; }
  // The lines of each paragraph, after the last layout. They are measured
  // on a canvas of the print's resolution (kLayoutDpi), not on the canvas
  // drawn on, and a canvas of another resolution gets every word where the
  // layout put it, scaled: the preview, the printer and a PDF break every
  // line and every page at the same place.
  const std::vector<std::vector<std::string>>& Lines() const { return lines_; }
  static constexpr int kLayoutDpi = 600;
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
  // Where the lines of a paragraph go, in pixels of the layout's
  // resolution: the margin above its first line, the height of a line, and
  // the gap below its last.
  struct Measures {
    int marginY = 0, lineHeight = 0, gap = 0;
  };
  // Lays paragraph i out into its lines on the reference canvas.
  Measures Layout(int i, int widthPx);
  // Draws lines [from, to) of paragraph i from top (layout pixels below the
  // content's top); the height used, with the gap below when the paragraph
  // ends there.
  int Draw(TCanvas* canvas, int i, int from, int to, int top);
  // A canvas of the layout's resolution, whatever the canvas drawn on.
  TCanvas* Reference();
  // Layout pixels to the pixels of the canvas being drawn on.
  int ToCanvasX(int px) const;
  int ToCanvasY(int px) const;

  std::vector<Paragraph> paragraphs_;
  std::vector<int> page_starts_;
  std::vector<int> page_first_lines_;
  std::vector<std::vector<std::string>> lines_;
  std::vector<Measures> measures_;
  std::unique_ptr<vcl::TBitmap> reference_;
};

// Writes the configuration pages uses for module (ExportConfiguration) to
// path (an OS path), replacing the file there safely. Empty when written,
// else why not: the file and the system's reason.
std::string SaveConfigurationTo(TQarnPrinter& pages, const clsString& module, const std::string& path);

}  // namespace qarngrafica
