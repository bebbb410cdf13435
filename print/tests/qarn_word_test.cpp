/*
 * Checks the page component that lays cells out on a sheet and draws them, mostly by counting dark
 * pixels in areas of a bitmap. Cells are added with rectangles in tenths of a millimetre, the
 * layout turns these into pixel rectangles and page numbers, and drawing a page shows the cells
 * that belong to it. Links place a cell relative to another one, so a change to a cell can move
 * others. Code that writes a cell's fields directly calls Preview afterwards to have the layout
 * computed again.
 */
#include "print/qarn_word.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/graphics.h"
#include "platform/vcl/tests/picture_compare.h"
#include "platform/vcl/tests/fixture.h"
#include "print/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

// A page component on a 100 by 100 mm sheet with 5 mm margins (378 pixels
// square at 96 dpi), one style, and its pages drawn on a bitmap.
class Word : public TQarnWord {
 public:
  Word() : TQarnWord(nullptr) {
    // The arguments are width, height and margin. 100 mm at 96 dpi is 377.95 pixels, hence the
    // bitmap of 378.
    test::SetSheetDmm(*this, 1000, 1000, 50);
    style = CreateStyle("Testo", 340, 0);
    page.SetSize(378, 378);
  }
  using TQarnWord::MouseDown;

  // Lays the cells out when they changed and draws page on the bitmap.
  void Draw(int index) {
    // The component does not clear the sheet itself, so without this fill Ink would also count
    // what an earlier page left behind.
    page.Canvas()->Brush()->SetColor(clWhite);
    page.Canvas()->FillRect(TRect(0, 0, 378, 378));
    DrawPage(page.Canvas(), index, 0, 0);
  }
  // Pixels of dark ink inside r (dmm) of the page last drawn.
  int Ink(const TRect& dmm) {
    int n = 0;
    // The bounds are converted at the resolution the component last worked with, so r matches the
    // bitmap as long as page was the last canvas drawn on.
    for (int y = DmmToPixelY(dmm.Top); y < DmmToPixelY(dmm.Bottom); ++y)
      for (int x = DmmToPixelX(dmm.Left); x < DmmToPixelX(dmm.Right); ++x) {
        TColor p = page.Canvas()->Pixel(x, y);
        // Each channel must be below 128, so black text and borders count while pure red or blue
        // does not.
        n += GetRValue(p) < 128 && GetGValue(p) < 128 && GetBValue(p) < 128;
      }
    return n;
  }

  int style = -1;
  TBitmap page;
};

TEST(QarnWord, WithoutCellsOnePageAndNothingDrawn) {
  Word w;
  w.Draw(0);
  EXPECT_EQ(w.TotalPages(), 1);
  w.page.Canvas()->Brush()->SetColor(clRed);
  w.page.Canvas()->FillRect(TRect(0, 0, 378, 378));
  // DrawCustomPage is called directly here, so the canvas has to be set by hand first.
  w.SetCanvas(w.page.Canvas(), 0, 0);
  EXPECT_EQ(w.DrawCustomPage(w.page.Canvas(), 0), 1);
  EXPECT_EQ(w.page.Canvas()->Pixel(100, 100), clRed) << "the page area is not cleared";
}

TEST(QarnWord, PagesFollowTheCellsAndTheirPageChoice) {
  Word w;
  // Where the header should appear: its height of 100 measured from the top margin at 50.
  const TRect headerArea(50, 50, 950, 150);
  clsCell* header = w.AddCell("Intestazione", w.style, TRect(0, 0, 900, 100), 0, cwEveryPage | cwKeepTop);
  w.AddCell("Ultima", w.style, TRect(100, 500, 900, 600), 3, cwOwnPage, 0, "", ppStretch, 0,
            /*documentNumber=*/7);
  w.Draw(0);
  ASSERT_EQ(w.TotalPages(), 4);
  // Pages 1 and 2 exist because a cell asks for page 3, but their own lists stay empty. The header
  // seen on them below is not in those lists.
  EXPECT_EQ(w.PageCells().GetItem(1)->Count() + w.PageCells().GetItem(2)->Count(), 0);
  EXPECT_EQ(w.PageDocuments().GetValue(3), 7);
  for (int p = 0; p < 4; ++p) {
    w.Draw(p);
    EXPECT_GT(w.Ink(headerArea), 0) << "every page has the header: page " << p;
    EXPECT_EQ(w.Ink(TRect(100, 500, 900, 600)) > 0, p == 3) << p;
  }
  // Kept on page 2 instead, the header reaches only page 2's list.
  header->Page = 2;
  // Writing Page tells the component nothing, so the layout is asked for explicitly before
  // drawing.
  w.Preview();
  for (int p = 0; p < 4; ++p) {
    w.Draw(p);
    EXPECT_EQ(w.Ink(headerArea) > 0, p == 2) << p;
  }
}

TEST(QarnWord, BodyCellsFlowOntoTheNextPage) {
  Word w;
  // The band limits where body cells may stand: they flow down from the title and must end above
  // its bottom at 900.
  clsCell* band = w.AddCell("", w.style, TRect(50, 100, 950, 900), 0, 0);
  clsCell* title = w.AddCell("Titolo", w.style, TRect(50, 100, 950, 200), 0, cwOwnPage);
  clsCell* previous = title;
  std::vector<clsCell*> body;
  for (const char* text : {"uno\ndue\ntre", "quattro\ncinque\nsei", "sette\notto\nnove"})
    body.push_back(w.LinkBodyCell(text, band, previous, nullptr, nullptr, w.style, 0, 0));
  EXPECT_EQ(previous, body.back());
  w.Draw(0);
  ASSERT_EQ(w.TotalPages(), 1);
  for (clsCell* c : body) {
    EXPECT_EQ(c->RectPx.Left, title->RectPx.Left);
    EXPECT_EQ(c->RectPx.Right, title->RectPx.Right);
  }
  EXPECT_EQ(body[0]->RectPx.Top, title->RectPx.Bottom);
  EXPECT_EQ(body[1]->RectPx.Top, body[0]->RectPx.Bottom);

  // A band shorter than the three cells: the last goes to its top on the
  // next page.
  const int h = body[0]->RectPx.Height();
  // Leaves room for the title and two and a half body cells. With a title of 30 pixels and h of
  // 40, the band is 130 high; two cells end at 110 and the third would need 150, so it moves on.
  band->RectDmm.Bottom = band->RectDmm.Top + w.PixelToDmmY(title->RectPx.Height() + 2 * h + h / 2);
  w.Preview();
  w.Draw(0);
  ASSERT_EQ(w.TotalPages(), 2);
  EXPECT_EQ(body[1]->EffectivePage, 0);
  EXPECT_EQ(body[2]->EffectivePage, 1);
  EXPECT_EQ(body[2]->RectPx.Top, band->RectPx.Top);
  // Ink reads the bitmap as last drawn, so the count has to be saved before page 1 replaces page
  // 0. The first page holds the title and two body cells, the second a single body cell.
  const int onFirst = w.Ink(TRect(0, 0, 1000, 1000));
  w.Draw(1);
  EXPECT_GT(w.Ink(TRect(0, 0, 1000, 1000)), 0);
  EXPECT_LT(w.Ink(TRect(0, 0, 1000, 1000)), onFirst);

  // With a gap, each cell stands that far below the one before.
  Word g;
  clsCell* top = g.AddCell("Titolo", g.style, TRect(50, 100, 950, 200), 0, cwOwnPage);
  clsCell* prev = top;
  // Without a band there is no vertical limit to flow against; the last argument is the gap, here
  // 10 mm.
  clsCell* next = g.LinkBodyCell("uno", nullptr, prev, nullptr, nullptr, g.style, 0, 100);
  g.Draw(0);
  EXPECT_EQ(next->RectPx.Top, top->RectPx.Bottom + g.DmmToPixelY(100));
  EXPECT_EQ(next->RectPx.Right, top->RectPx.Right);
}

TEST(QarnWord, ACanvasOfAnotherResolutionGetsItsOwnLayout) {
  Word w;
  w.AddCell("Testo", w.style, TRect(500, 500, 900, 900), 0, cwOwnPage);
  // Makes a layout at 96 dpi first, so that the next DrawPage has an outdated one to replace.
  w.Draw(0);
  TBitmap fine;
  fine.SetSize(756, 756);
  fine.Canvas()->SetDpi(192, 192);
  fine.Canvas()->Font()->SetPixelsPerInch(192);
  fine.Canvas()->Brush()->SetColor(clWhite);
  fine.Canvas()->FillRect(TRect(0, 0, 756, 756));
  ASSERT_TRUE(w.DrawPage(fine.Canvas(), 0, 0, 0));
  // 50 mm is 377.95 pixels at 192 dpi but about 189 at 96, so a layout kept from the first drawing
  // would fail here.
  EXPECT_EQ(w.Cells().GetItem(0)->RectPx.Left, 378);
  EXPECT_EQ(fine.Canvas()->Pixel(378, 500), clBlack) << "the left border where 50 mm falls at 192 dpi";
}

TEST(QarnWord, CopiesOfThePageShiftedByTheVariables) {
  Word w;
  w.AddCell("Tutte", w.style, TRect(50, 100, 350, 200), 0, cwOwnPage);
  w.AddCell("Seconda", w.style, TRect(50, 300, 350, 400), 0, cwOwnPage, 0, "", ppStretch, 0, 0,
            /*copyNumber=*/2);
  w.Draw(0);
  EXPECT_GT(w.Ink(TRect(50, 100, 350, 200)), 0);
  EXPECT_EQ(w.Ink(TRect(450, 100, 750, 200)), 0);
  EXPECT_EQ(w.Ink(TRect(50, 300, 350, 400)), 0) << "copy 2 is not drawn without copies";
  w.SetVarInt("copia", 1);
  // One extra copy, moved 40 mm to the right: the area from 50 to 350 is repeated from 450 to 750.
  w.SetVarInt("copia_x", 400);
  w.Draw(0);
  EXPECT_GT(w.Ink(TRect(50, 100, 350, 200)), 0);
  EXPECT_GT(w.Ink(TRect(450, 100, 750, 200)), 0);
  EXPECT_EQ(w.Ink(TRect(50, 300, 350, 400)), 0);
  EXPECT_GT(w.Ink(TRect(450, 300, 750, 400)), 0) << "copy 2 only in the second copy";
}

TEST(QarnWord, AClickInThePreviewReachesTheCellsUnderIt) {
  Word w;
  clsCell* a = w.AddCell("a", w.style, TRect(500, 300, 600, 400), 0, cwOwnPage);
  clsCell* b = w.AddCell("b", w.style, TRect(400, 200, 800, 500), 0, cwOwnPage);
  // This cell has the same rectangle as the first but lies on page 1, and the next one is on the
  // shown page but away from the click. Neither may be reported.
  w.AddCell("c", w.style, TRect(500, 300, 600, 400), 1, cwOwnPage);
  w.AddCell("d", w.style, TRect(0, 0, 100, 100), 0, cwOwnPage);
  w.SetPageZoomWidth(0.5);
  w.SetPageZoomHeight(0.5);
  std::vector<clsCell*> clicked;
  w.OnClickCell = [&](TObject* sender, clsCell* cell) {
    EXPECT_EQ(sender, &w);
    clicked.push_back(cell);
  };
  // The click at 100, 60 is divided by the zoom of 0.5 and becomes 200, 120 on the page. Cell a
  // covers about 189 to 227 across and 113 to 151 down; b is larger and contains it. Without the
  // division the point would miss both.
  ASSERT_TRUE(a->RectPx.Contains(TPoint(200, 120)));
  w.MouseDown(mbLeft, TShiftState(), 100, 60);
  // Overlapping cells are both reported, in the order in which they were added.
  EXPECT_EQ(clicked, (std::vector<clsCell*>{a, b}));
}

TEST(QarnWord, RemovingACellDropsTheLinksToIt) {
  Word w;
  clsCell* a = w.AddCell("a", w.style, TRect(100, 100, 900, 200), 0, cwOwnPage);
  clsCell* b = w.AddCell("b", w.style, TRect(100, 100, 900, 200), 0, cwOwnPage);
  // Both cells have the same rectangle, so it is this link alone that puts b below a.
  b->AddLink(a, lkBelow | lkLeft | lkRight, 0);
  clsCell* c = w.AddCell("c", w.style, TRect(100, 500, 900, 600), 0, cwOwnPage);
  c->AddLink(b, lkBelow, 0)->AddLink(a, lkSameStyle, 0);
  w.Draw(0);
  EXPECT_FALSE(w.NeedsCompute());

  // Without shifting, the slot becomes null and the later indexes stay valid, so code that walks
  // Cells() must expect null entries.
  EXPECT_TRUE(w.RemoveCell(a, /*shift=*/false));
  EXPECT_TRUE(w.NeedsCompute()) << "the layout is computed again";
  EXPECT_EQ(b->Links.Count(), 0);
  ASSERT_EQ(c->Links.Count(), 1);
  EXPECT_EQ(c->Links.GetItem(0)->Target, b);
  // The others keep their indexes.
  EXPECT_EQ(w.Cells().Count(), 3);
  EXPECT_EQ(w.Cells().GetItem(0), nullptr);
  EXPECT_EQ(w.Cells().GetItem(2), c);
  w.Draw(0);
  // With the link gone, b returns to the top of its own rectangle, 10 mm, instead of standing
  // below a.
  EXPECT_EQ(b->RectPx.Top, w.DmmToPixelY(100));

  EXPECT_FALSE(w.RemoveCell(a, false)) << "no longer there";
  // With shifting, the later cells move up: null, b, c becomes null, c. The null left by a is not
  // removed, so c ends at index 1 and not 0.
  EXPECT_TRUE(w.RemoveCell(b, /*shift=*/true));
  EXPECT_EQ(w.Cells().GetItem(1), c);
  // Removing c without shifting leaves two null entries, and since nothing follows them the list
  // shrinks to 0.
  EXPECT_TRUE(w.RemoveCell(c, false));
  EXPECT_EQ(w.Cells().Count(), 0) << "empty entries at the end are dropped";
}

// A picture that, drawn, draws a page of another component (or its own).
class PageInPicture : public TGraphic {
 public:
  int Width() const override { return 40; }
  int Height() const override { return 40; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void Draw(TCanvas* canvas, const TRect&) override {
    // Runs while the outer component is in the middle of its own drawing. A lock shared by all
    // components would leave the inner page blank.
    if (other) other->Draw(0);
    if (self) selfResult = self->DrawCustomPage(canvas, 0);
  }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  Word* other = nullptr;
  Word* self = nullptr;
  // Starts at -1, so a refusal, which returns 0, can be told from a picture that was never drawn.
  int selfResult = -1;
};

TEST(QarnWord, OneComponentDrawingDoesNotStopAnother) {
  Word outer, inner;
  inner.AddCell("Dentro", inner.style, TRect(100, 100, 900, 300), 0, cwOwnPage);
  PageInPicture picture;
  picture.other = &inner;
  picture.self = &outer;
  clsCell* cell = outer.AddCell("Fuori", outer.style, TRect(100, 100, 900, 300), 0, cwOwnPage);
  // The result is read from this same object afterwards, so the cell has to draw it and not a
  // copy.
  cell->SetPicture(&picture, ppBackground, 0, 0);
  outer.Draw(0);
  EXPECT_GT(inner.Ink(TRect(100, 100, 900, 300)), 0) << "drawn while the other draws";
  EXPECT_EQ(picture.selfResult, 0) << "a component does not draw inside its own drawing";
  EXPECT_GT(outer.Ink(TRect(100, 100, 900, 300)), 0);
}

TEST(QarnWord, APageOfLinkedCellsMatchesItsReference) {
  Word w;
  int head = w.CreateStyle("Titolo", "DejaVu Sans", 12, 0x40 | 0x800, TFontStyles{fsBold}, clNavy, 3, clNavy,
                           0xF0E0D0, bsSolid, 0);
  int boxed = w.CreateStyle("Riquadro", "DejaVu Sans", 9, 340, TFontStyles(), clBlack, 1, clBlack, clWhite,
                            bsSolid, 0);
  // The style is changed through the pointer before the first drawing, so the layout already takes
  // the shadow and the added frame bits into account.
  w.GetStyleP(boxed)->ShadowSizeDmm = 15;
  w.GetStyleP(boxed)->SetFrame(340 | 0x200000 | 0x800000);
  w.AddCell("Pagina #N#", head, TRect(0, 0, 900, 80), 0,
            cwEveryPage | cwKeepTop | cwLeftEdge | cwRightEdge | cwPageNumbers);
  clsCell* band = w.AddCell("", boxed, TRect(50, 150, 950, 900), 0, 0);
  clsCell* left = w.AddCell("Sinistra", boxed, TRect(100, 150, 450, 300), 0, cwOwnPage);
  clsCell* right = w.AddCell("Destra, allineata in alto", boxed, TRect(0, 0, 400, 100), 0, cwOwnPage);
  // The cell's rectangle starts at 0, 0 and serves for its size; its place comes from the link, 5
  // mm to the right of the left cell with the tops level.
  right->AddLink(left, lkRightOf | lkAlignTop, 50);
  // Starts the flow at the left cell, so the two body cells take its edges and not those of the
  // wide band.
  clsCell* previous = left;
  w.LinkBodyCell("Sotto la prima, larga come lei", band, previous, nullptr, nullptr, boxed, 0, 40);
  w.LinkBodyCell("E ancora sotto, senza distanza", band, previous, nullptr, nullptr, boxed, 0, 0);
  w.AddCell("Piede", boxed, TRect(0, 0, 300, 80), 0, cwEveryPage | cwKeepBottom | cwKeepRight);
  w.Draw(0);

  const std::string path = std::string(QARN_TEST_DATA) + "/word_page.png";
  TPngImage png;
  // With this variable set the picture just drawn overwrites the reference and the test is
  // skipped, so such a run compares nothing.
  if (getenv("QARN_WRITE_REFERENCES")) {
    png.Assign(w.page);
    png.SaveToFile(AnsiString(path));
    GTEST_SKIP() << "reference written";
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  png.LoadFromFile(AnsiString(path));
  // One percent of 378 x 378 pixels allows up to 1428 to differ.
  EXPECT_LE(vcl::test::DifferentShare(w.page, png), 0.01);
}

}  // namespace
}  // namespace qarngrafica
