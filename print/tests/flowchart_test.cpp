// The flowchart editor driven by mouse events on the headless backend:
// creating, selecting, moving, resizing and linking boxes, the zones of the
// selected box, entering nested diagrams and the breadcrumb, read-only use.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/headless.h"
#include "platform/vcl/vcl.h"
#include "print/flowchart.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

// A 400 x 300 editor filling its form: the grid has cells of 10 pixels, so
// a coordinate snaps to the tens digit plus one (47 -> 41).
class FlowChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    form->SetColor(clWhite);
    chart = new TQarnFlowChart(form);
    chart->SetParent(form);
    chart->SetBounds(0, 0, 400, 300);
    label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(0, 280, 300, 20);
    chart->SetLabel(label);
    form->Show();
    headless::PixelAt(*form, 0, 0);  // the first paint sets the grid
  }
  // Deleting the form also frees the chart and the label, since both were created with it as their
  // owner; a test must not delete them itself.
  void TearDown() override { delete form; }
  // Plays a whole drag as press, two moves and release. The stop halfway gives the chart a move
  // event before the final position, and the shift state goes with all four events, so a modifier
  // counts as held from press to release.
  void Drag(int x1, int y1, int x2, int y2, TMouseButton button = mbLeft, TShiftState shift = {}) {
    headless::MouseDown(*form, x1, y1, button, shift);
    headless::MouseMove(*form, (x1 + x2) / 2, (y1 + y2) / 2, shift);
    headless::MouseMove(*form, x2, y2, shift);
    headless::MouseUp(*form, x2, y2, button, shift);
  }
  // CreateBox takes the kind from the chart's current box style, so the style is switched first
  // and put back afterwards. Without the reset, a later mouse drag in the same test would create
  // boxes of this kind instead of rectangles.
  clsBox* Add(const char* name, TRect r, const char* kind = "clsBoxRectangle") {
    chart->SetBoxStyle(kind);
    clsBox* b = chart->CreateBox(name, r, /*inChars=*/false);
    chart->SetBoxStyle("clsBoxRectangle");
    return b;
  }
  TForm* form;
  TQarnFlowChart* chart;
  TLabel* label;
};

TEST_F(FlowChartTest, LeftDragOnEmptySpaceCreatesASnappedBox) {
  Drag(100, 100, 40, 40);
  EXPECT_EQ(chart->GetBoxCount(), 0) << "an inverted band creates nothing";
  EXPECT_EQ(chart->BoxId(), 0);
  int changed = 0;
  // Counts the frame events from here on; creating a box with nothing selected must leave the
  // count at 0.
  chart->OnBoxFrameChanged = [&](TObject*, clsBox*) { ++changed; };
  Drag(47, 43, 103, 98);
  ASSERT_EQ(chart->GetBoxCount(), 1);
  clsBox* box = chart->GetBox(0);
  // Both corners snap on their own: 47 and 43 become 41, 103 becomes 101 and 98 becomes 91.
  EXPECT_EQ(box->Frame, TRect(41, 41, 101, 91));
  EXPECT_EQ(chart->BoxId(), 1);
  EXPECT_EQ(box->ShadowWidth, 4);
  EXPECT_EQ(box->ShadowColor, clSilver);
  EXPECT_EQ(chart->GetSelectedBox(), nullptr) << "a new box is not selected";
  EXPECT_EQ(changed, 0) << "no box was selected";
  EXPECT_EQ(chart->InputState(), qfcNothing);
  EXPECT_EQ(headless::PixelAt(*form, 70, 60), clAqua);

  // The handler can veto the new box. A refused box leaves the count as it was and uses up no id,
  // so BoxId stays 1.
  chart->OnAfterNewBox = [](TObject*, clsBox*, bool& cancel) { cancel = true; };
  Drag(200, 200, 260, 260);
  EXPECT_EQ(chart->GetBoxCount(), 1);
  EXPECT_EQ(chart->BoxId(), 1);
  // This handler replaces the one that cancelled and renames the box. The lookup at the end of the
  // test finds the box by that name, so the name set here is the one it is known by in the
  // diagram.
  chart->OnAfterNewBox = [](TObject*, clsBox* b, bool&) { b->Name = "nuovo"; };
  chart->SetBoxStyle("clsBoxNessuno");
  Drag(200, 200, 260, 260);
  EXPECT_EQ(chart->GetBoxCount(), 1) << "an unknown kind creates nothing";
  chart->SetBoxStyle("clsBoxRectangle");
  Drag(200, 200, 260, 260);
  EXPECT_NE(chart->GetBox("nuovo"), nullptr);
}

// Probes the border zones of a box from 10,10 to 110,60. On the right, x 104 is 6 from the edge
// and resizes while 103 moves; on the left, x 16 is also 6 from the edge but already moves. The
// far edges count as part of the box here, so 110,60 is still the south-east corner and x 111 is
// outside.
TEST_F(FlowChartTest, ZonesOfTheSelectedBox) {
  chart->SetSelectedBox(Add("A", TRect(10, 10, 110, 60)));
  struct Case {
    int x, y, zone;
  };
  const Case cases[] = {
      {12, 12, qfcResizeNW},  {60, 12, qfcResizeN}, {106, 12, qfcResizeNE}, {106, 35, qfcResizeE},
      {108, 58, qfcResizeSE}, {60, 55, qfcResizeS}, {12, 55, qfcResizeSW},  {12, 35, qfcResizeW},
      {60, 35, qfcMoveBox},   {17, 17, qfcMoveBox}, {103, 53, qfcMoveBox},  {110, 60, qfcResizeSE},
      {111, 35, qfcNothing},  {60, 9, qfcNothing},  {16, 35, qfcMoveBox},   {104, 35, qfcResizeE},
      {103, 35, qfcMoveBox},
  };
  for (const Case& c : cases) EXPECT_EQ(chart->CheckBoxMargin(c.x, c.y), c.zone) << c.x << "," << c.y;
  // Zones belong to the selected box alone: the point that gave qfcMoveBox above gives qfcNothing
  // once the selection is cleared.
  chart->SetSelectedBox(nullptr);
  EXPECT_EQ(chart->CheckBoxMargin(60, 35), qfcNothing);
}

TEST_F(FlowChartTest, DragsMoveAndResizeTheSelectedBox) {
  clsBox* a = Add("A", TRect(41, 41, 141, 101));
  int changed = 0;
  chart->OnBoxFrameChanged = [&](TObject*, clsBox* b) { changed += b == a; };
  headless::Click(*form, 90, 70);
  ASSERT_EQ(chart->GetSelectedBox(), a);
  Drag(90, 70, 150, 120);  // grabbed 49, 29 from the corner
  // The pointer keeps its grip on the box: 150 - 49 gives left 101 and 120 - 29 gives top 91, both
  // already on the grid. The size stays 100 x 60.
  EXPECT_EQ(a->Frame, TRect(101, 91, 201, 151));
  // One drag raises the event once, not once per mouse move, and the click that selected the box
  // raised none.
  EXPECT_EQ(changed, 1);
  Drag(198, 148, 250, 170);  // the bottom-right corner
  // Only the far corner follows the pointer, snapped from 250,170 to 251,171.
  EXPECT_EQ(a->Frame, TRect(101, 91, 251, 171));
  Drag(103, 120, 180, 120);  // the left edge past the right one keeps the width
  EXPECT_EQ(a->Frame.Left, 181);
  // The right edge stays at 251 while the left goes from 101 to 181, so the width shrinks from 150
  // by 80 to 70.
  EXPECT_EQ(a->Frame.Right - a->Frame.Left, 150 - 80);
}

TEST_F(FlowChartTest, AltStartsANewBoxOverAnExistingOne) {
  clsBox* a = Add("A", TRect(41, 41, 141, 101));
  chart->SetSelectedBox(a);
  // The drag starts inside the selected box, where it would normally move it. With Alt held it
  // draws a new box instead, drops the selection and leaves the old frame alone.
  Drag(60, 60, 120, 90, mbLeft, TShiftState{ssAlt});
  EXPECT_EQ(chart->GetBoxCount(), 2);
  EXPECT_EQ(chart->GetSelectedBox(), nullptr);
  EXPECT_EQ(a->Frame, TRect(41, 41, 141, 101));
}

TEST_F(FlowChartTest, RightDragLinksTheSelectedBoxOnce) {
  clsBox* a = Add("A", TRect(41, 41, 101, 91));
  clsBox* b = Add("B", TRect(201, 41, 261, 91));
  headless::Click(*form, 70, 60);
  ASSERT_EQ(chart->GetSelectedBox(), a);
  Drag(70, 60, 230, 60, mbRight);
  EXPECT_EQ(a->Links.Count(), 0) << "linking is off by default";
  chart->SetConnectBoxes(true);
  // The second identical drag adds no second link, because links are keyed by the target's name.
  Drag(70, 60, 230, 60, mbRight);
  Drag(70, 60, 230, 60, mbRight);
  Drag(70, 60, 300, 200, mbRight);  // onto empty space
  Drag(70, 60, 80, 70, mbRight);    // onto itself
  ASSERT_EQ(a->Links.Count(), 1);
  EXPECT_EQ(a->Links.GetItem(0), b);
  // A link is recorded at both ends: in Links of the source and in LinkedBy of the target.
  EXPECT_EQ(b->LinkedBy.GetItem(0), a);
  EXPECT_EQ(chart->GetBoxCount(), 2);
}

TEST_F(FlowChartTest, DoubleClicksWalkNestedDiagramsAndTheBreadcrumb) {
  EXPECT_STREQ(chart->GetLabelCaption().c_str(), "Main : ");
  Add("G0", TRect(41, 41, 141, 101), "clsBoxGroup");
  clsBox* opened = nullptr;
  chart->OnBoxDblClick = [&](TObject*, clsBox* b) { opened = b; };
  // A double click on a group does two things: it calls the handler and enters the group's own
  // diagram, which adds the group's name to the breadcrumb.
  headless::DoubleClick(*form, 90, 70);
  ASSERT_NE(opened, nullptr);
  EXPECT_STREQ(label->Caption().c_str(), "Main : G0 : ");
  Add("G1", TRect(201, 41, 301, 101), "clsBoxGroup");
  headless::DoubleClick(*form, 250, 70);
  EXPECT_STREQ(label->Caption().c_str(), "Main : G0 : G1 : ");
  EXPECT_EQ(chart->GetBoxCount(), 0);
  // Nothing lies under 350,250, and a double click on empty space goes up one level, from G1 back
  // to G0. The one box counted there is G1.
  headless::DoubleClick(*form, 350, 250);
  EXPECT_STREQ(label->Caption().c_str(), "Main : G0 : ");
  EXPECT_EQ(chart->GetBoxCount(), 1);
  chart->PreviousGraf();
  EXPECT_STREQ(chart->GetLabelCaption().c_str(), "Main : ");
  EXPECT_EQ(chart->CurrentGraf(), chart->RootGraf());
}

TEST_F(FlowChartTest, NestedDiagramPaintsTheParentPreview) {
  // The cast gives access to the group's Graf, which must be the very diagram the chart shows
  // after the double click.
  auto* g0 = dynamic_cast<clsBoxGroup*>(Add("G0", TRect(0, 0, 200, 150), "clsBoxGroup"));
  chart->SetPreviewLeft(300);
  chart->SetPreviewTop(200);
  chart->SetPreviewWidth(400);
  chart->SetPreviewHeight(275);
  headless::DoubleClick(*form, 100, 70);
  ASSERT_EQ(chart->CurrentGraf(), g0->Graf);
  // The parent's group fills most of the preview, scaled by half.
  EXPECT_EQ(headless::PixelAt(*form, 350, 237), clAqua);
  // This point lies inside G0 in the parent diagram, so white also shows that the parent is drawn
  // only in the preview and not underneath at full size.
  EXPECT_EQ(headless::PixelAt(*form, 100, 70), clWhite) << "the nested diagram is empty";
}

TEST_F(FlowChartTest, ReadOnlyMovesButCreatesAndLinksNothing) {
  clsBox* a = Add("A", TRect(41, 41, 101, 91));
  clsBox* b = Add("B", TRect(201, 41, 261, 91));
  chart->SetReadOnly(true);
  // Linking is switched on so that read-only mode is the only thing left that can stop the right
  // drag below; with the default the check would prove nothing.
  chart->SetConnectBoxes(true);
  headless::Click(*form, 70, 60);
  Drag(70, 60, 80, 70);
  // Grabbed 29, 19 from the corner, the box lands at 80 - 29 = 51 and 70 - 19 = 51 with its size
  // of 60 x 50 unchanged.
  EXPECT_EQ(a->Frame, TRect(51, 51, 111, 101));
  Drag(300, 200, 350, 250);
  EXPECT_EQ(chart->GetBoxCount(), 2);
  Drag(80, 70, 230, 60, mbRight);
  EXPECT_EQ(a->Links.Count(), 0);
  (void)b;
}

TEST_F(FlowChartTest, RemoveBoxAsksFirst) {
  clsBox* a = Add("A", TRect(41, 41, 101, 91));
  chart->SetSelectedBox(a);
  bool cancel = true;
  // The handler reads the local flag by reference, so changing the flag between the two calls
  // changes its answer without installing a new handler.
  chart->OnRemoveBox = [&](TObject*, clsBox*, bool& c) { c = cancel; };
  chart->RemoveBox();
  EXPECT_EQ(chart->GetBoxCount(), 1);
  cancel = false;
  chart->RemoveBox();
  EXPECT_EQ(chart->GetBoxCount(), 0);
  EXPECT_EQ(chart->GetSelectedBox(), nullptr);
}

TEST_F(FlowChartTest, AllineaXYFollowsGridSnapping) {
  int x = 47, y = 53;
  chart->AllineaXY(x, y);
  EXPECT_EQ(x, 41);
  EXPECT_EQ(y, 51);
  // With snapping off the coordinates pass through unchanged.
  chart->SetGridAlignTo(false);
  x = 47;
  y = 53;
  chart->AllineaXY(x, y);
  EXPECT_EQ(x, 47);
  EXPECT_EQ(y, 53);
}

TEST_F(FlowChartTest, DataRoundTripsTheCurrentDiagram) {
  Add("A", TRect(41, 41, 101, 91));
  clsConfig lines;
  chart->DataTo(lines);
  chart->ClearBoxes();
  // The empty count makes sure that the box found after DataFrom was rebuilt from the saved lines
  // and is not a leftover.
  EXPECT_EQ(chart->GetBoxCount(), 0);
  chart->DataFrom(lines);
  ASSERT_EQ(chart->GetBoxCount(), 1);
  EXPECT_EQ(chart->GetBox("A")->Frame, TRect(41, 41, 101, 91));
}

}  // namespace
}  // namespace qarngrafica
