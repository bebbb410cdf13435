// The sizing handle (grid, grab regions, moving and sizing its control) and
// the form-design surface (dropping, picking, moving and sizing controls,
// drawing shapes), driven by mouse events as a user works them.
#include "print/qarn_designer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/buttons.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/page_control.h"
#include "platform/vcl/vcl.h"
#include "print/qarn_sizer.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

std::vector<int> Bounds(const TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }

TEST(QarnSizer, GridSnapsDownAndRefusesSizesBelowOne) {
  TQarnSizer sizer(nullptr);
  struct Case {
    int grid, value, snapped;
  };
  const Case cases[] = {{8, 37, 32},  {8, 40, 40}, {8, 7, 0},  {8, -5, 0},
                        {8, -13, -8}, {1, 37, 37}, {5, 37, 35}};
  for (const Case& c : cases) {
    sizer.SetGridSize(c.grid);
    EXPECT_EQ(sizer.Grid(c.value), c.snapped) << "grid " << c.grid << " value " << c.value;
  }
  sizer.SetGridSize(8);
  for (int bad : {0, -3}) {
    sizer.SetGridSize(bad);
    EXPECT_EQ(sizer.GetGridSize(), 8) << bad;
  }
  sizer.SetGridSize(1);
  sizer.SetGridSize(4);
  EXPECT_EQ(sizer.GetGridSize(), 4) << "the grid can change again after any accepted size";

  for (int bad : {100, 0, -1}) {
    sizer.SetSize(bad);
    EXPECT_EQ(sizer.GetSize(), 5) << bad;
  }
  sizer.SetSize(12);
  EXPECT_EQ(sizer.GetSize(), 12);
}

TEST(QarnSizer, GrabRegionsOfTheBand) {
  TQarnSizer sizer(nullptr);
  sizer.SetBounds(0, 0, 100, 60);
  struct Case {
    int x, y, region;
  };
  const Case cases[] = {{0, 0, 1},   {5, 5, 1},   {6, 5, 2},   {50, 0, 2},  {94, 0, 2},
                        {95, 5, 3},  {5, 6, 8},   {6, 6, 0},   {50, 30, 0}, {95, 30, 4},
                        {99, 54, 4}, {99, 55, 5}, {50, 59, 6}, {0, 59, 7},  {5, 55, 7}};
  for (const Case& c : cases) EXPECT_EQ(sizer.Direction(c.x, c.y), c.region) << c.x << "," << c.y;
}

// A form holding a panel with a button inside, and the sizer on the form.
struct SizerForm {
  SizerForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(40, 30, 300, 200);
    panel->SetBevelOuter(bvNone);
    button = new TButton(form.get());
    button->SetParent(panel);
    button->SetBounds(16, 24, 80, 40);
    sizer = new TQarnSizer(form.get());
    sizer->SetParent(form.get());
    form->Show();
    sizer->SetLinkedControl(button);
  }
  // A drag on the sizer from (x1, y1) to (x2, y2), form coordinates.
  void Drag(int x1, int y1, int x2, int y2) {
    headless::MouseDown(*form, x1, y1);
    headless::MouseMove(*form, x2, y2);
    headless::MouseUp(*form, x2, y2);
  }
  std::unique_ptr<TForm> form;
  TPanel* panel;
  TButton* button;
  TQarnSizer* sizer;
};

TEST(QarnSizer, LiesOverItsControlAndMovesAndSizesItOnTheGrid) {
  SizerForm f;
  EXPECT_EQ(Bounds(f.sizer), (std::vector<int>{56, 54, 80, 40})) << "the button's place on the form";
  EXPECT_EQ(f.sizer->GetLinkedControl(), f.button);

  // The right edge dragged to x 37 inside the handle: width 32 on grid 8.
  f.Drag(56 + 78, 54 + 20, 56 + 37, 54 + 20);
  EXPECT_EQ(Bounds(f.sizer), (std::vector<int>{56, 54, 32, 40}));
  EXPECT_EQ(Bounds(f.button), (std::vector<int>{16, 24, 32, 40}));

  f.sizer->SetGridSize(1);
  f.Drag(56 + 31, 54 + 20, 56 + 37, 54 + 20);
  EXPECT_EQ(f.button->Width(), 37);

  // The left edge dragged past the right one: width 1, never negative.
  f.sizer->SetGridSize(8);
  f.Drag(56 + 1, 54 + 20, 56 + 200, 54 + 20);
  EXPECT_EQ(f.sizer->Width(), 1);
  EXPECT_EQ(f.button->Width(), 1);

  // The bottom-right corner, then the whole handle, which snaps its
  // top-left corner to the grid of the form.
  f.sizer->SetBounds(56, 54, 80, 40);
  f.Drag(56 + 79, 54 + 39, 56 + 90, 54 + 70);
  EXPECT_EQ(Bounds(f.sizer), (std::vector<int>{56, 54, 88, 64}));
  f.Drag(56 + 40, 54 + 30, 56 + 40 + 30, 54 + 30 + 21);
  EXPECT_EQ(Bounds(f.sizer), (std::vector<int>{80, 72, 88, 64}));
  EXPECT_EQ(Bounds(f.button), (std::vector<int>{40, 42, 88, 64})) << "in the panel's coordinates";
}

TEST(QarnSizer, ThePointerShowsTheRegionAndTheLinkLetsGo) {
  SizerForm f;
  struct Case {
    int x, y;
    TCursor cursor;
  };
  const Case cases[] = {{1, 1, crSizeNWSE},  {40, 1, crSizeNS},   {78, 1, crSizeNESW}, {78, 20, crSizeWE},
                        {40, 20, crSizeAll}, {1, 38, crSizeNESW}, {78, 38, crSizeNWSE}};
  for (const Case& c : cases) {
    headless::MouseMove(*f.form, 56 + c.x, 54 + c.y);
    EXPECT_EQ(headless::WindowCursor(*f.form), c.cursor) << c.x << "," << c.y;
  }
  f.sizer->DeleteLinkedControl();
  EXPECT_EQ(f.sizer->GetLinkedControl(), nullptr);
  EXPECT_FALSE(f.sizer->Visible());
  EXPECT_EQ(f.panel->ControlCount(), 0);

  auto* other = new TButton(f.form.get());
  other->SetParent(f.panel);
  f.sizer->SetLinkedControl(other);
  delete other;
  EXPECT_EQ(f.sizer->GetLinkedControl(), nullptr) << "a destroyed control is forgotten";
}

// A design surface and, beside it, a palette of prototype controls that
// drag themselves.
struct DesignForm {
  DesignForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 600, 400);
    surface = new QarnDesigner(form.get());
    surface->SetParent(form.get());
    surface->SetBounds(100, 0, 500, 400);
    surface->SetColor(clWhite);
    label = Prototype(new TLabel(form.get()), 10);
    panel = Prototype(new TPanel(form.get()), 40);
    box = Prototype(new TPaintBox(form.get()), 80);
    pages = Prototype(new TPageControl(form.get()), 110);
    form->Show();
  }
  template <class T>
  T* Prototype(T* c, int top) {
    c->SetParent(form.get());
    c->SetBounds(10, top, 60, 20);
    c->SetDragMode(dmAutomatic);
    return c;
  }
  // Drags from one form point to another, through a middle point.
  void Drag(TPoint from, TPoint to, TMouseButton button = mbLeft) {
    headless::MouseDown(*form, from.x, from.y, button);
    headless::MouseMove(*form, (from.x + to.x) / 2, (from.y + to.y) / 2);
    headless::MouseMove(*form, to.x, to.y);
    headless::MouseUp(*form, to.x, to.y, button);
  }
  std::vector<TControl*> Placed() const {
    std::vector<TControl*> placed;
    for (int i = 0; i < surface->ControlCount(); ++i)
      if (surface->Controls(i) != surface->GetSizer()) placed.push_back(surface->Controls(i));
    return placed;
  }
  std::unique_ptr<TForm> form;
  QarnDesigner* surface;
  TLabel* label;
  TPanel* panel;
  TPaintBox* box;
  TPageControl* pages;
};

TEST(QarnDesigner, ADroppedControlIsPickedMovedAndSizedByMouse) {
  DesignForm f;
  TQarnSizer* sizer = f.surface->GetSizer();
  ASSERT_NE(sizer, nullptr);
  EXPECT_FALSE(sizer->Visible());
  EXPECT_EQ(sizer->GetGridSize(), 8);

  f.Drag(TPoint(20, 15), TPoint(100 + 50, 60));
  std::vector<TControl*> placed = f.Placed();
  ASSERT_EQ(placed.size(), 1u);
  auto* label = dynamic_cast<TLabel*>(placed[0]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Caption(), "Etichetta");
  EXPECT_TRUE(label->Transparent());
  EXPECT_EQ(label->Owner(), f.surface) << "a plain label belongs to the control it was dropped on";
  EXPECT_EQ((std::vector<int>{label->Left(), label->Top()}), (std::vector<int>{50, 60}));
  EXPECT_FALSE(label->Enabled());
  EXPECT_TRUE(sizer->Enabled());

  // A left click on it puts the sizer round it; a drag of the sizer's
  // bottom-right corner sizes it on the grid, a drag inside moves it.
  label->SetBounds(48, 64, 80, 24);
  headless::Click(*f.form, 100 + 60, 70);
  EXPECT_TRUE(sizer->Visible());
  EXPECT_EQ(sizer->GetLinkedControl(), label);
  EXPECT_EQ(Bounds(sizer), (std::vector<int>{48, 64, 80, 24}));
  f.Drag(TPoint(100 + 48 + 79, 64 + 23), TPoint(100 + 48 + 101, 64 + 45));
  EXPECT_EQ(Bounds(label), (std::vector<int>{48, 64, 96, 40}));
  f.Drag(TPoint(100 + 48 + 40, 64 + 20), TPoint(100 + 48 + 40 + 50, 64 + 20 + 33));
  EXPECT_EQ(Bounds(label), (std::vector<int>{96, 96, 96, 40}));

  // A right press over it leaves the sizer where it is; a left press on
  // empty space hides it.
  sizer->SetLinkedControl(nullptr);
  headless::MouseDown(*f.form, 100 + 100, 110, mbRight);
  headless::MouseUp(*f.form, 100 + 100, 110, mbRight);
  EXPECT_EQ(sizer->GetLinkedControl(), nullptr);
  headless::Click(*f.form, 100 + 400, 300);
  EXPECT_FALSE(sizer->Visible());
}

TEST(QarnDesigner, DropsMoveControlsOnTheSurfaceAndMakeOnlyKnownKinds) {
  DesignForm f;
  f.Drag(TPoint(20, 45), TPoint(100 + 20, 20));
  ASSERT_EQ(f.Placed().size(), 1u);
  auto* panel = dynamic_cast<TPanel*>(f.Placed()[0]);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(Bounds(panel), (std::vector<int>{20, 20, 500, 500}));
  EXPECT_EQ(panel->Owner(), f.form.get());

  // A label dropped on the placed panel goes into it.
  f.Drag(TPoint(20, 15), TPoint(100 + 70, 50));
  ASSERT_EQ(panel->ControlCount(), 1);
  TControl* inner = panel->Controls(0);
  EXPECT_EQ((std::vector<int>{inner->Left(), inner->Top()}), (std::vector<int>{50, 30}));

  // A class the surface does not make creates nothing, but the children
  // are disabled again, all but the sizer.
  panel->SetEnabled(true);
  f.Drag(TPoint(20, 85), TPoint(100 + 10, 10));
  EXPECT_EQ(f.Placed().size(), 1u);
  EXPECT_FALSE(panel->Enabled());
  EXPECT_TRUE(f.surface->GetSizer()->Enabled());

  // A page control comes with three sheets of its own.
  f.Drag(TPoint(20, 115), TPoint(100 + 10, 10));
  ASSERT_EQ(f.Placed().size(), 2u);
  auto* made = dynamic_cast<TPageControl*>(f.Placed()[1]);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->PageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(made->Pages(i)->Owner(), made);
    EXPECT_EQ(made->Pages(i)->Parent(), made);
    EXPECT_EQ(made->Pages(i)->Align(), alClient);
  }
  made->SetLeft(300);

  // A control already on the surface is moved, not copied.
  auto* own = new TButton(f.form.get());
  own->SetParent(f.surface);
  own->SetBounds(0, 0, 60, 20);
  own->SetDragMode(dmAutomatic);
  own->BringToFront();
  f.Drag(TPoint(100 + 10, 10), TPoint(100 + 10, 380));
  EXPECT_EQ(f.Placed().size(), 3u);
  EXPECT_EQ((std::vector<int>{own->Left(), own->Top()}), (std::vector<int>{10, 380}));
}

TEST(QarnDesigner, ARubberBandOnEmptySpaceBecomesAShape) {
  DesignForm f;
  f.surface->SetGridSize(10);
  f.Drag(TPoint(100 + 20, 30), TPoint(100 + 97, 83));
  ASSERT_EQ(f.Placed().size(), 1u);
  auto* shape = dynamic_cast<TShape*>(f.Placed()[0]);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(Bounds(shape), (std::vector<int>{20, 30, 77, 53})) << "the release point, not the grid";
  EXPECT_FALSE(shape->Enabled());

  // Dragged up and to the left, the shape still covers the band.
  f.Drag(TPoint(100 + 300, 300), TPoint(100 + 250, 260));
  ASSERT_EQ(f.Placed().size(), 2u);
  EXPECT_EQ(Bounds(f.Placed()[1]), (std::vector<int>{250, 260, 50, 40}));

  // A press without a move draws nothing; the right button draws nothing.
  headless::Click(*f.form, 100 + 400, 50);
  f.Drag(TPoint(100 + 400, 50), TPoint(100 + 450, 90), mbRight);
  EXPECT_EQ(f.Placed().size(), 2u);
}

}  // namespace
}  // namespace qarngrafica
