// The zoomable picture: fitting the zoom window, the picture rectangle and
// its margins, zooming by dragging, resetting by a click, the scroll bars.
#include "print/qarn_image.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/headless.h"
#include "platform/vcl/metafile.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

std::vector<int> Window(const TQarnImage& image) {
  return {image.ZoomLeft(), image.ZoomTop(), image.ZoomRight(), image.ZoomBottom()};
}

// A 200 x 200 picture control showing a metafile of 1000 x 500 units
// (0.01 mm) that is red all over (or, not drawn, holds nothing).
struct ImageForm {
  explicit ImageForm(bool drawn = true) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 260, 260);
    form->SetColor(clBlack);
    image = new TQarnImage(form.get());
    image->SetParent(form.get());
    image->SetBounds(0, 0, 200, 200);
    form->Show();
    metafile.SetWidth(100);
    metafile.SetHeight(50);
    metafile.SetMMWidth(1000);
    metafile.SetMMHeight(500);
    if (drawn) {
      TMetafileCanvas canvas(&metafile, nullptr);
      canvas.Brush()->SetColor(clRed);
      canvas.FillRect(TRect(0, 0, 100, 50));
    }
    TPicture picture;
    picture.SetGraphic(&metafile);
    image->SetOriginalPicture(&picture);
  }
  TColor At(int x, int y) { return headless::PixelAt(*form, x, y); }
  void Drag(TPoint from, TPoint to, TMouseButton button = mbLeft) {
    headless::MouseDown(*form, from.x, from.y, button);
    headless::MouseMove(*form, to.x, to.y);
    headless::MouseUp(*form, to.x, to.y, button);
  }
  std::unique_ptr<TForm> form;
  TQarnImage* image;
  TMetafile metafile;
};

TEST(QarnImage, WholePictureFitsTheControlWithMarginsOutlineAndShadow) {
  ImageForm f;
  EXPECT_EQ(f.image->GetOriginalWidth(), 1000);
  EXPECT_EQ(f.image->GetOriginalHeight(), 500);
  EXPECT_EQ(Window(*f.image), (std::vector<int>{0, -250, 1000, 750}));
  // The picture rectangle is (0, 50, 200, 150): silver above and below,
  // the blue outline on its edge, the picture inside, the shadow below.
  struct Case {
    int x, y;
    TColor colour;
  };
  const Case cases[] = {{100, 10, clSilver},  {100, 49, clSilver}, {100, 50, clBlue}, {0, 100, clBlue},
                        {199, 100, clBlue},   {100, 149, clBlue},  {100, 100, clRed}, {1, 51, clRed},
                        {100, 152, clSilver}, {100, 190, clSilver}};
  for (const Case& c : cases) EXPECT_EQ(f.At(c.x, c.y), c.colour) << c.x << "," << c.y;

  // Painting again leaves the metafile's own size alone, so a new reset
  // reads the same size.
  f.image->Repaint();
  f.image->Repaint();
  EXPECT_EQ(f.image->GetOriginalWidth(), 1000);
  EXPECT_EQ(f.image->GetOriginalPicture()->Graphic()->Width(), 100);
}

TEST(QarnImage, DraggingZoomsAndAClickGoesBackToTheWholePicture) {
  ImageForm f;
  // The left half, full height: half the width, which painting widens
  // again to the control's square shape around the new centre.
  f.Drag(TPoint(0, 0), TPoint(100, 200));
  EXPECT_EQ(Window(*f.image), (std::vector<int>{-250, -250, 750, 750}));
  EXPECT_EQ(f.At(60, 100), clRed);
  EXPECT_EQ(f.At(40, 100), clSilver) << "the picture now starts at x 50";
  EXPECT_FALSE(f.image->Dragging());

  // Dragged from bottom-right to top-left it zooms into the same area.
  for (auto [from, to] :
       {std::pair{TPoint(0, 0), TPoint(100, 100)}, std::pair{TPoint(100, 100), TPoint(0, 0)}}) {
    ImageForm g;
    g.Drag(from, to);
    EXPECT_EQ(Window(*g.image), (std::vector<int>{0, -250, 500, 250}));
  }

  f.Drag(TPoint(30, 30), TPoint(30, 30));
  EXPECT_EQ(Window(*f.image), (std::vector<int>{0, -250, 1000, 750}));
}

TEST(QarnImage, AMetafileWithASizeButNothingDrawnIsAnEmptyWhitePage) {
  ImageForm f(/*drawn=*/false);
  ASSERT_TRUE(f.metafile.Empty());
  EXPECT_EQ(f.image->GetOriginalWidth(), 1000);
  EXPECT_EQ(f.image->GetOriginalHeight(), 500);
  EXPECT_EQ(Window(*f.image), (std::vector<int>{0, -250, 1000, 750}));
  EXPECT_EQ(f.At(100, 100), clWhite);
  EXPECT_EQ(f.At(100, 50), clBlue);
  EXPECT_EQ(f.At(100, 10), clSilver);
  f.Drag(TPoint(0, 0), TPoint(100, 100));
  EXPECT_EQ(Window(*f.image), (std::vector<int>{0, -250, 500, 250}));
  f.Drag(TPoint(30, 30), TPoint(30, 30));
  EXPECT_EQ(Window(*f.image), (std::vector<int>{0, -250, 1000, 750}));
}

TEST(QarnImage, OnlyTheLeftButtonZoomsAndTheMiddleOneCancels) {
  ImageForm f;
  const std::vector<int> whole{0, -250, 1000, 750};
  f.Drag(TPoint(0, 0), TPoint(100, 100), mbRight);
  EXPECT_EQ(Window(*f.image), whole);
  EXPECT_FALSE(f.image->Dragging());

  // A right click during a left drag does not end it.
  const TColor before = f.At(25, 50);
  headless::MouseDown(*f.form, 0, 0);
  headless::MouseMove(*f.form, 50, 50);
  headless::MouseUp(*f.form, 50, 50, mbRight);
  EXPECT_TRUE(f.image->Dragging());
  // The middle button cancels it, taking the band away.
  EXPECT_NE(f.At(25, 50), before) << "the band is drawn";
  headless::MouseDown(*f.form, 50, 50, mbMiddle);
  EXPECT_FALSE(f.image->Dragging());
  EXPECT_EQ(f.At(25, 50), before);
  headless::MouseUp(*f.form, 50, 50);
  EXPECT_EQ(Window(*f.image), whole);
}

TEST(QarnImage, TheRubberBandInvertsAndRestoresThePixels) {
  ImageForm f;
  headless::MouseDown(*f.form, 20, 70);
  headless::MouseMove(*f.form, 120, 120);
  EXPECT_EQ(f.At(60, 70), clAqua) << "red inverted";
  EXPECT_EQ(f.At(20, 100), clAqua);
  headless::MouseMove(*f.form, 140, 130);
  EXPECT_EQ(f.At(120, 100), clRed) << "the band moved away";
  EXPECT_EQ(f.At(140, 100), clAqua);
}

TEST(QarnImage, ZoomRepaintsAtOnceWhileTheSettersOnlyStore) {
  ImageForm f;
  f.image->SetZoomLeft(500);
  f.image->SetZoomRight(1000);
  EXPECT_EQ(f.At(100, 100), clRed);
  EXPECT_EQ(f.At(100, 40), clSilver) << "unchanged until the next paint";
  f.image->Zoom(0, 0, 500, 250);
  EXPECT_EQ(Window(*f.image), (std::vector<int>{0, -125, 500, 375}));
  EXPECT_EQ(f.At(100, 60), clRed) << "the picture fills twice the height now";
  EXPECT_EQ(f.At(100, 40), clSilver);
}

TEST(QarnImage, ScrollBarsFollowTheZoomWindow) {
  ImageForm f;
  auto* vertical = new TScrollBar(f.form.get());
  vertical->SetParent(f.form.get());
  vertical->SetKind(sbVertical);
  vertical->SetBounds(220, 0, 16, 200);
  auto* horizontal = new TScrollBar(f.form.get());
  horizontal->SetParent(f.form.get());
  horizontal->SetBounds(0, 220, 200, 16);
  f.image->SetScrollBarVertical(vertical);
  f.image->SetScrollBarHorizontal(horizontal);
  f.image->Zoom(400, 100, 600, 300);
  EXPECT_EQ((std::vector<int>{vertical->Min(), vertical->Max(), vertical->SmallChange(),
                              vertical->LargeChange(), vertical->PageSize(), vertical->Position()}),
            (std::vector<int>{0, 500, 25, 125, 25, 100}));
  EXPECT_EQ((std::vector<int>{horizontal->Max(), horizontal->PageSize(), horizontal->Position()}),
            (std::vector<int>{1000, 50, 400}));
}

TEST(QarnImage, ABitmapIsShownAsAMetafileOfItsOwnSize) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 120, 120);
  auto* image = new TQarnImage(form.get());
  image->SetParent(form.get());
  image->SetBounds(0, 0, 96, 96);
  form->Show();
  TBitmap bitmap;
  bitmap.SetSize(96, 48);
  bitmap.Canvas()->Brush()->SetColor(clGreen);
  bitmap.Canvas()->FillRect(TRect(0, 0, 96, 48));
  TPicture picture;
  picture.SetGraphic(&bitmap);
  image->SetOriginalPicture(&picture);
  EXPECT_EQ(image->GetOriginalWidth(), 2540) << "one inch";
  EXPECT_EQ(image->GetOriginalHeight(), 1270);
  EXPECT_EQ(headless::PixelAt(*form, 48, 48), clGreen);
  EXPECT_EQ(headless::PixelAt(*form, 48, 10), clSilver);

  // An empty picture changes nothing.
  TPicture empty;
  image->SetOriginalPicture(&empty);
  EXPECT_EQ(image->GetOriginalWidth(), 2540);
}

}  // namespace
}  // namespace qarngrafica
