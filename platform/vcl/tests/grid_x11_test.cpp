// A string grid and a combo box in a real window under xvfb-run, driven with XTest: cells, columns, drop-down
// lists.
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/combo_box.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/popup.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/x11_support.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

class GridX11Test : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    form = NewForm(60, 50, 420, 300, clBtnFace);
    grid = new TStringGrid(form);
    grid->SetParent(form);
    grid->SetBounds(10, 10, 400, 200);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing, goColMoving});
    for (int c = 0; c < grid->ColCount(); ++c)
      for (int r = 0; r < grid->RowCount(); ++r)
        grid->SetCells(c, r, AnsiString(std::string(1, static_cast<char>('A' + c)) + std::to_string(r)));
    combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(10, 230, 150, 21);
    for (const char* item : {"uno", "due", "tre"}) combo->Items()->Add(item);
    ShowAndSettle(form);
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  // A point of a control on the screen.
  TPoint OnScreen(TControl* control, int x, int y) {
    TRect window = WindowScreenRect(*form);
    TPoint at = control->FormOrigin();
    return TPoint(window.Left + at.x + x, window.Top + at.y + y);
  }
  TPoint CellOnScreen(int col, int row) {
    TRect r = grid->CellRect(col, row);
    return OnScreen(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void Press(TPoint p) {
    MoveTo(p.x, p.y);
    Button(1, /*down=*/true);
    Settle();
  }
  void Release(TPoint p) {
    MoveTo(p.x, p.y);
    Button(1, /*down=*/false);
    Settle();
  }
  void Keys(std::initializer_list<const char*> keys) {
    for (const char* k : keys) xt::Key(display, k);
    Settle();
  }

  TForm* form = nullptr;
  TStringGrid* grid = nullptr;
  TComboBox* combo = nullptr;
};

TEST_F(GridX11Test, ACellIsChosenTypedIntoAndKeptAndAColumnDragged) {
  TPoint cell = CellOnScreen(2, 3);
  Press(cell);
  Release(cell);
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_TRUE(grid->Focused());
  Keys({"x", "y", "Return"});
  EXPECT_EQ(grid->Cells(2, 3), "xy");
  EXPECT_FALSE(grid->EditorMode());
  Keys({"Down"});
  EXPECT_EQ(grid->Row(), 4);
  // Column 1 dragged by its title onto column 3.
  Press(CellOnScreen(1, 0));
  MoveTo(CellOnScreen(2, 0).x, CellOnScreen(2, 0).y);
  Settle();
  Release(CellOnScreen(3, 0));
  EXPECT_EQ(grid->Cells(3, 0), "B0");
  EXPECT_EQ(grid->Cells(1, 0), "C0");
  EXPECT_EQ(grid->Cells(1, 3), "xy");  // the typed cell moved with its column
}

TEST_F(GridX11Test, AComboListDropsDownOverTheFormAndAClickChooses) {
  TPoint button = OnScreen(combo, combo->Width() - 8, combo->Height() / 2);
  Press(button);
  Release(button);
  ASSERT_TRUE(combo->DroppedDown());
  TPopupWindow* popup = TPopupWindow::Newest();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(xt::OverrideRedirect(display, x11::WindowOf(*popup)));
  // The second item, clicked where the list lies on the screen.
  TRect list = WindowScreenRect(*popup);
  int itemHeight = (list.Height() - 4) / 3;
  TPoint second(list.Left + 20, list.Top + 2 + itemHeight + itemHeight / 2);
  Press(second);
  Release(second);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), "due");
  // Dropped again, a press on the grid closes it and goes nowhere else.
  Keys({"F4"});
  ASSERT_TRUE(combo->DroppedDown());
  int col = grid->Col();
  TPoint cell = CellOnScreen(3, 2);
  Press(cell);
  Release(cell);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(grid->Col(), col);
  EXPECT_EQ(combo->Text(), "due");
}

}  // namespace
}  // namespace vcl

#include "platform/vcl/tests/x11_support_impl.h"
