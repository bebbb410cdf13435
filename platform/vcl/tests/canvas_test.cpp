// Drawing on a bitmap canvas, read back pixel by pixel.
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"

namespace vcl {
namespace {

// A small white bitmap and a picture of its pixels as text: '#' for black,
// '.' for white, '?' for anything else.
class CanvasTest : public ::testing::Test {
 protected:
  // Every Row string below is therefore 12 characters long, and the tests count on a fresh bitmap
  // being white.
  void SetUp() override { bmp.SetSize(12, 10); }
  TCanvas& c() { return *bmp.Canvas(); }
  std::string Row(int y) {
    std::string r;
    for (int x = 0; x < bmp.Width(); ++x) {
      TColor p = c().Pixel(x, y);
      r += p == clBlack ? '#' : p == clWhite ? '.' : '?';
    }
    return r;
  }
  // Compares the exact colour, so it can tell apart colours that Row shows alike as '?'.
  int Count(TColor color) {
    int n = 0;
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) n += c().Pixel(x, y) == color;
    return n;
  }
  TBitmap bmp;
};

// Right and bottom are exclusive: (2, 1, 5, 3) covers columns 2 to 4 of rows 1 and 2, six pixels.
TEST_F(CanvasTest, FillRectLeavesRightAndBottomEdgesOut) {
  c().Brush()->SetColor(clBlack);
  c().FillRect(TRect(2, 1, 5, 3));
  EXPECT_EQ(Row(0), "............");
  EXPECT_EQ(Row(1), "..###.......");
  EXPECT_EQ(Row(2), "..###.......");
  EXPECT_EQ(Row(3), "............");
}

// The box (1, 1, 6, 5) spans columns 1 to 5 and rows 1 to 4. The one-pixel outline takes its
// outermost pixels, which leaves columns 2 to 4 of rows 2 and 3 to the brush.
TEST_F(CanvasTest, RectangleOutlinesWithThePenAndFillsInsideWithTheBrush) {
  c().Pen()->SetColor(clBlack);
  c().Brush()->SetColor(clRed);
  c().Rectangle(1, 1, 6, 5);
  EXPECT_EQ(Row(0), "............");
  EXPECT_EQ(Row(1), ".#####......");
  EXPECT_EQ(Row(2), ".#???#......");
  EXPECT_EQ(Row(4), ".#####......");
  EXPECT_EQ(Row(5), "............");
  // Row shows red only as '?', so the fill colour needs its own check.
  EXPECT_EQ(c().Pixel(2, 2), clRed);
}

// With a pen, (1, 1, 4, 3) would reach column 3 and row 2. With psClear the fill stops one pixel
// short on the right and at the bottom, so only columns 1 and 2 of row 1 are painted.
TEST_F(CanvasTest, RectangleWithoutPenFillsOnePixelLess) {
  c().Pen()->SetStyle(psClear);
  c().Brush()->SetColor(clBlack);
  c().Rectangle(1, 1, 4, 3);
  EXPECT_EQ(Row(1), ".##.........");
  EXPECT_EQ(Row(2), "............");
}

// The edge pixels of (2, 2, 9, 8) are columns 2 and 8 and rows 2 and 7. A pen of 3 adds one pixel
// on either side of them, giving columns 1 to 3 and 7 to 9, and rows 1 to 3 and 6 to 8.
TEST_F(CanvasTest, WidePenBandIsCentredOnTheFigureEdge) {
  c().Pen()->SetWidth(3);
  c().Brush()->SetStyle(bsClear);
  c().Rectangle(2, 2, 9, 8);
  EXPECT_EQ(Row(0), "............");
  EXPECT_EQ(Row(1), ".#########..");
  EXPECT_EQ(Row(3), ".#########..");
  EXPECT_EQ(Row(4), ".###...###..");
  EXPECT_EQ(Row(8), ".#########..");
  EXPECT_EQ(Row(9), "............");
  // Curved figures place the band the same way.
  c().Brush()->SetStyle(bsSolid);
  // Wipes out the rectangle, whose band would otherwise mix with the ellipse's. The brush stays
  // solid white, so the inside of the ellipse reads as '.'.
  c().Brush()->SetColor(clWhite);
  c().FillRect(TRect(0, 0, 12, 10));
  c().Ellipse(2, 1, 10, 9);
  // The ellipse's outermost columns are 2 and 9, so the bands cover 1 to 3 and 8 to 10. Its top
  // row is 1, so the band starts at row 0.
  EXPECT_EQ(Row(4), ".###....###.");
  EXPECT_EQ(Row(0), "....####....");
}

// Unlike the centred band, both pixels of this pen's width lie inside the box: columns 1 and 2 on
// the left and 5 and 6 on the right of a figure spanning columns 1 to 6.
TEST_F(CanvasTest, InsideFramePenStaysWithinTheFigure) {
  c().Pen()->SetStyle(psInsideFrame);
  c().Pen()->SetWidth(2);
  c().Brush()->SetStyle(bsClear);
  c().Rectangle(1, 1, 7, 7);
  EXPECT_EQ(Row(0), "............");
  EXPECT_EQ(Row(1), ".######.....");
  EXPECT_EQ(Row(2), ".######.....");
  EXPECT_EQ(Row(3), ".##..##.....");
  EXPECT_EQ(Row(6), ".######.....");
  EXPECT_EQ(Row(7), "............");
}

// The lines fall on columns 0 and 8 and on rows 0 and 8. The pixels between them keep the white
// they had, although the brush colour is black.
TEST_F(CanvasTest, HatchBrushDrawsLinesOnlyAndLeavesTheRest) {
  c().Brush()->SetColor(clBlack);
  c().Brush()->SetStyle(bsCross);
  c().FillRect(TRect(0, 0, 12, 10));
  EXPECT_EQ(Row(0), "############");
  EXPECT_EQ(Row(1), "#.......#...");
  EXPECT_EQ(Row(8), "############");
}

// Lines every 8 device pixels: across, down, and along both diagonals.
TEST_F(CanvasTest, EachHatchStyleDrawsItsLines) {
  struct Case {
    TBrushStyle style;
    // Rows 0 to 2 are enough to tell the direction of a diagonal: bsFDiagonal moves right by one
    // pixel per row, bsBDiagonal moves left.
    const char* rows[3];
  };
  const Case cases[] = {
      {bsHorizontal, {"############", "............", "............"}},
      {bsVertical, {"#.......#...", "#.......#...", "#.......#..."}},
      {bsFDiagonal, {"#.......#...", ".#.......#..", "..#.......#."}},
      {bsBDiagonal, {"#.......#...", ".......#....", "......#....."}},
      {bsDiagCross, {"#.......#...", ".#.....#.#..", "..#...#...#."}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.style);
    // A hatch leaves the pixels between its lines alone, so the previous case's lines would still
    // show without this solid white fill. The style has to go back to solid first, as the last
    // turn left a hatch in the brush.
    c().Brush()->SetStyle(bsSolid);
    c().Brush()->SetColor(clWhite);
    c().FillRect(TRect(0, 0, 12, 10));
    c().Brush()->SetColor(clBlack);
    c().Brush()->SetStyle(k.style);
    c().FillRect(TRect(0, 0, 12, 10));
    for (int y = 0; y < 3; ++y) EXPECT_EQ(Row(y), k.rows[y]) << "row " << y;
    // The pattern repeats after 8 rows, so row 8 must look like row 0.
    EXPECT_EQ(Row(8), k.style == bsHorizontal ? "############" : Row(0));
  }
}

// Each mode from its truth table: the result bit for the pen and
// destination bits (1,1), (1,0), (0,1), (0,0), read off a pen of 0xCC over
// a destination of 0xAA, which hold those pairs in that order, twice.
TEST_F(CanvasTest, EachRasterOperationFollowsItsTruthTable) {
  struct Case {
    TPenMode mode;
    uint8_t truth;  // 4 bits: results for pen,dest = 11 10 01 00
  };
  const Case cases[] = {
      {pmBlack, 0b0000},       {pmWhite, 0b1111},      {pmNop, 0b1010},         {pmNot, 0b0101},
      {pmCopy, 0b1100},        {pmNotCopy, 0b0011},    {pmMergePenNot, 0b1101}, {pmMaskPenNot, 0b0100},
      {pmMergeNotPen, 0b1011}, {pmMaskNotPen, 0b0010}, {pmMerge, 0b1110},       {pmNotMerge, 0b0001},
      {pmMask, 0b1000},        {pmNotMask, 0b0111},    {pmXor, 0b0110},         {pmNotXor, 0b1001},
  };
  // Two input bits have four combinations, so there are 2^4 = 16 possible truth tables, and the
  // list has to hold one mode for each.
  static_assert(std::size(cases) == 16);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    // Repeats the 4 bits in both halves of the byte, as the pen and destination values do. For
    // pmXor, 0110 becomes 0x66, which is 0xCC ^ 0xAA.
    const int expected = k.truth << 4 | k.truth;
    // The previous case has changed this pixel, so the destination is set anew each turn.
    c().SetPixel(0, 0, RGB(0xAA, 0xAA, 0xAA));
    c().Pen()->SetMode(k.mode);
    c().Pen()->SetColor(RGB(0xCC, 0xCC, 0xCC));
    c().MoveTo(0, 0);
    // A line leaves out its end point, so this one touches the pixel (0, 0) alone.
    c().LineTo(1, 0);
    EXPECT_EQ(c().Pixel(0, 0), RGB(expected, expected, expected));
  }
}

// The corner (5, 1) is left out by the first line and painted by the second, which starts there.
// The last end point, (5, 4), stays white, but the pen position still moves to it.
TEST_F(CanvasTest, LineToLeavesItsEndPointAndMovesThePen) {
  c().MoveTo(1, 1);
  c().LineTo(5, 1);
  c().LineTo(5, 4);
  EXPECT_EQ(Row(1), ".#####......");
  EXPECT_EQ(Row(3), ".....#......");
  EXPECT_EQ(Row(4), "............");
  EXPECT_EQ(c().PenPos(), TPoint(5, 4));
  // Polyline leaves out its last point too, so columns 0 to 2 are painted, but it does not move
  // the pen position.
  c().Polyline({TPoint(0, 9), TPoint(3, 9)});
  EXPECT_EQ(Row(9), "###.........");
  EXPECT_EQ(c().PenPos(), TPoint(5, 4));
}

TEST_F(CanvasTest, LinesFarOutsideTheClipDrawOnlyTheirVisiblePart) {
  // The ends are 4,000,000,000 apart, more than a 32-bit int can hold, so line code that subtracts
  // them in int would overflow.
  c().MoveTo(-2000000000, 5);
  c().LineTo(2000000000, 5);
  EXPECT_EQ(Row(5), "############");
  c().MoveTo(3, -2000000000);
  c().LineTo(3, 2000000000);
  // The row has 12 pixels and the column 10, but they share (3, 5), so the column adds only 9.
  EXPECT_EQ(Count(clBlack), 12 + 9);
  // All four sides lie outside the bitmap, so there are no pixels to compare; the call only has to
  // cope with the coordinates and return.
  c().DrawFocusRect(TRect(-2000000000, -2000000000, 2000000000, 2000000000));
}

// The line covers columns 0 to 7 and falls 4 rows over 8 columns, so rows 0 to 3 get two pixels
// each. The end point (8, 4) is left out, which keeps row 4 empty.
TEST_F(CanvasTest, DiagonalLineStepsOnePixelPerColumn) {
  c().MoveTo(0, 0);
  c().LineTo(8, 4);
  EXPECT_EQ(Row(0), "##..........");
  EXPECT_EQ(Row(3), "......##....");
  EXPECT_EQ(Row(4), "............");
  EXPECT_EQ(Count(clBlack), 8);
}

TEST_F(CanvasTest, DottedPenAlternatesRunsOfThree) {
  c().Pen()->SetStyle(psDot);
  c().MoveTo(0, 0);
  c().LineTo(12, 0);
  EXPECT_EQ(Row(0), "###...###...");
}

// pmNotXor undoes itself: not(p ^ not(p ^ d)) is d again. The brush is still red while the figures
// are filled, so the fill has to follow the pen's mode as well; a plain red fill would stay behind
// on the white half.
TEST_F(CanvasTest, NotXorDrawnTwiceErases) {
  c().Brush()->SetColor(clRed);
  c().FillRect(TRect(0, 0, 6, 10));
  c().Pen()->SetMode(pmNotXor);
  c().Pen()->SetColor(clBlack);
  c().Pen()->SetWidth(3);
  auto draw = [&] {
    c().MoveTo(0, 2);
    c().LineTo(11, 7);
    c().Rectangle(1, 1, 10, 9);
    c().Ellipse(2, 2, 11, 9);
  };
  std::unique_ptr<TBitmap> before(new TBitmap);
  // Taken after the red fill and before the first draw, this is the picture that the second draw
  // must bring back.
  before->Assign(bmp);
  draw();
  EXPECT_NE(Row(2), "?????.......");
  draw();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(c().Pixel(x, y), before->Canvas()->Pixel(x, y)) << x << "," << y;
}

// Each channel is worked out on its own: red ~(0x0F | 0xF0) = 0x00, green ~(0x00 | 0x0F) = 0xF0,
// blue ~(0x00 | 0x00) = 0xFF.
TEST_F(CanvasTest, NotMergeIsNotOfPenOrDest) {
  c().Pen()->SetMode(pmNotMerge);
  c().Pen()->SetColor(RGB(0x0F, 0, 0));
  c().SetPixel(0, 0, RGB(0xF0, 0x0F, 0));
  c().MoveTo(0, 0);
  c().LineTo(1, 0);
  EXPECT_EQ(c().Pixel(0, 0), RGB(0x00, 0xF0, 0xFF));
}

// The first call must leave visible marks on white, and the same call again must remove every one
// of them. The exact dot pattern is left open, hence a lower bound on the count.
TEST_F(CanvasTest, FocusRectDrawnTwiceErases) {
  c().DrawFocusRect(TRect(1, 1, 9, 7));
  EXPECT_GT(Count(clBlack), 8);
  c().DrawFocusRect(TRect(1, 1, 9, 7));
  EXPECT_EQ(Count(clBlack), 0);
}

TEST_F(CanvasTest, EllipseIsSymmetricInsideItsBox) {
  bmp.SetSize(20, 20);
  c().Brush()->SetColor(clBlack);
  c().Ellipse(2, 4, 18, 16);
  EXPECT_EQ(c().Pixel(1, 10), clWhite);
  EXPECT_EQ(c().Pixel(2, 10), clBlack);
  EXPECT_EQ(c().Pixel(17, 10), clBlack);
  EXPECT_EQ(c().Pixel(18, 10), clWhite);
  EXPECT_EQ(c().Pixel(10, 3), clWhite);
  EXPECT_EQ(c().Pixel(10, 4), clBlack);
  EXPECT_EQ(c().Pixel(10, 15), clBlack);
  EXPECT_EQ(c().Pixel(10, 16), clWhite);
  // The box holds columns 2 to 17 and rows 4 to 15, and both pairs add up to 19. So (19 - x, 19 -
  // y) is the pixel opposite (x, y) through the centre.
  for (int y = 4; y < 16; ++y)
    for (int x = 2; x < 18; ++x) ASSERT_EQ(c().Pixel(x, y), c().Pixel(19 - x, 19 - y)) << x << "," << y;
}

// The fill asks for the whole bitmap, but only the 2 x 2 clip area gets painted. ResetClip brings
// back the full bitmap, not an earlier clip.
TEST_F(CanvasTest, ClipLimitsDrawingAndClipRectReportsIt) {
  c().IntersectClipRect(TRect(2, 2, 4, 4));
  EXPECT_EQ(c().ClipRect(), TRect(2, 2, 4, 4));
  c().Brush()->SetColor(clBlack);
  c().FillRect(TRect(0, 0, 12, 10));
  EXPECT_EQ(Count(clBlack), 4);
  c().ResetClip();
  EXPECT_EQ(c().ClipRect(), TRect(0, 0, 12, 10));
}

// Each source pixel becomes a 2 x 2 block: the black one fills columns and rows 2 and 3, the red
// one columns and rows 4 and 5. The other two source pixels are white and do not show on the white
// target.
TEST_F(CanvasTest, StretchDrawScalesToTheNearestPixel) {
  TBitmap src;
  src.SetSize(2, 2);
  src.Canvas()->SetPixel(0, 0, clBlack);
  src.Canvas()->SetPixel(1, 1, clRed);
  c().StretchDraw(TRect(2, 2, 6, 6), &src);
  EXPECT_EQ(Row(1), "............");
  EXPECT_EQ(Row(2), "..##........");
  EXPECT_EQ(Row(3), "..##........");
  EXPECT_EQ(Row(4), "....??......");
  EXPECT_EQ(c().Pixel(5, 5), clRed);
  EXPECT_EQ(Row(6), "............");
  // Draw keeps the source's own size, so its black pixel lands on (8, 0) alone.
  c().Draw(8, 0, &src);
  EXPECT_EQ(Row(0), "........#...");
}

TEST_F(CanvasTest, CopyRectCopiesOverlappingAreasFromASnapshot) {
  c().Brush()->SetColor(clBlack);
  c().FillRect(TRect(0, 0, 2, 1));
  // Source columns 0 and 1 and target columns 1 and 2 share column 1 of the same canvas.
  c().CopyRect(TRect(1, 0, 3, 1), &c(), TRect(0, 0, 2, 1));
  EXPECT_EQ(Row(0), "###.........");
}

TEST_F(CanvasTest, TransparentBitmapSkipsItsKeyColour) {
  TBitmap src;
  src.SetSize(2, 1);
  src.Canvas()->SetPixel(0, 0, clBlack);  // (1,0) stays white, (0,0) of the last row is the key
  src.Canvas()->SetPixel(1, 0, clRed);
  // The red pixel is skipped and the target's white stays at (1, 0); if it were copied, Row would
  // show '?' there.
  src.SetTransparentColor(clRed);
  src.SetTransparent(true);
  c().Draw(0, 0, &src);
  EXPECT_EQ(Row(0), "#...........");
}

TEST(CanvasText, ExtentsAreStableAndAdditive) {
  TBitmap bmp;
  bmp.SetSize(200, 40);
  TCanvas& c = *bmp.Canvas();
  c.Font()->SetName("Verdana");
  c.Font()->SetSize(10);
  // 10 points at 96 pixels per inch are 10 * 96 / 72 = 13.3 pixels, rounded to 13. The minus sign
  // marks a character height, as in Windows fonts.
  EXPECT_EQ(c.Font()->Height(), -13);
  EXPECT_EQ(c.Font()->FaceFamily(), "DejaVu Sans");
  TSize m = c.TextExtent("M");
  EXPECT_GT(m.cx, 5);
  EXPECT_GT(m.cy, 10);
  // Holds only if each character advances by whole pixels, so that widths of pieces can be added
  // up.
  EXPECT_EQ(c.TextWidth("MMMM"), 4 * m.cx);
  EXPECT_EQ(c.TextWidth(""), 0);
  // An empty text has no width but still has the height of a line.
  EXPECT_EQ(c.TextHeight(""), m.cy);
  // Windows-1252 text is measured as the characters it stands for.
  EXPECT_EQ(c.TextWidth("\xE8"), c.TextWidth("e"));
  c.Font()->SetStyle({fsBold});
  EXPECT_GE(c.TextWidth("MMMM"), 4 * m.cx);
  c.Font()->SetName("Courier New");
  // In a fixed-pitch face the narrowest and the widest letters advance alike.
  EXPECT_EQ(c.TextWidth("iiii"), c.TextWidth("MMMM"));
}

// The same numbers on every machine: faces always resolve to DejaVu.
TEST(CanvasText, MetricsArePinned) {
  struct Case {
    const char* face;
    int height;
    TFontStyles style;
    TSize text, m;
  } cases[] = {
      {"Tahoma", -11, {}, {69, 14}, {9, 14}},
      {"Verdana", -25, {fsBold}, {176, 30}, {25, 30}},
      {"Courier New", -13, {}, {96, 17}, {8, 17}},
      {"Times New Roman", -16, {fsItalic}, {102, 19}, {16, 19}},
  };
  // The bitmap gets no size here, since measuring text needs a canvas but no pixels.
  TBitmap bmp;
  TCanvas& c = *bmp.Canvas();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.face);
    c.Font()->SetName(k.face);
    c.Font()->SetHeight(k.height);
    // The canvas keeps its font from case to case, so the style is set even when empty; otherwise
    // Verdana's bold would carry over to Courier New.
    c.Font()->SetStyle(k.style);
    EXPECT_EQ(c.TextExtent("Hello, World"), k.text);
    EXPECT_EQ(c.TextExtent("M"), k.m);
  }
}

TEST(CanvasText, TextOutPaintsInsideItsExtentAndMovesThePen) {
  TBitmap bmp;
  bmp.SetSize(100, 30);
  TCanvas& c = *bmp.Canvas();
  c.Font()->SetColor(clBlack);
  // With a clear brush the text paints no background, so every pixel that is not white belongs to
  // a glyph.
  c.Brush()->SetStyle(bsClear);
  c.TextOut(10, 5, "Hg");
  TSize e = c.TextExtent("Hg");
  // The pen position moves right by the width of the text and stays at the top of the line.
  EXPECT_EQ(c.PenPos(), TPoint(10 + e.cx, 5));
  int inside = 0, outside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      bool in = x >= 10 && x < 10 + e.cx && y >= 5 && y < 5 + e.cy;
      bool ink = c.Pixel(x, y) != clWhite;
      (in ? inside : outside) += ink;
    }
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
}

TEST(CanvasText, TextRectClipsTheTextToTheRectangle) {
  TBitmap bmp;
  bmp.SetSize(60, 20);
  TCanvas& c = *bmp.Canvas();
  c.Brush()->SetColor(clYellow);
  c.Font()->SetColor(clBlack);
  c.TextRect(TRect(0, 0, 10, 20), 2, 2, "WWWW");
  // The last pixel of the rectangle, well away from the text's start: the brush fills the whole
  // rectangle, not just the text's extent.
  EXPECT_EQ(c.Pixel(9, 19), clYellow);
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 60; ++x) ASSERT_EQ(c.Pixel(x, y), clWhite) << x << "," << y;
  c.Brush()->SetColor(clRed);
  c.FillRect(TRect(20, 0, 21, 1));  // the clip is gone again
  EXPECT_EQ(c.Pixel(20, 0), clRed);
}

// The background covers exactly the text's extent: (e.cx - 1, e.cy - 1) is its last pixel and
// column e.cx the first one beyond it.
TEST(CanvasText, OpaqueTextFillsItsBackgroundWithTheBrush) {
  TBitmap bmp;
  bmp.SetSize(60, 20);
  TCanvas& c = *bmp.Canvas();
  c.Brush()->SetColor(clYellow);
  c.TextOut(0, 0, "x");
  TSize e = c.TextExtent("x");
  EXPECT_EQ(c.Pixel(0, 0), clYellow);
  EXPECT_EQ(c.Pixel(e.cx - 1, e.cy - 1), clYellow);
  EXPECT_EQ(c.Pixel(e.cx, 0), clWhite);
}

TEST(CanvasText, TransparentTextKeepsItsBackgroundUntilTheBrushChanges) {
  TBitmap bmp;
  bmp.SetSize(60, 20);
  TCanvas& c = *bmp.Canvas();
  c.Brush()->SetColor(clYellow);
  // Has to follow the brush colour, because changing the brush ends the transparent mode, as the
  // second half of the test shows.
  c.SetTextTransparent();
  c.TextOut(0, 0, "x");
  c.TextRect(TRect(20, 0, 40, 20), 20, 0, "x");
  EXPECT_EQ(c.Pixel(0, 0), clWhite);
  EXPECT_TRUE(c.TextTransparent()) << "TextRect leaves the mode as it was";
  c.Brush()->SetColor(clRed);
  EXPECT_FALSE(c.TextTransparent());
  c.TextOut(40, 0, "x");
  EXPECT_EQ(c.Pixel(40, 0), clRed);
}

TEST(TFont, AssignKeepsTheResolutionAndThePointSize) {
  TFont screen, printer;
  screen.SetSize(10);
  printer.SetPixelsPerInch(600);
  // The printer font keeps its 600 pixels per inch and takes over the 10 points, so its height is
  // worked out anew: 10 * 600 / 72 = 83.3, rounded to 83.
  printer.Assign(screen);
  EXPECT_EQ(printer.PixelsPerInch(), 600);
  EXPECT_EQ(printer.Size(), 10);
  EXPECT_EQ(printer.Height(), -83);
  TFont same;
  same.SetHeight(-20);
  screen.Assign(same);
  EXPECT_EQ(screen.Height(), -20) << "at one resolution the height is copied as it is";
}

TEST(CanvasText, RotatedTextRunsUpwardsFromItsOrigin) {
  TBitmap bmp;
  bmp.SetSize(40, 80);
  TCanvas& c = *bmp.Canvas();
  c.Brush()->SetStyle(bsClear);
  c.Font()->SetColor(clBlack);
  // The unit is a tenth of a degree, so 900 is a quarter turn counterclockwise.
  c.Font()->SetOrientation(900);
  c.TextOut(5, 70, "WWWW");
  // Each starts beyond the opposite side, so the first painted pixel replaces it. If nothing were
  // painted, top would stay 80 and its check would fail.
  int top = 80, bottom = -1, right = -1;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 40; ++x)
      if (c.Pixel(x, y) != clWhite) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        right = std::max(right, x);
      }
  EXPECT_LE(bottom, 70);
  // Four letters running up from y = 70 must reach higher than three letters' width. The line's
  // height now runs to the right from x = 5, with one pixel to spare.
  EXPECT_LT(top, 70 - c.TextWidth("WWW"));
  EXPECT_LT(right, 5 + c.TextHeight("W") + 1);
}

TEST(TFont, SizeAndHeightConvertAtThePixelsPerInch) {
  TFont f;
  f.SetSize(19);
  EXPECT_EQ(f.Height(), -25);
  // A new resolution leaves the height in pixels alone and changes the size that it stands for: 25
  // * 72 / 600 = 3 points.
  f.SetPixelsPerInch(600);
  EXPECT_EQ(f.Size(), 3);
  f.SetSize(10);
  EXPECT_EQ(f.Height(), -83);
}

TEST(TBrushRecall, PutsColourAndStyleBack) {
  TBrush b;
  b.SetColor(clRed);
  {
    // Remembers the brush as it is now and puts it back when the block ends, whatever was changed
    // in between.
    TBrushRecall keep(&b);
    b.SetStyle(bsClear);
    b.SetColor(clBlue);
  }
  EXPECT_EQ(b.Color(), clRed);
  EXPECT_EQ(b.Style(), bsSolid);
  // A recall without a brush is allowed and has nothing to restore.
  TBrushRecall none(nullptr);
}

TEST(TImageList, DrawsPiecesWithTheirMask) {
  TBitmap strip;
  strip.SetSize(8, 4);  // two 4 x 4 pieces: red on white, blue on white
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(TRect(1, 1, 3, 3));
  strip.Canvas()->Brush()->SetColor(clBlue);
  strip.Canvas()->FillRect(TRect(5, 1, 7, 3));
  TImageList list(nullptr);
  // The piece size comes before AddMasked, which cuts the strip by it: 8 / 4 = 2 pieces. The
  // result is the index of the first one added.
  list.SetWidth(4);
  list.SetHeight(4);
  EXPECT_EQ(list.AddMasked(&strip, clWhite), 0);
  EXPECT_EQ(list.Count(), 2);
  TBitmap target;
  target.SetSize(4, 4);
  target.Canvas()->Brush()->SetColor(clLime);
  target.Canvas()->FillRect(TRect(0, 0, 4, 4));
  list.Draw(target.Canvas(), 0, 0, 1);
  // Piece 1 starts at column 4 of the strip. Its corner is white, the mask colour, so the target's
  // lime stays, while (1, 1) comes from the blue pixel at (5, 1).
  EXPECT_EQ(target.Canvas()->Pixel(0, 0), clLime);
  EXPECT_EQ(target.Canvas()->Pixel(1, 1), clBlue);
  list.Draw(target.Canvas(), 0, 0, 7);  // out of range: nothing
  EXPECT_EQ(target.Canvas()->Pixel(1, 1), clBlue);
}

TEST(ColorToRGB, ResolvesSystemAndSpecialColours) {
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
  EXPECT_EQ(ColorToRGB(clNone), clBlack);
  // An ordinary colour, with a zero top byte, passes through unchanged.
  EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456);
}

}  // namespace
}  // namespace vcl
