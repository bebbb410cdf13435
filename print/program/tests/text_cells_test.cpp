/*
 * Checks the layout, preview, clicking and printing of TTextCells, which turns plain text with "#
 * " headings into cells placed on pages. A test sets the text, runs Preview or shows a
 * TPreviewForm, and then reads the cells, the page counts or the PDF written. Positions and counts
 * mean something only after a layout, so a form is painted once before its cells are looked at.
 * The last test also runs TTextPages through the same check, since both must preview the pages
 * that they print.
 */
#include "print/program/text_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/text/text.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/vector_device.h"
#include "print/program/tests/page_words.h"
#include "print/program/preview_form.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using test::ExpectWordsInsideTheMarginsAndAboveTheFooter;
using test::Words;

// The cells drawn on some page, in the order of addition.
std::vector<clsCell*> Drawn(TTextCells& t) {
  std::vector<clsCell*> cells;
  // The footer is in the same list, at index 0, so cells are chosen by the cwBodyPage bit and not
  // by position; empty slots are skipped.
  for (int i = 0; i < t.Cells().Count(); ++i)
    if (clsCell* c = t.Cells().GetItem(i); c && c->WhichPage & cwBodyPage) cells.push_back(c);
  return cells;
}

// Five cells are expected on three pages: "Prima." stands before any heading and belongs to
// document 0, "Uno" and "Testo." share page 1 and document 1, "Due" and "Altro testo." page 2 and
// document 2.
TEST(TextCells, HeadingsStartPagesAndParagraphsFlow) {
  TTextCells t(nullptr);
  t.SetText("Prima.\n\n# Uno\n\nTesto.\n# Due\n\nAltro testo.\n");
  t.Preview();
  ASSERT_EQ(t.TotalPages(), 3);
  std::vector<clsCell*> cells = Drawn(t);
  ASSERT_EQ(cells.size(), 5u);
  struct Want {
    int page;
    int document;
  } want[] = {{0, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 2}};
  // PageDocuments is indexed by page, not by cell, so cells that share a page look up the same
  // entry.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cells[i]->EffectivePage, want[i].page) << i;
    EXPECT_EQ(t.PageDocuments().GetValue(want[i].page), want[i].document) << i;
  }
  // RectPx is measured within the cell's own page, so the first cells of different pages have
  // equal tops.
  EXPECT_EQ(cells[1]->RectPx.Top, cells[0]->RectPx.Top) << "a heading opens its page at the top";
  EXPECT_EQ(cells[3]->RectPx.Top, cells[0]->RectPx.Top);
  EXPECT_GT(cells[2]->RectPx.Top, cells[1]->RectPx.Bottom) << "paragraphs stand apart";

  // A long text fills pages down to the footer and goes on on the next.
  std::string text;
  for (int i = 0; i < 120; ++i) text += "Un paragrafo di prova, lungo quanto basta per una riga o due.\n\n";
  t.SetText(AnsiString(text));
  t.Preview();
  EXPECT_GE(t.TotalPages(), 3);
  clsCell* footer = t.Cells().GetItem(0);
  // Cells come in the order of the text, so their page may stay or grow but not go back. After the
  // loop it holds the last cell's page, which must be the last one counted: an empty page at the
  // end would fail.
  int previousPage = 0;
  for (clsCell* c : Drawn(t)) {
    EXPECT_LT(c->RectPx.Bottom, footer->RectPx.Top);
    EXPECT_GE(c->EffectivePage, previousPage);
    previousPage = c->EffectivePage;
  }
  EXPECT_EQ(previousPage, t.TotalPages() - 1);
}

TEST(TextCells, AClickOnThePreviewReachesTheCell) {
  // Declared first, so that the form goes first.
  auto owned = std::make_unique<TTextCells>(nullptr);
  TTextCells* cells = owned.get();
  cells->SetText("# Titolo\n\nUn paragrafo.\n");
  TPreviewForm form(nullptr, cells, TPreviewSettings());
  std::vector<clsCell*> clicked;
  // Set before the form is shown; the clicks are gathered in a list because the test asks only
  // that the title is among the cells reported, not that it is the sole one.
  cells->OnClickCell = [&](TObject*, clsCell* c) { clicked.push_back(c); };
  form.Show();
  headless::PixelAt(form, 0, 0);  // painted once
  clsCell* title = Drawn(*cells)[0];
  // The layout is made at the print's resolution, fitted to the view.
  TRect page = form.View()->PageRect();
  const int dpi = cells->LayoutDpi();
  // The page's size is in tenths of a millimetre, 254 to the inch, so this gives the sheet in
  // layout pixels: at 600 dpi a width of 2100 becomes 4961.
  const int w = MulDiv(cells->GetRealPageWidth(), dpi, 254), h = MulDiv(cells->GetRealPageHeight(), dpi, 254);
  // The middle of the title goes from layout pixels to view pixels by proportion, then moves by
  // the page's corner in the view. With a layout 4961 wide shown 496 wide, a middle at 2480 falls
  // 248 pixels right of page.Left.
  TPoint at(page.Left + MulDiv((title->RectPx.Left + title->RectPx.Right) / 2, page.Width(), w),
            page.Top + MulDiv((title->RectPx.Top + title->RectPx.Bottom) / 2, page.Height(), h));
  headless::Click(form, at.x, at.y);
  EXPECT_NE(std::find(clicked.begin(), clicked.end(), title), clicked.end());
  clicked.clear();
  // Half of page.Left lies on the desk to the left of the sheet, at a height where the sheet
  // itself would be hit.
  headless::Click(form, page.Left / 2, page.Top + 10);
  EXPECT_TRUE(clicked.empty()) << "beside the page";
}

// The PDF holds as many pages as the print counts, each numbered "N / M"
// with that count, and its text reads back as whole words.
TEST(TextCells, ThePdfReadsWholeWordsAndCountsItsOwnPages) {
  // 60 paragraphs of 30 words make 1800 words, no two alike, so a piece of a cut word is not found
  // in the set.
  std::string text;
  std::set<std::string> words;
  for (int i = 0; i < 60; ++i) {
    std::string paragraph;
    for (int k = 0; k < 30; ++k) {
      const std::string word = "parola" + std::to_string(i) + "x" + std::to_string(k);
      words.insert(word);
      paragraph += word + " ";
    }
    text += paragraph + "\n\n";
  }
  TTextCells t(nullptr);
  t.SetText(AnsiString(text));
  t.Preview();
  qarnbase::test::TempDir dir;
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(AnsiString(dir.Path("celle.pdf")));
  // Printing goes through its own page count, which must agree with the pages in the file and with
  // the "M" in the footers.
  const int printed = t.PrintAll(&pdf, 0, false, false, nullptr, nullptr);
  const std::string file = dir.Path("celle.pdf");
  ASSERT_GT(printed, 1);
  EXPECT_EQ(pdf::test::PdfPages(file), printed);
  int seen = 0;
  for (int page = 1; page <= printed; ++page) {
    std::istringstream out(pdf::test::PdfText(file, page));
    std::string all = out.str();
    // Blanks are removed because the spacing read back around the slash is not what is tested. The
    // line breaks stay and fence the number in: "1/12" is not found inside "11/12".
    all.erase(std::remove(all.begin(), all.end(), ' '), all.end());
    EXPECT_NE(all.find("\n" + std::to_string(page) + "/" + std::to_string(printed) + "\n"), std::string::npos)
        << page;
    for (std::string w; out >> w;) {
      if (w == "/" || std::isdigit(static_cast<unsigned char>(w[0]))) continue;  // the page number
      EXPECT_TRUE(words.count(w)) << "a word cut on page " << page << ": " << w;
      ++seen;
    }
  }
  // The lookup above finds cut words, but a missing word would go unseen there; the total of 1800
  // catches it.
  EXPECT_EQ(seen, static_cast<int>(words.size()));
}

// One layout gives the count shown and the pages turned to, whatever the
// window's size: the last page is the count's, and Page Up leaves it.
TEST(TextCells, ThePreviewKeepsOneCountAtAnySizeOfTheWindow) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "Un paragrafo di prova, lungo quanto basta per una riga o due.\n\n";
  auto owned = std::make_unique<TTextCells>(nullptr);
  TTextCells* cells = owned.get();
  cells->SetText(AnsiString(text));
  TPreviewForm form(nullptr, cells, TPreviewSettings());
  form.Show();
  headless::PixelAt(form, 0, 0);
  const int total = cells->TotalPages();
  ASSERT_GT(total, 2);
  // Narrow, large and middling windows in turn: a layout that followed the window's size would
  // change the total between them.
  for (TRect bounds : {TRect(0, 0, 300, 420), TRect(0, 0, 900, 1000), TRect(0, 0, 640, 860)}) {
    form.SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    // End is pressed again after each resize, and the window painted, so that the page and the
    // status are read after the new size has been drawn.
    Word end = VK_END;
    form.KeyPressed(end);
    headless::PixelAt(form, 0, 0);
    EXPECT_EQ(cells->TotalPages(), total) << bounds.Width();
    EXPECT_EQ(cells->Page(), total - 1);
    const std::string last = "Pagina " + std::to_string(total) + " di " + std::to_string(total);
    EXPECT_NE(form.Status().Pos(AnsiString(last)), 0) << form.Status().c_str();
  }
  // Pages count from 0, so the last is total - 1 and Page Up must land on total - 2. Had End gone
  // past the real last page, this step would not show the one before it.
  Word up = VK_PRIOR;
  form.KeyPressed(up);
  headless::PixelAt(form, 0, 0);
  EXPECT_EQ(cells->Page(), total - 2);
}

// The text runs of a page as a canvas of the screen's resolution gets
// them: the preview's lines, top to bottom.
class TextRuns : public TCanvas, public TVectorDevice {
 public:
  // The canvas offers itself as the vector device, so drawing arrives as calls with their text
  // instead of as pixels.
  TVectorDevice* Vector() override { return this; }
  TRect Bounds() const override { return TRect(0, 0, 794, 1123); }
  // Lines, shapes, fills and images are dropped: the comparison is about text alone.
  void Stroke(const TVectorState&, const TPen&, const std::vector<TPoint>&, bool) override {}
  void Shape(const TVectorState&, const TPen&, const TBrush&, TVectorShape, const TRect&, int, int,
             const std::vector<TPoint>*) override {}
  void FillRect(const TVectorState&, const TBrush&, const TRect&) override {}
  void Image(const TVectorState&, cairo_surface_t*, const TRect&, const TRect&) override {}
  void Text(const TVectorState& state, const TVectorText& t) override {
    // The height is brought to the device by the state's scale and offset and rounded, so that
    // runs of one line meet under one key. The x stays as given, since it serves just to order the
    // runs within a line.
    const long y = std::lround(t.y * state.xform.eM22 + state.xform.eDy);
    lines[y][t.x] = qarntext::Cp1252ToUtf8(t.text.str());
  }
  // Keyed by y and then by x: the ordered maps make begin() the top line and walk its runs from
  // left to right, whatever order they were drawn in.
  std::map<long, std::map<int, std::string>> lines;
};

// Zoomed in the preview (+ pressed zooms times), the pages saved with S
// keep every word inside the margins and above the footer, and they are
// the preview's: as many, each beginning with the line the preview shows
// first.
void ExpectPagesInsideTheirMarginsAsPreviewed(TQarnPrinter* pages, double marginDmm, int zooms) {
  SCOPED_TRACE(std::to_string(zooms) + " zoomed, " +
               (dynamic_cast<TTextCells*>(pages) ? "cells" : "paragraphs"));
  qarnbase::test::TempDir dir;
  TPreviewSettings settings;
  settings.pdfPath = AnsiString(dir.Path("zoom.pdf"));
  TPreviewForm form(nullptr, pages, settings);
  form.Show();
  for (int i = 0; i < zooms; ++i) {
    // A new variable for each press, so the full key code is sent even if the form changes the one
    // it was handed.
    Word plus = 0xBB;
    form.KeyPressed(plus);
  }
  // The count and the first lines are taken before S is pressed, because saving lays the pages out
  // again for the PDF and would hide a difference.
  const int shown = pages->TotalPages();
  std::vector<std::string> firstLines;
  for (int page = 0; page < shown; ++page) {
    TextRuns runs;
    ASSERT_TRUE(pages->DrawPage(&runs, page, 0, 0)) << page;
    ASSERT_FALSE(runs.lines.empty()) << page;
    std::string line;
    // A line may reach the canvas as several runs, so they are joined with blanks before Words
    // prepares the line for the comparison with the PDF's.
    for (const auto& [x, text] : runs.lines.begin()->second) line += text + " ";
    firstLines.push_back(Words(line));
  }
  Word save = 'S';
  form.KeyPressed(save);
  const std::vector<std::string> printed =
      ExpectWordsInsideTheMarginsAndAboveTheFooter(dir.Path("zoom.pdf"), marginDmm);
  // With a single page there would be no page break to compare.
  ASSERT_GT(printed.size(), 1u);
  // Comparing the vectors checks the number of pages and the first line of each at once; a
  // paragraph split at another line shows up as a different first line.
  EXPECT_EQ(printed, firstLines) << "the pages previewed are the pages printed";
}

TEST(TextCells, ZoomedPagesKeepTheirTextOffTheFooterAndTheMarginsAndAreThePreviewed) {
  // Short paragraphs, headings, and paragraphs taller than a zoomed page.
  std::string text;
  for (int i = 0; i < 30; ++i) text += "Un paragrafo lungo quanto basta per una riga o due, e anche tre.\n\n";
  for (int chapter = 1; chapter <= 2; ++chapter) {
    text += "# Capitolo " + std::to_string(chapter) + "\n\n";
    for (int p = 0; p < 3; ++p) {
      for (int i = 0; i < 60; ++i)
        text += "La lezione " + std::to_string(i) + " scorre sullo schermo riga dopo riga. ";
      text += "\n\n";
    }
  }
  // Unzoomed and after two presses of +. The zoom is kept in the pages object and not in the form,
  // so every round builds new ones; they also outlive the form, which lives inside the helper.
  for (int zooms : {0, 2}) {
    auto cells = std::make_unique<TTextCells>(nullptr);
    cells->SetText(AnsiString(text));
    ExpectPagesInsideTheirMarginsAsPreviewed(cells.get(), cells->PageLeftMargin(), zooms);
    auto paragraphs = std::make_unique<TTextPages>(nullptr);
    paragraphs->SetText(AnsiString(text));
    ExpectPagesInsideTheirMarginsAsPreviewed(paragraphs.get(), paragraphs->PageLeftMargin(), zooms);
  }
}

}  // namespace
}  // namespace qarngrafica
