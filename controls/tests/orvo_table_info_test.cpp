// The table description grid over a small archive table (reading the
// properties, storing edited texts, saving with its events) and the array
// index selector over a table with an array field.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "controls/orvo_array_index.h"
#include "controls/orvo_table_info.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace {

using qarnbase::clsString;
using qarntest::S;

// Runs the table description grid and the array index selector against live data sets over an
// in-process archive. Both fixtures chain control, data source, data set and archive, and connect
// the data set last, so what the control shows arrives through that chain without a call on the
// control itself. The grid edits its own copy of the description: SaveCellText changes the copy,
// ButtonClick writes it to the table between two events, and Reload(true) reads it back. The
// selector shares its element index with the data set, field by field.
struct TableInfoGrid : qarntest::ArchiveFixture {
  TableInfoGrid() {
    // One width for each of a, b and c; row 6 reads them back as "40,50,60".
    const int widths[] = {40, 50, 60};
    EXPECT_TRUE(archive.CreateTable(
        orvante::clsTableInfo(nullptr, "Wide", "a,b,c", "TTT", "", "", clsString(), 0, widths)));
    form->SetBounds(0, 0, 500, 600);
    grid = new TOrvoTableInfo(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 480, 560);
    grid->SetOrvanteDataSource(src.get());
    src->SetOrvanteDataSet(ds.get());
    ds->SetSql("select * from Wide");
    ds->SetOrvanteArchive(&archive);
    ds->SetConnected(true);
    form->Show();
    vcl::headless::Snapshot(*form);
  }
  // The form goes first and takes the grid it owns, then the source the grid pointed to, then the
  // data set the source pointed to. The archive belongs to the base fixture and outlives all
  // three.
  ~TableInfoGrid() override {
    form.reset();
    src.reset();
    ds.reset();
  }
  // The grid has one column, so a row number is enough. The storing test also asks for rows 19 and
  // -1, outside the grid, and needs an answer there too.
  std::string Row(int row) { return S(grid->GetCellText(0, row)); }

  std::unique_ptr<TOrvanteDataSet> ds = std::make_unique<TOrvanteDataSet>(nullptr);
  std::unique_ptr<TOrvanteDataSource> src = std::make_unique<TOrvanteDataSource>(nullptr);
  std::unique_ptr<vcl::TForm> form = std::make_unique<vcl::TForm>(nullptr);
  // Owned by the form, so it is not deleted here and is gone after form.reset().
  TOrvoTableInfo* grid;
};

TEST_F(TableInfoGrid, ShowsTheSourceTablesDescriptionOneRowAProperty) {
  EXPECT_TRUE(grid->GetConnected());
  EXPECT_EQ(grid->GetRowCount(), 19);
  EXPECT_EQ(grid->GetColCount(), 1);
  EXPECT_EQ(S(grid->GetColHeader(0)), "Value");
  EXPECT_EQ(S(grid->GetRowHeader(0)), "Table Name");
  EXPECT_EQ(S(grid->GetRowHeader(18)), "idObj");
  // Row 18 is the last of 19; a header past the end is an empty text, not an error.
  EXPECT_EQ(S(grid->GetRowHeader(19)), "");
  EXPECT_EQ(Row(0), "Wide");
  EXPECT_EQ(Row(1), "a,b,c");
  EXPECT_EQ(Row(2), "TTT");
  EXPECT_EQ(Row(6), "40,50,60");
  EXPECT_EQ(Row(14), "0");
  EXPECT_EQ(grid->GetFixedColWidth(), 100);
  // The value column takes what the 100 pixels of row headers, the scroll bar and 2 more pixels
  // leave of the client width.
  EXPECT_EQ(grid->ColWidths()[0], grid->ClientWidth() - 100 - grid->GetVerticalScrollBar()->Width() - 2);
}

// The row count is the table's own, not the one kept from loading: a table
// made or filled after the archive was read counts its rows.
TEST_F(TableInfoGrid, RowCountIsTheTablesRows) {
  EXPECT_EQ(Row(7), "0");
  ASSERT_EQ(archive.SqlExecute("insert into Wide (a) values ('x')"), 1);
  // The statement is changed while disconnected and each new connection reads the description
  // again: 3 rows for People, then 1 for Wide, the row inserted above.
  ds->SetConnected(false);
  ds->SetSql("select * from People");
  ds->SetConnected(true);
  EXPECT_EQ(S(grid->GetRowHeader(7)), "Row Count");
  EXPECT_EQ(Row(7), "3");
  ds->SetConnected(false);
  ds->SetSql("select * from Wide");
  ds->SetConnected(true);
  EXPECT_EQ(Row(7), "1");
  // A row added or deleted through the query shows in the count at once.
  ds->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
  EXPECT_EQ(Row(7), "2");
  ds->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
  EXPECT_EQ(Row(7), "3");
  // Index 0 is deleted twice because the rows below move up. The count goes 1, 2, 3 with the two
  // new rows, then 2 and 1, with no Reload in between.
  ASSERT_EQ(ds->DeleteRow(0), 1);
  EXPECT_EQ(Row(7), "2");
  ASSERT_EQ(ds->DeleteRow(0), 1);
  EXPECT_EQ(Row(7), "1");
}

TEST_F(TableInfoGrid, StoringATextChangesItsPropertyOrIsRefused) {
  // Numbers are read from the start of the text: "12abc" gives 12, "x12" gives 0, and row 14 turns
  // "2" into 1. Being accepted does not mean being changed: row 18 takes "99" and returns true,
  // yet still reads as before.
  struct Case {
    int row;
    const char* text;
    bool stored;
    // What the row reads afterwards; nullptr means the same text as just before the store.
    const char* reads;
  } cases[] = {
      {0, "Persons", true, "Persons"},
      {1, "a,b", false, "a,b,c"},
      {2, "TTTT", false, "TTT"},
      {5, "12abc", true, "12"},
      {5, "x12", true, "0"},
      {5, "  -7", true, "-7"},
      {6, "10,20", false, nullptr},  // one width per field or nothing
      {6, "10,20,30", true, "10,20,30"},
      {14, "2", true, "1"},
      {14, "0", true, "0"},
      {11, "city='Roma'", true, "city='Roma'"},
      {18, "99", true, nullptr},
      {19, "x", false, nullptr},
      {-1, "x", false, nullptr},
  };
  // All cases act on one grid in order, so a stored text stays for the cases after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + c.text);
    // Must be read before SaveCellText, or a refused text that had got in would go unnoticed.
    const std::string before = Row(c.row);
    EXPECT_EQ(grid->SaveCellText(0, c.row, c.text), c.stored);
    EXPECT_EQ(Row(c.row), c.reads ? std::string(c.reads) : before);
  }
  // What the editor says when a typed text is refused.
  EXPECT_EQ(std::string(grid->NotStoredReason(0, 1, "a,b").c_str()),
            "Fields follows the table's fields and is not changed here.");
  EXPECT_EQ(std::string(grid->NotStoredReason(0, 6, "10,20").c_str()),
            "'10,20' was not stored: Display Widths takes one width for each field of the table, or none.");
}

TEST_F(TableInfoGrid, TheCornerButtonSavesBetweenItsEvents) {
  ASSERT_TRUE(grid->SaveCellText(0, 6, "11,22,33"));
  int after = 0;
  // Setting cancel stops the write and the after event as well, so the counter stays 0.
  grid->OnBeforeSaveTableInfo = [](vcl::TObject*, orvante::clsTableInfo*, bool& cancel) { cancel = true; };
  grid->OnAfterSaveTableInfo = [&](vcl::TObject*, const orvante::clsTableInfo&) { ++after; };
  grid->ButtonClick(nullptr);
  // Read from the data set, not from the grid, whose own copy holds the new widths already.
  orvante::clsTableInfo stored;
  ASSERT_TRUE(ds->GetSourceTableInfo(stored));
  EXPECT_NE(S(stored.GetDisplayWidths()), "11,22,33");
  EXPECT_EQ(after, 0);

  // This handler replaces the cancelling one and leaves cancel alone, so the save goes through.
  // What it changes in info is saved too, along with the widths typed before the cancelled
  // attempt, which the grid had kept.
  grid->OnBeforeSaveTableInfo = [](vcl::TObject*, orvante::clsTableInfo* info, bool&) {
    info->FastGet = "fg";
  };
  grid->ButtonClick(nullptr);
  EXPECT_EQ(after, 1);
  ASSERT_TRUE(ds->GetSourceTableInfo(stored));
  EXPECT_EQ(S(stored.GetDisplayWidths()), "11,22,33");
  EXPECT_EQ(S(stored.FastGet), "fg");
  // A reload shows what the table now holds.
  ASSERT_TRUE(grid->Reload(true));
  EXPECT_EQ(Row(6), "11,22,33");
}

TEST_F(TableInfoGrid, ReloadWithoutConnectingKeepsTheDescription) {
  ASSERT_TRUE(grid->SaveCellText(0, 0, "Edited"));
  // Without connecting, the rows are built again from the grid's own copy, so the unsaved "Edited"
  // survives; Reload(true) reads the table instead.
  EXPECT_TRUE(grid->Reload(false));
  EXPECT_EQ(grid->GetRowCount(), 19);
  EXPECT_EQ(Row(0), "Edited");
  grid->SetOrvanteDataSource(nullptr);
  int before = 0;
  grid->OnBeforeSaveTableInfo = [&](vcl::TObject*, orvante::clsTableInfo*, bool&) { ++before; };
  grid->ButtonClick(nullptr);  // no data source: nothing
  EXPECT_EQ(before, 0);
}

// An editing description grid: its one column is as wide as the grid, so
// the cell never quite fits and placing the editor scrolls towards it. The
// cell is edited in place like any grid's: typing stored in the description
// on Enter, a refused property keeping the typing with the reason.
TEST_F(TableInfoGrid, EditsAPropertyInPlace) {
  // Adds to the options already set, so the grid's other behaviour stays.
  grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing});
  // The dialog record is shared beyond this test; the count of one box below holds only from an
  // empty start.
  vcl::ScriptedDialogs().Clear();
  ASSERT_TRUE(grid->SetCellFocus(0, 0));
  ASSERT_TRUE(grid->Editor()->Focused());
  EXPECT_EQ(std::string(grid->Editor()->Text().c_str()), "Wide");
  // The typing replaces the whole of "Wide", and Enter stores it and moves down to row 1.
  vcl::headless::Type(*form, "Persons\r");
  EXPECT_EQ(Row(0), "Persons");
  EXPECT_EQ(grid->GetRow(), 1);
  ASSERT_TRUE(grid->SetCellFocus(0, 6));
  vcl::headless::Type(*form, "10,20\r");
  ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
  // After a refusal the cursor stays on row 6 and the editor keeps "10,20", while the description
  // still holds the old widths.
  EXPECT_EQ(grid->GetRow(), 6);
  EXPECT_EQ(std::string(grid->Editor()->Text().c_str()), "10,20");
  EXPECT_EQ(Row(6), "40,50,60");
}

// ----- The array index selector -----

struct ArraySelector : qarntest::ArchiveFixture {
  // The lower-case l makes marks the array field, column 1, beside the plain id in column 0. No
  // column is chosen here, so the selector starts hidden.
  ArraySelector() {
    EXPECT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Scores", "id,marks", "Ll")));
    EXPECT_EQ(archive.SqlExecute("insert into Scores (id) values (1)"), 1);
    form->SetBounds(0, 0, 300, 200);
    selector = new TOrvoArrayIndex(form.get());
    selector->SetParent(form.get());
    selector->SetOrvanteDataSource(src.get());
    src->SetOrvanteDataSet(ds.get());
    ds->SetSql("select * from Scores");
    ds->SetOrvanteArchive(&archive);
    ds->SetConnected(true);
  }
  ~ArraySelector() override {
    form.reset();
    src.reset();
    ds.reset();
  }
  std::unique_ptr<TOrvanteDataSet> ds = std::make_unique<TOrvanteDataSet>(nullptr);
  std::unique_ptr<TOrvanteDataSource> src = std::make_unique<TOrvanteDataSource>(nullptr);
  std::unique_ptr<vcl::TForm> form = std::make_unique<vcl::TForm>(nullptr);
  TOrvoArrayIndex* selector;
};

TEST_F(ArraySelector, ShownOnlyOnAnArrayColumn) {
  EXPECT_FALSE(selector->Visible());
  selector->SetColumn(1);
  EXPECT_TRUE(selector->Visible());
  EXPECT_TRUE(selector->GetConnected());
  // Leaving the array column hides the selector and disconnects it together.
  selector->SetColumn(0);
  EXPECT_FALSE(selector->Visible());
  EXPECT_FALSE(selector->GetConnected());
}

TEST_F(ArraySelector, ButtonsMoveTheCurrentElement) {
  selector->SetColumn(1);
  const auto& buttons = selector->Buttons();
  ASSERT_EQ(buttons.size(), 3u);
  selector->ButtonClick(buttons[1]);  // "<" on element 0
  EXPECT_EQ(selector->GetIndex(), 0);
  selector->SetIndex(5);
  // Whether 5 is kept or limited is left open; the rule is that selector and data set agree on the
  // element.
  EXPECT_EQ(ds->GetFieldArrayIndex(1), selector->GetIndex());
  const int at = selector->GetIndex();
  selector->ButtonClick(buttons[2]);
  // Not strictly greater, since the step forward may find no further element.
  EXPECT_GE(selector->GetIndex(), at);
  selector->ButtonClick(buttons[0]);  // "0"
  EXPECT_EQ(selector->GetIndex(), 0);
  // Column -1 means none: the index reads 0 and SetIndex is ignored.
  selector->SetColumn(-1);
  selector->SetIndex(3);  // no column: nothing
  EXPECT_EQ(selector->GetIndex(), 0);
}

TEST_F(ArraySelector, ButtonsShareTheWidth) {
  // 91 / 3 gives 30 whole pixels a button, so they start at 0, 30 and 60 and one pixel is left
  // over. A pixel is kept free above and below, from 1 to 19 in a height of 20.
  selector->SetBounds(0, 0, 91, 20);
  const int x[] = {0, 30, 60};
  for (int i = 0; i < 3; ++i) {
    const vcl::TBitBtn* b = selector->Buttons()[i];
    EXPECT_EQ(vcl::TRect(b->Left(), b->Top(), b->Left() + b->Width(), b->Top() + b->Height()),
              vcl::TRect(x[i], 1, x[i] + 30, 19));
  }
  EXPECT_EQ(std::string(selector->Buttons()[1]->Caption().c_str()), "<");
}

}  // namespace
