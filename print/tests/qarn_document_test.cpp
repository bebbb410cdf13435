/*
 * Builds the same three-part document in a TQarnDocument and in a TQarnWord and checks that the
 * two agree. ThreeParts is a template because it makes the same calls on either type. One test
 * goes from Preview through PrintAll to a PDF and reads the text of each page back, while the
 * other draws both components on bitmaps and compares pixels.
 */
#include "print/qarn_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::TempDir;

// An A4 page component holding three parts, one a page, and a heading on
// every page.
template <class T>
void ThreeParts(T& c) {
  c.SetPageWidthDmm(2100);
  c.SetPageHeightDmm(2970);
  for (auto set :
       {&T::SetPageLeftMargin, &T::SetPageRightMargin, &T::SetPageTopMargin, &T::SetPageBottomMargin})
    (c.*set)(100);
  int style = c.CreateStyle("Testo", 340, 0);
  c.AddCell("Relazione annuale", style, TRect(0, 0, 1900, 150), 0, cwEveryPage | cwKeepTop);
  const char* parts[] = {"Parte prima: introduzione", "Parte seconda: risultati", "Parte terza: conclusioni"};
  // The three parts share one rectangle, so only their page keeps them from being drawn over each
  // other.
  for (int p = 0; p < 3; ++p) c.AddCell(parts[p], style, TRect(100, 400, 1800, 600), p, cwOwnPage);
}

TEST(QarnDocument, ThreePartsPrintToAPdfOfThreePages) {
  TempDir dir;
  TQarnDocument doc(nullptr);
  ThreeParts(doc);
  doc.Preview();
  ASSERT_EQ(doc.TotalPages(), 3);
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/documento.pdf");
  EXPECT_EQ(doc.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, nullptr, nullptr), 3);
  const std::string file = dir.Path("documento.pdf");
  ASSERT_EQ(pdf::test::PdfPages(file), 3);
  const char* expected[] = {"introduzione", "risultati", "conclusioni"};
  for (int p = 0; p < 3; ++p) {
    std::string text = pdf::test::PdfText(file, p + 1);
    EXPECT_NE(text.find("Relazione annuale"), std::string::npos) << text;
    // Checks absence as well as presence: part q must be found exactly when q equals p, so a part
    // printed on a second page fails too.
    for (int q = 0; q < 3; ++q) EXPECT_EQ(text.find(expected[q]) != std::string::npos, p == q) << text;
  }
  EXPECT_EQ(doc.Document.Objects.Count() + doc.Document.Pages.Count(), 0) << "nothing fills the model";
}

TEST(QarnDocument, DrawsItsPagesAsThePageComponentDoes) {
  TQarnDocument doc(nullptr);
  TQarnWord word(nullptr);
  ThreeParts(doc);
  ThreeParts(word);
  TBitmap a, b;
  for (int p = 0; p < 3; ++p) {
    // 794 by 1123 pixels is A4 at 96 dpi. The bitmaps are used again for each page, so they are
    // painted white before drawing.
    for (TBitmap* bm : {&a, &b}) bm->SetSize(794, 1123);
    a.Canvas()->Brush()->SetColor(clWhite);
    a.Canvas()->FillRect(TRect(0, 0, 794, 1123));
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(TRect(0, 0, 794, 1123));
    ASSERT_TRUE(doc.DrawPage(a.Canvas(), p, 0, 0));
    ASSERT_TRUE(word.DrawPage(b.Canvas(), p, 0, 0));
    int differ = 0;
    // Samples each third pixel both ways, 375 rows of 265 points, which keeps the loop short.
    for (int y = 0; y < 1123; y += 3)
      for (int x = 0; x < 794; x += 3) differ += a.Canvas()->Pixel(x, y) != b.Canvas()->Pixel(x, y);
    EXPECT_EQ(differ, 0) << "page " << p;
  }
  EXPECT_EQ(doc.TotalPages(), word.TotalPages());
}

}  // namespace
}  // namespace qarngrafica
