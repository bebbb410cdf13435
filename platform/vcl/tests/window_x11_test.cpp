// Real windows on an X server (run under xvfb-run): painting, synthesised
// input, screen capture, the pointer state, see-through windows and the
// shared event loop. Every wait is bounded. Colours are compared exactly,
// so the tests skip on a screen that is not 24-bit (test.sh starts one
// that is); sizes come from the screen.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/pointer_state.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/see_through.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/x11_backend.h"

namespace vcl {
namespace {

std::vector<std::string> events;

// Synthesised input and direct requests to the server, defined at the end
// of the file: Xlib's macros (KeyPress, None, ...) clash with the layer's
// names, so its headers come after everything else.
namespace xt {
void Sync(_XDisplay* d);
// Bits per pixel of the default screen.
int Depth(_XDisplay* d);
bool Pending(_XDisplay* d);
void MoveTo(_XDisplay* d, int x, int y);
void Button(_XDisplay* d, unsigned button, bool down);
// Press and release of the key with the named key symbol ("a", "F9").
void Key(_XDisplay* d, const char* keysym);
void MoveResize(_XDisplay* d, unsigned long window, int x, int y, int w, int h);
// The window manager's close request.
void AskToClose(_XDisplay* d, unsigned long window);
// Gives the window the keyboard focus, as a window manager does on a click.
void Focus(_XDisplay* d, unsigned long window);
// Gives the keyboard focus back to whatever window is under the pointer,
// the server's state when no window manager runs.
void FocusFollowsPointer(_XDisplay* d);
// What a window manager reports of the frame it drew around the window.
void SetFrameExtents(_XDisplay* d, unsigned long window, long left, long right, long top, long bottom);
// The window's title as the window manager reads it (_NET_WM_NAME, UTF-8).
std::string Title(_XDisplay* d, unsigned long window);
}  // namespace xt

// A custom control that paints a fixed picture and records its input.
class TProbe : public TCustomControl {
 public:
  TProbe(TComponent* owner, const char* name, TColor fill = clRed) : TCustomControl(owner), fill_(fill) {
    SetName(name);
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

TColor PixelOf(TBitmap& bmp, int x, int y) {
  cairo_surface_t* s = bmp.Surface();
  cairo_surface_flush(s);
  uint32_t p = reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s))[x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend();
    display = x11::Connection();
    if (!display) GTEST_SKIP() << "needs an X display";
    // The pixel comparisons read colours back exactly, which only a
    // true-colour display of 24 bits gives.
    if (int depth = xt::Depth(display); depth != 24)
      GTEST_SKIP() << "needs a 24-bit display, this one has " << depth << " bits";
    screen_size = TSize{Screen->Width(), Screen->Height()};
    events.clear();
    Application->OnException = [](TObject*, const std::exception& e) { ADD_FAILURE() << e.what(); };
  }
  void TearDown() override {
    for (TForm* f : forms) delete f;
    if (display) Settle();
    Application->OnException = nullptr;
  }

  TForm* NewForm(int left, int top, int width, int height, TColor color) {
    auto* f = new TForm(nullptr);
    f->SetBounds(left, top, width, height);
    f->SetColor(color);
    forms.push_back(f);
    return f;
  }
  void ShowAndSettle(TForm* f) {
    f->Show();
    ASSERT_TRUE(x11::WaitMapped(*f, 3000));
    Settle();
  }
  // Runs the loop until the server and the loop have nothing more to do.
  void Settle() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int quiet = 0;
    while (quiet < 3 && std::chrono::steady_clock::now() < end) {
      xt::Sync(display);
      bool ran = xt::Pending(display);
      Application->ProcessMessages();
      quiet = ran ? 0 : quiet + 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  template <class F>
  bool RunUntil(F done, int limitMs = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      xt::Sync(display);
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void MoveTo(int x, int y) { xt::MoveTo(display, x, y); }
  void Button(unsigned button, bool down) { xt::Button(display, button, down); }
  void ClickAt(int x, int y, unsigned button = 1) {
    MoveTo(x, y);
    Button(button, /*down=*/true);
    Button(button, /*down=*/false);
  }
  bool Seen(const std::string& what) {
    for (auto& e : events)
      if (e == what) return true;
    return false;
  }

  _XDisplay* display = nullptr;
  TSize screen_size;  // of the display the tests run on
  std::vector<TForm*> forms;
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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vcl {
namespace {
namespace xt {

void Sync(_XDisplay* d) { XSync(d, False); }
int Depth(_XDisplay* d) { return DefaultDepth(d, DefaultScreen(d)); }
bool Pending(_XDisplay* d) { return XPending(d) > 0; }

void MoveTo(_XDisplay* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

void Button(_XDisplay* d, unsigned button, bool down) {
  XTestFakeButtonEvent(d, button, down, CurrentTime);
  XSync(d, False);
}

void Key(_XDisplay* d, const char* keysym) {
  KeyCode k = XKeysymToKeycode(d, XStringToKeysym(keysym));
  XTestFakeKeyEvent(d, k, True, CurrentTime);
  XTestFakeKeyEvent(d, k, False, CurrentTime);
  XSync(d, False);
}

void MoveResize(_XDisplay* d, unsigned long window, int x, int y, int w, int h) {
  XMoveResizeWindow(d, window, x, y, w, h);
  XSync(d, False);
}

void AskToClose(_XDisplay* d, unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
}

void Focus(_XDisplay* d, unsigned long window) {
  XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

void FocusFollowsPointer(_XDisplay* d) {
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

void SetFrameExtents(_XDisplay* d, unsigned long window, long left, long right, long top, long bottom) {
  long extents[4] = {left, right, top, bottom};
  XChangeProperty(d, window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(extents), 4);
  XSync(d, False);
}

std::string Title(_XDisplay* d, unsigned long window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

}  // namespace xt
}  // namespace
}  // namespace vcl
