/*
 * Tests the table printer TQarnGrid: splitting into pages, building, hit testing, search, export
 * and printing. The Grid subclass fixes a small sheet, so that page breaks can be worked out by
 * hand, and counts layouts. Most tests fill cells, call Preview to lay them out and then read
 * positions from the rows and columns. The hit and click tests draw a page first, because they
 * take their coordinates from the rectangles of the drawn cells.
 */
#include "print/qarn_grid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/tests/fixture.h"
#include "print/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::S;
using qarnbase::test::TempDir;

// A table printer on a 100 by 100 mm sheet with 5 mm margins: a content
// area of 340 pixels square on its 96 dpi preview.
class Grid : public TQarnGrid {
 public:
  Grid() : TQarnGrid(nullptr) {
    SetName("Tabella");
    // The sheet is 378 pixels at 96 dpi and each margin 19, which leaves 378 - 38 = 340.
    test::SetSheetDmm(*this, 1000, 1000, 50);
  }
  using TQarnGrid::Click;
  void Compute(TCanvas* canvas) override {
    // Counts each layout before running the inherited one. The PDF test uses this to see that
    // printing does not lay out the table again for each page.
    ++computed;
    TQarnGrid::Compute(canvas);
  }
  int computed = 0;

  // rows x columns cells "r.c", columns 400 dmm wide, rows 100 dmm high.
  void Fill(int rows, int columns) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c)
        SetCellText(r, c, (std::to_string(r) + "." + std::to_string(c)).c_str());
      // The height is fixed so that the rows a page holds do not depend on the font.
      Row(r)->SetHeightDmm(100, /*fixed=*/true);
    }
    SetColumnsWidthDmm(columns, 400);
  }
  // The column of rows whose vertical page and top are listed.
  std::vector<int> RowPages() const {
    // One entry for each row, in row order, with its vertical page counted from 0.
    std::vector<int> pages;
    for (auto& r : Rows) pages.push_back(r->VerticalPage);
    return pages;
  }
};

TEST(QarnGrid, ATableWiderAndLongerThanAPageIsSlicedAndLabelled) {
  Grid g;
  g.Fill(20, 3);
  g.Preview();
  // 38-pixel rows in the free height: 8 rows a page; two 151-pixel
  // columns in the 340 of the width, the third on a second slice.
  ASSERT_EQ(g.FreeHeight / g.Rows[0]->GetHeight(), 8);
  ASSERT_EQ(g.ContentWidth / g.Columns[0]->GetWidth(), 2);
  EXPECT_EQ(g.VerticalPages(), 3);
  EXPECT_EQ(g.HorizontalPages(), 2);
  std::vector<int> expected;
  for (int r = 0; r < 20; ++r) expected.push_back(r / 8);
  EXPECT_EQ(g.RowPages(), expected);
  EXPECT_EQ(g.Rows[8]->TopPx, g.Rows[0]->TopPx) << "a new page starts at the grid top";
  EXPECT_EQ(g.Columns[2]->HorizontalPage, 1);
  EXPECT_EQ(g.Columns[2]->LeftPx, g.MarginLeftPx());
  std::vector<std::string> labels;
  for (int p = 0; p < g.TotalPages(); ++p) labels.push_back(S(g.PageLabel(p)));
  // The number is the vertical page and the letter the slice across, and slices come first: with
  // two slices, index 3 is vertical page 3 / 2 = 1 and slice 3 % 2 = 1, so 2b.
  EXPECT_EQ(labels, (std::vector<std::string>{"1a", "1b", "2a", "2b", "3a", "3b"}));

  // A title row and a title column repeat: later pages start below the
  // first row, later slices right of the first column.
  g.SetTitleRows(1);
  g.SetTitleColumns(1);
  g.Preview();
  EXPECT_EQ(g.Rows[8]->VerticalPage, 1);
  // Row 8 still opens the second page, but now one row height lower, since the title row is
  // repeated above it.
  EXPECT_EQ(g.Rows[8]->TopPx, g.Rows[0]->TopPx + g.Rows[0]->GetHeight());
  EXPECT_EQ(g.Columns[2]->LeftPx, g.MarginLeftPx() + g.Columns[0]->GetWidth());

  // A free cell kept on page index 3 (vertical page 2, slice b) needs two
  // vertical pages here, not four.
  Grid f;
  f.Fill(2, 3);
  f.AddFreeCell("nota", 3, 0, TRect(0, 0, 300, 100), -1, 0, 0, "");
  f.Preview();
  EXPECT_EQ(f.HorizontalPages(), 2);
  EXPECT_EQ(f.VerticalPages(), 2);
}

// Five rows fit on one page, so the breaks come from the settings alone. A row index of -1 means
// no mark. A mark on row 1 is passed over, one on row 2 breaks, and two fixed rows split five rows
// into 2, 2 and 1.
TEST(QarnGrid, RowBreaksFollowMarksAndFixedRows) {
  struct Case {
    int newPageRow;
    int fixedRows;
    std::vector<int> pages;
  } cases[] = {
      {1, 0, {0, 0, 0, 0, 0}},  // second on its page: stays
      {2, 0, {0, 0, 1, 1, 1}},  // third: starts a page
      {-1, 2, {0, 0, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    Grid g;
    g.Fill(5, 1);
    if (c.newPageRow >= 0) g.Row(c.newPageRow)->NewPage = true;
    g.SetFixedRows(c.fixedRows);
    g.Preview();
    EXPECT_EQ(g.RowPages(), c.pages) << c.newPageRow << " " << c.fixedRows;
  }
}

TEST(QarnGrid, FirstPageOnlyHeaderGivesLaterPagesItsRoom) {
  Grid g;
  g.Fill(20, 1);
  // Three lines: taller than a row.
  g.SetHeader("Intestazione\nseconda riga\nterza riga", -1, "", ppStretch, 0, 0);
  g.Preview();
  const int header = g.Header.GetHeight();
  ASSERT_GT(header, 0);
  EXPECT_EQ(g.Rows[0]->TopPx, g.MarginTopPx() + header + g.GridTop);
  g.SetFirstPageOnlyHeader(true);
  g.Preview();
  // Counts the rows of the first page, which is also the index of the first row on the second. The
  // loop ends because 20 rows of 38 pixels need 760, more than a page has.
  int first = 0;
  while (g.Rows[first]->VerticalPage == 0) ++first;
  EXPECT_EQ(g.Rows[first]->TopPx, g.MarginTopPx() + g.GridTop)
      << "later pages start right below the grid top";
  int second = first;
  while (second < 20 && g.Rows[second]->VerticalPage == 1) ++second;
  EXPECT_GT(second - first, first) << "so they hold more rows";
}

TEST(QarnGrid, BuildingOperations) {
  Grid g;
  // The empty field between the two separators becomes a cell of its own, so the row has four
  // cells and c keeps its place.
  g.SetRowText(0, "a;b;;c", ';');
  ASSERT_EQ(g.Row(0)->CellCount(), 4);
  EXPECT_EQ(S(g.Row(0)->Cells[2]->Text), "");
  EXPECT_EQ(S(g.Row(0)->Cells[3]->Text), "c");

  // Index 6 is refused and adds nothing. Index 3 is accepted and makes the list four long,
  // although the places before it were never set.
  g.SetPreHeader("x", 6, -1, "", ppStretch, 0, 0);
  EXPECT_TRUE(g.PreHeader.empty());
  g.SetPreHeader("x", 3, -1, "", ppStretch, 0, 0);
  EXPECT_EQ(g.PreHeader.size(), 4u);

  g.Preview();
  // With no widths given, the content width is shared out evenly among the four columns.
  g.SetColumnsWidthDmm(0, nullptr);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(g.GetColumnWidthDmm(c), g.PixelToDmmX(g.ContentWidth) / 4);

  g.SelectFirstCell();
  // Each added cell moves the selection one to the right, so it stands at 2 after two cells. The
  // 123 becomes the width of column 0.
  g.AddCell("uno", -1, 123);
  g.AddEmptyCell(-1);
  EXPECT_EQ(g.GetSelColIndex(), 2);
  EXPECT_EQ(g.GetColumnWidthDmm(0), 123);
  g.SelectNextRow(/*firstColumn=*/true, /*newPage=*/true);
  EXPECT_TRUE(g.Row(1)->NewPage);
  // The removed row was the selected one, so the selection falls back to row 0.
  g.RemoveLastRow();
  EXPECT_EQ(g.GetRows(), 1);
  EXPECT_EQ(g.GetSelRowIndex(), 0);
  EXPECT_EQ(g.AddFreeCell("x", -1, 0, TRect(), -1, 0, 0, ""), nullptr);
}

// Draws page on a bitmap the size of the sheet.
void Draw(Grid& g, TBitmap& page, int index) {
  page.SetSize(378, 378);
  page.Canvas()->Brush()->SetColor(clWhite);
  page.Canvas()->FillRect(TRect(0, 0, 378, 378));
  g.SetPage(index);
  // Drawing fills in the DrawnRect of the cells, which the hit and click tests read, so it has to
  // come before them.
  g.DrawPage(page.Canvas(), index, 0, 0);
}

TEST(QarnGrid, HitTestIncludesTheBordersOfTheShownPage) {
  Grid g;
  g.Fill(2, 2);
  TBitmap page;
  Draw(g, page, 0);
  KTableCell* first = g.Row(0)->Cell(0);
  KTableCell* right = g.Row(0)->Cell(1);
  const TRect r = first->DrawnRect;
  struct Case {
    int x, y;
    KTableCell* cell;
  } cases[] = {
      {r.Left, r.Top, first},       {r.Right, r.Bottom, first},    // a shared border goes to the first
      {r.Left - 1, r.Top, nullptr}, {r.Left, r.Top - 1, nullptr},  // just outside
      {r.Right + 1, r.Top, right},  {r.Left, r.Bottom + 1, g.Row(1)->Cell(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(g.GetCellAt(c.x, c.y), c.cell) << c.x << "," << c.y;

  // Under a zoom the control position is scaled back to the page.
  g.SetPageZoomWidth(2.0);
  g.SetPageZoomHeight(2.0);
  // Halved, the point is one pixel right of the first cell. The border pixel itself would still
  // give the first cell.
  EXPECT_EQ(g.GetCellAt(2 * (r.Right + 1), 2 * r.Top), right);
}

TEST(QarnGrid, ClicksInGrayModeFlipTheMark) {
  Grid g;
  g.Fill(1, 1);
  g.SetGrayMode(true);
  TBitmap page;
  Draw(g, page, 0);
  std::vector<KTableCell*> clicked;
  g.OnClickCell = [&](TObject*, KTableCell* cell) { clicked.push_back(cell); };
  KTableCell* cell = g.Row(0)->Cell(0);
  const TRect r = cell->DrawnRect;
  // Click takes no position: it uses the one kept from the last mouse down. That is why the second
  // Click hits the same cell and clears the mark again.
  g.HandleMouseDown(mbLeft, TShiftState(), r.Left + 2, r.Top + 2);
  g.Click();
  EXPECT_TRUE(cell->Grayed);
  g.Click();
  EXPECT_FALSE(cell->Grayed);
  EXPECT_EQ(g.ClickedCell, cell);
  // The blank part of the page: nothing changes, no event.
  g.HandleMouseDown(mbLeft, TShiftState(), 1, 1);
  g.Click();
  EXPECT_EQ(clicked.size(), 2u);
  EXPECT_EQ(g.ClickedCell, cell);
}

TEST(QarnGrid, SearchMarksStepsAndWraps) {
  Grid g;
  g.Fill(10, 3);
  g.SetCellText(0, 1, "ABC");
  g.SetCellText(3, 0, "cab");
  g.SetCellText(4, 0, "a b");
  g.SetCellText(9, 2, "xab");
  // The search ignores case and matches inside the text, so ABC, cab and xab count, but "a b" does
  // not.
  EXPECT_EQ(g.CheckCells("ab"), 3);
  EXPECT_FALSE(g.Row(4)->Cell(0)->Checked);
  ASSERT_EQ(g.CurrentChecked, g.Row(0)->Cell(1)) << "the first hit is shown at once";
  EXPECT_EQ(g.SelectCheckedNext(), g.Row(3)->Cell(0));
  EXPECT_EQ(g.SelectCheckedNext(), g.Row(9)->Cell(2));
  // Row 9 is on vertical page 9 / 8 = 1 and column 2 on slice 1, so the page is 1 * 2 + 1 = 3.
  // Stepping to a hit also turns to its page.
  EXPECT_EQ(g.Page(), 3) << "vertical page 2, slice b";
  EXPECT_EQ(g.SelectCheckedNext(), nullptr);
  EXPECT_EQ(g.CurrentChecked, nullptr);
  EXPECT_EQ(g.SelectCheckedNext(), g.Row(0)->Cell(1)) << "after the last, the walk starts over";
  EXPECT_EQ(g.SelectCheckedLast(), g.Row(9)->Cell(2));
  EXPECT_EQ(g.SelectCheckedPrevious(), g.Row(3)->Cell(0));
  // The result counts all 10 * 3 cells, not just the three that were marked.
  EXPECT_EQ(g.UnCheckCells(), 30);
  EXPECT_EQ(g.SelectCheckedFirst(), nullptr);
}

TEST(QarnGrid, ExportWritesTabSeparatedRows) {
  Grid g;
  g.SetCellText(0, 0, "uno\ndue");
  g.SetCellText(0, 1, "x");
  g.SetCellText(1, 1, "y");
  g.SetColumnsWidthDmm(2, 300);
  // A line break inside a cell becomes a bar, so that a row stays on one line. A tab follows each
  // cell, the last one included, and the cell that was never set is written empty.
  EXPECT_EQ(S(g.Export(false, "")), "uno|due\tx\t\n\ty\t\n");

  std::string styled = S(g.Export(true, "Tabella"));
  size_t cells = styled.find('\f');
  ASSERT_NE(cells, std::string::npos);
  EXPECT_NE(styled.substr(0, cells).find("Tabella"), std::string::npos) << "the configuration first";
  // The first form feed ends the configuration. Another stands before each cell, so the rest
  // begins with one as well.
  EXPECT_EQ(styled.substr(cells + 1), "\funo|due\t\fx\t\n\f\t\fy\t\n");

  g.CopyToClipBoard();
  EXPECT_EQ(std::string(Clipboard()->AsText().c_str()), "uno|due\tx\t\r\n\ty\t\r\n");

  TStringGrid sg(nullptr);
  // Asking for column 2 creates it, which gives the grid a third column without a width.
  g.Column(2);
  g.ShowGrid(&sg);
  EXPECT_EQ(sg.ColCount(), 3);
  EXPECT_EQ(sg.ColWidths(0), 160);
  EXPECT_EQ(sg.ColWidths(2), 96) << "a column without width";
  EXPECT_EQ(std::string(sg.Cells(0, 0).c_str()), "uno due");
}

TEST(QarnGrid, MoveColumnAndEditTheClickedCell) {
  Grid g;
  g.SetRowText(0, "a;b;c", ';');
  g.SetRowText(1, "d;e", ';');
  g.SetColumnsWidthDmm(3, 300);
  // The first column goes to the last place and the others move left, so a, b, c becomes b, c, a.
  g.MoveColumn(0, 2);
  // A row of two cells has no third place to move to.
  EXPECT_EQ(S(g.Export(false, "")), "b\tc\ta\t\nd\te\t\t\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Columns[i]->Index, i);

  // Without a clicked cell nothing is changed and the result is 0.
  EXPECT_EQ(g.ChangeClickedCell(), 0);
  g.ClickedCell = g.Row(0)->Cell(0);
  // The answer is queued first, because the call below asks for its input at once.
  vcl::ScriptedDialogs().AnswerInput("nuovo");
  EXPECT_EQ(g.ChangeClickedCell(), 1);
  EXPECT_EQ(S(g.Row(0)->Cell(0)->Text), "nuovo");
}

TEST(QarnGrid, PagesPrintToPdfWithTheirLabels) {
  TempDir dir;
  Grid g;
  g.Fill(20, 3);
  // Each page fills in its label for #N# and its number, counted from 1, for #PAGE#.
  g.SetHeader("Pagina #N# (#PAGE#)", -1, "", ppStretch, 0, 0);
  g.SetFooter("Fine", -1, "", ppStretch, 0, 0);
  g.Preview();
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/tabella.pdf");
  // Read from the layout and not written as a number, since the header and footer take room from
  // the rows.
  const int pages = g.TotalPages();
  // Set back after Preview, so that only the layouts made by printing are counted.
  g.computed = 0;
  EXPECT_EQ(g.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, nullptr, nullptr), pages);
  std::string file = dir.Path("tabella.pdf");
  EXPECT_EQ(pdf::test::PdfPages(file), pages);
  EXPECT_LE(g.computed, 2) << "one layout for the print (and one for the preview after it), not one a page";
  std::string fourth = pdf::test::PdfText(file, 4);
  EXPECT_NE(fourth.find("Pagina 2b (4)"), std::string::npos) << fourth;
  EXPECT_NE(fourth.find("Fine"), std::string::npos);
  EXPECT_NE(pdf::test::PdfText(file, 2).find("0.2"), std::string::npos) << "the third column on slice b";
}

}  // namespace
}  // namespace qarngrafica
