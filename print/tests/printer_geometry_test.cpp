/*
 * Checks how a printer turns page sizes in tenths of a millimetre into pixels of the canvas it is
 * given, and how orientation, margins, zoom and pen widths follow. Tests that need pixels set the
 * page properties first and then call SetCanvas, which takes the canvas's resolution and works out
 * the margins, content area, draw target and pens. A remark or content width changed afterwards
 * takes another SetCanvas before its effect is read.
 */
#include <gtest/gtest.h>

#include "platform/vcl/tests/fixture.h"
#include "print/tests/test_printer.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using test::TTestPrinter;

// A canvas of a given resolution to prepare.
struct Sheet {
  explicit Sheet(int dpi, int w = 100, int h = 100) {
    bitmap.SetSize(w, h);
    bitmap.Canvas()->SetDpi(dpi, dpi);
  }
  TCanvas* canvas() { return bitmap.Canvas(); }
  TBitmap bitmap;
};

TEST(PageGeometry, ConversionsAndRounding) {
  TTestPrinter p;
  Sheet screen(96), printer(600);
  p.SetCanvas(screen.canvas(), 0, 0);
  // At 96 dpi, 2100 * 96 / 254 is 793.7, so rounding gives 794 and truncating 793. The second
  // argument is a step applied before the conversion, with 0 for none: 25 becomes 30, or 11.3 px,
  // while -25 becomes -20, or -7.6 px and so -8. From pixels the step comes last: 95 px is 251.4,
  // stepped to 250.
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"dmm to px rounds", p.DmmToPixelX(2100, 0), 794},
      {"zoomed dmm to px truncates", p.ZoomDmmToPixelX(2100, 0), 793},
      {"25 steps up to 30", p.DmmToPixelX(25, 10), 11},
      {"24 steps down to 20", p.DmmToPixelX(24, 10), 8},
      {"negative halves step up", p.DmmToPixelY(-25, 10), -8},
      {"px to dmm", p.PixelToDmmX(96, 0), 254},
      {"px to dmm, then step", p.PixelToDmmY(95, 10), 250},
      {"page width in px", p.GetPageWidthPixels(), 794},
      {"page height in px", p.GetPageHeightPixels(), 1123},
      {"a zero divisor gives -1", MulDiv(5, 3, 0), -1},
      {"an overflow gives -1", MulDiv(INT32_MAX, 2, 1), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  p.SetCanvas(printer.canvas(), 0, 0);
  EXPECT_EQ(p.DpiX(), 600);
  EXPECT_EQ(p.DmmToPixelY(254, 0), 600);
  EXPECT_EQ(p.PixelToDmmX(600, 0), 254);
}

TEST(PageGeometry, OrientationSwapsTheSheet) {
  TTestPrinter p;
  EXPECT_EQ(p.GetRealPageWidth(), 2100);
  p.SetPageOrientation(1);
  EXPECT_EQ(p.RealPageWidth(), 2970);
  EXPECT_EQ(p.GetRealPageHeight(), 2100);
  EXPECT_EQ(p.GetPageWidthDmm(), 2970);
  EXPECT_EQ(p.PageWidthDmm(), 2100) << "the sheet itself stays in portrait terms";
}

TEST(PageGeometry, ContentAreaMarginsAndRemark) {
  TTestPrinter p;
  p.SetInsideMarginLeft(100);
  Sheet screen(96);
  p.SetCanvas(screen.canvas(), 0, 0);
  // 50 dmm margins are 18 px (truncated) on a 794 x 1123 sheet.
  EXPECT_EQ(p.MarginLeftPx(), 18);
  EXPECT_EQ(p.ContentWidthPx(), 794 - 36);
  EXPECT_EQ(p.ContentHeightPx(), 1123 - 36);
  EXPECT_EQ(p.ContentRectPx(), TRect(18, 18, 18 + 758, 18 + 1087));
  // These are four distances, not corners. 100 dmm is 37.8 px and is expected as 38, so inside
  // margins round, while the page margin of 18.9 px is cut to 18.
  EXPECT_EQ(p.InsideMarginsPx(), TRect(38, 2, 2, 2));
  EXPECT_EQ(p.Width(), 794) << "the control takes the page's size";
  ASSERT_NE(p.DrawTarget(), nullptr);
  EXPECT_EQ(p.DrawTarget()->Printer, &p);
  EXPECT_EQ(p.DrawTarget()->GetCanvas(), screen.canvas());
  EXPECT_EQ(p.DrawTarget()->ContentRect, p.ContentRectPx());
  EXPECT_EQ(p.DrawTarget()->InsideMargins, p.InsideMarginsPx());

  p.SetRemark("Riservato");
  p.RemarkFont()->SetSize(20);
  p.SetCanvas(screen.canvas(), 0, 0);
  // The remark takes one line of its own font from the content height, measured here on a separate
  // canvas.
  TCanvas probe;
  probe.SetFont(p.RemarkFont());
  EXPECT_EQ(p.ContentHeightPx(), 1123 - 36 - probe.TextHeight("M"));

  p.SetCanvas(/*canvas=*/nullptr, 0, 0);
  ASSERT_NE(p.DrawTarget(), nullptr);
  EXPECT_EQ(p.DrawTarget()->GetCanvas(), nullptr);
}

TEST(PageGeometry, ANewPrinterHasNoPageAndComesOutNegative) {
  TQarnPrinter p(nullptr);
  p.SetPageLeftMargin(50);
  p.SetPageRightMargin(50);
  Sheet screen(96);
  p.SetCanvas(screen.canvas(), 0, 0);
  EXPECT_EQ(p.GetRealPageWidth(), 0);
  // A page 0 wide less two margins of 18 px gives -36, so users of the content width must be ready
  // for a negative value.
  EXPECT_LT(p.ContentWidthPx(), 0);
}

TEST(PageGeometry, ZoomKeepsTheMarginsTheirRealSize) {
  TTestPrinter p;
  p.SetPageZoomWidth(0.5);
  p.SetPageZoomHeight(0.5);
  Sheet screen(96, 800, 600);
  // The 800 px passed in are divided by the zoom, giving 1600 logical px. The margin is 18.9 / 0.5
  // = 37.8, cut to 37; doubling an already truncated 18 would give 36.
  p.SetCanvas(screen.canvas(), 800, 600);
  // Twice the logical pixels; the margins are twice as many logical pixels
  // too, which the canvas's scale brings back to 5 mm on the sheet.
  EXPECT_EQ(p.MarginLeftPx(), 37);
  EXPECT_EQ(p.ContentWidthPx(), 1600 - 74);
  EXPECT_EQ(screen.canvas()->WorldTransform().eM11, 0.5);
  p.ResetCanvas(screen.canvas());
  EXPECT_EQ(screen.canvas()->WorldTransform().eM11, 1.0);
  // A zoom of nothing gives no pixels rather than a division by zero.
  p.SetPageZoomWidth(0);
  EXPECT_EQ(p.ZoomDmmToPixelX(100, 0), -1);
}

TEST(PageGeometry, AutoZoomFitsTheContentWidthAndNeverEnlarges) {
  TTestPrinter p;
  Sheet screen(96);
  p.SetAutoZoom(true);
  // The sheet's 2100 less two margins of 50 leaves 2000, and the content counts as 3000, ten more
  // than the width set here.
  p.content_width_dmm = 2990;
  p.SetCanvas(screen.canvas(), 0, 0);
  EXPECT_NEAR(p.PageZoomWidth(), 2000.0 / 3000.0, 1e-12);
  EXPECT_EQ(p.PageZoomWidth(), p.PageZoomHeight());
  // 2000 / 1010 would be almost 2, but the zoom is capped at 1.
  p.content_width_dmm = 1000;
  p.SetCanvas(screen.canvas(), 0, 0);
  EXPECT_EQ(p.PageZoomWidth(), 1.0);
  p.content_width_dmm = 0;
  p.SetPageZoomWidth(0.8);
  p.SetCanvas(screen.canvas(), 0, 0);
  EXPECT_EQ(p.PageZoomWidth(), 0.8) << "a content without width leaves the zoom alone";
}

TEST(PageGeometry, EachCanvasGivesTheStylesTheirPenWidth) {
  TTestPrinter p;
  p.CreateStyle("Thin", 340, 0);
  int thick = p.CreateStyle("Thick", 340, 0);
  p.GetStyleP(thick)->PenWidthDmm = 10;
  auto* bare = new TQarnStyle("Bare");
  p.Styles().Add(clsString("Bare"), bare);
  Sheet printer(600), screen(96);
  // Widths are worked out again from PenWidthDmm for each canvas: 10 dmm is 23.6 px at 600 dpi, so
  // 24, and 3.8 px at 96 dpi, so 4. The thin pen's 0.4 px would round to 0.
  p.SetCanvas(printer.canvas(), 0, 0);
  EXPECT_EQ(p.GetStyleP("Thin")->Pen->Width(), 2);
  EXPECT_EQ(p.GetStyleP("Thick")->Pen->Width(), 24);
  EXPECT_EQ(bare->Pen, nullptr) << "a style without a pen gets none";
  p.SetCanvas(screen.canvas(), 0, 0);
  EXPECT_EQ(p.GetStyleP("Thin")->Pen->Width(), 1) << "0 px becomes 1";
  EXPECT_EQ(p.GetStyleP("Thick")->Pen->Width(), 4);
}

}  // namespace
}  // namespace qarngrafica
