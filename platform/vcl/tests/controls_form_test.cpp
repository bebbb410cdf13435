// A main window of tool bar, menu, action list and tree view worked by
// clicks and keys on the headless backend (control_form.h has the form
// and the steps; controls_form_x11_test.cpp works the same on X11).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/popup.h"
#include "platform/vcl/tests/control_form.h"
#include "platform/vcl/tests/fixture.h"

namespace vcl {
namespace {

using testform::TLessonForm;
using testform::TStep;

class ControlsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetHintPause(1000000);
    form = new TLessonForm(nullptr);
    form->Show();
  }
  void TearDown() override {
    TPopupWindow::CloseAll();
    delete form;
  }
  TLessonForm* form;
};

TEST_F(ControlsFormTest, ClicksAndKeysReachActionsMenusAndTheTree) {
  std::vector<std::string> expected;
  for (int i = 0; i < testform::kStepCount; ++i) {
    TStep s = testform::StepAt(*form, i);
    testform::DriveHeadless(*form, s);
    expected.insert(expected.end(), s.expect.begin(), s.expect.end());
    EXPECT_EQ(form->log, expected) << "after step " << i;
    if (form->log != expected) return;
  }
  EXPECT_EQ(testform::TreeShape(form->tree), testform::kShapeAfter);
  EXPECT_TRUE(form->zoom_button->Down());

  // A disabled or hidden action does not answer its shortcut.
  form->log.clear();
  form->run->SetEnabled(false);
  form->stop->SetVisible(false);
  headless::Key(*form, VK_F9);
  headless::Key(*form, VK_F7);
  headless::Key(*form, VK_F3);
  EXPECT_EQ(form->log, (std::vector<std::string>{"zoom executed"}));
  EXPECT_FALSE(form->run_button->Enabled());
}

}  // namespace
}  // namespace vcl
