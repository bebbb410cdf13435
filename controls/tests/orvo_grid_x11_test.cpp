// The dataset grid on a real X server driven with synthesised input: a cell
// clicked, typed into and left with an arrow key is saved into the archive;
// the wheel and Page Down scroll the rows.
#include <string>

#include <gtest/gtest.h>

#include "controls/orvo_grid_tcp.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/dialog_script.h"
#include "platform/vcl/tests/x11_support.h"

namespace vcl {
namespace {

using qarntest::S;

class GridX11Test : public X11Fixture, public qarntest::BoundArchive {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    OpenArchive("grid.qrn");
    ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "People", "id,name", "LT")));
    for (int i = 0; i < 60; ++i)
      ASSERT_EQ(archive.SqlExecute(("insert into People (id,name) values (" + std::to_string(i) + ",'p" +
                                    std::to_string(i) + "')")
                                       .c_str()),
                1);
    Bind("select * from People order by id");
    form = NewForm(80, 60, 420, 300, clBtnFace);
    grid = new TOrvoGridTcp(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 400, 280);
    grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing});
    grid->SetOrvanteDataSource(&src);
    ds.SetConnected(true);
    ASSERT_TRUE(grid->GetConnected());
    ShowAndSettle(form);
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  // The screen point inside a cell.
  TPoint At(int col, int row) {
    TRect cell;
    EXPECT_TRUE(grid->GetCellRect(cell, col, row));
    const TRect window = WindowScreenRect(*form);
    const TPoint origin = grid->FormOrigin();
    return TPoint(window.Left + origin.x + cell.Left + 6, window.Top + origin.y + cell.Top + 6);
  }
  void Key(const char* keysym) {
    xt::Key(display, keysym);
    Settle();
  }

  TForm* form = nullptr;
  TOrvoGridTcp* grid = nullptr;
};

TEST_F(GridX11Test, ACellClickedTypedIntoAndLeftIsSaved) {
  const TPoint cell = At(1, 2);
  ClickAt(cell.x, cell.y);
  Settle();
  EXPECT_EQ(grid->GetCol(), 1);
  EXPECT_EQ(grid->GetRow(), 2);
  ASSERT_TRUE(grid->Editor()->Visible());
  ASSERT_TRUE(grid->Editor()->Focused());
  Key("End");
  Key("z");
  Key("Down");
  EXPECT_EQ(grid->GetRow(), 3);
  EXPECT_EQ(ds.GetCurrentRow(), 3);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 2, -1)), "p2z");
  Key("Escape");  // the editor grows to the whole grid and back
  EXPECT_TRUE(grid->GetMaximizeEditor());
  Key("Escape");
  EXPECT_FALSE(grid->GetMaximizeEditor());
}

// A cell clicked and typed into takes what was typed in place of its value;
// a click in the text of the open cell places the caret there, and what is
// typed then goes in at that place.
TEST_F(GridX11Test, TypingReplacesTheValueAndAClickInTheTextEditsIt) {
  const TPoint cell = At(1, 7);
  ClickAt(cell.x, cell.y);
  Settle();
  ASSERT_TRUE(grid->Editor()->Focused());
  for (const char* key : {"m", "o", "d"}) Key(key);
  Key("Return");
  EXPECT_EQ(S(archive.QueryStr("select name from People where id=7", "none", false)), "mod");
  const TPoint again = At(1, 8);
  ClickAt(again.x, again.y);
  Settle();
  ASSERT_EQ(grid->GetRow(), 8);
  ASSERT_EQ(grid->Editor()->SelLength(), 2);  // "p8", wholly selected
  TRect rect;
  ASSERT_TRUE(grid->GetCellRect(rect, 1, 8));
  ClickAt(again.x + (rect.Right - rect.Left) - 20, again.y);  // right of the text
  Settle();
  EXPECT_EQ(grid->Editor()->SelLength(), 0);
  Key("z");
  Key("Down");
  EXPECT_EQ(S(archive.QueryStr("select name from People where id=8", "none", false)), "p8z");
}

// Alt+Delete takes the row out of the shown rows without running the query
// again: the cursor goes to the row that took its place, and the next edit
// is saved into that record. (The question is answered by the scripted
// service; the box itself has tests of its own.)
TEST_F(GridX11Test, AltDeleteLeavesTheCursorOnTheNextRecordAndItsEditIsSaved) {
  SetDialogService(&ScriptedDialogs());
  ScriptedDialogs().Clear();
  ScriptedDialogs().Answer(IDYES);
  const TPoint cell = At(1, 5);
  ClickAt(cell.x, cell.y);
  Settle();
  ASSERT_EQ(grid->GetRow(), 5);
  xt::KeyState(display, "Alt_L", true);
  Key("Delete");
  xt::KeyState(display, "Alt_L", false);
  Settle();
  EXPECT_EQ(ds.GetRowCount(), 59);
  EXPECT_EQ(grid->GetRowCount(), 59);
  EXPECT_EQ(grid->GetRow(), 5);
  EXPECT_EQ(ds.GetCurrentRow(), 5);
  ASSERT_TRUE(grid->Editor()->Visible());
  EXPECT_EQ(std::string(grid->Editor()->Text().c_str()), "p6");
  Key("End");
  Key("z");
  Key("Return");  // from the last cell to the first of the next row
  EXPECT_EQ(grid->GetRow(), 6);
  EXPECT_EQ(S(archive.QueryStr("select name from People where id=6", "none", false)), "p6z");
  EXPECT_EQ(S(archive.QueryStr("select id from People where id=5", "none", false)), "");
  SetDialogService(nullptr);
}

// The question as a person meets it: the box on the screen, answered with
// keys (No is the default; Shift+Tab goes back to Yes). Once it is gone the
// keyboard is the grid's editor's again, so the next Alt+Delete asks again.
TEST_F(GridX11Test, AltDeleteAsksInABoxEveryTimeAndTheKeysComeBackToTheGrid) {
  SetDialogService(&FormDialogs());
  const TPoint cell = At(1, 5);
  ClickAt(cell.x, cell.y);
  Settle();
  ASSERT_EQ(grid->GetRow(), 5);
  auto answer = [this](std::vector<const char*> keys) {
    return Script({[this] {
                     ASSERT_TRUE(x11::WaitMapped(Box(), 3000));
                     xt::Focus(display, x11::WindowOf(Box()));
                   },
                   [this, keys] {
                     for (const char* k : keys) {
                       const bool shift = std::string(k) == "Tab";  // back to Yes
                       if (shift) xt::KeyState(display, "Shift_L", true);
                       xt::Key(display, k);
                       if (shift) xt::KeyState(display, "Shift_L", false);
                     }
                   }});
  };
  // Alt is let go before the box can open: the answer is no Alt+Return.
  auto altDelete = [this] {
    xt::KeyState(display, "Alt_L", true);
    xt::Key(display, "Delete");
    xt::KeyState(display, "Alt_L", false);
    Settle();
  };
  struct Round {
    std::vector<const char*> keys;
    int rows;             // after the answer
    const char* current;  // the name in the editor after the answer
  } rounds[] = {
      {{"Return"}, 60, "p5"},  // No
      {{"Tab", "Return"}, 59, "p6"},
      {{"Tab", "Return"}, 58, "p7"},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.rows);
    {
      auto guard = answer(round.keys);
      altDelete();
    }
    EXPECT_EQ(ds.GetRowCount(), round.rows);
    EXPECT_EQ(grid->GetRow(), 5);
    ASSERT_TRUE(grid->Editor()->Visible());
    EXPECT_TRUE(grid->Editor()->Focused());
    EXPECT_EQ(std::string(grid->Editor()->Text().c_str()), round.current);
  }
  SetDialogService(nullptr);
}

TEST_F(GridX11Test, WheelAndPageDownScrollTheRows) {
  // Without editing the click leaves the grid itself focused, and the wheel
  // is the grid's (an open editor would take it as a memo does).
  grid->SetOptions(grid->GetOptions() - TOrvoGridOptions{ogEditing});
  const TPoint cell = At(0, 1);
  ClickAt(cell.x, cell.y);
  Settle();
  ASSERT_EQ(grid->GetRow(), 1);
  const TPoint other = At(1, 4);
  MoveTo(other.x, other.y);
  Button(5, true);  // one notch down
  Button(5, false);
  Settle();
  EXPECT_EQ(grid->GetRow(), 4);
  grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing});
  ASSERT_TRUE(grid->SetCellFocus(0, 4));
  Settle();
  Key("Next");
  EXPECT_GT(grid->GetRow(), 4);
  EXPECT_GT(grid->GetFirstRow(), 0);
  EXPECT_EQ(ds.GetCurrentRow(), grid->GetRow());
}

}  // namespace
}  // namespace vcl

#include "platform/vcl/tests/x11_support_impl.h"
