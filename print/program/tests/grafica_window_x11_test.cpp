// The grafica window on a real X server (run under xvfb-run): a control
// dragged from the palette with the pointer, picked, sized by its handle on
// the grid and moved; the drawing zoomed by a drag and shown whole again by
// a click.
#include <gtest/gtest.h>

#include "platform/vcl/tests/x11_support.h"
#include "print/program/grafica_form.h"

namespace qarngrafica {
namespace {

using namespace vcl;

class GraficaWindowTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    form = std::make_unique<TGraficaForm>(nullptr, "grafica_x11.pdf");
    form->SetBounds(0, 0, 900, 640);
    form->Show();
    ASSERT_TRUE(x11::WaitMapped(*form, 3000));
    Settle();
  }
  void TearDown() override {
    form.reset();
    X11Fixture::TearDown();
  }
  // A drag with the left button from one point to another of control c
  // (client coordinates), in steps as a hand moves.
  void Drag(TControl* c, TPoint from, TPoint to) {
    TPoint a = c->ClientToScreen(from), b = c->ClientToScreen(to);
    MoveTo(a.x, a.y);
    Settle();
    Button(1, /*down=*/true);
    Settle();
    for (int i = 1; i <= 4; ++i) {
      MoveTo(a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4);
      Settle();
    }
    Button(1, /*down=*/false);
    Settle();
  }
  void Click(TControl* c, TPoint p) {
    TPoint s = c->ClientToScreen(p);
    ClickAt(s.x, s.y);
    Settle();
  }
  std::unique_ptr<TGraficaForm> form;
};

TEST_F(GraficaWindowTest, AControlIsDroppedPickedSizedAndMoved) {
  QarnDesigner* surface = form->Designer();
  TControl* palette = form->Palette();
  // The button prototype is the third on the palette.
  TPoint button(40, 8 + 2 * 32 + 10);
  TPoint target = palette->ScreenToClient(surface->ClientToScreen(TPoint(80, 80)));
  Drag(palette, button, target);
  ASSERT_EQ(surface->ControlCount(), 2) << "the sizer and the new button";
  TControl* made = surface->Controls(1);
  EXPECT_EQ(made->ClassName(), "TButton");
  EXPECT_FALSE(made->Enabled());

  made->SetBounds(80, 80, 80, 24);
  Click(surface, TPoint(90, 90));
  TQarnSizer* sizer = surface->GetSizer();
  ASSERT_TRUE(sizer->Visible());
  EXPECT_EQ(sizer->GetLinkedControl(), made);
  Drag(sizer, TPoint(79, 23), TPoint(79 + 27, 23 + 20));
  EXPECT_EQ((std::vector<int>{made->Width(), made->Height()}), (std::vector<int>{104, 40}))
      << "snapped down to the grid of 8";
  Drag(sizer, TPoint(50, 20), TPoint(50 + 45, 20 + 30));
  EXPECT_EQ((std::vector<int>{made->Left(), made->Top()}), (std::vector<int>{120, 104}));
}

TEST_F(GraficaWindowTest, TheDrawingZoomsByADragAndAClickShowsItWhole) {
  TQarnImage* image = form->Image();
  const std::vector<int> whole{image->ZoomLeft(), image->ZoomTop(), image->ZoomRight(), image->ZoomBottom()};
  Drag(image, TPoint(100, 50), TPoint(200, 150));
  EXPECT_LT(image->ZoomRight() - image->ZoomLeft(), (whole[2] - whole[0]) / 2);
  Click(image, TPoint(30, 30));
  EXPECT_EQ((std::vector<int>{image->ZoomLeft(), image->ZoomTop(), image->ZoomRight(), image->ZoomBottom()}),
            whole);
}

}  // namespace
}  // namespace qarngrafica

#include "platform/vcl/tests/x11_support_impl.h"
