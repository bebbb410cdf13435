// Shared pieces of the tests that run on a real X server (under xvfb-run):
// synthesised input and direct requests to the server (namespace xt), and a
// fixture that makes forms, runs the loop until it settles and waits with
// limits. Xlib's macros (KeyPress, None, ...) clash with the layer's names,
// so the definitions are in x11_support_impl.h, which a test file includes
// after everything else.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/vcl.h"
#include "platform/vcl/x11_forms.h"

namespace vcl::xt {

void Sync(_XDisplay* d);
// Bits per pixel of the default screen.
int Depth(_XDisplay* d);
bool Pending(_XDisplay* d);
void MoveTo(_XDisplay* d, int x, int y);
void Button(_XDisplay* d, unsigned button, bool down);
// Press and release of the key with the named key symbol ("a", "F9").
void Key(_XDisplay* d, const char* keysym);
// Press or release alone.
void KeyState(_XDisplay* d, const char* keysym, bool down);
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
// Whether the window is one the window manager leaves alone.
bool OverrideRedirect(_XDisplay* d, unsigned long window);
// The process the window says it belongs to (_NET_WM_PID), -1 when it says
// none; and the machine that process runs on (WM_CLIENT_MACHINE), empty
// when it says none.
long WindowPid(_XDisplay* d, unsigned long window);
std::string ClientMachine(_XDisplay* d, unsigned long window);

}  // namespace vcl::xt

namespace vcl {

inline TColor PixelOf(TBitmap& bmp, int x, int y) {
  cairo_surface_t* s = bmp.Surface();
  cairo_surface_flush(s);
  uint32_t p = reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s))[x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Skips without a 24-bit X display (colours are compared exactly); deletes
// the forms it made, then lets the server and the loop settle.
class X11Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend();
    display = x11::Connection();
    if (!display) GTEST_SKIP() << "needs an X display";
    if (int depth = xt::Depth(display); depth != 24)
      GTEST_SKIP() << "needs a 24-bit display, this one has " << depth << " bits";
    screen_size = TSize{Screen->Width(), Screen->Height()};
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

  _XDisplay* display = nullptr;
  TSize screen_size;  // of the display the tests run on
  std::vector<TForm*> forms;
};

}  // namespace vcl
