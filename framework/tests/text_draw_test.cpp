/*
 * Runs the text layout, the box and font helpers and the drawing-script interpreter on small
 * in-memory canvases, then checks the returned heights and line numbers, the pixels and the state
 * left in the canvas. Most layout tests go through Layout, which fills in TextDraw's less used
 * arguments, and express heights in multiples of LineHeight. Font, pen and brush belong to the
 * canvas and last from one call to the next, so the order of calls on one Paper matters, and a
 * fresh Paper is used where old ink would spoil a count. The last test compares one picture of
 * each mode with a stored PNG.
 */
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "QarnBase/strings.h"
#include "QarnBase/tests/test_support.h"
#include "framework/tests/canvas_support.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/tests/picture_compare.h"

namespace {

using namespace vcl;
using qarnapp::test::Paper;
using qarnbase::test::C;

// TextDraw with the common defaults: no indents or offsets but those given.
int Layout(TCanvas* c, const std::string& text, const TRect& r, int flags, int marginY = 0,
           bool measure = false, int style = 0, int topOffset = 0) {
  // The argument order differs: topOffset is last in Layout but comes before the margins in
  // TextDraw. The style word is packed; the tests here put a rotation in tenths of a degree from
  // bit 8 and the comb's inset code from bit 24.
  return TextDraw(c, C(text), r, flags, 0, topOffset, 0, marginY, measure, 0, clGray, clNone, style, 0, 0);
}

// Depends on the font selected at the time of the call, so take it after any font change and from
// the canvas being measured.
int LineHeight(TCanvas* c) { return c->TextHeight("M"); }

TEST(TextDraw, EmptyTextCountsOneLineAndStillFrames) {
  Paper paper(100, 60);
  TCanvas* c = paper.canvas();
  const int lh = LineHeight(c);
  // The height is one line plus the topOffset of 3, although no ink is drawn.
  EXPECT_EQ(Layout(c, "", TRect(10, 10, 90, 20), 0, 0, false, 0, 3), lh + 3);
  EXPECT_EQ(paper.DarkIn(TRect(0, 0, 100, 60)), 0);
  Layout(c, "", TRect(10, 10, 90, 20), SF_OUTLINE);
  EXPECT_TRUE(paper.Dark(50, 10));
  Paper hidden(100, 60);
  // The style bit 0x800000 suppresses the frame even though SF_OUTLINE is set.
  Layout(hidden.canvas(), "", TRect(10, 10, 90, 20), SF_OUTLINE, 0, /*measure=*/false, 0x800000);
  EXPECT_EQ(hidden.DarkIn(TRect(0, 0, 100, 60)), 0);
  // A box without width draws nothing and answers topOffset.
  EXPECT_EQ(Layout(c, "abc", TRect(10, 10, 10, 20), SF_OUTLINE, 0, false, 0, 7), 7);
  // A null canvas is accepted: the call returns the topOffset of 4.
  EXPECT_EQ(Layout(nullptr, "abc", TRect(0, 0, 10, 10), 0, 0, false, 0, 4), 4);
}

TEST(TextDraw, SectionSignAndBarSplitLines) {
  Paper paper(200, 80);
  TCanvas* c = paper.canvas();
  const int lh = LineHeight(c);
  // The two marks together add only one line height here: the answer is two lines plus the marginY
  // of 2.
  EXPECT_EQ(Layout(c,
                   "a\xA7"
                   "b|c",
                   TRect(0, 0, 200, 80), 0, 2, true),
            2 * lh + 2);
  // CR LF counts as one break, and the break at the end opens a further empty line: "a", "b" and
  // "" make three.
  EXPECT_EQ(Layout(c, "a\r\nb\n", TRect(0, 0, 200, 80), 0, 0, true), 3 * lh);
}

TEST(TextDraw, MeasuringGivesTheDrawnHeightAndDrawsNothing) {
  const std::string text = "Una riga abbastanza lunga da andare a capo due o tre volte\nseconda";
  for (int flags : {0, TD_CENTER, TD_RIGHT, TD_ALTERNATE, TD_ALTERNATE_PAIRS, TD_ALTERNATE_HALF,
                    TD_NO_SYLLABLES, TD_KEEP_M_FREE, TD_THREE_COLUMNS}) {
    Paper drawn(160, 200), measured(160, 200);
    const std::string blank = measured.Pixels();
    // The outline is added to each mode so that measuring has to hold back the frame as well as
    // the letters. The box is only 15 pixels high, yet both calls must agree on the full height.
    const int a = Layout(drawn.canvas(), text, TRect(5, 5, 150, 20), flags | SF_OUTLINE, 2);
    const int b =
        Layout(measured.canvas(), text, TRect(5, 5, 150, 20), flags | SF_OUTLINE, 2, /*measure=*/true);
    EXPECT_EQ(a, b) << std::hex << flags;
    EXPECT_EQ(measured.Pixels(), blank) << std::hex << flags;
  }
}

TEST(TextDraw, FittingBreaksAtSyllablesOrExactly) {
  Paper paper(400, 400);
  TCanvas* c = paper.canvas();
  const int lh = LineHeight(c);
  const std::string text = "precipitevolissimevolmente";
  // Room for 13 characters: the syllable "vo" starts at 11, "lis" at 14.
  const int w = c->TextWidth(AnsiString(text.substr(0, 13))) + 2;
  const TRect box(0, 0, w, 10);
  const int syllables = Layout(c, text, box, 0, 0, /*measure=*/true);
  const int exact = Layout(c, text, box, TD_NO_SYLLABLES, 0, /*measure=*/true);
  EXPECT_GE(syllables, 2 * lh);
  EXPECT_GE(exact, 2 * lh);
  // The word needs at least two rows in this box, but TD_FIRST_LINE stops after the first and
  // answers one line height.
  EXPECT_EQ(Layout(c, text, box, TD_FIRST_LINE, 0, true), lh);
  // TD_FIRST_PIECE drops both the rest of the wrapped word and the separate line "second".
  EXPECT_EQ(Layout(c, text + "\nsecond", box, TD_FIRST_PIECE, 0, true), lh);
  // The exact cut fills the first row; the syllable cut ends at a break.
  Paper a(400, 100), b(400, 100);
  Layout(a.canvas(), text, box, TD_NO_SYLLABLES);
  Layout(b.canvas(), text, box, 0);
  // Ink in the first row stands for the number of letters kept: the exact cut keeps the 13 that
  // fit, while a cut at a syllable has to stop earlier.
  EXPECT_GT(a.DarkIn(TRect(0, 0, w, lh)), b.DarkIn(TRect(0, 0, w, lh)));
  // A character wider than the box still goes, one a row, and the layout ends.
  EXPECT_EQ(Layout(c, "WWW", TRect(0, 0, 2, 10), 0, 0, true), 3 * lh);
}

TEST(TextDraw, WithoutSyllablesLinesStillWrapAtBlanks) {
  Paper paper(400, 100);
  TCanvas* c = paper.canvas();
  const int lh = LineHeight(c);
  // Room for "parola lun": the second word goes whole to the next row.
  const int word = c->TextWidth("parola"), w = c->TextWidth("parola lun") + 2;
  Layout(c, "parola lunga", TRect(0, 0, w, 3 * lh), TD_NO_SYLLABLES);
  // The two pixels after the measured word leave room for a glyph edge that reaches past its
  // advance width.
  EXPECT_EQ(paper.DarkIn(TRect(word + 2, 0, w, lh)), 0) << "nothing of the second word on the first row";
  EXPECT_GT(paper.DarkIn(TRect(0, lh, c->TextWidth("lunga"), 2 * lh)), 0);
  // A grid cell's single piece shows as much as fits.
  Paper cell(400, 100);
  Layout(cell.canvas(), "parola lunga", TRect(0, 0, w, 3 * lh), TD_NO_SYLLABLES | TD_FIRST_PIECE);
  EXPECT_GT(cell.DarkIn(TRect(word + 2, 0, w, lh)), 0);
}

TEST(TextDraw, AlternatingLinesAndPairs) {
  Paper paper(300, 100);
  TCanvas* c = paper.canvas();
  const int lh = LineHeight(c);
  Layout(c, "left\nright", TRect(0, 0, 300, 100), TD_ALTERNATE);
  // The strips are 60 pixels wide at either end of a 300 pixel box, so ink in one and none in the
  // other tells left from right alignment without exact positions.
  EXPECT_GT(paper.DarkIn(TRect(0, 0, 60, lh)), 0);
  EXPECT_EQ(paper.DarkIn(TRect(240, 0, 300, lh)), 0);
  EXPECT_GT(paper.DarkIn(TRect(240, lh, 300, 2 * lh)), 0);
  Paper pairs(300, 100);
  Layout(pairs.canvas(), "label\nvalue", TRect(0, 0, 300, 100), TD_ALTERNATE_PAIRS);
  EXPECT_GT(pairs.DarkIn(TRect(0, 0, 60, lh)), 0);
  EXPECT_GT(pairs.DarkIn(TRect(240, 0, 300, lh)), 0);  // the value on the same row
  EXPECT_EQ(pairs.DarkIn(TRect(0, lh, 300, 3 * lh)), 0);
  // Each pair after the first counts its row once, through its second line.
  EXPECT_EQ(Layout(c, "a\nb\nc\nd", TRect(0, 0, 300, 100), TD_ALTERNATE_PAIRS, 0, true), 3 * lh);
  // Plain alternation changes only the side, not the row, so four lines count four heights where
  // the pairs above count three.
  EXPECT_EQ(Layout(c, "a\nb\nc\nd", TRect(0, 0, 300, 100), TD_ALTERNATE, 0, true), 4 * lh);
  // Two of the four lines count half a height, each halved with integer division: a line height of
  // 15 would give 30 + 2 * 7 = 44, not 45.
  EXPECT_EQ(Layout(c, "a\nb\nc\nd", TRect(0, 0, 300, 100), TD_ALTERNATE_HALF, 0, true),
            2 * lh + 2 * (lh / 2));
}

TEST(TextDraw, ThreeColumnsShareARowAndAnswerTheLargestCell) {
  Paper paper(300, 100);
  TCanvas* c = paper.canvas();
  const int lh = LineHeight(c);
  EXPECT_EQ(Layout(c, "a\nb\nc", TRect(0, 0, 300, 100), TD_THREE_COLUMNS), lh);
  EXPECT_GT(paper.DarkIn(TRect(0, 0, 30, lh)), 0);
  EXPECT_GT(paper.DarkIn(TRect(140, 0, 160, lh)), 0);
  EXPECT_GT(paper.DarkIn(TRect(280, 0, 300, lh)), 0);
  EXPECT_EQ(paper.DarkIn(TRect(0, lh, 300, 100)), 0);
  Paper six(300, 100);
  // Six lines fill two rows, yet the answer is still one line height. A caller cannot use it as
  // the total height of the columns.
  EXPECT_EQ(Layout(six.canvas(), "a\nb\nc\nd\ne\nf", TRect(0, 0, 300, 100), TD_THREE_COLUMNS), lh);
  EXPECT_GT(six.DarkIn(TRect(280, lh, 300, 2 * lh)), 0);  // the second row
  // With the turn-off bit the lines are stacked as usual.
  EXPECT_EQ(Layout(c, "a\nb\nc", TRect(0, 0, 300, 100), TD_THREE_COLUMNS | TD_NOT_THREE_COLUMNS, 0, true),
            3 * lh);
}

TEST(TextDraw, CombCellsAndInsets) {
  Paper paper(140, 40);
  TCanvas* c = paper.canvas();
  // Inset code 20: boxes DmmToPixels(5) = 2 pixels inside each cell.
  const int result = TextDraw(c, C("12345"), TRect(10, 5, 110, 35), TD_COMB, 0, 0, 3, 4,
                              /*measureOnly=*/false, 0, clGray, clNone, 20 << 24, 0, 0);
  EXPECT_EQ(result, 4);  // marginY + topOffset
  // W = 101: cells at L, L + 20, L + 40, L + 61 and L + 81, each 20 wide.
  for (int x0 : {10, 30, 50, 71, 91}) {
    // The starts are multiples of 101 / 5 rounded to the nearest pixel: 0, 20.2, 40.4, 60.6 and
    // 80.8 become 0, 20, 40, 61 and 81, plus the left edge of 10. For the first cell the box's
    // sides are at x = 12 and x = 27.
    EXPECT_TRUE(paper.Dark(x0 + 2, 20)) << x0;
    EXPECT_FALSE(paper.Dark(x0 + 1, 20)) << x0;
    EXPECT_TRUE(paper.Dark(x0 + 20 - 2 - 1, 20)) << x0;
  }
  // Measuring draws the same cells.
  Paper measured(140, 40);
  // The comb is an exception to measuring without drawing, so a caller that only wants its height
  // still gets ink on the canvas.
  TextDraw(measured.canvas(), C("12345"), TRect(10, 5, 110, 35), TD_COMB, 0, 0, 3, 4, /*measureOnly=*/true, 0,
           clGray, clNone, 20 << 24, 0, 0);
  EXPECT_EQ(measured.Pixels(), paper.Pixels());
}

TEST(TextDraw, HideZero) {
  for (const char* zero : {"0", "0,00", "-"}) {
    Paper paper(100, 30);
    // A lone minus sign counts as zero although it has no digit, and the comma is the decimal
    // separator. One digit other than 0, as in "0,5" below, is enough to show the text.
    Layout(paper.canvas(), zero, TRect(0, 0, 100, 30), TD_HIDE_ZERO);
    EXPECT_EQ(paper.DarkIn(TRect(0, 0, 100, 30)), 0) << zero;
  }
  Paper shown(100, 30);
  Layout(shown.canvas(), "0,5", TRect(0, 0, 100, 30), TD_HIDE_ZERO);
  EXPECT_GT(shown.DarkIn(TRect(0, 0, 100, 30)), 0);
}

TEST(TextDraw, BrushIsPutBackAndRotationStays) {
  Paper paper(100, 100);
  TCanvas* c = paper.canvas();
  c->Brush()->SetColor(clYellow);
  Layout(c, "x", TRect(0, 0, 100, 100), SF_OUTLINE, 0, /*measure=*/false, 900 << 8);
  EXPECT_EQ(c->Brush()->Color(), clYellow);
  EXPECT_EQ(c->Brush()->Style(), bsSolid);
  // The font is not restored as the brush is: 900 << 8 asks for 90 degrees, and later text on this
  // canvas stays turned until the orientation is set again.
  EXPECT_EQ(c->Font()->Orientation(), 900);
}

TEST(TextDraw, UnregisteredBarCodeCountsOneLine) {
  Paper paper(100, 40);
  TCanvas* c = paper.canvas();
  // With no bar code drawn there is no fallback to plain text: the call still takes up one line
  // height but leaves the paper blank.
  EXPECT_EQ(Layout(c, "123", TRect(0, 0, 100, 40), 0, 0, false, 2 | (1 << 2)), LineHeight(c));
  EXPECT_EQ(paper.DarkIn(TRect(0, 0, 100, 40)), 0);
}

TEST(TextBox, GrowsTheFrameNotTheCallersRect) {
  Paper paper(120, 120);
  TCanvas* c = paper.canvas();
  const TRect box(10, 10, 110, 20);
  // The box is 10 pixels high, too low for three lines. The frame grows to the returned height,
  // and a caller that wants to place something below must use that height, since its own rectangle
  // is unchanged.
  const int h = TextBox(c, C("uno\ndue\ntre"), box, SF_OUTLINE, clNone, 0, clGray, 0);
  EXPECT_EQ(box, TRect(10, 10, 110, 20));
  EXPECT_EQ(h, 3 * LineHeight(c) + 2);
  EXPECT_TRUE(paper.Dark(60, 10 + h));  // the bottom line moved down to hold the text
  // x = 60 is to the right of the short words, so only a frame line left at the old bottom could
  // darken this pixel.
  EXPECT_FALSE(paper.Dark(60, 20));
}

TEST(TextHelpers, NewFontDrawAndStyles) {
  Paper paper(200, 200);
  TCanvas* c = paper.canvas();
  TFont* f =
      NewFont(c, C("Arial"), 12, 1, clRed, /*italic=*/true, /*underline=*/false, /*strikeOut=*/false, 0);
  // The result is the canvas's own font, not a new object: the caller must not delete it, and the
  // next NewFont on this canvas changes what f points to.
  ASSERT_EQ(f, c->Font());
  // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels; the negative sign means character
  // height without the internal leading.
  EXPECT_EQ(f->Height(), -16);
  EXPECT_TRUE(f->Style().Contains(fsBold));
  EXPECT_TRUE(f->Style().Contains(fsItalic));
  EXPECT_EQ(f->Color(), clRed);
  // The weight argument gives bold at 1 but not at 400, so a normal weight of 400 must not be
  // treated as a plain true value.
  EXPECT_FALSE(NewFont(c, C("Arial"), 12, 400, clRed, false, false, false, 0)->Style().Contains(fsBold));
  EXPECT_EQ(NewFont(c, C(""), 12, 1, clRed, false, false, false, 0), nullptr);
  EXPECT_EQ(NewFont(nullptr, C("Arial"), 12, 1, clRed, false, false, false, 0), nullptr);

  struct Case {
    int flags;
    TFontStyles styles;
  } cases[] = {{0, {}},
               {0x10000, {fsBold}},
               {0x20000, {fsItalic}},
               {0x40000, {fsUnderline}},
               {0x2, {fsStrikeOut}},
               {0x72002, {fsBold, fsItalic, fsUnderline, fsStrikeOut}}};
  // The flags combine freely: 0x72002 is 0x10000 + 0x20000 + 0x40000 + 0x2, which gives all four
  // styles.
  for (const Case& k : cases) EXPECT_EQ(FontStylesFromFlags(k.flags), k.styles) << k.flags;

  // Resets the red italic font left by the calls above, since Draw uses whatever font the canvas
  // holds.
  NewFont(c, C("Arial"), 10, 0, clBlack, /*italic=*/false, /*underline=*/false, /*strikeOut=*/false, 0);
  qarnbase::clsCStrings lines(C("A\n\nB"), '\n');
  Draw(c, lines, 0);
  const int xh = c->TextHeight("X");
  EXPECT_GT(paper.DarkIn(TRect(0, 0, 20, xh)), 0);
  // The empty middle line keeps its row, which is why "B" is found from 2 * xh on.
  EXPECT_EQ(paper.DarkIn(TRect(0, xh, 20, 2 * xh)), 0);
  EXPECT_GT(paper.DarkIn(TRect(0, 2 * xh, 20, 3 * xh)), 0);
  Draw(/*canvas=*/nullptr, lines, 6);
}

TEST(TextHelpers, RectTextClipsInsideThePen) {
  Paper paper(100, 40);
  TCanvas* c = paper.canvas();
  c->Brush()->SetColor(clYellow);
  RectText(c, TRect(10, 10, 40, 30), C("WWWWWWWWWWWWWWWWWW"));
  EXPECT_TRUE(paper.Dark(20, 10));                    // the outline
  EXPECT_EQ(paper.DarkIn(TRect(41, 0, 100, 40)), 0);  // text clipped at the box
  EXPECT_GT(paper.DarkIn(TRect(11, 11, 39, 29)), 0);
}

// ---- Drawing scripts ----

qarnbase::clsCStrings Script(const std::string& text) { return qarnbase::clsCStrings(C(text), '\n'); }

TEST(DrawScript, FontTextPageAndTheLineAfter) {
  Paper paper(800, 300);
  TCanvas* c = paper.canvas();
  const int next =
      DrawScript(c, TRect(), 0, Script("F,12,255,BW,2,Arial\nT,100,100,500,50,Ciao\nP\nL,0,0,700,700"), 0,
                 /*picture=*/nullptr);
  EXPECT_EQ(next, 3);
  EXPECT_EQ(c->Font()->Size(), 12);
  EXPECT_TRUE(c->Font()->Style().Contains(fsBold));
  EXPECT_EQ(c->Font()->Color(), clRed);
  // Red text centred in the box (38..227 pixels wide), no line drawn.
  int reds = 0, left = 1000, right = -1;
  // Script units are tenths of a millimetre: 100 becomes 100 * 96 / 254, about 38 pixels, and 100
  // + 500 = 600 becomes about 227. The colour limits also accept the paler pixels at the letters'
  // edges.
  for (int y = 38; y < 60; ++y)
    for (int x = 0; x < 800; ++x)
      if (GetRValue(paper.At(x, y)) > 200 && GetGValue(paper.At(x, y)) < 120) {
        ++reds;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(reds, 10);
  EXPECT_NEAR((left + right) / 2, (38 + 227) / 2, 4);
  // The line from 0,0 to 700,700 runs through this pixel, so a light pixel here shows that nothing
  // after P was carried out.
  EXPECT_FALSE(paper.Dark(100, 100));
  // From the line after the break: the line, then the end.
  EXPECT_EQ(DrawScript(c, TRect(), 0, Script("F,12,255,BW,2,Arial\nT,100,100,500,50,Ciao\nP\nL,0,0,700,700"),
                       3, nullptr),
            -1);
  EXPECT_TRUE(paper.Dark(100, 100));
  EXPECT_EQ(DrawScript(c, TRect(), 0, Script("L,0,0,1,1\nP"), 0, nullptr), -1);  // P last: the end
}

TEST(DrawScript, PenBoxesAndUnknownCommands) {
  Paper paper(300, 300);
  TCanvas* c = paper.canvas();
  // The unknown command Q and the empty line are skipped without an error, and the pen set before
  // them still applies to the box.
  EXPECT_EQ(DrawScript(c, TRect(), 0, Script("N,255,100,S,0\nQ,1,2,3\n\nB,100,100,500,500"), 0, nullptr), -1);
  EXPECT_EQ(c->Pen()->Width(), 3);  // 100/100 mm: 38 pixels / 10
  EXPECT_EQ(c->Pen()->Color(), clRed);
  EXPECT_EQ(paper.At(100, 38), clRed);
  DrawScript(c, TRect(), 0, Script("N,0,10,D,0"), 0, /*picture=*/nullptr);
  EXPECT_EQ(c->Pen()->Style(), psDot);
  // A tenth of a millimetre is about 0.4 pixels, but the pen is never thinner than one.
  EXPECT_EQ(c->Pen()->Width(), 1);
}

TEST(DrawScript, BadNumbersAndHugeSizesStopTheScript) {
  struct Case {
    const char* script;
  } cases[] = {
      {"L,0,0,x,10\nL,0,0,500,500"},
      {"L,0,0,1.5,10\nL,0,0,500,500"},
      {"L,0,0,-,10\nL,0,0,500,500"},
      {"L,0,0,99999999999,10\nL,0,0,500,500"},
      {"L,0,0,9000000,10\nL,0,0,500,500"},
      {"F,100000,0,,0,Arial\nL,0,0,500,500"},
      {"F,-3,0,,0,Arial\nL,0,0,500,500"},
      {"N,0,99999999,S,0\nL,0,0,500,500"},
      {"T,0,0,9000000,10,text\nL,0,0,500,500"},
  };
  for (const Case& k : cases) {
    Paper paper(300, 300);
    // Each bad line is followed by a valid one that would leave ink, so the blank paper shows that
    // the script stops at the error. The cases cover letters, fractions, a bare minus sign, a
    // number too large for an int, and sizes that fit an int but exceed the accepted range.
    EXPECT_THROW(DrawScript(paper.canvas(), TRect(), 0, Script(k.script), 0, nullptr), EDrawScript)
        << k.script;
    EXPECT_EQ(paper.DarkIn(TRect(0, 0, 300, 300)), 0) << k.script;
  }
  try {
    Paper paper(10, 10);
    DrawScript(paper.canvas(), TRect(), 0, Script("P\nL,a,0,0,0"), 1, /*picture=*/nullptr);
  } catch (const EDrawScript& e) {
    // The message counts lines from 1 and from the start of the whole script, even though drawing
    // began at index 1.
    EXPECT_EQ(e.Message.str(), "Drawing script, line 2: bad number 'a'");
  }
}

TEST(DrawScript, PicturesByExtension) {
  qarnbase::test::TempDir dir;
  TBitmap red;
  red.SetSize(4, 4);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect(0, 0, 4, 4));
  red.SaveToFile(AnsiString(dir.Path("red, 1.bmp")));
  Paper paper(100, 100);
  TCanvas* c = paper.canvas();
  // The rest of the line is the file name, commas and all.
  DrawScript(c, TRect(), 0, Script("I,0,0,100,100," + dir.Path("red, 1.bmp")), 0, /*picture=*/nullptr);
  // The 4 by 4 bitmap is stretched to the size given in the command, 38 pixels a side, so this
  // pixel is red and the one at 40 is outside.
  EXPECT_EQ(paper.At(20, 20), clRed);
  EXPECT_EQ(paper.At(40, 40), clWhite);  // 100 dmm: 38 pixels
  // A JPEG goes into the caller's picture: none given, nothing drawn.
  DrawScript(c, TRect(), 0, Script("I,100,100,100,100," + dir.Path("x.JPG")), 0, /*picture=*/nullptr);
  // x.JPG was never written to the folder, and still nothing is thrown; the upper-case extension
  // is recognised as well.
  EXPECT_EQ(paper.At(50, 50), clWhite);
  EXPECT_THROW(DrawScript(c, TRect(), 0, Script("I,0,0,10,10," + dir.Path("missing.bmp")), 0, nullptr),
               std::exception);
  EXPECT_THROW(DrawScript(c, TRect(), 0, Script("I,0,0,10,10,logo.wmf"), 0, nullptr), EInvalidGraphic);
}

// ---- One picture of each layout against a stored reference ----

struct Mode {
  // Part of the reference's file name, as in textdraw_comb.png, so a renamed mode needs its
  // picture renamed or written again.
  const char* name;
  std::function<void(TCanvas*)> draw;
};

std::vector<Mode> Modes() {
  const TRect box(4, 4, 156, 56);
  // The modes outlive this function, so their lambdas capture this helper by value; a reference to
  // it would dangle once the list is returned.
  auto text = [](TCanvas* c, const char* t, int flags, int style = 0) {
    TextDraw(c, C(t), TRect(4, 4, 156, 56), flags, 1, 1, 2, 2, /*measureOnly=*/false, 4, clGray, clNone,
             style, 0, 0);
  };
  (void)box;
  return {
      {"normal", [=](TCanvas* c) { text(c, "Testo normale\nseconda riga", SF_OUTLINE); }},
      {"center", [=](TCanvas* c) { text(c, "centrato", SF_OUTLINE | TD_CENTER); }},
      {"right", [=](TCanvas* c) { text(c, "a destra", SF_OUTLINE | TD_RIGHT); }},
      {"syllables", [=](TCanvas* c) { text(c, "precipitevolissimevolmente parola", SF_OUTLINE); }},
      {"first_piece", [=](TCanvas* c) { text(c, "precipitevolissimevolmente parola", TD_FIRST_PIECE); }},
      {"three_columns",
       [=](TCanvas* c) { text(c, "sinistra\ncentro\ndestra", SF_OUTLINE | TD_THREE_COLUMNS); }},
      {"comb", [=](TCanvas* c) { text(c, "ABC123", TD_COMB, 22 << 24); }},
      {"rotation", [=](TCanvas* c) { text(c, "ruotato", 0, 150 << 8); }},
      {"frames",
       [=](TCanvas* c) {
         text(c, "cornice", SF_OUTLINE | 0x2A8 | SF_SHADOW_RIGHT | SF_SHADOW_BOTTOM | SF_BEVEL, 1);
       }},
      {"barcode", [=](TCanvas* c) { text(c, "A1", TD_CODE39); }},
  };
}

TEST(TextDrawPictures, EachModeMatchesItsReference) {
  // With the variable set, each picture is stored as the new reference and the comparison is
  // skipped, so such a run says nothing about whether the drawing is right.
  const bool write = getenv("QARN_WRITE_REFERENCES") != nullptr;
  for (const Mode& m : Modes()) {
    Paper paper(160, 60);
    paper.canvas()->Font()->SetSize(9);
    m.draw(paper.canvas());
    const std::string path = std::string(QARN_TEST_DATA) + "/textdraw_" + m.name + ".png";
    TPngImage png;
    if (write) {
      png.Assign(paper.bitmap);
      png.SaveToFile(AnsiString(path));
      continue;
    }
    // A missing reference ends the whole test here, while a picture that differs is only recorded
    // and the remaining modes are still compared.
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    png.LoadFromFile(AnsiString(path));
    EXPECT_LE(vcl::test::DifferentShare(paper.bitmap, png), 0.01) << m.name;
  }
}

}  // namespace
