// The private display with its window manager, as the display tests that
// read stacking and focus use it: a window mapped on it is managed, the
// newest one is on top and has the focus, a transient names its owner, and
// the display can be killed under its clients.
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/tests/private_display.h"

// Xlib's macros (None, Bool) clash with the test framework's names: last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vcl::xt {
namespace {

unsigned long MapWindow(Display* d, const char* title, Window owner = 0) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0xFFFFFF);
  XStoreName(d, w, title);
  if (owner) XSetTransientForHint(d, w, owner);
  XMapWindow(d, w);
  XFlush(d);
  return w;
}

// A client connection that closes however the test ends.
struct Client {
  explicit Client(const std::string& name) : d(XOpenDisplay(name.c_str())) {}
  ~Client() {
    if (d) XCloseDisplay(d);
  }
  Display* d;
};

// Generous: a loaded machine maps and stacks slowly.
constexpr int kSettleMs = 15000;

TEST(PrivateDisplay, ManagesStacksAndFocusesTheNewestWindow) {
  PrivateDisplay screen;
  ASSERT_TRUE(screen.Ok()) << screen.Error();
  Client client(screen.Name());
  Display* d = client.d;
  ASSERT_NE(d, nullptr);
  unsigned long first = MapWindow(d, "Primo");
  ASSERT_TRUE(screen.WaitFor([&] { return screen.FindWindow("Primo") == first; }, kSettleMs))
      << screen.Name() << " manages " << screen.Stacking().size() << " windows; the first is " << first
      << ", titled \"" << screen.Title(first) << "\"";
  unsigned long second = MapWindow(d, "Secondo", first);
  ASSERT_TRUE(screen.WaitFor(
      [&] {
        auto s = screen.Stacking();
        return s.size() == 2 && s.back() == second && screen.ActiveWindow() == second;
      },
      kSettleMs))
      << "stacked " << screen.Stacking().size() << " windows, active " << screen.ActiveWindow();
  EXPECT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == second; }, kSettleMs));
  EXPECT_EQ(screen.TransientFor(second), first);
  EXPECT_EQ(screen.Title(first), "Primo");
  XCloseDisplay(client.d);
  client.d = nullptr;
  screen.KillServer();
  EXPECT_TRUE(screen.Stacking().empty());
}

TEST(PrivateDisplay, WithoutAManagerNothingIsStacked) {
  PrivateDisplay screen(/*windowManager=*/false, "320x240x24");
  ASSERT_TRUE(screen.Ok()) << screen.Error();
  Client client(screen.Name());
  Display* d = client.d;
  ASSERT_NE(d, nullptr);
  MapWindow(d, "Solo");
  XSync(d, False);
  EXPECT_TRUE(screen.Stacking().empty());
  EXPECT_EQ(screen.FindWindow("Solo"), 0u);
}

}  // namespace
}  // namespace vcl::xt
