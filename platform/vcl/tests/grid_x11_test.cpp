// A string grid in a real window (run under xvfb-run), driven with XTest: a cell chosen, typed into and kept,
// a column dragged.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/vcl/grids.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/x11_backend.h"

namespace vcl {
namespace {

// XTest calls, defined at the end: Xlib's macros clash with the layer's names.
namespace xt {
void Sync(_XDisplay* d);
bool Pending(_XDisplay* d);
void MoveTo(_XDisplay* d, int x, int y);
void Button(_XDisplay* d, bool down);
// Press and release of the key with the named key symbol ("a", "Return").
void Key(_XDisplay* d, const char* keysym);
void Focus(_XDisplay* d, unsigned long window);
}  // namespace xt

class GridX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend();
    display = x11::Connection();
    if (!display) GTEST_SKIP() << "needs an X display";
    Application->OnException = [](TObject*, const std::exception& e) { ADD_FAILURE() << e.what(); };
    form = new TForm(nullptr);
    form->SetBounds(60, 50, 420, 260);
    grid = new TStringGrid(form);
    grid->SetParent(form);
    grid->SetBounds(10, 10, 400, 200);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing, goColMoving});
    for (int c = 0; c < grid->ColCount(); ++c)
      for (int r = 0; r < grid->RowCount(); ++r)
        grid->SetCells(c, r, AnsiString(std::string(1, static_cast<char>('A' + c)) + std::to_string(r)));
    form->Show();
    ASSERT_TRUE(x11::WaitMapped(*form, 3000));
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  void TearDown() override {
    delete form;
    if (display) Settle();
    Application->OnException = nullptr;
  }
  // Runs the loop until neither the server nor the loop has work left.
  void Settle() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int quiet = 0;
    while (quiet < 3 && std::chrono::steady_clock::now() < end) {
      xt::Sync(display);
      bool pending = xt::Pending(display);
      Application->ProcessMessages();
      quiet = pending ? 0 : quiet + 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A point of a cell on the screen.
  TPoint OnScreen(int col, int row, int dx = 0) {
    TRect r = grid->CellRect(col, row);
    TRect window = WindowScreenRect(*form);
    return TPoint(window.Left + 10 + (r.Left + r.Right) / 2 + dx, window.Top + 10 + (r.Top + r.Bottom) / 2);
  }
  void Press(TPoint p) {
    xt::MoveTo(display, p.x, p.y);
    xt::Button(display, /*down=*/true);
    Settle();
  }
  void Release(TPoint p) {
    xt::MoveTo(display, p.x, p.y);
    xt::Button(display, /*down=*/false);
    Settle();
  }

  _XDisplay* display = nullptr;
  TForm* form = nullptr;
  TStringGrid* grid = nullptr;
};

TEST_F(GridX11Test, ACellIsChosenTypedIntoAndKeptAndAColumnDragged) {
  TPoint cell = OnScreen(2, 3);
  Press(cell);
  Release(cell);
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_TRUE(grid->Focused());
  for (const char* key : {"x", "y", "Return"}) xt::Key(display, key);
  Settle();
  EXPECT_EQ(grid->Cells(2, 3), "xy");
  EXPECT_FALSE(grid->EditorMode());
  xt::Key(display, "Down");
  Settle();
  EXPECT_EQ(grid->Row(), 4);
  // Column 1 dragged by its title onto column 3.
  Press(OnScreen(1, 0));
  xt::MoveTo(display, OnScreen(2, 0).x, OnScreen(2, 0).y);
  Settle();
  Release(OnScreen(3, 0));
  EXPECT_EQ(grid->Cells(3, 0), "B0");
  EXPECT_EQ(grid->Cells(1, 0), "C0");
  EXPECT_EQ(grid->Cells(1, 3), "xy");  // the typed cell moved with its column
}

}  // namespace
}  // namespace vcl

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vcl {
namespace {
namespace xt {

void Sync(_XDisplay* d) { XSync(d, False); }
bool Pending(_XDisplay* d) { return XPending(d) > 0; }

void MoveTo(_XDisplay* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

void Button(_XDisplay* d, bool down) {
  XTestFakeButtonEvent(d, 1, down, CurrentTime);
  XSync(d, False);
}

void Key(_XDisplay* d, const char* keysym) {
  KeyCode k = XKeysymToKeycode(d, XStringToKeysym(keysym));
  XTestFakeKeyEvent(d, k, True, CurrentTime);
  XTestFakeKeyEvent(d, k, False, CurrentTime);
  XSync(d, False);
}

void Focus(_XDisplay* d, unsigned long window) {
  XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

}  // namespace xt
}  // namespace
}  // namespace vcl
