// Grids on the headless backend: geometry, keys, editing in place, pick lists, moving and sizing by mouse,
// scrolling.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/vcl/buttons.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// A string grid that records its hooks and can offer a pick list.
class TProbeGrid : public TStringGrid {
 public:
  using TStringGrid::TStringGrid;
  std::vector<std::string> log;
  TEditStyle style = esSimple;
  std::vector<const char*> picks;
  using TCustomGrid::FocusCell;

 protected:
  void SetEditText(int ACol, int ARow, const AnsiString& value) override {
    log.push_back("set " + std::to_string(ACol) + "," + std::to_string(ARow) + " " + value.str());
    TStringGrid::SetEditText(ACol, ARow, value);
  }
  void ColWidthsChanged() override { log.push_back("widths"); }
  void RowHeightsChanged() override { log.push_back("heights"); }
  void ColumnMoved(int from, int to) override {
    log.push_back("column " + std::to_string(from) + ">" + std::to_string(to));
    TStringGrid::ColumnMoved(from, to);
  }
  void RowMoved(int from, int to) override {
    log.push_back("row " + std::to_string(from) + ">" + std::to_string(to));
    TStringGrid::RowMoved(from, to);
  }
  TEditStyle GetEditStyle(int, int) override { return style; }
  TInplaceEdit* CreateEditor() override {
    auto* e = new TInplaceEditList(this);
    e->SetDropDownRows(3);
    e->OnGetPickListItems = [this](int, int, TStrings* items) {
      for (const char* p : picks) items->Add(p);
    };
    e->OnEditButtonClick = [this](TObject*) { log.push_back("button"); };
    return e;
  }
};

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 500, 400);
    grid = new TProbeGrid(form);
    grid->SetParent(form);
    grid->SetBounds(10, 10, 300, 200);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    for (int r = 0; r < grid->RowCount(); ++r)
      for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetCells(c, r, AnsiString(std::string(1, static_cast<char>('A' + c)) + std::to_string(r)));
    form->Show();
    grid->SetFocus();
  }
  void TearDown() override { delete form; }

  // The middle of a cell, in form pixels.
  TPoint Centre(int col, int row) {
    TRect r = grid->CellRect(col, row);
    return TPoint(10 + (r.Left + r.Right) / 2, 10 + (r.Top + r.Bottom) / 2);
  }
  void Key(Word key, TShiftState shift = {}) { headless::Key(*form, key, shift); }
  void Type(const char* text) { headless::Type(*form, text); }

  TForm* form;
  TProbeGrid* grid;
};

TEST_F(GridTest, CellsAndPointsMapBothWays) {
  // Frame 2, lines 1, default sizes 64 by 24, one fixed row and column.
  EXPECT_EQ(grid->CellRect(0, 0), TRect(2, 2, 66, 26));
  EXPECT_EQ(grid->CellRect(2, 1), TRect(132, 27, 196, 51));
  EXPECT_EQ(grid->MouseCoord(132, 27), (TGridCoord{2, 1}));
  EXPECT_EQ(grid->MouseCoord(196, 51), (TGridCoord{2, 1}));  // the line after a cell is the cell's
  EXPECT_EQ(grid->MouseCoord(131, 26), (TGridCoord{1, 0}));
  EXPECT_EQ(grid->MouseCoord(1, 1), (TGridCoord{-1, -1}));  // on the frame
  grid->SetColWidths(1, 0);
  EXPECT_EQ(grid->CellRect(2, 1).Left, 68);  // a hidden column keeps its line
  grid->SetColWidths(1, 64);
  grid->SetRowCount(30);
  grid->SetLeftCol(2);
  grid->SetTopRow(10);
  EXPECT_TRUE(grid->CellRect(1, 5).IsEmpty());  // scrolled out
  EXPECT_EQ(grid->CellRect(2, 10), TRect(67, 27, 131, 51));
  EXPECT_EQ(grid->CellRect(0, 10).Left, 2);  // fixed columns stay
  EXPECT_EQ(grid->MouseCoord(70, 30), (TGridCoord{2, 10}));
  EXPECT_THROW(grid->SetFixedRows(30), EInvalidGridOperation);
  EXPECT_THROW(grid->ColWidths(5), EInvalidGridOperation);
}

struct GridKeyCase {
  const char* name;
  TGridOptions extra;
  std::vector<std::pair<Word, TShiftState>> keys;
  int col, row;
  TGridRect selection;
};

TEST_F(GridTest, KeysMoveTheCurrentCellAndStretchTheSelection) {
  grid->SetRowCount(20);
  const TShiftState shift{ssShift}, ctrl{ssCtrl};
  const std::vector<GridKeyCase> cases = {
      {"arrows", {}, {{VK_RIGHT, {}}, {VK_DOWN, {}}, {VK_DOWN, {}}}, 2, 3, {2, 3, 2, 3}},
      {"arrows stop at the edge", {}, {{VK_UP, {}}, {VK_LEFT, {}}}, 1, 1, {1, 1, 1, 1}},
      {"home and end", {}, {{VK_END, {}}}, 4, 1, {4, 1, 4, 1}},
      {"ctrl+end", {}, {{VK_END, ctrl}}, 4, 19, {4, 19, 4, 19}},
      {"page down by the rows in view", {}, {{VK_NEXT, {}}}, 1, 7, {1, 7, 1, 7}},
      {"shift stretches", {}, {{VK_RIGHT, shift}, {VK_DOWN, shift}}, 2, 2, {1, 1, 2, 2}},
      {"without range select shift moves", {}, {{VK_RIGHT, shift}}, 2, 1, {2, 1, 2, 1}},
      {"tab goes round to the next row", {goTabs}, {{VK_END, {}}, {VK_TAB, {}}}, 1, 2, {1, 2, 1, 2}},
      {"shift+tab goes back a row", {goTabs}, {{VK_TAB, shift}}, 4, 19, {4, 19, 4, 19}},
      {"row select takes the whole row", {goRowSelect}, {{VK_DOWN, shift}}, 1, 2, {1, 1, 4, 2}},
  };
  for (const GridKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGridOptions options{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine};
    if (std::string(c.name) != "without range select shift moves") options << goRangeSelect;
    grid->SetOptions(options + c.extra);
    grid->FocusCell(1, 1, /*moveAnchor=*/true);
    for (auto& [key, s] : c.keys) Key(key, s);
    EXPECT_EQ(grid->Col(), c.col);
    EXPECT_EQ(grid->Row(), c.row);
    EXPECT_EQ(grid->Selection(), c.selection);
  }
}

TEST_F(GridTest, StringGridIsEditedWithTheKeyboard) {
  // A typed character opens the editor with that character; Enter keeps it.
  Type("xy\r");
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "xy");
  EXPECT_EQ(grid->log, (std::vector<std::string>{"set 1,1 xy"}));
  // F2 opens it on the text there; moving down keeps the change.
  Key(VK_F2);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->InplaceEditor()->Text(), "xy");
  EXPECT_TRUE(grid->InplaceEditor()->Focused());
  Key(VK_END);
  Type("z");
  Key(VK_DOWN);
  EXPECT_EQ(grid->Cells(1, 1), "xyz");
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_TRUE(grid->Focused());
  // Escape gives the typing up.
  Type("q\x1B");
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 2), "B2");
  // Enter opens and closes; an untouched text is not handed back.
  grid->log.clear();
  Type("\r\r");
  EXPECT_TRUE(grid->log.empty());
  // A refusal by SelectCell keeps the cell where it is, editor and all.
  grid->OnSelectCell = [](TObject*, int ACol, int, bool& can) { can = ACol != 2; };
  Key(VK_RIGHT);
  EXPECT_EQ(grid->Col(), 1);
  // Without goEditing nothing opens.
  grid->SetOptions(grid->Options() - TGridOptions{goEditing});
  Type("w");
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 2), "B2");
}

TEST_F(GridTest, MouseChoosesEditsAndSelectsCells) {
  TPoint p = Centre(3, 2);
  headless::Click(*form, p.x, p.y);
  EXPECT_EQ(grid->Col(), 3);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_FALSE(grid->EditorMode());
  // A second press on the current cell (not a double click) edits it.
  headless::MouseDown(*form, p.x + 10, p.y);
  headless::MouseUp(*form, p.x + 10, p.y);
  EXPECT_TRUE(grid->EditorMode());
  // A drag over cells selects them, closing the editor.
  TPoint a = Centre(1, 1), b = Centre(2, 3);
  headless::MouseDown(*form, a.x, a.y);
  headless::MouseMove(*form, b.x, b.y);
  headless::MouseUp(*form, b.x, b.y);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 3}));
  // A press on a fixed cell changes nothing.
  TPoint fixed = Centre(0, 2);
  headless::Click(*form, fixed.x, fixed.y);
  EXPECT_EQ(grid->Col(), 2);
}

TEST_F(GridTest, AColumnAndARowMoveByMouse) {
  grid->SetOptions(grid->Options() + TGridOptions{goColMoving, goRowMoving});
  TPoint from = Centre(1, 0), to = Centre(3, 0);
  headless::MouseDown(*form, from.x, from.y);
  headless::MouseMove(*form, (from.x + to.x) / 2, from.y);
  headless::MouseMove(*form, to.x, to.y);
  headless::MouseUp(*form, to.x, to.y);
  EXPECT_EQ(grid->log, (std::vector<std::string>{"column 1>3"}));
  EXPECT_EQ(grid->Cells(1, 1), "C1");
  EXPECT_EQ(grid->Cells(3, 1), "B1");
  EXPECT_EQ(grid->Cells(3, 0), "B0");
  grid->log.clear();
  TPoint down = Centre(0, 3), up = Centre(0, 1);
  headless::MouseDown(*form, down.x, down.y);
  headless::MouseMove(*form, up.x, up.y);
  headless::MouseUp(*form, up.x, up.y);
  EXPECT_EQ(grid->log, (std::vector<std::string>{"row 3>1"}));
  EXPECT_EQ(grid->Cells(0, 1), "A3");
  // A press and release on the same header moves nothing.
  grid->log.clear();
  headless::Click(*form, to.x, to.y);
  EXPECT_TRUE(grid->log.empty());
}

TEST_F(GridTest, ColumnsAndRowsAreSizedByDraggingTheirEdgesInTheFixedCells) {
  grid->SetOptions(grid->Options() + TGridOptions{goColSizing, goRowSizing});
  TRect header = grid->CellRect(1, 0);
  int edgeX = 10 + header.Right, y = 10 + header.Top + 5;
  headless::MouseMove(*form, edgeX, y);
  EXPECT_EQ(headless::WindowCursor(*form), crHSplit);
  headless::MouseMove(*form, edgeX - 20, y);
  EXPECT_EQ(headless::WindowCursor(*form), crDefault);
  headless::MouseDown(*form, edgeX, y);
  headless::MouseMove(*form, edgeX + 10, y);
  headless::MouseMove(*form, edgeX + 25, y);
  EXPECT_EQ(grid->ColWidths(1), 64);  // the edge follows; the size waits for the release
  headless::MouseUp(*form, edgeX + 25, y);
  EXPECT_EQ(grid->ColWidths(1), 89);
  EXPECT_EQ(grid->log, (std::vector<std::string>{"widths"}));
  // Down in the data rows nothing sizes.
  TRect cell = grid->CellRect(1, 2);
  headless::MouseMove(*form, 10 + cell.Right, 10 + cell.Top + 5);
  EXPECT_EQ(headless::WindowCursor(*form), crDefault);
  // A row's lower edge in the fixed column.
  TRect rowHeader = grid->CellRect(0, 2);
  int edgeY = 10 + rowHeader.Bottom, x = 10 + rowHeader.Left + 5;
  headless::MouseMove(*form, x, edgeY);
  EXPECT_EQ(headless::WindowCursor(*form), crVSplit);
  headless::MouseDown(*form, x, edgeY);
  headless::MouseMove(*form, x, edgeY - 30);  // no less than nothing
  headless::MouseUp(*form, x, edgeY - 30);
  EXPECT_EQ(grid->RowHeights(2), 0);
  EXPECT_EQ(grid->log.back(), "heights");
}

TEST_F(GridTest, ThePickListOffersItsItemsAndTheButtonClicks) {
  grid->style = esPickList;
  grid->picks = {"red", "green", "blue", "white"};
  Key(VK_F2);
  auto* editor = dynamic_cast<TInplaceEditList*>(grid->InplaceEditor());
  ASSERT_NE(editor, nullptr);
  Key(VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->ListVisible());
  EXPECT_EQ(editor->PickList()->Count(), 4);
  Key(VK_DOWN);
  Key(VK_DOWN);  // the second item, and the grid has not moved
  EXPECT_EQ(grid->Row(), 1);
  Type("\r");
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(editor->Text(), "green");
  EXPECT_TRUE(grid->EditorMode());
  Type("\r");
  EXPECT_EQ(grid->Cells(1, 1), "green");
  // The list under the cell, chosen with the mouse.
  Key(VK_F2);
  TRect cell = grid->CellRect(1, 1);
  headless::Click(*form, 10 + cell.Right - 4, 10 + cell.Top + 8);  // the button
  ASSERT_TRUE(editor->ListVisible());
  TPopupWindow* popup = TPopupWindow::Newest();
  ASSERT_NE(popup, nullptr);
  auto* list = dynamic_cast<TDropDownList*>(popup->Controls(0));
  ASSERT_NE(list, nullptr);
  TPoint at = list->ClientToScreen(TPoint(0, 0));         // the form lies at the screen's origin
  EXPECT_EQ(at.y, 10 + cell.Bottom);                      // under the cell
  EXPECT_EQ(list->Height(), 3 * list->ItemHeight() + 4);  // DropDownRows rows
  int itemY = at.y + 2 + 2 * list->ItemHeight() + 2;      // the third item
  headless::Click(*form, at.x + 10, itemY);
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(editor->Text(), "blue");
  // Escape with the list down closes it and keeps the editor.
  Key(VK_F4);
  Type("\x1B");
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_TRUE(grid->EditorMode());
  // The ellipsis button calls its handler.
  Type("\r");
  grid->style = esEllipsis;
  Key(VK_DOWN);
  Key(VK_F2);
  headless::Click(*form, 10 + grid->CellRect(1, 2).Right - 4, 10 + grid->CellRect(1, 2).Top + 8);
  EXPECT_EQ(grid->log.back(), "button");
}

TEST_F(GridTest, EnterAndEscapeEndTheEditingBeforeTheFormsButtonsHearThem) {
  auto* ok = new TButton(form);
  ok->SetParent(form);
  ok->SetBounds(10, 250, 75, 25);
  ok->SetDefault(true);
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  Key(VK_F2);
  Type("new\r");
  EXPECT_EQ(grid->Cells(1, 1), "new");
  EXPECT_EQ(clicks, 0);
  Key(VK_F2);
  Type("x\x1B");
  EXPECT_EQ(grid->Cells(1, 1), "new");
  EXPECT_EQ(clicks, 0);
  // The grid itself leaves Enter to the default button.
  Type("\r");
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(grid->EditorMode());
}

TEST_F(GridTest, ScrollBarsAndTheWheelBringRowsIntoView) {
  grid->SetRowCount(40);
  int moved = 0;
  grid->OnTopLeftChanged = [&](TObject*) { ++moved; };
  // The down arrow of the vertical bar, at the bottom right above the corner.
  headless::Click(*form, 10 + 300 - 2 - 8, 10 + 200 - 2 - 16 - 8);
  EXPECT_EQ(grid->TopRow(), 2);
  EXPECT_EQ(moved, 1);
  grid->SetTopRow(1);
  for (int i = 0; i < 10; ++i) headless::Wheel(*form, 100, 100, -120);
  EXPECT_EQ(grid->Row(), 11);
  EXPECT_GE(grid->TopRow(), 11 - grid->VisibleRowCount() + 1);  // the current row is in view
  Key(VK_END, {ssCtrl});
  EXPECT_EQ(grid->TopRow(), 40 - grid->VisibleRowCount());
}

TEST_F(GridTest, CellsAreDrawnByStateWithTheHooksColours) {
  grid->SetOptions(grid->Options() + TGridOptions{goRangeSelect});
  std::vector<std::string> states;
  grid->OnDrawCell = [&](TObject*, int c, int r, const TRect&, TGridDrawState s) {
    if (r == 1 && c <= 2)
      states.push_back(std::to_string(c) + (s.Contains(gdFixed) ? "F" : "") +
                       (s.Contains(gdSelected) ? "S" : "") + (s.Contains(gdFocused) ? "C" : ""));
  };
  grid->SetSelection(TGridRect{1, 1, 2, 1});
  headless::Snapshot(*form);
  EXPECT_EQ(states, (std::vector<std::string>{"0F", "1S", "2SC"}));
  // The fixed cell in the fixed colour, the selected one highlighted, the
  // focused one plain (with a focus frame).
  TRect fixed = grid->CellRect(0, 2), selected = grid->CellRect(1, 1), focused = grid->CellRect(2, 1);
  EXPECT_EQ(headless::PixelAt(*form, 10 + fixed.Right - 4, 10 + fixed.Bottom - 4), ColorToRGB(clBtnFace));
  EXPECT_EQ(headless::PixelAt(*form, 10 + selected.Right - 4, 10 + selected.Bottom - 4),
            ColorToRGB(clHighlight));
  EXPECT_EQ(headless::PixelAt(*form, 10 + focused.Right - 4, 10 + focused.Bottom - 4), ColorToRGB(clWindow));
}

}  // namespace
}  // namespace vcl
