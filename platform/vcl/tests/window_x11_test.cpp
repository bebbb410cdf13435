// Real windows on an X server (run under xvfb-run): painting, synthesised
// input, screen capture, the pointer state, see-through windows and the
// shared event loop. Every wait is bounded. Colours are compared exactly,
// so the tests skip on a screen that is not 24-bit (test.sh starts one
// that is); sizes come from the screen.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/popup.h"
#include "platform/vcl/pointer_state.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/see_through.h"
#include "platform/vcl/tests/x11_support.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/x11_forms.h"

namespace vcl {
namespace {

std::vector<std::string> events;

// A custom control that paints a fixed picture and records its input.
class TProbe : public TCustomControl {
 public:
  TProbe(TComponent* owner, const char* name, TColor fill = clRed) : TCustomControl(owner), fill_(fill) {
    SetName(name);
  }
  void SetFill(TColor fill) {
    fill_ = fill;
    Invalidate();
  }

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(fill_);
    c->FillRect(ClientRect());
    c->Brush()->SetColor(clBlue);
    c->FillRect(TRect(5, 5, 25, 20));
    c->Pen()->SetColor(clLime);
    c->MoveTo(0, Height() - 1);
    c->LineTo(Width(), 0);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clWhite);
    c->TextOut(30, 30, "Qarn");
  }
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    Record("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    TCustomControl::MouseDown(b, s, x, y);
  }
  void MouseUp(TMouseButton b, TShiftState, int x, int y) override {
    Record("up " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void Click() override { Record("click"); }
  bool DoMouseWheel(TShiftState, int delta, TPoint) override {
    Record("wheel " + std::to_string(delta));
    return true;
  }
  void KeyDown(Word& key, TShiftState s) override {
    Record("key " + std::to_string(key) + (s.Contains(ssShift) ? " shift" : ""));
  }
  void KeyPress(char& key) override { Record(std::string("char ") + key); }

 private:
  TColor fill_;
  void Record(const std::string& what) { events.push_back(std::string(Name().c_str()) + " " + what); }
};

class WindowTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    events.clear();
  }
  bool Seen(const std::string& what) {
    for (auto& e : events)
      if (e == what) return true;
    return false;
  }
};

TEST_F(WindowTest, BackendIsChosenByTheDisplay) { EXPECT_STREQ(Backend().Name(), "x11"); }

TEST_F(WindowTest, FormShowsAndPaintsWhatTheHeadlessRenderingHolds) {
  TForm* form = NewForm(40, 30, 200, 150, clWhite);
  form->SetCaption("Prova \xE8");
  auto* probe = new TProbe(form, "probe");
  probe->SetParent(form);
  probe->SetBounds(20, 10, 120, 80);
  ShowAndSettle(form);

  TBitmap screen;
  CaptureScreen(WindowScreenRect(*form), screen);
  std::unique_ptr<TBitmap> painted = headless::Snapshot(*form);
  ASSERT_EQ(screen.Width(), 200);
  ASSERT_EQ(screen.Height(), 150);
  ASSERT_EQ(painted->Width(), 200);
  ASSERT_EQ(painted->Height(), 150);
  int differing = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) differing += PixelOf(screen, x, y) != PixelOf(*painted, x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(PixelOf(screen, 5, 5), clWhite);
  EXPECT_EQ(PixelOf(screen, 20 + 10, 10 + 10), clBlue);
  EXPECT_EQ(PixelOf(screen, 20 + 100, 10 + 10), clRed);
  EXPECT_EQ(xt::Title(display, x11::WindowOf(*form)), "Prova \xC3\xA8");
}

// The pixels of the form's window on the screen that differ from its buffer.
int DifferingPixels(TForm& form) {
  TBitmap screen;
  CaptureScreen(WindowScreenRect(form), screen);
  std::unique_ptr<TBitmap> painted = headless::Snapshot(form);
  EXPECT_EQ(screen.Width(), painted->Width());
  EXPECT_EQ(screen.Height(), painted->Height());
  int differing = 0;
  for (int y = 0; y < std::min(screen.Height(), painted->Height()); ++y)
    for (int x = 0; x < std::min(screen.Width(), painted->Width()); ++x)
      differing += PixelOf(screen, x, y) != PixelOf(*painted, x, y);
  return differing;
}

// Each part that reaches the window is the part of the buffer it covers: a
// control repainted alone, a part another window uncovers, a window grown
// after it was shown (a new buffer).
TEST_F(WindowTest, EveryPartShownIsThePartOfTheBufferItCovers) {
  TForm* form = NewForm(40, 30, 240, 160, clWhite);
  auto* still = new TProbe(form, "still");
  still->SetParent(form);
  still->SetBounds(10, 10, 100, 60);
  auto* changed = new TProbe(form, "changed", clYellow);
  changed->SetParent(form);
  changed->SetBounds(120, 70, 110, 80);
  ShowAndSettle(form);
  changed->SetFill(clGreen);
  Settle();
  EXPECT_EQ(DifferingPixels(*form), 0) << "a control repainted";

  TForm* cover = NewForm(70, 50, 100, 90, clNavy);
  ShowAndSettle(cover);
  cover->Hide();
  Settle();
  EXPECT_EQ(DifferingPixels(*form), 0) << "a part uncovered";

  form->SetBounds(40, 30, 300, 220);
  changed->SetBounds(180, 120, 110, 90);
  Settle();
  EXPECT_EQ(DifferingPixels(*form), 0) << "a window grown";
}

TEST_F(WindowTest, ExposedWindowIsRepaintedFromItsBuffer) {
  TForm* below = NewForm(60, 60, 160, 120, clYellow);
  ShowAndSettle(below);
  TForm* cover = NewForm(80, 80, 60, 60, clNavy);
  ShowAndSettle(cover);
  cover->Hide();
  Settle();
  TBitmap screen;
  CaptureScreen(TRect(80, 80, 140, 140), screen);
  EXPECT_EQ(PixelOf(screen, 30, 30), clYellow);
}

TEST_F(WindowTest, SynthesisedInputReachesTheControlAtItsCoordinates) {
  TForm* form = NewForm(100, 100, 300, 200, clWhite);
  auto* probe = new TProbe(form, "probe");
  probe->SetParent(form);
  probe->SetBounds(50, 40, 150, 100);
  ShowAndSettle(form);
  form->SetActiveControl(probe);
  xt::Focus(display, x11::WindowOf(*form));

  ClickAt(100 + 50 + 13, 100 + 40 + 17);
  ASSERT_TRUE(RunUntil([&] { return Seen("probe click"); }));
  EXPECT_EQ(events, (std::vector<std::string>{"probe down 0 13,17", "probe click", "probe up 0 13,17"}));

  struct Case {
    const char* name;
    std::function<void()> act;
    std::string expected;
  };
  const Case cases[] = {
      {"right button", [&] { ClickAt(100 + 50 + 30, 100 + 40 + 5, 3); }, "probe up 1 30,5"},
      {"wheel up", [&] { ClickAt(100 + 50 + 30, 100 + 40 + 5, 4); }, "probe wheel 120"},
      {"wheel down", [&] { ClickAt(100 + 50 + 30, 100 + 40 + 5, 5); }, "probe wheel -120"},
      {"letter key", [&] { xt::Key(display, "a"); }, "probe char a"},
      {"function key", [&] { xt::Key(display, "F9"); }, "probe key " + std::to_string(VK_F9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    c.act();
    EXPECT_TRUE(RunUntil([&] { return Seen(c.expected); }, 2000));
  }
}

TEST_F(WindowTest, ServerMovesResizesFocusAndCloseRequestsReachTheForm) {
  TForm* form = NewForm(200, 150, 160, 100, clWhite);
  int resized = 0;
  form->OnResize = [&](TObject*) { ++resized; };
  bool asked = false;
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    asked = true;
    canClose = false;
  };
  ShowAndSettle(form);
  unsigned long w = x11::WindowOf(*form);
  ASSERT_NE(w, 0u);

  xt::MoveResize(display, w, 210, 170, 240, 130);
  ASSERT_TRUE(RunUntil([&] { return form->Width() == 240; }));
  EXPECT_EQ(form->BoundsRect(), TRect(210, 170, 450, 300));
  EXPECT_GE(resized, 1);

  // A window manager's frame belongs to the window's screen rectangle.
  EXPECT_EQ(WindowScreenRect(*form), TRect(210, 170, 450, 300));
  xt::SetFrameExtents(display, w, 3, 4, 20, 5);
  EXPECT_EQ(WindowScreenRect(*form), TRect(207, 150, 454, 305));

  // Focus given to another form's window makes that form the active one.
  TForm* other = NewForm(600, 150, 100, 100, clWhite);
  ShowAndSettle(other);
  ASSERT_EQ(Screen->ActiveForm(), other);
  bool activated = false;
  form->OnActivate = [&](TObject*) { activated = true; };
  xt::Focus(display, w);
  EXPECT_TRUE(RunUntil([&] { return Screen->ActiveForm() == form; }));
  EXPECT_TRUE(activated);
  xt::FocusFollowsPointer(display);

  xt::AskToClose(display, w);
  EXPECT_TRUE(RunUntil([&] { return asked; }));
  EXPECT_TRUE(form->IsShown());
}

TEST_F(WindowTest, CaptureReturnsThePaintedColourAtTheAskedSize) {
  const TColor colour = RGB(10, 200, 30);
  TForm* form = NewForm(300, 200, 120, 90, colour);
  ShowAndSettle(form);
  // One form across the bottom right corner of the screen.
  const int w = screen_size.cx, h = screen_size.cy;
  TForm* corner = NewForm(w - 60, h - 40, 100, 80, colour);
  ShowAndSettle(corner);
  // The pointer over the area must not show in the picture.
  MoveTo(340, 230);

  struct Case {
    TRect area;
    TPoint inside;   // a pixel of the painted colour
    TPoint outside;  // a pixel off the screen (-1: none)
  };
  const Case cases[] = {
      {TRect(320, 210, 400, 260), TPoint(40, 20), TPoint(-1, -1)},
      {TRect(w - 60, h - 40, w + 40, h + 40), TPoint(30, 20), TPoint(80, 60)},
      {TRect(w + 10, 20, w + 30, 40), TPoint(-1, -1), TPoint(5, 5)},
  };
  for (const Case& c : cases) {
    TBitmap bmp;
    CaptureScreen(c.area, bmp);
    EXPECT_EQ(bmp.Width(), c.area.Width());
    EXPECT_EQ(bmp.Height(), c.area.Height());
    if (c.inside.x >= 0) {
      EXPECT_EQ(PixelOf(bmp, c.inside.x, c.inside.y), colour);
    }
    if (c.outside.x >= 0) {
      EXPECT_EQ(PixelOf(bmp, c.outside.x, c.outside.y), clBlack);
    }
  }
  TBitmap whole;
  CaptureScreen(TRect(320, 210, 400, 260), whole);
  int other = 0;
  for (int y = 0; y < whole.Height(); ++y)
    for (int x = 0; x < whole.Width(); ++x) other += PixelOf(whole, x, y) != colour;
  EXPECT_EQ(other, 0) << "the pointer or something else shows in the capture";

  TBitmap empty;
  CaptureScreen(TRect(10, 10, 10, 50), empty);
  EXPECT_EQ(empty.Width(), 0);
}

// Every top-level window says which process on which machine it belongs to
// (_NET_WM_PID with WM_CLIENT_MACHINE): a desktop's tools tell two programs
// of the same class apart by it. Forms, popups and tooltips alike.
TEST_F(WindowTest, EveryWindowNamesItsProcessAndItsMachine) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  TPopupWindow popup(nullptr);
  TPopupWindow tip(nullptr, TWindowKind::kTooltip);
  TCustomForm* windows[] = {NewForm(40, 30, 120, 90, clWhite), &popup, &tip};
  for (TCustomForm* form : windows) {
    form->BackBuffer();
    const unsigned long window = x11::WindowOf(*form);
    ASSERT_NE(window, 0u);
    SCOPED_TRACE(static_cast<int>(form->WindowKind()));
    EXPECT_EQ(xt::WindowPid(display, window), static_cast<long>(getpid()));
    EXPECT_EQ(xt::ClientMachine(display, window), host);
  }
}

TEST_F(WindowTest, PointerPositionAndLeftButtonAreReadBack) {
  MoveTo(123, 456);
  EXPECT_EQ(PointerPosition(), TPoint(123, 456));
  MoveTo(7, 9);
  EXPECT_EQ(PointerPosition(), TPoint(7, 9));

  LeftButtonDownOrPressed();  // starts watching the presses
  Settle();
  EXPECT_FALSE(LeftButtonDownOrPressed());
  // Pressed and released between two looks: still reported, once.
  Button(1, /*down=*/true);
  Button(1, /*down=*/false);
  EXPECT_TRUE(RunUntil([] { return LeftButtonDownOrPressed(); }, 2000));
  Settle();
  EXPECT_FALSE(LeftButtonDownOrPressed());
  // Held: reported at every look until released.
  Button(1, /*down=*/true);
  EXPECT_TRUE(LeftButtonDownOrPressed());
  EXPECT_TRUE(LeftButtonDownOrPressed());
  Button(1, /*down=*/false);
  Settle();
  LeftButtonDownOrPressed();
  EXPECT_FALSE(LeftButtonDownOrPressed());
  // Other buttons do not count.
  Button(3, /*down=*/true);
  Button(3, /*down=*/false);
  Settle();
  EXPECT_FALSE(LeftButtonDownOrPressed());
}

TEST_F(WindowTest, SeeThroughFormShowsAndPassesClicksToWhatLiesBeneath) {
  TForm* below = NewForm(500, 300, 300, 200, clRed);
  auto* target = new TProbe(below, "below", clTeal);
  target->SetParent(below);
  target->SetBounds(0, 0, 300, 200);
  ShowAndSettle(below);
  TForm* frame = NewForm(520, 320, 200, 150, clYellow);
  auto* edge = new TProbe(frame, "frame");
  edge->SetParent(frame);
  edge->SetAlign(alClient);
  ASSERT_TRUE(SetSeeThrough(*frame, 6));  // before it is first shown
  ShowAndSettle(frame);

  TBitmap bmp;
  CaptureScreen(WindowScreenRect(*frame), bmp);
  EXPECT_EQ(PixelOf(bmp, 2, 60), clRed);     // the frame: its probe's fill
  EXPECT_EQ(PixelOf(bmp, 100, 75), clTeal);  // inside: the form beneath
  EXPECT_EQ(PixelOf(bmp, 10, 8), clTeal) << "the blue mark inside the frame is cut away";
  ClickAt(520 + 100, 320 + 75);
  ASSERT_TRUE(RunUntil([&] { return Seen("below click"); }));
  EXPECT_TRUE(Seen("below down 0 120,95"));
  events.clear();
  ClickAt(520 + 2, 320 + 75);
  ASSERT_TRUE(RunUntil([&] { return Seen("frame click"); }));
  EXPECT_TRUE(Seen("frame down 0 2,75"));

  // The frame follows a resize.
  frame->SetBounds(520, 320, 240, 170);
  Settle();
  CaptureScreen(WindowScreenRect(*frame), bmp);
  ASSERT_EQ(bmp.Width(), 240);
  EXPECT_EQ(PixelOf(bmp, 237, 90), clRed);
  EXPECT_EQ(PixelOf(bmp, 190, 90), clTeal);
  EXPECT_EQ(PixelOf(bmp, 120, 167), clRed);

  // Made whole again, it hides what is beneath.
  ASSERT_TRUE(SetSeeThrough(*frame, 0));
  events.clear();
  ClickAt(520 + 100, 320 + 75);
  ASSERT_TRUE(RunUntil([&] { return Seen("frame click"); }));
}

TEST_F(WindowTest, TimersPostedCallsAndWindowEventsShareOneLoop) {
  TForm* form = NewForm(100, 600, 200, 100, clWhite);
  auto* probe = new TProbe(form, "probe");
  probe->SetParent(form);
  probe->SetBounds(0, 0, 200, 100);
  bool nested = false;
  ShowAndSettle(form);

  // A wait with no timer due ends when another thread posts a call.
  std::atomic<bool> posted{false};
  bool gaveUp = false;
  TTimer limit(nullptr);
  limit.SetInterval(3000);
  limit.OnTimer = [&](TObject*) { gaveUp = true; };
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Application->Post([&] { posted = true; });
  });
  while (!posted && !gaveUp) Application->HandleMessage();
  poster.join();
  EXPECT_TRUE(posted);
  EXPECT_FALSE(gaveUp);

  // A timer fires while the loop waits on the window's connection.
  int ticks = 0;
  TTimer timer(nullptr);
  timer.SetInterval(20);
  timer.OnTimer = [&](TObject*) { ++ticks; };
  while (ticks < 3 && !gaveUp) Application->HandleMessage();
  EXPECT_GE(ticks, 3);
  timer.SetEnabled(false);

  // ProcessMessages inside a window event's handler delivers the events
  // that follow it.
  probe->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    Button(1, /*down=*/false);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!Seen("probe up 0 10,10") && std::chrono::steady_clock::now() < end) {
      xt::Sync(display);
      Application->ProcessMessages();
    }
    nested = Seen("probe up 0 10,10");
  };
  MoveTo(110, 610);
  Button(1, /*down=*/true);
  EXPECT_TRUE(RunUntil([&] { return nested; }));
}

}  // namespace
}  // namespace vcl

#include "platform/vcl/tests/x11_support_impl.h"
