// Panels, splitters, shapes, paint boxes and anchors on the headless backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Lays out and draws controls on a white 400 x 200 form that is already shown, then checks bounds
// rectangles or single pixels read back from it. The controls are owned by the form, so deleting
// it in TearDown also frees those a test has left alive. Mouse and pixel positions count from the
// form's corner, while a control's bounds count from its parent's, so a pixel check adds the two
// offsets.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 200);
    form->SetColor(clWhite);
    form->Show();
  }
  void TearDown() override { delete form; }
  TForm* form;
};

TEST_F(LayoutTest, PanelBevelsAndBorderInsetItsAlignedChildren) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 200, 100);
  panel->SetColor(clYellow);
  panel->SetBevelInner(bvLowered);
  panel->SetBorderWidth(3);
  auto* inside = new TPanel(form);
  inside->SetParent(panel);
  inside->SetAlign(alClient);
  // The inset is outer bevel 1 + border 3 + inner bevel 1 = 5 on every side; without the outer
  // bevel it is 4.
  EXPECT_EQ(inside->BoundsRect(), TRect(5, 5, 195, 95));
  panel->SetBevelOuter(bvNone);
  EXPECT_EQ(inside->BoundsRect(), TRect(4, 4, 196, 96));
  panel->SetBevelOuter(bvRaised);
  // The child covers the panel's middle, so it must be hidden before the caption pixels can be
  // read.
  inside->Hide();
  // Raised outside (light top-left, dark bottom-right), the border in the
  // panel's colour, lowered inside.
  EXPECT_EQ(headless::PixelAt(*form, 10, 10), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(headless::PixelAt(*form, 209, 109), ColorToRGB(clBtnShadow));
  EXPECT_EQ(headless::PixelAt(*form, 12, 12), clYellow);
  // Across the panel, which starts at x = 10: column 10 is the outer bevel, 11 to 13 the border,
  // 14 the inner bevel. On the right the inner bevel is column 205 and the outer one 209.
  EXPECT_EQ(headless::PixelAt(*form, 14, 50), ColorToRGB(clBtnShadow));
  EXPECT_EQ(headless::PixelAt(*form, 205, 50), ColorToRGB(clBtnHighlight));
  // The caption sits in the middle.
  panel->SetCaption("Attendi");
  // Counts pixels that differ from the panel's colour around its centre (110, 60). A minimum is
  // enough, as the exact number depends on the font.
  int inked = 0;
  for (int x = 60; x < 160; ++x)
    for (int y = 50; y < 70; ++y) inked += headless::PixelAt(*form, x, y) != clYellow;
  EXPECT_GT(inked, 20);
  EXPECT_EQ(headless::PixelAt(*form, 30, 30), clYellow);
}

TEST_F(LayoutTest, SplitterResizesTheControlBesideItWithinItsLimits) {
  auto* left = new TPanel(form);
  left->SetParent(form);
  left->SetAlign(alLeft);
  left->SetWidth(100);
  auto* splitter = new TSplitter(form);
  splitter->SetParent(form);
  // Left 100 is the panel's right edge. The drags below start from there, so the position is
  // asserted first.
  splitter->SetLeft(100);
  auto* rest = new TPanel(form);
  rest->SetParent(form);
  rest->SetAlign(alClient);
  ASSERT_EQ(splitter->Left(), 100);
  EXPECT_EQ(splitter->Cursor(), crHSplit);
  struct Case {
    int to;
    int width;
  };
  // 400 less MinSize 30 for the rest, less the splitter's 3: at most 367;
  // below MinSize the panel snaps shut.
  const Case cases[] = {{151, 150}, {380, 367}, {60, 59}, {20, 0}};
  // The cases build on one another. The grab is one pixel inside the splitter, so the width asked
  // for is c.to - 1: 150, then 379 cut to 367, then 59, then 19, which is under 30 and closes the
  // panel.
  for (const Case& c : cases) {
    int from = splitter->Left() + 1;
    headless::MouseDown(*form, from, 50);
    headless::MouseMove(*form, c.to, 50);
    headless::MouseUp(*form, c.to, 50);
    EXPECT_EQ(left->Width(), c.width) << "dragged to " << c.to;
    EXPECT_EQ(splitter->Left(), c.width);
    EXPECT_EQ(rest->Left(), c.width + 3);
  }
  // A closed panel still lies beside its splitter.
  headless::MouseDown(*form, 1, 50);
  headless::MouseMove(*form, 81, 50);
  headless::MouseUp(*form, 81, 50);
  // The splitter stood at 0 and was grabbed at 1, so dragging to 81 opens the panel to 80.
  EXPECT_EQ(left->Width(), 80);
  splitter->SetAlign(alTop);
  EXPECT_EQ(splitter->Cursor(), crVSplit);
}

TEST_F(LayoutTest, ShapesFillTheirFigureWithinTheBounds) {
  struct Case {
    TShapeType shape;
    TPoint corner;  // inside the bounds, outside the figure (-1: inside)
    TPoint centre;
  };
  // Points are relative to the shape's 100 x 40 bounds. The circle is 40 across and spans x 30 to
  // 70, so (20, 20) lies outside it, while the ellipse would cover that point.
  const Case cases[] = {
      {stRectangle, TPoint(-1, -1), TPoint(50, 20)},
      {stEllipse, TPoint(2, 2), TPoint(50, 20)},
      {stCircle, TPoint(20, 20), TPoint(50, 20)},  // centred, as wide as high
      {stRoundRect, TPoint(0, 0), TPoint(50, 20)},
  };
  for (const Case& c : cases) {
    auto* shape = new TShape(form);
    shape->SetParent(form);
    shape->SetBounds(100, 100, 100, 40);
    shape->SetShape(c.shape);
    shape->Brush()->SetColor(clRed);
    shape->Pen()->SetColor(clBlue);
    EXPECT_EQ(headless::PixelAt(*form, 100 + c.centre.x, 100 + c.centre.y), clRed) << c.shape;
    if (c.corner.x >= 0) {
      EXPECT_EQ(headless::PixelAt(*form, 100 + c.corner.x, 100 + c.corner.y), clWhite) << c.shape;
    }
    if (c.shape == stRectangle) {
      // The outline lies within the bounds: the last pixel is 100 + 100 - 1 = 199 across and 100 +
      // 40 - 1 = 139 down.
      EXPECT_EQ(headless::PixelAt(*form, 100, 100), clBlue);
      EXPECT_EQ(headless::PixelAt(*form, 199, 139), clBlue);
      // Without a pen the brush reaches the edges.
      shape->Pen()->SetStyle(psClear);
      EXPECT_EQ(headless::PixelAt(*form, 100, 100), clRed);
    }
    // Every shape uses the same bounds, so one left behind would show through the next one's white
    // corner.
    delete shape;
  }
}

TEST_F(LayoutTest, PaintBoxPaintsThroughItsHandlerWithItsColourAndFont) {
  auto* box = new TPaintBox(form);
  box->SetParent(form);
  box->SetBounds(20, 20, 50, 50);
  box->SetColor(clGreen);
  box->Font()->SetColor(clNavy);
  TColor seenFont = 0;
  box->OnPaint = [&](TObject*) {
    TCanvas* c = box->Canvas();
    seenFont = c->Font()->Color();
    c->FillRect(TRect(0, 0, 10, 10));
  };
  // Form pixel 25 is pixel 5 of the box, inside the filled square; 35 is pixel 15, outside it. The
  // box's colour only sets the brush the handler starts with and does not fill the box.
  EXPECT_EQ(headless::PixelAt(*form, 25, 25), clGreen);
  EXPECT_EQ(headless::PixelAt(*form, 35, 35), clWhite);
  EXPECT_EQ(seenFont, clNavy);
}

TEST_F(LayoutTest, AnchorsKeepDistancesWhenTheParentIsResized) {
  struct Case {
    TAnchors anchors;
    TRect after;  // the parent goes from 400 x 200 to 500 x 260
  };
  // The parent grows by 100 x 60. Right and bottom anchors move the child by that much, opposite
  // anchors stretch it, and with neither left nor right it moves by half the growth, 50 to 100.
  const Case cases[] = {
      {{akLeft, akTop}, TRect(50, 40, 150, 80)},
      {{akRight, akBottom}, TRect(150, 100, 250, 140)},
      {{akLeft, akTop, akRight, akBottom}, TRect(50, 40, 250, 140)},
      {{akTop}, TRect(100, 40, 200, 80)},
  };
  for (const Case& c : cases) {
    // The expected rectangles count from this size, so the form returns to it before the next
    // child is placed.
    form->SetBounds(0, 0, 400, 200);
    auto* child = new TPanel(form);
    child->SetParent(form);
    child->SetBounds(50, 40, 100, 40);
    child->SetAnchors(c.anchors);
    form->SetBounds(0, 0, 500, 260);
    EXPECT_EQ(child->BoundsRect(), c.after);
    // Shrinking past the control and growing back keeps the distances.
    form->SetBounds(0, 0, 100, 50);
    // At width 100 the fully anchored child would be 100 - 50 - 250 = -200 wide, so its distances
    // cannot be worked out again from the shrunken bounds.
    form->SetBounds(0, 0, 500, 260);
    EXPECT_EQ(child->BoundsRect(), c.after);
    delete child;
  }
}

TEST_F(LayoutTest, ZOrderDecidesWhatIsPaintedOnTop) {
  auto* under = new TPanel(form);
  under->SetParent(form);
  under->SetBounds(0, 0, 50, 50);
  under->SetColor(clBlue);
  auto* over = new TPanel(form);
  over->SetParent(form);
  over->SetBounds(0, 0, 50, 50);
  over->SetColor(clRed);
  // With equal bounds, the control that got its parent last lies on top.
  EXPECT_EQ(headless::PixelAt(*form, 25, 25), clRed);
  over->SendToBack();
  EXPECT_EQ(headless::PixelAt(*form, 25, 25), clBlue);
  over->BringToFront();
  EXPECT_EQ(headless::PixelAt(*form, 25, 25), clRed);
}

}  // namespace
}  // namespace vcl
