// The current cell of a grid reloaded with fewer rows or columns stays
// where it was when it still can, and otherwise goes to the last row and
// column there are, never one past them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/orvo_grid.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace {

class TBoundsGrid : public TOrvoGrid {
 public:
  using TOrvoGrid::TOrvoGrid;
  void Layout(int rows, int cols) {
    SetRowCount(rows);
    SetColCount(cols);
    Reload(true);
    colWidths_.assign(static_cast<size_t>(cols), 50);
    captions_.assign(static_cast<size_t>(cols), qarnbase::clsString("c"));
  }
};

}  // namespace

TEST(GridReloadBounds, TheCurrentCellStaysInsideTheNewBounds) {
  struct Case {
    int rows, cols, row, col;
  } cases[] = {
      {40, 6, 39, 5},  // as it was
      {39, 5, 38, 4},  // the last row and column went: the ones before
      {1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    auto form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(0, 0, 500, 400);
    auto* grid = new TBoundsGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 400, 300);
    grid->Layout(40, 6);
    form->Show();
    grid->SetColRow(5, 39, false);
    ASSERT_EQ(grid->GetRow(), 39);
    ASSERT_EQ(grid->GetCol(), 5);
    grid->Layout(c.rows, c.cols);
    EXPECT_EQ(grid->GetRow(), c.row);
    EXPECT_EQ(grid->GetCol(), c.col);
  }
}
