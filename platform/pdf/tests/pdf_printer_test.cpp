/*
 * Exports PDF files into temporary folders and reads them back with poppler's tools, which report
 * page counts, sizes, text and word positions. The usual path is SetFilename, BeginDoc, StartPage,
 * drawing on the canvas, then EndDoc, and the file is examined once the document has ended. Other
 * tests leave that path, by aborting, calling out of order, making a chosen write fail or
 * destroying the component early, and then check what is in the folder. The last test runs one
 * drawing routine on a bitmap and on a page, and compares the two at chosen points.
 */
#include "platform/pdf/pdf_printer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/tests/failing_writes.h"
#include "platform/text/tests/fixture.h"
#include "platform/pdf/tests/pdf_tools.h"

namespace pdf {
namespace {

using qarntext::test::TempDir;
using namespace vcl;

// An A4 page at 600 pixels per inch, portrait or landscape.
constexpr int kA4W = 4961, kA4H = 7016;

TEST(TWPPDFPrinter, PagesSizesTextAndPlacesReachTheFile) {
  TempDir dir;
  TWPPDFPrinter pdf(nullptr);
  pdf.SetCanvasReference(wprefPrinter);
  // No page is open yet, so this is the reference's resolution.
  EXPECT_EQ(pdf.Canvas()->DpiX(), 600);
  pdf.SetFilename(dir.String() + "/out.pdf");
  pdf.BeginDoc();
  pdf.StartPage(kA4W, kA4H, 600, 600, 0);
  TCanvas* c = pdf.Canvas();
  EXPECT_EQ(c->ClipRect(), TRect(0, 0, kA4W, kA4H));
  EXPECT_EQ(c->DeviceSize(), (TSize{kA4W, kA4H}));
  // A font made for the screen keeps its size in points on the page.
  TFont screen;
  screen.SetName("Verdana");
  screen.SetSize(20);
  c->SetFont(&screen);
  // The rectangle below is drawn after the text and surrounds it; with a clear brush it is an
  // outline only and leaves the word visible.
  c->Brush()->SetStyle(bsClear);
  c->TextOut(600, 1200, "Marker");  // one inch from the left, two from the top
  c->Rectangle(100, 100, 4861, 6916);
  pdf.EndPage();
  // Width and height are swapped for a landscape page, which shows that each page keeps a size of
  // its own.
  pdf.StartPage(kA4H, kA4W, 600, 600, 0);
  c = pdf.Canvas();
  c->TextOut(300, 300, "Seconda pagina, perch\xE9 s\xEC");
  pdf.EndDoc();
  EXPECT_FALSE(pdf.Printing());

  std::string path = dir.Path("out.pdf");
  EXPECT_EQ(test::PdfPages(path), 2);
  // Without a page range pdfinfo reports the first page: 4961 * 72 / 600 = 595.32 and 7016 * 72 /
  // 600 = 841.92.
  EXPECT_NE(test::PdfInfo(path, "Page size").find("595.32 x 841.92"), std::string::npos)
      << test::PdfInfo(path, "Page size");
  EXPECT_NE(test::PdfInfo(path, "Page size").find("(A4)"), std::string::npos);
  EXPECT_NE(test::Run("pdfinfo -f 2 -l 2 '" + path + "'").find("841.92 x 595.32"), std::string::npos);
  // The second page's text must not turn up on the first.
  EXPECT_EQ(test::PdfText(path, 1).find("Seconda"), std::string::npos);
  EXPECT_NE(test::PdfText(path, 2).find("Seconda pagina, perch\u00E9 s\u00EC"), std::string::npos);
  test::Box b = test::WordBox(path, 1, "Marker");
  // 600 pixels at 600 per inch are 72 points, and 1200 are 144. The tolerance leaves room for the
  // space a font keeps around its glyphs.
  EXPECT_NEAR(b.xMin, 72, 2);
  EXPECT_NEAR(b.yMin, 144, 3);
  // 20 points of text: a line a little taller than the size.
  EXPECT_GT(b.yMax - b.yMin, 18);
  EXPECT_LT(b.yMax - b.yMin, 28);
}

// A page side of 3 to 14400 points, at the resolution the caller draws in;
// each end belongs, and a little past either does not.
TEST(TWPPDFPrinter, APageFitsFromThreeToFourteenThousandFourHundredPointsASide) {
  // At 600 per inch, 25 x 120000 pixels are exactly 3 x 14400 points, while 120001 pixels are
  // 14400.12 and too long. A resolution of zero or below is refused whatever the size.
  struct Case {
    double width, height, xres, yres;
    bool fits;
  } cases[] = {
      {3, 3, 72, 72, true},         {14400, 14400, 72, 72, true},   {2.99, 100, 72, 72, false},
      {100, 2.99, 72, 72, false},   {14400.01, 100, 72, 72, false}, {100, 14400.01, 72, 72, false},
      {25, 120000, 600, 600, true}, {120001, 25, 600, 600, false},  {100, 100, 0, 72, false},
      {100, 100, 72, -1, false},    {3, 14400, 72, 72, true},       {14400, 3, 72, 72, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageFits(c.width, c.height, c.xres, c.yres), c.fits)
        << c.width << " x " << c.height << " at " << c.xres << " x " << c.yres;
}

TEST(TWPPDFPrinter, AnAbortedOrFailedDocumentLeavesNoFile) {
  TempDir dir;
  dir.Write("old.pdf", "older content");
  {
    // One component aborts two documents in a row, the first over an existing file and the second
    // under a new name, so Abort must leave it fit for another BeginDoc. The inner scope destroys
    // it before the folder is examined.
    TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(dir.String() + "/old.pdf");
    pdf.BeginDoc();
    pdf.StartPage(800, 600, 96, 96, 0);
    pdf.Canvas()->TextOut(10, 10, "never kept");
    pdf.Abort();
    EXPECT_FALSE(pdf.Printing());
    pdf.SetFilename(dir.String() + "/new.pdf");
    pdf.BeginDoc();
    pdf.StartPage(800, 600, 96, 96, 0);
    pdf.Abort();
  }
  EXPECT_EQ(dir.Read("old.pdf"), "older content");
  int files = 0;
  // Each regular file adds one, so the 1 expected is old.pdf alone.
  for (auto& e : std::filesystem::directory_iterator(dir.Dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "no new or temporary file stays behind";

  TWPPDFPrinter pdf(nullptr);
  EXPECT_THROW(pdf.BeginDoc(), Exception) << "no file name";
  pdf.SetFilename(dir.String() + "/missing/folder/x.pdf");
  // The failed BeginDoc leaves no document open, which the StartPage check after it relies on.
  EXPECT_THROW(pdf.BeginDoc(), Exception);
  EXPECT_THROW(pdf.StartPage(10, 10, 96, 96, 0), Exception) << "no document";
  pdf.EndDoc();  // nothing open: nothing to do
  pdf.SetFilename(dir.String() + "/a.pdf");
  pdf.BeginDoc();
  // The refused call leaves a.pdf open. pdf is declared after dir, so its destructor ends that
  // document while dir still exists.
  EXPECT_THROW(pdf.BeginDoc(), Exception) << "one document at a time";
}

// A full disk at any one write of a real export: the export fails, and the
// file it would replace keeps its bytes. The stream writer may go on after
// a write it was told failed; the hole it leaves must never become the file.
TEST(TWPPDFPrinter, AWriteFailingAnywhereFailsTheExportAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.String() + "/g.pdf";
  // Each call makes its own component, so a failed export carries no state into the next. When
  // EndDoc throws, the destructor's second EndDoc finds nothing open.
  const auto exportPdf = [&] {
    TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(path.c_str());
    pdf.BeginDoc();
    for (int page = 0; page < 3; ++page) {
      pdf.StartPage(800, 600, 96, 96, 0);
      pdf.Canvas()->TextOut(10, 10 + page, "page of a real export");
      pdf.Canvas()->Rectangle(20, 20, 700, 500);
    }
    pdf.EndDoc();
  };
  int writes = 0;
  {
    // The first export runs with 0, which makes no write fail: it creates the file to be protected
    // and gives the number of writes to try.
    qarntext::test::FailingWrite count(0);
    exportPdf();
    writes = qarntext::test::FailingWrite::Count();
  }
  const std::string old = dir.Read("g.pdf");
  ASSERT_EQ(test::PdfPages(path), 3);
  // With more than one write, the loop fails the export in its course and not just at a single
  // point.
  ASSERT_GT(writes, 1);
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
    // Fails write n of this export alone. Starting at 1 and ending at the count takes in the first
    // and the last write.
    qarntext::test::FailingWrite fail(n);
    EXPECT_THROW(exportPdf(), Exception);
    EXPECT_EQ(dir.Read("g.pdf"), old);
  }
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "no temporary file stays behind";
}

TEST(TWPPDFPrinter, BetweenPagesTheCanvasDrawsNowhereAndADestroyedComponentEndsItsDocument) {
  TempDir dir;
  {
    TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(dir.String() + "/kept.pdf");
    pdf.BeginDoc();
    // The document is open but has no page, so the canvas has no device and this text must be
    // missing from the file.
    pdf.Canvas()->TextOut(0, 0, "before any page");
    EXPECT_TRUE(pdf.Canvas()->ClipRect().IsEmpty());
    // 1000 x 500 pixels at 100 per inch are 720 x 360 points, the size checked below.
    pdf.StartPage(1000, 500, 100, 100, 0);
    pdf.Canvas()->TextOut(10, 10, "kept");
    // A rotation is fine on a page, though not on a bitmap.
    TXForm quarter;
    // A quarter turn: x becomes 500 - y and y becomes x, so the point (10, 20) lands on (480, 10),
    // within the page.
    quarter.eM11 = 0, quarter.eM12 = 1, quarter.eM21 = -1, quarter.eM22 = 0, quarter.eDx = 500;
    EXPECT_NO_THROW(pdf.Canvas()->SetWorldTransform(quarter));
    pdf.Canvas()->SetWorldTransform(TXForm());
  }
  // EndDoc was not called: the file is there because leaving the scope destroyed the component.
  EXPECT_EQ(test::PdfPages(dir.Path("kept.pdf")), 1);
  EXPECT_NE(test::PdfInfo(dir.Path("kept.pdf"), "Page size").find("720 x 360"), std::string::npos);
  EXPECT_EQ(test::PdfText(dir.Path("kept.pdf"), 1).find("before"), std::string::npos);
  TBitmap b;
  b.SetSize(4, 4);
  TXForm quarter;
  // Only eM12 is set here, and that one entry off the diagonal is enough for a bitmap's canvas to
  // throw.
  quarter.eM12 = 1;
  EXPECT_THROW(b.Canvas()->SetWorldTransform(quarter), Exception);
}

// One drawing of every kind of call, for a canvas of pixels and a page.
void DrawScene(TCanvas* c) {
  // All shapes stay within 300 x 200, the size of both targets. Pen and brush settings carry over
  // from one call to the next, so the order matters.
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clRed);
  c->Rectangle(10, 10, 90, 60);
  c->Brush()->SetColor(clBlue);
  c->Ellipse(100, 10, 180, 60);
  c->Brush()->SetColor(clLime);
  c->RoundRect(190, 10, 290, 60, 20, 20);
  c->Brush()->SetColor(clYellow);
  c->Polygon({TPoint(10, 80), TPoint(90, 80), TPoint(50, 150)});
  c->Brush()->SetColor(clRed);
  c->Brush()->SetStyle(bsCross);
  c->FillRect(TRect(100, 80, 180, 150));
  // Back to solid, or the later fills would be hatched too.
  c->Brush()->SetStyle(bsSolid);
  // Four pixels of different colours, stretched to 40 x 40, give blocks of 20 x 20; a flipped or
  // shifted picture would show another colour at the probed corners.
  TBitmap quarters;
  quarters.SetSize(2, 2);
  quarters.Canvas()->SetPixel(0, 0, clRed);
  quarters.Canvas()->SetPixel(1, 0, clLime);
  quarters.Canvas()->SetPixel(0, 1, clBlue);
  quarters.Canvas()->SetPixel(1, 1, clBlack);
  c->StretchDraw(TRect(190, 80, 230, 120), &quarters);
  // The fill starts at x = 240 but the clip at 260, so x = 250 stays paper and x = 275 is painted.
  c->IntersectClipRect(TRect(260, 80, 290, 150));
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(TRect(240, 80, 290, 150));
  // Without this the shapes that follow would be clipped away.
  c->ResetClip();
  TXForm twice;
  // Doubled and moved, the 10 x 10 square covers 240 to 260 across and 160 to 180 down. The probe
  // at (255, 175) is inside only if the scale was applied, as an unscaled square would end at
  // (250, 170).
  twice.eM11 = twice.eM22 = 2;
  twice.eDx = 240;
  twice.eDy = 160;
  c->SetWorldTransform(twice);
  c->Brush()->SetColor(clAqua);
  c->FillRect(TRect(0, 0, 10, 10));
  c->SetWorldTransform(TXForm());
  c->Pen()->SetColor(clPurple);
  // Five pixels wide around y = 175, so the probe on that row lies in the middle of the line.
  c->Pen()->SetWidth(5);
  c->MoveTo(10, 175);
  c->LineTo(150, 175);
}

TEST(TWPPDFPrinter, APageLooksLikeTheSameDrawingInPixels) {
  TempDir dir;
  TBitmap pixels;
  pixels.SetSize(300, 200);
  DrawScene(pixels.Canvas());
  TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/scene.pdf");
  pdf.BeginDoc();
  // 300 pixels at 96 per inch are 225 points, and rendering at 96 per inch makes 300 pixels of
  // them again, so both images share the same coordinates.
  pdf.StartPage(300, 200, 96, 96, 0);
  DrawScene(pdf.Canvas());
  pdf.EndDoc();
  // With -singlefile the output is named scene.png, without a page number.
  test::Run("pdftoppm -r 96 -png -singlefile '" + dir.Path("scene.pdf") + "' '" + dir.Path("scene") + "'");
  TPngImage page;
  ASSERT_NO_THROW(page.LoadFromFile(dir.String() + "/scene.png"));
  ASSERT_EQ(page.Width(), 300);
  struct Probe {
    const char* what;
    int x, y;
  } probes[] = {{"rectangle fill", 50, 35},
                {"rectangle outline", 10, 35},
                {"ellipse", 140, 35},
                {"outside the ellipse", 102, 12},
                {"round rectangle", 240, 35},
                {"outside the round corner", 191, 11},
                {"polygon", 50, 100},
                {"hatch line", 104, 120},
                {"between hatch lines", 107, 123},
                {"picture, top left", 195, 85},
                {"picture, bottom right", 225, 115},
                {"clipped out", 250, 100},
                {"inside the clip", 275, 100},
                {"scaled fill", 255, 175},
                {"wide line", 80, 175},
                {"empty paper", 200, 190}};
  // The expected colour is read from the bitmap at the same point, so a change to DrawScene needs
  // no colours updated here, only probes that still hit their shapes.
  for (const Probe& p : probes)
    EXPECT_EQ(page.Canvas()->Pixel(p.x, p.y), pixels.Canvas()->Pixel(p.x, p.y)) << p.what;
}

}  // namespace
}  // namespace pdf
