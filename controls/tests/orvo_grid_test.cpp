// The owner-drawn grid on the headless backend: cell geometry computed
// through the canvas's own font metrics, scrolling, the row selection, the
// mouse wheel and the clipboard cell format.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/orvo_grid.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace {

using qarnbase::clsString;

using qarntest::S;

// A base grid whose columns a test lays out.
class TTestGrid : public TOrvoGrid {
 public:
  using TOrvoGrid::TOrvoGrid;
  void Layout(int rows, const std::vector<int>& widths) {
    SetRowCount(rows);
    SetColCount(static_cast<int>(widths.size()));
    Reload(true);
    colWidths_ = widths;
    for (size_t i = 0; i < widths.size(); ++i)
      captions_.push_back(clsString(("c" + std::to_string(i)).c_str()));
  }
  // What a cell takes when a test says (everything otherwise).
  std::function<bool(const std::string&)> takes;
  bool SaveCellText(int col, int row, const clsString& text) override {
    return takes ? takes(S(text)) : TOrvoGrid::SaveCellText(col, row, text);
  }
};

struct GridFixture : testing::Test {
  GridFixture() {
    form->SetBounds(0, 0, 500, 400);
    grid = new TTestGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 400, 300);
    grid->Layout(40, {50, 60, 70, 80, 90, 100});
    form->Show();
    Paint();
    h = grid->GetRowHeight();
    fixed = grid->GetFixedColWidth();
  }
  void Paint() {
    grid->Invalidate();
    vcl::headless::Snapshot(*form);
  }
  std::unique_ptr<vcl::TForm> form = std::make_unique<vcl::TForm>(nullptr);
  TTestGrid* grid;
  int h = 0;
  int fixed = 0;
};

TEST_F(GridFixture, PaintDerivesRowHeightAndFixedColumnFromTheFont) {
  vcl::TCanvas* canvas = grid->Canvas();
  canvas->SetFont(grid->Font());
  EXPECT_EQ(h, canvas->TextHeight("W") + 6);
  EXPECT_EQ(fixed, 2 + canvas->TextWidth("10000"));
  EXPECT_EQ(grid->GetGridWidth(), grid->FreeWidth() - grid->GetVerticalScrollBar()->Width() - 2);
  EXPECT_EQ(grid->GetVisibleRows(), grid->GetGridHeight() / h - 1);
  EXPECT_EQ(grid->GetLastVisibleRow(), grid->GetVisibleRows());
  grid->SetRowCount(12345);
  Paint();
  EXPECT_EQ(grid->GetFixedColWidth(), 2 + canvas->TextWidth("12345"));
  grid->SetOptions({ogRowHeadersStartFromOne});
  EXPECT_EQ(S(grid->GetRowHeader(0)), "0");  // the offset is the painter's
}

// A text the cell does not take stays in the editor, on its cell, and the
// person is told why; a text it takes is stored.
TEST_F(GridFixture, ATextTheCellDoesNotTakeStaysInTheEditorWithTheReason) {
  std::vector<std::string> stored;
  grid->takes = [&](const std::string& text) {
    if (text == "no") return false;
    stored.push_back(text);
    return true;
  };
  grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing});
  ASSERT_TRUE(grid->SetCellFocus(1, 2));
  vcl::ScriptedDialogs().Clear();
  grid->Editor()->SelectAll();
  vcl::headless::Type(*form, "no\r");
  ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(std::string(vcl::ScriptedDialogs().asked[0].text.c_str()),
            "Riga 2, c1: 'no' was not stored: the cell does not take it.");
  EXPECT_TRUE(grid->Editor()->Visible());
  EXPECT_EQ(std::string(grid->Editor()->Text().c_str()), "no");
  EXPECT_EQ(grid->GetRow(), 2);
  EXPECT_TRUE(stored.empty());
  grid->Editor()->SelectAll();
  vcl::headless::Type(*form, "yes\r");
  EXPECT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(stored, std::vector<std::string>{"yes"});
}

TEST_F(GridFixture, CellUnderAPoint) {
  struct Case {
    int x, y;
    bool found;
    int col, row;
  } cases[] = {
      {fixed, h, true, 0, 0},  // first data cell's corner
      {fixed + 49, 2 * h - 1, true, 0, 0},
      {fixed + 50, 2 * h, true, 1, 1},  // the next column starts at its left edge
      {fixed + 5, 3, true, 0, -1},      // the header row gives FirstRow - 1
      {5, h + 1, true, -1, 0},          // the fixed column gives FirstCol - 1
      {fixed + 450, h, false, 0, 0},    // right of the last column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    int col = -9, row = -9;
    EXPECT_EQ(grid->GetCell(c.x, c.y, col, row), c.found);
    if (c.found) {
      EXPECT_EQ(std::make_pair(col, row), std::make_pair(c.col, c.row));
    }
  }
  grid->SetOptions({ogNoRowHeaders, ogNoColumnHeaders});
  int col = -9, row = -9;
  EXPECT_TRUE(grid->GetCell(0, 0, col, row));
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(0, 0));
}

TEST_F(GridFixture, CellRectanglesAndScrolledPositions) {
  struct Case {
    int firstCol, firstRow, col, row;
    bool ok;
    vcl::TRect rect;
  } cases[] = {
      {0, 0, 0, 0, true, {fixed, h, fixed + 51, 2 * h + 1}},
      {0, 0, 2, 3, true, {fixed + 110, 4 * h, fixed + 181, 5 * h + 1}},
      {0, 0, 0, 40, true, {fixed, 41 * h, fixed + 51, 0}},  // RowCount itself is accepted
      {0, 0, 0, 41, false, {0, 0, 1, 1}},
      {0, 0, 6, 0, false, {0, 0, 1, 1}},
      {0, 0, -1, 0, false, {0, 0, 1, 1}},
      {2, 5, 1, 6, false, {0, 0, 1, 1}},  // left of FirstCol
      {2, 5, 2, 4, false, {0, 0, 1, 1}},  // above FirstRow
      {2, 5, 3, 5, true, {fixed + 70, h, fixed + 151, 2 * h + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    grid->SetFirstCol(c.firstCol);
    grid->SetFirstRow(c.firstRow);
    vcl::TRect r(7, 7, 7, 7);
    EXPECT_EQ(grid->GetCellRect(r, c.col, c.row), c.ok);
    vcl::TRect expected = c.rect;
    // Bottoms past the horizontal bar are cut there.
    if (c.ok) expected.Bottom = std::min(expected.Top + h + 1, grid->GetHorizontalScrollBar()->Top());
    EXPECT_EQ(r, expected);
  }
}

TEST_F(GridFixture, ScrollingKeepsFirstRowAndColumnInRange) {
  grid->SetFirstRow(40);  // >= RowCount: nothing
  EXPECT_EQ(grid->GetFirstRow(), 0);
  grid->SetFirstRow(39);
  EXPECT_EQ(grid->GetFirstRow(), 39);
  EXPECT_EQ(grid->GetVerticalScrollBar()->Position(), 39);
  grid->SetFirstRow(-3);
  EXPECT_EQ(grid->GetFirstRow(), 0);
  grid->SetFirstCol(6);
  EXPECT_EQ(grid->GetFirstCol(), 0);
  grid->SetFirstCol(5);
  EXPECT_EQ(grid->GetFirstCol(), 5);
  grid->GetVerticalScrollBar()->SetPosition(12);  // the bar drives the rows
  EXPECT_EQ(grid->GetFirstRow(), 12);
}

TEST_F(GridFixture, EditorFrameScrollsTheCurrentCellIntoView) {
  grid->SetOptions({ogEditing});
  grid->SetColRow(5, 35, false);
  const vcl::TRect frame = grid->GetEditorFrame();
  EXPECT_GT(grid->GetFirstRow(), 0);
  EXPECT_GT(grid->GetFirstCol(), 0);
  vcl::TRect cell;
  ASSERT_TRUE(grid->GetCellRect(cell, 5, 35));
  EXPECT_EQ(frame, vcl::TRect(cell.Left, cell.Top, cell.Right - 2, cell.Bottom));
  EXPECT_LE(cell.Bottom, grid->GetGridHeight());
  EXPECT_LE(cell.Right, grid->GetGridWidth());
  EXPECT_GE(cell.Left, 0);
  grid->SetColRow(0, 0, false);
  grid->GetEditorFrame();
  EXPECT_EQ(grid->GetFirstRow(), 0);
  EXPECT_EQ(grid->GetFirstCol(), 0);
}

// A cell whose bottom lies exactly on the grid's lower edge is in view: the
// editor opens on it without scrolling; the row below it scrolls one row.
TEST_F(GridFixture, ACellWhoseBottomLiesOnTheGridsEdgeIsInView) {
  grid->SetOptions({ogEditing});
  const int row = grid->GetGridHeight() / h - 3;
  const int bottom = (row + 2) * h + 1;  // below the header row
  grid->SetBounds(0, 0, 400, grid->Height() + bottom - grid->GetGridHeight());
  Paint();
  ASSERT_EQ(grid->GetRowHeight(), h);
  ASSERT_EQ(grid->GetGridHeight(), bottom);
  grid->SetColRow(0, row, false);
  grid->GetEditorFrame();
  EXPECT_EQ(grid->GetFirstRow(), 0);
  vcl::TRect cell;
  ASSERT_TRUE(grid->GetCellRect(cell, 0, row));
  EXPECT_EQ(cell.Bottom, grid->GetGridHeight());
  grid->SetColRow(0, row + 1, false);
  grid->GetEditorFrame();
  EXPECT_EQ(grid->GetFirstRow(), 1);
}

// A grid that counts the scroll steps its bar reports.
class TStepCountingGrid : public TTestGrid {
 public:
  using TTestGrid::TTestGrid;
  void VerticalScrollBarChanged(vcl::TObject* sender) override {
    ++steps;
    TTestGrid::VerticalScrollBarChanged(sender);
  }
  int steps = 0;
};

// The editor's frame scrolls to where steps of one row would stop, without
// taking a step per row on the way: a reload or a far cell in a long table
// cost that table's length before.
TEST(EditorFrame, ScrollsAFarCellIntoViewInAFewSteps) {
  vcl::TForm form(nullptr);
  form.SetBounds(0, 0, 500, 400);
  auto* grid = new TStepCountingGrid(&form);
  grid->SetParent(&form);
  grid->SetBounds(0, 0, 400, 300);
  grid->Layout(100000, {50, 60});
  form.Show();
  vcl::headless::Snapshot(form);
  const int h = grid->GetRowHeight();
  struct Case {
    const char* name;
    int row, firstBefore;
  } cases[] = {
      {"far below the view", 60000, 0}, {"far above the view", 100, 90000}, {"the last row", 99999, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid->SetColRow(1, c.row, false);
    grid->SetFirstRow(c.firstBefore);
    grid->steps = 0;
    grid->GetEditorFrame();
    EXPECT_LE(grid->steps, 2);
    vcl::TRect cell;
    ASSERT_TRUE(grid->GetCellRect(cell, 1, c.row));
    EXPECT_LE(cell.Bottom, grid->GetGridHeight());
    // As near as the steps would have stopped: one row less and it would
    // not fit (below), or the cell is the first row shown (above).
    if (c.row > c.firstBefore)
      EXPECT_GT(cell.Top + h + h + 1, grid->GetGridHeight());
    else
      EXPECT_EQ(grid->GetFirstRow(), c.row);
  }
  // A reload empties the widths: no row step can place the cell, and the
  // view goes back to the first row.
  grid->SetColRow(1, 60000, false);
  grid->steps = 0;
  grid->Reload(true);
  EXPECT_LE(grid->steps, 2);
  EXPECT_EQ(grid->GetFirstRow(), 0);
}

// A grid not painted yet has no row height, and one too low for a row has
// no room: the steps went to the last row and back one row at a time (a
// million when orvogrid focused its first cell at start). The frame placed
// before the first paint is the one the paint gives.
TEST(EditorFrame, PlacesACellInAFewStepsBeforeTheFirstPaintAndInAGridTooLow) {
  struct Case {
    const char* name;
    int height, row;
  } cases[] = {{"not painted", 300, 3}, {"too low for a row", 12, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TForm form(nullptr);
    form.SetBounds(0, 0, 500, 400);
    auto* grid = new TStepCountingGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 400, c.height);
    grid->Layout(100000, {50, 60});
    form.Show();
    grid->SetColRow(1, c.row, false);
    grid->steps = 0;
    const vcl::TRect frame = grid->GetEditorFrame();
    EXPECT_LE(grid->steps, 2);
    EXPECT_EQ(grid->GetFirstRow(), c.height > 100 ? 0 : c.row);
    // The row's place and the cell's width; the fixed column is measured
    // on the paint's surface, a few pixels apart.
    vcl::headless::Snapshot(form);
    const vcl::TRect painted = grid->GetEditorFrame();
    EXPECT_EQ(painted.Top, frame.Top);
    EXPECT_EQ(painted.Bottom, frame.Bottom);
    EXPECT_EQ(painted.Right - painted.Left, frame.Right - frame.Left);
  }
}

TEST_F(GridFixture, RowSelectionIsOneBitPerRow) {
  grid->SelectAllRows();
  qarnbase::clsCInts rows;
  EXPECT_EQ(grid->GetSelectedRows(rows), 40);
  EXPECT_EQ(rows.GetValue(39), 39);
  grid->UnSelectAllRows();
  grid->SelectRow(31);
  grid->SelectRow(32);
  grid->ToggleRow(32);
  grid->ToggleRow(0);
  grid->SelectRow(40);  // past the rows: ignored
  EXPECT_EQ(grid->GetSelectedRows(rows), 2);
  EXPECT_EQ(rows.GetValue(0), 0);
  EXPECT_EQ(rows.GetValue(1), 31);
  EXPECT_FALSE(grid->RowIsSelected(32));
  grid->ToggleAllRows();
  EXPECT_EQ(grid->GetSelectedRows(rows), 38);
}

TEST_F(GridFixture, WheelMovesTheCurrentRowByTheScrollLines) {
  struct Case {
    int from, delta, to;
  } cases[] = {{10, 120, 7}, {1, 120, 1}, {10, -120, 13}, {38, -120, 38}, {10, 60, 9}};
  for (const Case& c : cases) {
    grid->SetRow(c.from);
    EXPECT_FALSE(grid->HandleMouseWheel({}, c.delta, vcl::TPoint(5, 5)));
    EXPECT_EQ(grid->GetRow(), c.to) << c.from << " " << c.delta;
  }
}

TEST_F(GridFixture, BaseCellTextNamesTheCell) {
  grid->SetColRow(2, 5, false);
  EXPECT_EQ(std::string(grid->GetCurrentCellText().c_str()), "(2,5)");
}

TEST_F(GridFixture, RowChangeEventCarriesOldAndNewCell) {
  std::vector<std::vector<int>> seen;
  grid->OnRowColChanged = [&](vcl::TObject*, int v, int m, int sv, int sm) {
    seen.push_back({v, m, sv, sm});
  };
  grid->SetColRow(1, 2, false);
  grid->SetColRow(1, 2, false);   // no move, no event
  grid->SetColRow(9, 50, false);  // outside: nothing moves
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::vector<int>{0, 0, 2, 1}));
}

TEST(ClipboardCells, QuotedCellsSurviveTheRoundTrip) {
  const std::vector<std::string> cells = {"plain", "tab\there", "two\r\nlines", "\"quoted\"", "", "a\"b"};
  clsString line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) line.Append('\t');
    line.Append(TOrvoGrid::QuoteCell(clsString(cells[i].c_str())));
  }
  clsString text(line);
  text.Append("\r\nlast\r\n");
  const std::vector<clsString> lines = TOrvoGrid::SplitLines(text);
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<clsString> back = TOrvoGrid::SplitCells(lines[0]);
  ASSERT_EQ(back.size(), cells.size());
  for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(S(back[i]), cells[i]);
  EXPECT_EQ(S(lines[1]), "last");
  // Two breaks in a row give an empty line; a final break none.
  EXPECT_EQ(TOrvoGrid::SplitLines("a\n\nb\n").size(), 3u);
  EXPECT_EQ(TOrvoGrid::SplitCells("a\t\tb").size(), 3u);
}

}  // namespace
