/*
 * Checks single cells without a whole document: first the pixel arithmetic of links, which need no
 * canvas, then cells measured and drawn on a bitmap. The link tests fill in the results of a
 * layout by hand (RectPx, EffectivePage, EffectiveStyle), because Place works from those of the
 * target and changes those of the cell. The bitmap tests share a fixture whose printer is prepared
 * once per test; they measure a cell first, since that turns its dmm rectangle into RectPx, and
 * then draw it and judge the result by reading pixels back.
 */
#include "print/cells.h"

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "print/qarn_printer.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::S;

// What one link does to a cell 50 by 40 at the origin on page 0, linked to
// a target at (100, 100, 300, 180) on page 2 with style 7.
TEST(LinkGeometry, EachFlagMovesTheCellAsItSays) {
  // The expected pages fall into groups. Flags that put the cell beside, above or below the target
  // also take its page 2, while the align and single-edge flags leave page 0 as it was. lkNextPage
  // gives 2 + 1 = 3. lkUnionBottom takes page 2 even when the cell was on page 3 and its bottom
  // stays at 130.
  struct Case {
    int flags;
    int distance;  // dx = dy, pixels
    TRect cell;
    int cellPage;
    TRect want;
    int wantPage;
  };
  const TRect c0(0, 0, 50, 40);
  // The distance is measured away from the target for the outer positions and inwards for the
  // alignments. lkLeftOf with 10 ends the cell at 100 - 10 = 90, so it starts at 40; lkAlignRight
  // with 10 ends it at 300 - 10 = 290, so it starts at 240. Both keep the width of 50, whereas the
  // single-edge flags move one edge and let the size change.
  const Case cases[] = {
      // Below the previous cell with its edges: the body chain's link.
      {lkBelow | lkLeft | lkRight, 0, c0, 0, TRect(100, 180, 300, 220), 2},
      {lkBelow, 10, c0, 0, TRect(0, 190, 50, 230), 2},
      {lkLeftOf, 10, c0, 0, TRect(40, 0, 90, 40), 2},
      {lkRightOf, 10, c0, 0, TRect(310, 0, 360, 40), 2},
      {lkAbove, 10, c0, 0, TRect(0, 50, 50, 90), 2},
      {lkRightOf | lkTargetWidth, 0, c0, 0, TRect(300, 0, 500, 40), 2},
      {lkBelow | lkTargetHeight, 0, c0, 0, TRect(0, 180, 50, 260), 2},
      {lkAlignLeft, 10, c0, 0, TRect(110, 0, 160, 40), 0},
      {lkAlignRight, 10, c0, 0, TRect(240, 0, 290, 40), 0},
      {lkAlignTop, 10, c0, 0, TRect(0, 110, 50, 150), 0},
      {lkAlignBottom, 10, c0, 0, TRect(0, 130, 50, 170), 0},
      // Same top, bottom and page as another cell.
      {lkSamePage | lkTop | lkBottom, 0, c0, 0, TRect(0, 100, 50, 180), 2},
      {lkUnionLeft | lkUnionRight, 0, TRect(150, 0, 400, 40), 0, TRect(100, 0, 400, 40), 2},
      {lkUnionTop, 0, TRect(0, 120, 50, 130), 0, TRect(0, 100, 50, 130), 0},
      {lkUnionBottom, 0, TRect(0, 120, 50, 130), 0, TRect(0, 120, 50, 180), 2},
      {lkUnionBottom, 0, TRect(0, 120, 50, 130), 2, TRect(0, 120, 50, 180), 2},
      // A target on an earlier page leaves the bottom and the top alone.
      {lkUnionBottom, 0, TRect(0, 120, 50, 130), 3, TRect(0, 120, 50, 130), 2},
      {lkTopBelow, 0, TRect(0, 120, 50, 230), 0, TRect(0, 180, 50, 230), 0},
      {lkTopBelow, 0, TRect(0, 120, 50, 230), 3, TRect(0, 120, 50, 230), 3},
      // Single edges.
      {lkRightToLeft, 10, c0, 0, TRect(0, 0, 90, 40), 0},
      {lkLeftToRight, 10, TRect(0, 0, 500, 40), 0, TRect(310, 0, 500, 40), 0},
      {lkBottomToTop, 10, c0, 0, TRect(0, 0, 50, 90), 0},
      {lkTopToBottom, 10, TRect(0, 0, 50, 400), 0, TRect(0, 190, 50, 400), 0},
      {lkNextPage, 0, c0, 0, c0, 3},
      {lkOffsets, 0, c0, 0, TRect(1, 2, 53, 44), 0},
  };
  clsCell target("", 7, TRect(), 2, cwOwnPage, 0, 0, 0);
  // Set by hand because nothing is laid out here; the rectangle passed to the constructor is empty
  // and plays no part.
  target.RectPx = TRect(100, 100, 300, 180);
  target.EffectiveStyle = 7;
  for (const Case& c : cases) {
    clsCell cell("", 1, TRect(), 0, cwOwnPage, 0, 0, 0);
    cell.RectPx = c.cell;
    cell.EffectivePage = c.cellPage;
    cell.EffectiveStyle = 1;
    clsLinkCell link(&target, c.flags, 0);
    // The four offsets are set for all the cases, though only lkOffsets may apply them: a flag
    // that let them through would shift its result. With lkOffsets each edge gets its own, so (0,
    // 0, 50, 40) becomes (1, 2, 53, 44).
    link.OffsetLeft = 1, link.OffsetTop = 2, link.OffsetRight = 3, link.OffsetBottom = 4;
    link.Place(cell, c.distance, c.distance);
    EXPECT_EQ(cell.RectPx, c.want) << std::hex << c.flags;
    EXPECT_EQ(cell.EffectivePage, c.wantPage) << std::hex << c.flags;
    EXPECT_EQ(cell.EffectiveStyle, 1) << std::hex << c.flags;
  }
  // The style is copied only on request: the cases above keep style 1 next to a target of style 7,
  // and lkSameStyle alone takes the 7.
  clsCell cell("", 1, TRect(), 0, cwOwnPage, 0, 0, 0);
  clsLinkCell(&target, lkSameStyle, 0).Place(cell, 0, 0);
  EXPECT_EQ(cell.EffectiveStyle, 7);
}

TEST(LinkGeometry, FlowKeepsACellWithinTheBandOrMovesItToTheNextPage) {
  // The band runs from 100 to 1000 and the cells are 60 high. A bottom of 1010 overruns it, so the
  // cell restarts at the band's top, 100 to 160, one page on; a bottom of exactly 1000 still fits.
  // The height is kept in all three cases.
  clsCell band("", 0, TRect(), 0, cwOwnPage, 0, 0, 0);
  band.RectPx = TRect(0, 100, 500, 1000);
  struct Case {
    TRect cell;
    TRect want;
    int wantPage;
  } cases[] = {
      {TRect(0, 950, 500, 1010), TRect(0, 100, 500, 160), 1},   // overruns the band's bottom
      {TRect(0, 940, 500, 1000), TRect(0, 940, 500, 1000), 0},  // fits exactly
      {TRect(0, 50, 500, 110), TRect(0, 100, 500, 160), 0},     // above the band: moved down
  };
  for (const Case& c : cases) {
    clsCell cell("", 0, TRect(), 0, cwOwnPage, 0, 0, 0);
    cell.RectPx = c.cell;
    clsLinkCell(&band, lkFlow, 0).Place(cell, 0, 0);
    EXPECT_EQ(cell.RectPx, c.want);
    EXPECT_EQ(cell.EffectivePage, c.wantPage);
  }
}

TEST(Cell, LinksToNullAreNotMadeAndLinksToACellCanBeDropped) {
  clsCell a("", 0, TRect(), 0, 0, 0, 0, 0), b("", 0, TRect(), 0, 0, 0, 0, 0),
      c("", 0, TRect(), 0, 0, 0, 0, 0);
  // AddLink returns the cell even for a null target, so a chain of calls can go on past a link
  // that was not made. Four calls leave three links, two of them to a.
  c.AddLink(&a, lkBelow, 0)->AddLink(nullptr, lkBelow, 0)->AddLink(&b, lkTop, 0)->AddLink(&a, lkRight, 0);
  EXPECT_EQ(c.Links.Count(), 3);
  EXPECT_EQ(c.RemoveLinksTo(&a), 2);
  ASSERT_EQ(c.Links.Count(), 1);
  EXPECT_EQ(c.Links.GetItem(0)->Target, &b);
}

// The cell's own page is 2 and the document has 5 pages counted from 0, so the last page is 4.
// Choices combine as bits, and one that matches is enough: last and first together draw on page 0.
// With no bit set the cell is not drawn even on its own page.
TEST(Cell, PageChoice) {
  struct Case {
    int whichPage;
    int page;
    bool drawn;
  } cases[] = {
      {0, 2, false},
      {cwOwnPage, 2, true},
      {cwOwnPage, 1, false},
      {cwBodyPage, 2, true},
      {cwBodyPage, 3, false},
      {cwFirstPage, 0, true},
      {cwFirstPage, 2, false},
      {cwEveryPage, 3, true},
      {0x10, 1, true},
      {0x20, 4, true},
      {cwLastPage, 4, true},
      {cwLastPage, 3, false},
      {cwLastPage | cwFirstPage, 0, true},
  };
  for (const Case& c : cases) {
    clsCell cell("", 0, TRect(), 2, c.whichPage, 0, 0, 0);
    EXPECT_EQ(cell.IsOnPage(c.page, 5), c.drawn) << std::hex << c.whichPage << " page " << c.page;
  }
}

// A printer prepared on a bitmap, with one style and five pages.
class CellOnPage : public ::testing::Test {
 protected:
  // Stands in for a printer that lays out real content: Compute just declares the page counts,
  // which gives #maxpage# its 5.
  class FivePages : public TQarnPrinter {
   public:
    FivePages() : TQarnPrinter(nullptr) {}
    void Compute(TCanvas*) override { SetPageCounts(1, 5); }
  };
  void SetUp() override {
    // 1000 dmm at 96 dpi are about 378 pixels, so the page fits the bitmap of 400.
    printer.SetPageWidthDmm(1000);
    printer.SetPageHeightDmm(1000);
    printer.SetPageLeftMargin(50);
    printer.SetPageTopMargin(50);
    printer.SetInsideMarginLeft(0);
    printer.SetInsideMarginTop(0);
    printer.SetInsideMarginRight(0);
    printer.SetInsideMarginBottom(0);
    style = printer.CreateStyle("Corpo", 340, 0);
    bitmap.SetSize(400, 400);
    printer.DrawPage(bitmap.Canvas(), 0, 0, 0);
    printer.SetCanvas(bitmap.Canvas(), 0, 0);
  }
  clsCanvasQarnPrinter* target() { return printer.DrawTarget(); }
  // Returns the height the text needs, which can be less than that of the rectangle. The page
  // passed is 0 whatever the cell's own page, as measuring also lays out cells that page 0 would
  // not show.
  int Measure(clsCell& cell) {
    bool visible = true;
    return cell.Draw(target(), 0, /*measuring=*/true, /*noFrames=*/false, &visible, origin);
  }
  // Pixels darker than light grey inside r.
  int Dark(const TRect& r) {
    // All three channels must be below 128, so black text and lines count while white, the yellow
    // fill and the red picture do not. Right and bottom are exclusive.
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        TColor p = bitmap.Canvas()->Pixel(x, y);
        n += GetRValue(p) < 128 && GetGValue(p) < 128 && GetBValue(p) < 128;
      }
    return n;
  }
  FivePages printer;
  TBitmap bitmap;
  int style = -1;
  const int origin[2] = {0, 0};
};

TEST_F(CellOnPage, PageNumbersInTheText) {
  printer.SetFirstPageNumber(1);
  clsCell cell("p. #PAGE# di #maxpage# (#N#)", style, TRect(), 0, cwPageNumbers | cwEveryPage, 0, 0, 0);
  // The number shown is the page index plus the first page number, 2 + 1 = 3. Markers are found
  // without regard to case, and #N# gives both the number and the highest one.
  EXPECT_EQ(S(cell.TextOnPage(printer, 2)), "p. 3 di 5 (3/5)");
  // The highest number shifts with the first one: 10 + 5 - 1 = 14.
  printer.SetFirstPageNumber(10);
  EXPECT_EQ(S(cell.TextOnPage(printer, 0)), "p. 10 di 14 (10/14)");
  // Without cwPageNumbers the markers are ordinary text and stay as written.
  cell.WhichPage = cwEveryPage;
  EXPECT_EQ(S(cell.TextOnPage(printer, 2)), "p. #PAGE# di #maxpage# (#N#)");
}

TEST_F(CellOnPage, MeasuringConvertsAnchorsAndGrowsToItsText) {
  // A rectangle in dmm becomes pixels of the canvas (96 dpi here).
  clsCell cell("uno", style, TRect(100, 100, 600, 300), 3, cwOwnPage, 0, 0, 0);
  Measure(cell);
  // An inch has 254 dmm, so 100 dmm are 100 * 96 / 254 = 37.8, rounded to 38; 600 give 227 and 300
  // give 113. The natural size is therefore 189 by 75, which the anchors below rely on.
  EXPECT_EQ(cell.RectPx, TRect(38, 38, 227, 113));
  EXPECT_EQ(cell.EffectivePage, 3);
  EXPECT_EQ(cell.EffectiveStyle, style);

  // Edges tied to the content area, with and without the natural size.
  const TRect area = target()->ContentRect;
  // The edge flags move only the named edges and so stretch the cell; the keep flags move the
  // whole cell and preserve its 189 by 75.
  struct Case {
    int whichPage;
    TRect want;
  } anchors[] = {
      {cwLeftEdge | cwTopEdge, TRect(area.Left, area.Top, 227, 113)},
      {cwRightEdge | cwBottomEdge, TRect(38, 38, area.Right, area.Bottom)},
      {cwKeepLeft | cwKeepTop, TRect(area.Left, area.Top, area.Left + 189, area.Top + 75)},
      {cwKeepRight | cwKeepBottom, TRect(area.Right - 189, area.Bottom - 75, area.Right, area.Bottom)},
  };
  for (const auto& a : anchors) {
    cell.WhichPage = a.whichPage;
    // Each measuring starts again from the dmm rectangle: the second case expects left and top
    // back at 38 after the first had tied them to the content area.
    Measure(cell);
    EXPECT_EQ(cell.RectPx, a.want) << std::hex << a.whichPage;
  }

  // A text longer than its rectangle makes it taller; a short one does not.
  clsCell small("uno", style, TRect(100, 100, 600, 300), 0, cwOwnPage, 0, 0, 0);
  int h = Measure(small);
  EXPECT_LT(h, 75);
  EXPECT_EQ(small.RectPx.Height(), 75);
  clsCell longText(
      "una riga di testo che non entra nella sua cella e va a capo parecchie volte prima di finire del tutto",
      style, TRect(100, 100, 600, 150), 0, cwOwnPage, 0, 0, 0);
  h = Measure(longText);
  // 100 to 150 dmm are pixels 38 to 57, a height of 19 that the wrapped text must exceed.
  EXPECT_GT(h, 19);
  EXPECT_EQ(longText.RectPx.Height(), h);
  EXPECT_EQ(longText.NaturalRectPx.Height(), h) << "the last pass starts from the grown rectangle";
}

TEST_F(CellOnPage, DrawingOnlyOnItsPagesAndWithoutFramesWhenAsked) {
  clsCell cell("", style, TRect(100, 100, 600, 300), 2, cwOwnPage, 0, 0, 0);
  Measure(cell);
  // The top two pixel rows of the cell. Its text is empty, so dark pixels here can only come from
  // the frame.
  const TRect border(cell.RectPx.Left, cell.RectPx.Top, cell.RectPx.Right, cell.RectPx.Top + 2);
  // Starts as true so that the first call proves Draw writes false for a page the cell is not on.
  bool visible = true;
  cell.Draw(target(), 1, /*measuring=*/false, /*noFrames=*/false, &visible, origin);
  EXPECT_FALSE(visible);
  EXPECT_EQ(Dark(border), 0);
  cell.Draw(target(), 2, /*measuring=*/false, /*noFrames=*/true, &visible, origin);
  EXPECT_TRUE(visible);
  EXPECT_EQ(Dark(border), 0) << "no border lines without frames";
  // The framed drawing comes last because the bitmap is not wiped in between, and the earlier
  // checks need the strip still blank.
  cell.Draw(target(), 2, /*measuring=*/false, /*noFrames=*/false, &visible, origin);
  EXPECT_GT(Dark(border), cell.RectPx.Width() / 2);
  EXPECT_EQ(cell.Draw(nullptr, 2, false, false, &visible, origin), 0);
}

TEST_F(CellOnPage, PicturesBesideTheTextPushItAside) {
  TBitmap picture;
  picture.SetSize(80, 40);
  picture.Canvas()->Brush()->SetColor(clRed);
  picture.Canvas()->FillRect(TRect(0, 0, 80, 40));
  // No frame, since its lines would count as dark pixels in the area that must stay free of text.
  printer.GetStyleP(style)->Frame = 0;
  printer.GetStyleP(style)->Brush->SetColor(clYellow);
  std::string words;
  // Enough words to wrap into several lines, so that text reaches the rows below the picture,
  // which is 40 high.
  for (int i = 0; i < 30; ++i) words += "MMMMM ";
  const AnsiString text(words);
  struct Case {
    enPicturePos pos;
    TPoint red;       // a pixel of the picture
    TRect textClear;  // below the picture, where no text may go
  } cases[] = {
      {ppLeft, TPoint(40, 20), TRect(0, 42, 80, 100)},
      {ppRight, TPoint(230, 20), TRect(230, 42, 310, 100)},
  };
  for (const Case& c : cases) {
    bitmap.Canvas()->Brush()->SetColor(clWhite);
    bitmap.Canvas()->FillRect(TRect(0, 0, 400, 400));
    // 820 dmm are 310 pixels, so a picture 80 wide covers columns 0 to 80 on the left or 230 to
    // 310 on the right. The text must keep out of that column below the picture too.
    clsCell cell(text, style, TRect(0, 0, 820, 300), 0, cwOwnPage, 0, 0, 0);
    cell.SetPicture(&picture, c.pos, 0, 0);
    Measure(cell);
    cell.Draw(target(), 0, /*measuring=*/false, /*noFrames=*/false, nullptr, origin);
    EXPECT_EQ(bitmap.Canvas()->Pixel(c.red.x, c.red.y), clRed) << c.pos << ": over the background";
    EXPECT_EQ(Dark(c.textClear), 0) << c.pos;
    // Guards the check before it, which would also pass if no text had been drawn at all.
    EXPECT_GT(Dark(TRect(0, 42, 310, 100)), 0) << c.pos << ": the text is drawn";
  }
  // Not on its page: not painted, whatever the background.
  bitmap.Canvas()->FillRect(TRect(0, 0, 400, 400));
  clsCell elsewhere(text, style, TRect(0, 0, 820, 300), 1, cwOwnPage, 0, 0, 0);
  elsewhere.SetPicture(&picture, ppLeft, 0, 0);
  Measure(elsewhere);
  elsewhere.Draw(target(), 0, /*measuring=*/false, /*noFrames=*/false, nullptr, origin);
  EXPECT_NE(bitmap.Canvas()->Pixel(40, 20), clRed);
}

}  // namespace
}  // namespace qarngrafica
