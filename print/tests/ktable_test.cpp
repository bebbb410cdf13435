/*
 * Checks how the cells and rows of a grid come into being, find their size and style, measure
 * their text, draw themselves and change places. Each test builds its own Table, whose grid
 * converts lengths on a bitmap's canvas, so no printer or window is needed. Cells in the grid take
 * lengths from their row and column, and style lookups fall back the same way. Heights depend on
 * text measured on that canvas, so column widths are set before ComputeHeight is called.
 */
#include "print/ktable.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "QarnBase/exception.h"
#include "print/qarn_grid.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

// A grid measured on a 96 dpi bitmap.
struct Table {
  Table() : grid(nullptr) {
    bitmap.SetSize(400, 400);
    grid.SetCanvas(bitmap.Canvas(), 400, 400);
  }
  TQarnGrid grid;
  TBitmap bitmap;
};

TEST(KTableRow, CellCreatesTheMissingCellsUpToIt) {
  Table t;
  KTableRow* row = t.grid.Row(2);
  row->Cell(1);
  // Clears the mark left by the setup, so that the checks below see only what the next Cell calls
  // do.
  t.grid.SetDirty(0);
  // The check that refuses a negative index raises "Assert failed", which
  // Cell absorbs: no cell.
  try {
    qarnbase::Assert(-1 >= 0);
    ADD_FAILURE() << "the check raised nothing";
  } catch (const qarnbase::clsException& e) {
    EXPECT_STREQ(e.what(), "Assert failed");
  }
  EXPECT_EQ(row->Cell(-1), nullptr);
  EXPECT_EQ(row->CellCount(), 2);
  EXPECT_EQ(t.grid.GetDirty(), 0) << "a refused index changes nothing";
  KTableCell* fifth = row->Cell(5);
  ASSERT_EQ(row->CellCount(), 6);
  // The row owns its cells; Cell hands out a plain pointer to the one it keeps.
  EXPECT_EQ(fifth, row->Cells[5].get());
  // Asking for cell 5 also creates 2, 3 and 4, and the new cells must know their place. Cells 0
  // and 1 exist since the first call.
  for (int i = 2; i <= 5; ++i) {
    EXPECT_EQ(row->Cells[i]->ColumnIndex, i);
    EXPECT_EQ(row->Cells[i]->RowIndex, 2);
  }
  EXPECT_EQ(t.grid.GetDirty(), 1);
}

TEST(KTableCell, LengthsFollowRowAndColumnOnceInThem) {
  Table t;
  KTableCell loose(&t.grid);
  // Never given: the defaults, not the marker converted to pixels.
  EXPECT_EQ(loose.GetWidthDmm(), kDefaultWidthDmm);
  EXPECT_EQ(loose.GetWidth(), t.grid.DmmToPixelX(kDefaultWidthDmm));
  EXPECT_EQ(loose.GetHeight(), t.grid.DmmToPixelY(kDefaultHeightDmm));
  EXPECT_EQ(t.grid.Column(0)->GetWidth(), t.grid.DmmToPixelX(kDefaultWidthDmm));
  loose.SetWidthDmm(300);
  EXPECT_EQ(loose.GetSpanWidth(), t.grid.DmmToPixelX(300));
  // A negative width is stored as 0.
  loose.SetWidthDmm(-5);
  EXPECT_EQ(loose.WidthDmm, 0);

  // No length is given to this cell itself. An inch is 254 tenths of a millimetre, so at 96 dpi
  // the column's 254 gives a width of 96 pixels and the row's 127 a height of 48.
  KTableCell* cell = t.grid.SetCellText(0, 1, "x");
  t.grid.SetColumnWidthDmm(1, 254);
  t.grid.Row(0)->SetHeightDmm(127, /*fixed=*/true);
  EXPECT_EQ(cell->GetWidth(), 96);
  EXPECT_EQ(cell->GetHeight(), 48);
  EXPECT_EQ(cell->GetHeightDmm(), 127);
}

TEST(KTableCell, SpanWidthCoversTheColumnsUpToTheLast) {
  Table t;
  t.grid.SetColumnsWidthDmm(4, 100);
  t.grid.SetColumnWidthDmm(3, 200);
  KTableCell* cell = t.grid.SetCellText(0, 1, "x");
  // ColumnSpan counts the columns added to the cell's own, and -1 means up to the last. The cell
  // sits in column 1 and the columns from there are 100, 100 and 200 wide: span 1 gives 100 + 100
  // = 200, span 2 gives 400, and 9 stops at the last column with 400 too.
  struct Case {
    int span;
    int dmm;
  } cases[] = {{0, 100}, {1, 200}, {-1, 400}, {2, 400}, {9, 400}};
  for (const Case& c : cases) {
    cell->ColumnSpan = c.span;
    EXPECT_EQ(cell->GetSpanWidthDmm(), c.dmm) << c.span;
  }
}

TEST(KTableCell, EffectiveStyleIsOwnThenRowThenColumn) {
  Table t;
  // The three styles carry different frame words, so the frame read back tells which style won.
  // They are assigned from the weakest to the strongest, column, row, then cell, so each step has
  // to override the one before.
  int rowStyle = t.grid.CreateStyle("Riga", 1, 0);
  int columnStyle = t.grid.CreateStyle("Colonna", 4, 0);
  int ownStyle = t.grid.CreateStyle("Cella", 16, 0);
  KTableCell* cell = t.grid.SetCellText(0, 0, "x");
  KTableCell* other = t.grid.SetCellText(1, 0, "y");
  EXPECT_EQ(cell->GetEffectiveStyle(), nullptr);
  EXPECT_EQ(cell->GetFrame(), kNotSet);
  t.grid.SetColumnStyle(0, columnStyle);
  EXPECT_EQ(cell->GetFrame(), 4);
  t.grid.Row(0)->SetStyle(rowStyle);
  EXPECT_EQ(cell->GetFrame(), 1);
  cell->SetStyle(ownStyle);
  EXPECT_EQ(cell->GetFrame(), 16);
  EXPECT_STREQ(cell->GetStyleName().c_str(), "Cella");
  // The frame word lives in the shared style: the other cell sees it too.
  other->SetStyle(ownStyle);
  cell->SetFrame(0x154);
  EXPECT_EQ(other->GetFrame(), 0x154);
}

TEST(KTableCell, HeightComesFromTextAndNarrowCellsHaveNone) {
  Table t;
  t.grid.SetColumnWidthDmm(0, 500);
  KTableCell* empty = t.grid.SetCellText(0, 0, "");
  KTableCell* one = t.grid.SetCellText(1, 0, "uno");
  KTableCell* three = t.grid.SetCellText(2, 0, "uno\ndue\ntre");
  TCanvas* canvas = t.bitmap.Canvas();
  int line = one->ComputeHeight(canvas);
  EXPECT_GT(line, 0);
  EXPECT_EQ(empty->ComputeHeight(canvas), line) << "an empty cell is measured as one line";
  EXPECT_GT(three->ComputeHeight(canvas), 2 * line);
  EXPECT_EQ(t.grid.Row(2)->ComputeHeight(canvas), three->ComputeHeight(canvas));
  EXPECT_EQ(t.grid.Row(2)->GetHeight(), three->ComputeHeight(canvas)) << "the row keeps its height";

  // 2 x padding + 16 pixels wide leaves no room for text: height 0.
  const int pad = t.grid.DmmToPixelX(t.grid.CellPadding);
  // The column is narrowed to the limit: 16 pixels beyond the padding still count as no room, 20
  // are enough to measure text again.
  t.grid.Column(0)->SetWidth(2 * pad + 16);
  EXPECT_EQ(one->ComputeHeight(canvas), 0);
  t.grid.Column(0)->SetWidth(2 * pad + 20);
  EXPECT_GT(one->ComputeHeight(canvas), 0);

  // A height given by hand is kept.
  one->SetHeightDmm(254, /*fixed=*/true);
  // The fixed 254 is converted to 96 pixels and the text is not measured.
  EXPECT_EQ(one->ComputeHeight(canvas), 96);
}

TEST(KTableCell, DrawingRemembersWhereAndMarksHits) {
  Table t;
  t.grid.SetColumnWidthDmm(0, 500);
  KTableCell* cell = t.grid.SetCellText(0, 0, "uno");
  TCanvas* canvas = t.bitmap.Canvas();
  // The row is measured before drawing, so the rectangle checked below has the height found for
  // the text.
  t.grid.Row(0)->ComputeHeight(canvas);
  canvas->Brush()->SetColor(clWhite);
  // A white ground makes sure that the blue and gray pixels come from DrawAt.
  canvas->FillRect(TRect(0, 0, 400, 400));
  cell->Checked = true;
  cell->Grayed = true;
  cell->DrawAt(canvas, 20, 30, 4);
  EXPECT_EQ(cell->Page, 4);
  EXPECT_EQ(cell->DrawnRect, TRect(20, 30, 20 + cell->GetSpanWidth(), 30 + cell->GetHeight()));
  const TRect& r = cell->DrawnRect;
  EXPECT_EQ(canvas->Pixel(r.Left + 1, r.Top + r.Height() / 2), clBlue) << "search frame";
  EXPECT_EQ(canvas->Pixel(r.Right - 4, r.Bottom - 4), TColor(0xCFCFCF)) << "gray mark";
}

TEST(KTableRow, MoveCellRenumbersTheColumns) {
  Table t;
  t.grid.SetRowText(0, "a;b;c", ';');
  KTableRow* row = t.grid.Row(0);
  struct Case {
    int from, to;
    const char* order;
  } cases[] = {{0, 2, "bca"}, {2, 0, "abc"}, {1, 1, "abc"}, {5, 0, "abc"}, {-1, 1, "abc"}};
  // The cases run one after another on the same row, so each starts from the order the last one
  // left: moving 0 to 2 turns abc into bca, and 2 to 0 restores it. An index outside the row
  // changes nothing.
  for (const Case& c : cases) {
    row->MoveCell(c.from, c.to);
    std::string order;
    for (int i = 0; i < row->CellCount(); ++i) {
      order += row->Cells[i]->Text.c_str();
      EXPECT_EQ(row->Cells[i]->ColumnIndex, i);
    }
    EXPECT_EQ(order, c.order) << c.from << "->" << c.to;
  }
}

}  // namespace
}  // namespace qarngrafica
