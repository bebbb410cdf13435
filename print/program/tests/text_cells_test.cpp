#include "print/program/text_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/vcl/headless.h"
#include "print/program/preview_form.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

// The cells drawn on some page, in the order of addition.
std::vector<clsCell*> Drawn(TTextCells& t) {
  std::vector<clsCell*> cells;
  for (int i = 0; i < t.Cells().Count(); ++i)
    if (clsCell* c = t.Cells().GetItem(i); c && c->WhichPage & cwBodyPage) cells.push_back(c);
  return cells;
}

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
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cells[i]->EffectivePage, want[i].page) << i;
    EXPECT_EQ(t.PageDocuments().GetValue(want[i].page), want[i].document) << i;
  }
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
  cells->OnClickCell = [&](TObject*, clsCell* c) { clicked.push_back(c); };
  form.Show();
  headless::PixelAt(form, 0, 0);  // painted once
  clsCell* title = Drawn(*cells)[0];
  // The layout is the printer's own picture's, fitted to the view.
  TRect page = form.View()->PageRect();
  const int w = MulDiv(cells->GetRealPageWidth(), 96, 254), h = MulDiv(cells->GetRealPageHeight(), 96, 254);
  TPoint at(page.Left + MulDiv((title->RectPx.Left + title->RectPx.Right) / 2, page.Width(), w),
            page.Top + MulDiv((title->RectPx.Top + title->RectPx.Bottom) / 2, page.Height(), h));
  headless::Click(form, at.x, at.y);
  EXPECT_NE(std::find(clicked.begin(), clicked.end(), title), clicked.end());
  clicked.clear();
  headless::Click(form, page.Left / 2, page.Top + 10);
  EXPECT_TRUE(clicked.empty()) << "beside the page";
}

// The PDF holds as many pages as the print counts, each numbered "N / M"
// with that count, and its text reads back as whole words.
TEST(TextCells, ThePdfReadsWholeWordsAndCountsItsOwnPages) {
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
  const int printed = t.PrintAll(&pdf, 0, false, false, nullptr, nullptr);
  const std::string file = dir.Path("celle.pdf");
  ASSERT_GT(printed, 1);
  EXPECT_EQ(pdf::test::PdfPages(file), printed);
  int seen = 0;
  for (int page = 1; page <= printed; ++page) {
    std::istringstream out(pdf::test::PdfText(file, page));
    std::string all = out.str();
    all.erase(std::remove(all.begin(), all.end(), ' '), all.end());
    EXPECT_NE(all.find("\n" + std::to_string(page) + "/" + std::to_string(printed) + "\n"), std::string::npos)
        << page;
    for (std::string w; out >> w;) {
      if (w == "/" || std::isdigit(static_cast<unsigned char>(w[0]))) continue;  // the page number
      EXPECT_TRUE(words.count(w)) << "a word cut on page " << page << ": " << w;
      ++seen;
    }
  }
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
  for (TRect bounds : {TRect(0, 0, 300, 420), TRect(0, 0, 900, 1000), TRect(0, 0, 640, 860)}) {
    form.SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    Word end = VK_END;
    form.KeyPressed(end);
    headless::PixelAt(form, 0, 0);
    EXPECT_EQ(cells->TotalPages(), total) << bounds.Width();
    EXPECT_EQ(cells->Page(), total - 1);
    const std::string last = "Pagina " + std::to_string(total) + " di " + std::to_string(total);
    EXPECT_NE(form.Status().Pos(AnsiString(last)), 0) << form.Status().c_str();
  }
  Word up = VK_PRIOR;
  form.KeyPressed(up);
  headless::PixelAt(form, 0, 0);
  EXPECT_EQ(cells->Page(), total - 2);
}

// Zoomed twice in the preview, the pages saved with S keep every word
// inside the margins and above the footer ("N / M" or "Pagina N di M"),
// whether the text is laid out as cells or as paragraphs.
void ExpectZoomedPagesInsideTheirMargins(TQarnPrinter* pages, double marginDmm) {
  qarnbase::test::TempDir dir;
  TPreviewSettings settings;
  settings.pdfPath = AnsiString(dir.Path("zoom.pdf"));
  TPreviewForm form(nullptr, pages, settings);
  form.Show();
  for (Word key : {Word(0xBB), Word(0xBB), Word('S')}) form.KeyPressed(key);
  const std::string file = dir.Path("zoom.pdf");
  const int count = pdf::test::PdfPages(file);
  ASSERT_GT(count, 1);
  // A4 points, the margins as the printer has them.
  const double margin = marginDmm * 72 / 254.0, width = 595.3, height = 841.9;
  for (int page = 1; page <= std::min(count, 3); ++page) {
    const std::string n = std::to_string(page);
    std::string html = pdf::test::Run("pdftotext -bbox -f " + n + " -l " + n + " '" + file + "' -");
    double footerTop = height;
    std::vector<pdf::test::Box> words;
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
      auto value = [&](const char* name) {
        return std::stod(html.substr(html.find(std::string(name) + "=\"", at) + std::strlen(name) + 2));
      };
      const pdf::test::Box b{value("xMin"), value("yMin"), value("xMax"), value("yMax")};
      const size_t from = html.find('>', at) + 1;
      const std::string word = html.substr(from, html.find('<', from) - from);
      if (std::isdigit(static_cast<unsigned char>(word[0])) || word == "/" || word == "Pagina" ||
          word == "di")
        footerTop = std::min(footerTop, b.yMin);
      else
        words.push_back(b);
    }
    ASSERT_FALSE(words.empty()) << page;
    EXPECT_LT(footerTop, height - margin + 1) << page;
    for (const pdf::test::Box& b : words) {
      EXPECT_GE(b.xMin, margin - 1) << page;
      EXPECT_LE(b.xMax, width - margin + 1) << page;
      EXPECT_GE(b.yMin, margin - 1) << page;
      EXPECT_LE(b.yMax, footerTop) << page;
    }
  }
}

TEST(TextCells, ZoomedPagesKeepTheirTextOffTheFooterAndTheMargins) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += "Un paragrafo lungo quanto basta per una riga o due, e anche tre.\n\n";
  auto cells = std::make_unique<TTextCells>(nullptr);
  cells->SetText(AnsiString(text));
  ExpectZoomedPagesInsideTheirMargins(cells.get(), cells->PageLeftMargin());
  auto paragraphs = std::make_unique<TTextPages>(nullptr);
  paragraphs->SetText(AnsiString(text));
  ExpectZoomedPagesInsideTheirMargins(paragraphs.get(), paragraphs->PageLeftMargin());
}

}  // namespace
}  // namespace qarngrafica
