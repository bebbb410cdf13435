// The diagram window on a real X server (run under xvfb-run): a box drawn
// by dragging the pointer through the X test extension, moved by a second
// drag, linked to another by a right drag, and removed with the Delete key.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/tests/dialog_script.h"
#include "platform/vcl/tests/x11_support.h"
#include "print/program/flowchart_form.h"

namespace qarngrafica {
namespace {

using namespace vcl;

class FlowChartWindowTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    path = testing::TempDir() + "flowchart_window_test.txt";
    std::remove(path.c_str());
    form = std::make_unique<TFlowChartForm>(nullptr, AnsiString(path));
    form->SetBounds(40, 40, 640, 480);
    form->Show();
    ASSERT_TRUE(x11::WaitMapped(*form, 3000));
    Settle();
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  void TearDown() override {
    form.reset();
    std::remove(path.c_str());
    X11Fixture::TearDown();
  }
  // A drag with the real pointer between two points of the editor.
  void Drag(TPoint from, TPoint to, unsigned button = 1) {
    TQarnFlowChart* chart = form->Chart();
    TPoint a = chart->ClientToScreen(from), b = chart->ClientToScreen(to);
    MoveTo(a.x, a.y);
    Settle();
    Button(button, /*down=*/true);
    Settle();
    for (int step = 1; step <= 4; ++step) {
      MoveTo(a.x + (b.x - a.x) * step / 4, a.y + (b.y - a.y) * step / 4);
      Settle();
    }
    Button(button, /*down=*/false);
    Settle();
  }

  void Click(TPoint at) {
    TPoint p = form->Chart()->ClientToScreen(at);
    ClickAt(p.x, p.y);
    Settle();
  }

  std::string path;
  std::unique_ptr<TFlowChartForm> form;
};

TEST_F(FlowChartWindowTest, DragDrawsMovesAndLinksBoxesAndDeleteRemoves) {
  TQarnFlowChart* chart = form->Chart();
  Drag(TPoint(105, 85), TPoint(205, 165));
  ASSERT_EQ(chart->GetBoxCount(), 1);
  clsBox* first = chart->GetBox(0);
  EXPECT_STREQ(first->Name.c_str(), "B1");
  const vcl::TRect made = first->Frame;
  clsGraf* graf = chart->CurrentGraf();
  EXPECT_EQ(made, vcl::TRect(graf->SnapX(105), graf->SnapY(85), graf->SnapX(205), graf->SnapY(165)));

  // Select it, then drag from its middle: it follows the pointer.
  Click(TPoint(150, 120));
  ASSERT_EQ(chart->GetSelectedBox(), first);
  Drag(TPoint(150, 120), TPoint(250, 120));
  EXPECT_EQ(first->Frame.Left, made.Left + 100);
  EXPECT_EQ(first->Frame.Top, made.Top);

  Drag(TPoint(405, 85), TPoint(505, 165));
  ASSERT_EQ(chart->GetBoxCount(), 2);
  Click(TPoint(250, 120));  // making the second box dropped the selection
  ASSERT_EQ(chart->GetSelectedBox(), first);
  Drag(TPoint(250, 120), TPoint(450, 120), /*button=*/3);
  ASSERT_EQ(first->Links.Count(), 1);
  EXPECT_EQ(first->Links.GetItem(0), chart->GetBox(1));

  xt::Key(display, "Delete");
  ASSERT_TRUE(RunUntil([&] { return chart->GetBoxCount() == 1; }));
  EXPECT_EQ(chart->GetBox(0)->LinkedBy.Count(), 0);
  xt::Key(display, "s");
  ASSERT_TRUE(RunUntil([&] { return form->Message().Pos("Salvato") != 0; }));
}

// Esc with a box drawn since the save: the question on the screen, answered
// with keys. Return takes the default, No, and the window stays; Shift+Tab
// goes back to Yes, and the window closes without writing.
TEST_F(FlowChartWindowTest, EscAsksInABoxBeforeItLosesADrawnBox) {
  SetDialogService(&FormDialogs());
  Drag(TPoint(105, 85), TPoint(205, 165));
  ASSERT_EQ(form->Chart()->GetBoxCount(), 1);
  auto answer = [this](bool yes) {
    return Script({[this] {
                     ASSERT_TRUE(x11::WaitMapped(Box(), 3000));
                     xt::Focus(display, x11::WindowOf(Box()));
                   },
                   [this, yes] {
                     if (yes) {
                       xt::KeyState(display, "Shift_L", true);
                       xt::Key(display, "Tab");
                       xt::KeyState(display, "Shift_L", false);
                     }
                     xt::Key(display, "Return");
                   }});
  };
  {
    auto guard = answer(/*yes=*/false);
    xt::Key(display, "Escape");
    Settle();
  }
  EXPECT_TRUE(form->IsShown());
  {
    auto guard = answer(/*yes=*/true);
    xt::Focus(display, x11::WindowOf(*form));
    xt::Key(display, "Escape");
    ASSERT_TRUE(RunUntil([&] { return !form->IsShown(); }));
  }
  FILE* written = std::fopen(path.c_str(), "r");
  EXPECT_EQ(written, nullptr);
  if (written) std::fclose(written);
  SetDialogService(nullptr);
}

}  // namespace
}  // namespace qarngrafica

#include "platform/vcl/tests/x11_support_impl.h"
