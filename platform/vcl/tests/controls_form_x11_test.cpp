// The main window of control_form.h in a real window on an X server (run
// under xvfb-run), worked with synthesised input: the same steps give the
// same log as on the headless backend, and the screen shows what the
// headless backend draws. Also tooltips and the screen cursor as the
// server shows them.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/popup.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/control_form.h"
#include "platform/vcl/tests/x11_support.h"

extern char** environ;

namespace vcl::xq {
// The image of the pointer as the server shows it now (XFixes), as ARGB
// pixels; empty when the server cannot tell.
std::vector<unsigned long> CursorImage(_XDisplay* d);
}  // namespace vcl::xq

namespace vcl {
namespace {

using testform::TLessonForm;
using testform::TStep;

// Runs this test program again without a display, to draw the form
// headless after the same steps into path. Returns whether it succeeded.
bool RenderHeadless(const std::string& path) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("QARN_BACKEND=", 0) != 0) env.push_back(v);
  }
  env.push_back("QARN_BACKEND=headless");
  env.push_back("QARN_RENDER_TO=" + path);
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=ControlsFormRender.*";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The picture of the form after the steps, drawn headless (in the child).
TEST(ControlsFormRender, WritesTheHeadlessPicture) {
  const char* path = std::getenv("QARN_RENDER_TO");
  if (!path) GTEST_SKIP() << "run by ControlsFormX11Test in a child process";
  Application->SetHintPause(1000000);
  TLessonForm form(nullptr);
  form.Show();
  for (int i = 0; i < testform::kStepCount; ++i) testform::DriveHeadless(form, testform::StepAt(form, i));
  TPoint rest = form.ScreenToClient(testform::RestPoint(form));
  headless::MouseMove(form, rest.x, rest.y);
  TMemoryStream png;
  headless::Snapshot(form)->SaveToPngStream(png);
  png.SaveToFile(path);
}

class ControlsFormX11Test : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    Application->SetHintPause(1000000);
    form = new TLessonForm(nullptr);
    forms.push_back(form);
    ShowAndSettle(form);
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  void TearDown() override {
    TPopupWindow::CloseAll();
    X11Fixture::TearDown();
  }
  void Drive(const TStep& s) {
    switch (s.kind) {
      case TStep::kClick: ClickAt(s.at.x, s.at.y); break;
      case TStep::kDoubleClick:
        ClickAt(s.at.x, s.at.y);
        ClickAt(s.at.x, s.at.y);
        break;
      case TStep::kRightClick: ClickAt(s.at.x, s.at.y, 3); break;
      case TStep::kKey: xt::Key(display, s.keysym); break;
      case TStep::kDrag:
        MoveTo(s.at.x, s.at.y);
        Button(1, /*down=*/true);
        MoveTo(s.at.x, s.at.y + 8);
        Settle();
        MoveTo(s.to.x, s.to.y);
        Settle();
        Button(1, /*down=*/false);
        break;
    }
  }
  TLessonForm* form = nullptr;
};

TEST_F(ControlsFormX11Test, SameStepsGiveTheSameLogAndTheHeadlessPicture) {
  std::vector<std::string> expected;
  for (int i = 0; i < testform::kStepCount; ++i) {
    TStep s = testform::StepAt(*form, i);
    Drive(s);
    expected.insert(expected.end(), s.expect.begin(), s.expect.end());
    if (s.expect.empty()) {
      // The step opens a menu: the next one aims into it once it shows.
      ASSERT_TRUE(RunUntil([] { return TPopupWindow::Newest() != nullptr; })) << "step " << i;
      ASSERT_TRUE(x11::WaitMapped(*TPopupWindow::Newest(), 3000));
      Settle();
    }
    ASSERT_TRUE(RunUntil([&] { return form->log == expected; })) << "after step " << i;
  }
  Settle();
  EXPECT_EQ(form->log, expected);
  EXPECT_EQ(testform::TreeShape(form->tree), testform::kShapeAfter);

  TPoint rest = testform::RestPoint(*form);
  MoveTo(rest.x, rest.y);
  Settle();
  TBitmap screen;
  CaptureScreen(WindowScreenRect(*form), screen);
  std::string path = ::testing::TempDir() + "controls_form_headless.png";
  ASSERT_TRUE(RenderHeadless(path));
  TMemoryStream png;
  png.LoadFromFile(path.c_str());
  TBitmap drawn;
  drawn.LoadFromPngStream(png);
  ASSERT_EQ(screen.Width(), drawn.Width());
  ASSERT_EQ(screen.Height(), drawn.Height());
  int differing = 0;
  for (int y = 0; y < screen.Height(); ++y)
    for (int x = 0; x < screen.Width(); ++x) differing += PixelOf(screen, x, y) != PixelOf(drawn, x, y);
  // The same drawing code fills both; a handful of pixels may differ where
  // the window system's timing touched a state (none are expected).
  EXPECT_LE(differing, screen.Width() * screen.Height() / 200) << differing << " pixels differ";
  std::remove(path.c_str());
}

TEST_F(ControlsFormX11Test, TooltipShowsUnderThePointerInItsOwnWindow) {
  Application->SetHintPause(50);
  Application->SetHintHidePause(100000);
  TPoint p = form->Middle(form->run_button);
  MoveTo(p.x, p.y);
  TCustomForm* tip = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i)->WindowKind() == TWindowKind::kTooltip && Screen->Forms(i)->IsShown())
        tip = Screen->Forms(i);
    return tip != nullptr;
  }));
  ASSERT_TRUE(x11::WaitMapped(*tip, 3000));
  Settle();
  EXPECT_EQ(tip->Caption(), "avvia la lezione selezionata");
  EXPECT_TRUE(xt::OverrideRedirect(display, x11::WindowOf(*tip)));
  TBitmap shot;
  CaptureScreen(tip->BoundsRect(), shot);
  EXPECT_EQ(PixelOf(shot, shot.Width() / 2, 1), ColorToRGB(clInfoBk));
  EXPECT_GT(tip->Top(), p.y);
  // A press puts it away; the press still reaches the button.
  form->log.clear();
  ClickAt(p.x, p.y);
  EXPECT_TRUE(RunUntil([&] { return !tip->IsShown() && form->log.size() == 1; }));
  Application->SetHintPause(1000000);
}

TEST_F(ControlsFormX11Test, ScreenCursorShowsAtOnceWithoutTheLoop) {
  TPoint p = form->Middle(form->title);
  MoveTo(p.x, p.y);
  Settle();
  std::vector<unsigned long> normal = xq::CursorImage(display);
  if (normal.empty()) GTEST_SKIP() << "the server does not report the pointer's image";
  // A cursor as a control shows it, for comparison (the cross is still;
  // the hourglass of a cursor theme may be animated).
  form->title->SetCursor(crCross);
  MoveTo(p.x + 1, p.y);
  Settle();
  std::vector<unsigned long> cross = xq::CursorImage(display);
  form->title->SetCursor(crDefault);
  MoveTo(p.x, p.y);
  Settle();
  ASSERT_NE(cross, normal);
  ASSERT_EQ(xq::CursorImage(display), normal);
  // A long operation sets the screen's cursor and runs no loop: the server
  // shows it at once, and the control's own comes back after.
  for (TControl* over : {static_cast<TControl*>(form->title), static_cast<TControl*>(form->strip)}) {
    TPoint at = form->Middle(over);
    MoveTo(at.x, at.y);
    Settle();
    std::vector<unsigned long> own = xq::CursorImage(display);
    Screen->SetCursor(crCross);
    xt::Sync(display);
    EXPECT_EQ(xq::CursorImage(display), cross);
    Screen->SetCursor(crHourGlass);
    xt::Sync(display);
    EXPECT_TRUE(RunUntil([&] {
      std::vector<unsigned long> now = xq::CursorImage(display);
      return now.size() > 1 && now != own && now != cross;
    })) << "the hourglass shows";
    Screen->SetCursor(crDefault);
    xt::Sync(display);
    EXPECT_EQ(xq::CursorImage(display), own);
  }
}

}  // namespace
}  // namespace vcl

#include <X11/extensions/Xfixes.h>

#include "platform/vcl/tests/x11_support_impl.h"

namespace vcl::xq {

std::vector<unsigned long> CursorImage(_XDisplay* d) {
  int eventBase, errorBase;
  if (!XFixesQueryExtension(d, &eventBase, &errorBase)) return {};
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  if (!image) return {};
  std::vector<unsigned long> pixels(image->pixels, image->pixels + image->width * image->height);
  XFree(image);
  return pixels;
}

}  // namespace vcl::xq
