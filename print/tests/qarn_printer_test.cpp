/*
 * Checks the printer component through small subclasses, reading back page numbers, event logs and
 * pixels of the pictures it draws. A layout has to exist before a page can be shown: Preview
 * computes it, or DrawPage does on its first use, and the page counts it sets decide which page
 * indexes are accepted afterwards. Event handlers can take the place of the layout and of the
 * drawing. Cases that call DecoratePage directly give the printer the bitmap with SetCanvas first,
 * so that its pixel positions belong to that bitmap.
 */
#include "print/qarn_printer.h"

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "print/qarn_style_editor.h"
#include "platform/vcl/tests/fixture.h"
#include "print/tests/test_printer.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::TempDir;
using test::TTestPrinter;

// The limit of 384 is on the sum of the three channels, so black (0) is dark and white (765) is
// not, but pure red or blue (255) is dark as well.
bool Dark(TColor c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128; }

int DarkIn(TCanvas* c, const TRect& r) {
  // Right and Bottom are left out, so a rectangle from 0 to 18 reads columns 0 to 17 and does not
  // touch content that starts at column 18.
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += Dark(c->Pixel(x, y));
  return n;
}

// A printer whose layout is a grid of pages.
class GridPrinter : public TQarnPrinter {
 public:
  // The counts are only remembered here. TotalPages stays 0 until a layout calls Compute.
  GridPrinter(int across, int down) : TQarnPrinter(nullptr), across_(across), down_(down) {
    SetPageWidthDmm(2100);
    SetPageHeightDmm(2970);
  }
  // Needs no canvas because nothing is measured: 3 across and 2 down simply make 6 pages.
  void Compute(TCanvas*) override { SetPageCounts(across_, down_); }

 private:
  int across_, down_;
};

TEST(QarnPrinter, MovingBetweenPages) {
  GridPrinter p(3, 2);
  std::vector<int> selected;
  // The list records notifications rather than calls, so a move that is stopped or refused must
  // leave no entry in it.
  p.OnSelectPage = [&](TObject*, int page) { selected.push_back(page); };
  EXPECT_EQ(p.TotalPages(), 0) << "no layout before the first preview";
  p.SetPage(1);
  EXPECT_EQ(p.Page(), 0);
  EXPECT_TRUE(selected.empty());
  p.Preview();
  EXPECT_EQ(p.TotalPages(), 6);
  EXPECT_EQ(p.ShowNextPage(), 1);
  EXPECT_EQ(p.ShowLastPage(), 5);
  EXPECT_EQ(p.ShowNextPage(), 5) << "past the last page";
  EXPECT_EQ(p.ShowFirstPage(), 0);
  EXPECT_EQ(p.ShowPreviousPage(), 0) << "before the first page";
  // Indexes start at 0, so 6 is one past the last page. The request is refused, not cut down to 5:
  // page 0 stays current.
  p.SetPage(p.TotalPages());
  EXPECT_EQ(p.Page(), 0);
  EXPECT_EQ(p.ShowPage(3), 3);
  p.SetPage(3);
  // The entries come from ShowNextPage, ShowLastPage, ShowFirstPage, ShowPage(3) and SetPage(3).
  // The stops at both ends and the refused page 6 added nothing, and neither did Preview.
  EXPECT_EQ(selected, (std::vector<int>{1, 5, 0, 3, 3})) << "the same page is selected again";
}

TEST(QarnPrinter, ThePreviewShowsTheDrawnPage) {
  TTestPrinter p(2);
  p.Preview();
  EXPECT_EQ(p.TotalPages(), 2);
  TBitmap* picture = p.Picture()->Bitmap();
  // An A4 sheet of 210 x 297 mm at 96 dpi measures 793.7 x 1122.5 pixels, which becomes 794 x
  // 1123.
  EXPECT_EQ(picture->Width(), 794);
  EXPECT_EQ(picture->Height(), 1123);
  EXPECT_GT(DarkIn(picture->Canvas(), TRect(18, 18, 120, 40)), 20) << "Pagina 1 at the content's corner";
  EXPECT_EQ(DarkIn(picture->Canvas(), TRect(0, 0, 18, 1123)), 0) << "nothing in the margin";
  p.ShowNextPage();
  // Moving to another page draws it at once, without a second Preview.
  EXPECT_EQ(p.drawn.back(), 1);

  // The base page printer writes its name at the top left.
  TQarnPrinter base(nullptr);
  base.SetName("Printer1");
  base.SetPageWidthDmm(500);
  base.SetPageHeightDmm(500);
  base.Preview();
  EXPECT_GT(DarkIn(base.Picture()->Bitmap()->Canvas(), TRect(0, 0, 60, 16)), 20);
}

TEST(QarnPrinter, DrawPageRefusalsAndExternalLayout) {
  TTestPrinter p(2);
  EXPECT_FALSE(p.DrawPage(nullptr, 0, 0, 0));
  TBitmap b;
  b.SetSize(200, 200);
  // This first DrawPage also has to compute the layout, since no Preview came before it. With two
  // pages, indexes 0 and 1 are valid.
  EXPECT_TRUE(p.DrawPage(b.Canvas(), 1, 0, 0));
  EXPECT_FALSE(p.DrawPage(b.Canvas(), 2, 0, 0));
  EXPECT_FALSE(p.DrawPage(b.Canvas(), -1, 0, 0));

  // An external layout that sets no count leaves no page to draw.
  TTestPrinter q(2);
  int asked = 0;
  q.OnExternalCompute = [&](TObject*, TCanvas*, int w, int h, int&, int&) {
    ++asked;
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
  };
  // The handler leaves both counts untouched, so even index 0 is out of range and the call fails
  // after asking for the layout once.
  EXPECT_FALSE(q.DrawPage(b.Canvas(), 0, 0, 0));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(q.computed, 0) << "the event stands in for Compute";
  q.OnExternalCompute = [&](TObject*, TCanvas*, int, int, int& down, int& across) {
    down = 4;
    across = 1;
  };
  std::vector<int> drawn;
  q.OnExternalDraw = [&](TObject*, TCanvas*, int page) { drawn.push_back(page); };
  // Preview asks for the layout again, now through the new handler, and 4 down by 1 across gives 4
  // pages.
  q.Preview();
  EXPECT_EQ(q.TotalPages(), 4);
  EXPECT_EQ(drawn, std::vector<int>{0});
  // The handler replaces the printer's own drawing, so page 0 appears in the local list and not in
  // this one.
  EXPECT_TRUE(q.drawn.empty());
}

TEST(QarnPrinter, TheContentAreaIsClearedAndFramed) {
  TTestPrinter p;
  p.SetPageFrame(10);
  TBitmap b;
  b.SetSize(794, 1123);
  // Whatever the canvas brush, the margins take it and the content area is
  // white: the whole content area, up to its right and bottom edges.
  b.Canvas()->Brush()->SetColor(clRed);
  ASSERT_TRUE(p.DrawPage(b.Canvas(), 0, 0, 0));
  TCanvas* c = b.Canvas();
  // Column 5 lies in the left margin. The next point lies beyond the content's far edge, which is
  // at column 794 - 18 = 776.
  EXPECT_EQ(c->Pixel(5, 500), clRed);
  EXPECT_EQ(c->Pixel(780, 1110), clRed);
  EXPECT_EQ(c->Pixel(700, 1000), clWhite);
  EXPECT_EQ(c->Pixel(770, 1100), clWhite) << "the content's far corner";
  EXPECT_EQ(c->Brush()->Color(), clRed) << "the caller's brush comes back";
  // A frame of 1 mm (4 px) on the content's edge.
  EXPECT_EQ(c->Pixel(18, 500), clBlack);
  EXPECT_EQ(c->Pixel(400, 18), clBlack);
  // Row 30 is 12 pixels inside the content edge, well past the 4 pixels of the frame.
  EXPECT_EQ(c->Pixel(400, 30), clWhite);
}

TEST(QarnPrinter, TheRulerCoversTheContentArea) {
  TTestPrinter p;
  // 170 mm of content on A4 with 20 mm margins.
  p.SetPageLeftMargin(200);
  p.SetPageRightMargin(200);
  p.SetDrawRuler(true);
  TBitmap b;
  b.SetSize(794, 1123);
  p.SetCanvas(b.Canvas(), 0, 0);
  ASSERT_EQ(p.ContentRectPx().Left, 75);
  p.DecoratePage(b.Canvas());
  TCanvas* c = b.Canvas();
  // An offset of 300 pixels falls between two horizontal lines: at 2 mm, or 7.56 pixels, apart,
  // the nearest are near 295 and 302. The pixels read in this row therefore belong to vertical
  // lines.
  int y = p.ContentRectPx().Top + 300;
  EXPECT_EQ(c->Pixel(75, y), clBlue) << "the first line lies on the margin";
  EXPECT_EQ(c->Pixel(75 + p.DmmToPixelX(20), y), clAqua);
  EXPECT_EQ(c->Pixel(75 + p.DmmToPixelX(100), y), clBlue) << "every centimetre";
  // Lines go on to the content's right edge, not a margin short of it.
  int last = 75 + p.DmmToPixelX(1680);
  ASSERT_LT(last, p.ContentRectPx().Right);
  ASSERT_GE(last, p.ContentWidthPx());
  EXPECT_EQ(c->Pixel(last, y), clAqua);
  // The same check downwards: 142 steps of 2 mm end below the content's height but still inside
  // the content. Column 403 lies between two vertical lines.
  int bottom = p.ContentRectPx().Top + p.DmmToPixelY(20 * 142);
  ASSERT_GE(bottom, p.ContentHeightPx());
  EXPECT_EQ(c->Pixel(403, bottom), clAqua);
  // Anything drawn later on this canvas would mix with the ground if another pen mode were left
  // behind.
  EXPECT_EQ(c->Pen()->Mode(), pmCopy);
  EXPECT_GT(DarkIn(c, TRect(75, p.ContentRectPx().Top, 85, p.ContentRectPx().Top + 14)), 0) << "the 0";
}

TEST(QarnPrinter, TheRemarkLineIsWrittenBelowTheContent) {
  TTestPrinter p;
  p.SetRemark("Documento riservato");
  p.RemarkFont()->SetSize(12);
  TBitmap b;
  b.SetSize(794, 1123);
  p.SetCanvas(b.Canvas(), 0, 0);
  p.DecoratePage(b.Canvas());
  TRect band(p.ContentRectPx().Left, p.ContentRectPx().Bottom, p.ContentRectPx().Right, 1123 - 18);
  EXPECT_GT(DarkIn(b.Canvas(), band), 30);
  // The remark must stay out of the content area; no page was drawn, so dark pixels here could
  // come from nothing else.
  EXPECT_EQ(DarkIn(b.Canvas(), TRect(18, 18, 776, p.ContentRectPx().Bottom - 1)), 0);
}

TEST(QarnPrinter, BackgroundPicturesAreCachedByName) {
  TempDir dir;
  TBitmap picture;
  picture.SetSize(4, 4);
  picture.SaveToFile(dir.String() + "/logo.bmp");
  dir.Write("logo.PNG", "not looked at");
  dir.Write("broken.jpg", "not a picture");
  TQarnPrinter p(nullptr);
  clsString bmp((dir.String() + "/logo.bmp").c_str());
  TGraphic* g = p.GetBackground(bmp);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 4);
  // The same pointer comes back on each request, so the graphic stays with the printer and callers
  // must not delete it.
  EXPECT_EQ(p.GetBackground(bmp), g) << "read once";
  EXPECT_EQ(p.GetBackground(clsString((dir.String() + "/logo.PNG").c_str())), nullptr);
  // Asked a second time, because a name that failed before must go on giving null.
  EXPECT_EQ(p.GetBackground(clsString((dir.String() + "/logo.PNG").c_str())), nullptr);
  EXPECT_EQ(p.GetBackground(clsString((dir.String() + "/broken.jpg").c_str())), nullptr);
  EXPECT_EQ(p.GetBackground(clsString((dir.String() + "/missing.bmp").c_str())), nullptr);
  EXPECT_EQ(p.GetBackground(clsString()), nullptr);
}

TEST(QarnPrinter, SmallProperties) {
  TQarnPrinter p(nullptr);
  EXPECT_EQ(p.GetFirstPageNumber(), 1);
  p.SetFirstPageNumber(0);
  // Zero is not accepted as a first number; the value stays at 1.
  EXPECT_EQ(p.GetFirstPageNumber(), 1);
  p.SetFirstPageNumber(7);
  EXPECT_EQ(p.GetFirstPageNumber(), 7);
  EXPECT_EQ(p.InsideMarginTop(), 4);
  EXPECT_EQ(p.PageZoomWidth(), 1.0);
  TFont f;
  f.SetSize(20);
  p.SetRemarkFont(&f);
  // The setter copies the font's values into the printer's own font, so the local one may go out
  // of scope.
  EXPECT_NE(p.RemarkFont(), &f);
  EXPECT_EQ(p.RemarkFont()->Size(), 20);
  p.SetPageRotate(3);
  // Rotation is marked for single pages: 3 is set while 1 stays at 0.
  EXPECT_EQ(p.RotatedPages().GetValue(3), 1);
  EXPECT_EQ(p.RotatedPages().GetValue(1), 0);
  void* device = nullptr;
  void* mode = nullptr;
  EXPECT_TRUE(p.SetDeviceMode(device, mode, false, false));
}

// The printer's mouse handlers, the style sample and a double click.
class MousePrinter : public TQarnPrinter {
 public:
  MousePrinter() : TQarnPrinter(nullptr) {}
  using TQarnPrinter::DblClick;
  using TQarnPrinter::MouseDown;
  using TQarnPrinter::MouseMove;
};

TEST(QarnPrinter, MouseAndTheStyleSample) {
  MousePrinter p;
  p.MouseMove(TShiftState(), 5, 6);
  EXPECT_EQ(p.MouseX(), 5);
  EXPECT_EQ(p.MousePreviousX(), 0);
  // The press records its position too. Without that, the previous point after the next move would
  // be the 5, 6 of the first move.
  p.MouseDown(mbLeft, TShiftState(), 30, 40);
  p.MouseMove(TShiftState(), 31, 41);
  EXPECT_EQ(p.MousePreviousX(), 30);
  EXPECT_EQ(p.MousePreviousY(), 40);
  EXPECT_EQ(p.MouseY(), 41);

  p.DblClick();  // no sample attached: nothing
  TQarnStyleEditor editor(nullptr);
  editor.SetVisible(false);
  TImage cursor(nullptr);
  cursor.SetBounds(10, 20, 30, 40);
  // The editor has to be attached before SetStyleEditor, which hands the style and the text on to
  // it.
  p.SetQarnStyleEditor(&editor);
  p.SetCellCursor(&cursor);
  int style = p.CreateStyle("Cell", 340, 0);
  p.SetStyleEditor(p.GetStyleP(style), "Campione");
  EXPECT_EQ(editor.GetQarnStyle(), p.GetStyleP(style));
  EXPECT_EQ(editor.GetText(), "Campione");
  p.DblClick();
  EXPECT_TRUE(editor.Visible());
  // The editor takes the cell cursor's place: 10 + 30 = 40 on the right and 20 + 40 = 60 at the
  // bottom.
  EXPECT_EQ(editor.BoundsRect(), TRect(10, 20, 40, 60));
  // Controls the printer refers to may go first: it forgets them.
  {
    TLabel label(nullptr);
    p.SetCaptionLabel(&label);
    // The editor is deleted by hand while the label goes at the end of the block, so both ways of
    // destruction are covered.
    auto* gone = new TQarnStyleEditor(nullptr);
    p.SetQarnStyleEditor(gone);
    delete gone;
    EXPECT_EQ(p.QarnStyleEditor(), nullptr);
  }
  EXPECT_EQ(p.CaptionLabel(), nullptr);
  // With the editor gone, a double click must do nothing instead of following the old pointer.
  p.DblClick();
}

}  // namespace
}  // namespace qarngrafica
