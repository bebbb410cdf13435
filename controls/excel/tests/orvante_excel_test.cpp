// The export of a query holder's rows into a workbook, read back with openpyxl.
#include "controls/excel/orvante_excel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "controls/orvante_data_set.h"
#include "platform/excel/tests/xlsx_reader.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/tests/fixture.h"

namespace {

using qarnbase::clsString;
using Lines = std::vector<std::string>;

// An archive with Prices (id, amount, day, note) of three rows, and a query
// holder on it.
class OrvanteExcelTest : public testing::Test {
 protected:
  // Exports a small table to .xlsx files and checks the handlers, the clipboard text, the cells
  // read back and the failure results. The fixture creates and fills the table before the query
  // holder connects, so data starts with three rows. Each test that exports opens a workbook in
  // the temporary folder with OleOpen, calls OleSendData and then reads the file. Tests that
  // change the table afterwards must reconnect data before they export.
  OrvanteExcelTest() {
    archive.SetArchive(vcl::AnsiString(dir.LibPath("prices.qrn").c_str()));
    archive.SetBlobFolder(vcl::AnsiString(dir.LibPath("").c_str()));
    archive.SetConnected(true);
    EXPECT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Prices", "id,amount,day,note", "LFDT")));
    for (const char* sql : {"insert into Prices (id,amount,day,note) values (1,1234.5,'31/01/2024','a\tb')",
                            "insert into Prices (id,amount,day,note) values (2,-7,'01/02/2024','plain')",
                            "insert into Prices (id,amount,day,note) values (3,0.25,'29/02/2024','x')"})
      EXPECT_EQ(archive.SqlExecute(sql), 1) << sql;
    data.SetSql("select * from Prices order by id");
    data.SetOrvanteArchive(&archive);
    data.SetConnected(true);
    export_.SetOrvanteDataSet(&data);
  }
  std::string Book(const char* name) { return dir.Path(name); }

  // Declared first so that it is destroyed last: the archive's files lie in this folder, and
  // export_ and data point at the objects declared above them.
  qarnbase::test::TempDir dir;
  TOrvanteArchive archive{nullptr};
  TOrvanteDataSet data{nullptr};
  TOrvanteExcel export_{nullptr};
};

// The cases sit on both sides of each carry: Z to AA, AZ to BA, and ZZ as the last name before the
// empty results.
TEST(OrvanteExcelColumns, NamesOfColumns) {
  struct Case {
    int column;
    const char* name;
  } cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"}, {28, "AB"}, {52, "AZ"},
               {53, "BA"}, {702, "ZZ"}, {703, ""},  {0, ""},    {-1, ""}};
  for (const Case& c : cases) EXPECT_EQ(TOrvanteExcel::ColumnName(c.column), c.name) << c.column;
}

TEST_F(OrvanteExcelTest, RowsLandInTheWorkbookFromA1) {
  std::vector<std::pair<int, int>> rowsSeen;
  export_.OnSendRow = [&](vcl::TObject* sender, int row, int count) {
    EXPECT_EQ(sender, &export_);
    rowsSeen.push_back({row, count});
  };
  export_.OnSendColumn = [](vcl::TObject*, int row, int column, clsString& text) {
    // Both numbers count from zero, so this is the note of the row with id 2, which lands in D2.
    if (row == 1 && column == 3) text = "changed";
  };
  ASSERT_TRUE(export_.OleOpen(dir.LibPath("out.xlsx")));
  EXPECT_TRUE(export_.GetOleConnected());
  ASSERT_TRUE(export_.OleSendData());
  // One call for each row, in order, each with the full row count.
  EXPECT_EQ(rowsSeen, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
  // One text, tabs between the cells and a line feed after each row,
  // nothing quoted: the tab inside a note spreads it over two cells.
  EXPECT_EQ(vcl::Clipboard()->AsText(),
            "1\t1234.5\t31/01/2024\ta\tb\n2\t-7\t01/02/2024\tchanged\n3\t0.25\t29/02/2024\tx\n");
  // The values went over as text but come back typed, n for numbers, d for dates and s for
  // strings. The first row has five cells because the tab in its note moved "b" into E1.
  EXPECT_EQ(ReadXlsxCells(Book("out.xlsx")),
            (Lines{"A1 n 1.0", "B1 n 1234.5", "C1 d 2024-01-31T00:00:00", "D1 s \"a\"", "E1 s \"b\"",  //
                   "A2 n 2.0", "B2 n -7.0", "C2 d 2024-02-01T00:00:00", "D2 s \"changed\"",            //
                   "A3 n 3.0", "B3 n 0.25", "C3 d 2024-02-29T00:00:00", "D3 s \"x\""}));
  // OleSave reports success without writing anything, so no file of the other name may appear.
  EXPECT_TRUE(export_.OleSave(dir.LibPath("other.xlsx")));
  EXPECT_FALSE(std::filesystem::exists(Book("other.xlsx")));
}

TEST_F(OrvanteExcelTest, FailuresReportFalse) {
  EXPECT_FALSE(export_.OleSendData());  // never opened
  // The folder in this path is never created, so the open fails and the connected flag must stay
  // false.
  EXPECT_FALSE(export_.OleOpen(dir.LibPath("missing\\out.xlsx")));
  EXPECT_FALSE(export_.GetOleConnected());
  EXPECT_FALSE(export_.OleSendData());
  ASSERT_TRUE(export_.OleOpen(dir.LibPath("out.xlsx")));
  // No rows: no end cell, no paste, and the clipboard keeps what it held.
  vcl::Clipboard()->SetAsText("kept");
  TOrvanteDataSet empty{nullptr};
  // No row has id 9, so this query connects but gives zero rows.
  empty.SetSql("select * from Prices where id = 9");
  empty.SetOrvanteArchive(&archive);
  empty.SetConnected(true);
  export_.SetOrvanteDataSet(&empty);
  EXPECT_FALSE(export_.OleSendData());
  EXPECT_EQ(vcl::Clipboard()->AsText(), "kept");
  export_.SetOrvanteDataSet(nullptr);
  EXPECT_FALSE(export_.OleSendData());
  // The last OleOpen succeeded, yet no file exists: the workbook is written by a paste, and none
  // went through.
  EXPECT_FALSE(std::filesystem::exists(Book("out.xlsx")));
}

TEST_F(OrvanteExcelTest, ALongCellIsCutAndNamedAndTheRestArrives) {
  // Longer than the 32767 characters a workbook cell can hold, so the paste has to cut it.
  const std::string note = std::string(40000, 'n');
  ASSERT_EQ(archive.SqlExecute(("update Prices set note='" + note + "' where id=2").c_str()), 1);
  // Closed and opened again so that the export reads the note just updated.
  data.SetConnected(false);
  data.SetConnected(true);
  // The record of dialogs outlives a single test. It is cleared here so that the count of one
  // below covers this export alone, and again at the end so that nothing is left for the next
  // test.
  vcl::ScriptedDialogs().Clear();
  ASSERT_TRUE(export_.OleOpen(dir.LibPath("long.xlsx")));
  ASSERT_TRUE(export_.OleSendData());
  EXPECT_EQ(export_.CutCells(), "D2");
  ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(vcl::ScriptedDialogs().asked[0].text,
            "Testo troppo lungo, tagliato a 32767 caratteri nelle celle: D2");
  const Lines cells = ReadXlsxCells(Book("long.xlsx"));
  // Five cells in the first row, because of the tab in its note, and four in each of the other
  // two. The cut note D2 is therefore at index 5 + 4 - 1 = 8, and D3 is last at 12.
  ASSERT_EQ(cells.size(), 13u);
  EXPECT_EQ(cells[8], "D2 s \"" + std::string(32767, 'n') + "\"");
  EXPECT_EQ(cells[12], "D3 s \"x\"");
  vcl::ScriptedDialogs().Clear();
}

// The box names ten cut cells; from the eleventh on it counts the rest.
TEST_F(OrvanteExcelTest, TheBoxNamesTenCutCellsAndCountsTheRest) {
  const std::string note = std::string(40000, 'n');
  // Ten is the last count that is listed in full and eleven the first that is shortened.
  for (const int cut : {10, 11}) {
    SCOPED_TRACE(cut);
    // Each round starts from an empty table, so the ids equal the sheet's row numbers and the note
    // of id 7 lands in D7.
    ASSERT_TRUE(archive.SqlExecute("delete from Prices"));
    std::string cells;
    for (int id = 1; id <= cut; ++id) {
      ASSERT_EQ(archive.SqlExecute(("insert into Prices (id,amount,day,note) values (" + std::to_string(id) +
                                    ",1,'01/01/2024','" + note + "')")
                                       .c_str()),
                1);
      // Builds "D1, D2" and so on up to D10. The eleventh cell is left out because the box only
      // counts it, as " e altre 1".
      if (id <= 10) cells += (id > 1 ? ", D" : "D") + std::to_string(id);
    }
    data.SetConnected(false);
    data.SetConnected(true);
    vcl::ScriptedDialogs().Clear();
    // Each round writes a workbook of its own, cut10.xlsx and cut11.xlsx.
    ASSERT_TRUE(export_.OleOpen(dir.LibPath("cut" + std::to_string(cut) + ".xlsx")));
    ASSERT_TRUE(export_.OleSendData());
    ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
    EXPECT_EQ(vcl::ScriptedDialogs().asked[0].text,
              "Testo troppo lungo, tagliato a 32767 caratteri nelle celle: " + cells +
                  (cut > 10 ? " e altre 1" : ""));
    vcl::ScriptedDialogs().Clear();
  }
}

}  // namespace
