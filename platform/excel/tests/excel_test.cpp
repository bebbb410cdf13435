// The spreadsheet stand-in: cell names, how pasted cells are read, and a workbook read back by openpyxl.
#include "platform/excel/excel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/excel/tests/xlsx_reader.h"
#include "platform/text/tests/fixture.h"
#include "platform/excel/pasted_cells.h"
#include "platform/excel/workbook_file.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/tests/fixture.h"

namespace excel {
namespace {

using Lines = std::vector<std::string>;

// The cases sit on both sides of each edge: XFD and row 1048576 are the last accepted, XFE and
// 1048577 the first refused. "ZZ2" checks the carry between letters: 26 * 26 + 26 - 1 = 701.
TEST(ExcelCells, CellNames) {
  struct Case {
    const char* name;
    bool ok;
    int column, row;
  } cases[] = {
      {"A1", true, 0, 0},    {"b3", true, 1, 2},        {"Z9", true, 25, 8},
      {"AA10", true, 26, 9}, {"ZZ2", true, 701, 1},     {"XFD1048576", true, 16383, 1048575},
      {"XFE1", false, 0, 0}, {"A1048577", false, 0, 0}, {"A0", false, 0, 0},
      {"B", false, 0, 0},    {"7", false, 0, 0},        {"A1B", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    int column = -1, row = -1;
    EXPECT_EQ(ParseCellName(c.name, column, row), c.ok) << c.name;
    // A refused name promises nothing about column and row, so they are not compared.
    if (c.ok) {
      EXPECT_EQ(std::make_pair(column, row), std::make_pair(c.column, c.row)) << c.name;
    }
  }
}

// Most of the text cases pass the character test and fail later: "1.23" has a group of two digits
// after the separator, "1234.5" a first group of four, and "12,3,4" two decimal separators.
// "-1.234.567" has its groups in place and reads as -1234567.
TEST(ExcelCells, TextsReadAsTheUserWritesNumbersAndDates) {
  // ReadCell takes the separators from these globals. The date format is not set here, so the date
  // cases rely on day before month being in force.
  vcl::DecimalSeparator = ',';
  vcl::ThousandSeparator = '.';
  struct Case {
    const char* text;
    TCellValue::Kind kind;
    double number;
  } cases[] = {
      {"1234,5", TCellValue::kNumber, 1234.5},
      {"-1.234.567", TCellValue::kNumber, -1234567},
      {"007", TCellValue::kNumber, 7},
      {"1.23", TCellValue::kText, 0},  // separator out of place
      {"1234.5", TCellValue::kText, 0},
      {"12,3,4", TCellValue::kText, 0},
      {"31/01/2024", TCellValue::kDate, 45322},
      {"31/02/2024", TCellValue::kText, 0},
      {"Roma", TCellValue::kText, 0},
      {" ", TCellValue::kText, 0},
      {"", TCellValue::kEmpty, 0},
      {"1e999", TCellValue::kText, 0},
      {"01/01/1800", TCellValue::kText, 0},  // before the sheet's first day
  };
  for (const Case& c : cases) {
    TCellValue v = ReadCell(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    // For a text the number means nothing; for an empty cell it must still be 0.
    if (c.kind != TCellValue::kText) {
      EXPECT_EQ(v.number, c.number) << c.text;
    }
  }
  // The separators are shared by the whole process, so they are put back for the tests that
  // follow.
  vcl::DecimalSeparator = '.';
  vcl::ThousandSeparator = ',';
}

// Each test gets a folder of its own, which lets the tests below count the files left in it.
class ExcelWorkbook : public ::testing::Test {
 protected:
  // The application and its workbooks object are released on return; the workbook does not depend
  // on them and lives on in the returned value.
  TOleValue OpenBook(const std::string& path) {
    TOleValue app = CreateOleObject("Excel.Application");
    TOleValue books = Exec(app, {"Workbooks", ikMethod});
    return Exec(books, {"Open", ikMethod}, {vcl::AnsiString(path)});
  }
  // Must stay declared before dir_, which is initialized from it.
  vcl::test::TempDir temp_{"qarn_excel"};
  const std::string dir_ = temp_.String();
};

TEST_F(ExcelWorkbook, APasteLandsInTheFileFromTheRangesCorner) {
  std::string path = dir_ + "/out.xlsx";
  TOleValue book = OpenBook(path);
  TOleValue sheet = Exec(book, {"ActiveSheet", ikPropertyGet});
  TOleValue range = Exec(sheet, {"Range", ikPropertyGet}, {"B2", "C3"});
  // From B2: the carriage return after "w" is dropped, the leading tab leaves B3 empty, the
  // trailing one leaves E3 empty, and the last row counts without a line feed. The byte E8 is an e
  // with a grave accent in Windows-1252.
  vcl::Clipboard()->SetAsText("x\t12\tw\r\n\ty\tz\t\n\xE8");
  Exec(range, {"PasteSpecial", ikMethod});
  // "s" marks a text and "n" a number. D2 and D3 lie outside B2:C3, which shows that the second
  // corner does not bound the paste.
  EXPECT_EQ(ReadXlsxCells(path),
            (Lines{"B2 s \"x\"", "C2 n 12.0", "D2 s \"w\"", "C3 s \"y\"", "D3 s \"z\"", "B4 s \"\\u00e8\""}));
  // A second paste adds to the same sheet.
  vcl::Clipboard()->SetAsText("first\n");
  // The lower-case "range" also checks that member names ignore case.
  Exec(Exec(sheet, {"range", ikPropertyGet}, {"A1"}), {"PasteSpecial", ikMethod});
  EXPECT_EQ(ReadXlsxCells(path).front(), "A1 s \"first\"");
}

TEST_F(ExcelWorkbook, ATextTooLongForACellIsCutAndNamed) {
  std::string path = dir_ + "/long.xlsx";
  TOleValue book = OpenBook(path);
  TOleValue sheet = Exec(book, {"ActiveSheet", ikPropertyGet});
  // One cell at the limit, one past it, one far past it with a byte of the
  // program's code page at the cut.
  const std::string atLimit(32767, 'a'), over = std::string(32767, 'b') + "c",
                                         far = std::string(32766, 'd') + "\xE8" + std::string(50000, 'e');
  // The two tabs after "short" leave B2 empty and put the longest text in C2. Its accented byte is
  // character 32767, the last one that fits.
  vcl::Clipboard()->SetAsText(vcl::AnsiString(atLimit + "\t" + over + "\nshort\t\t" + far + "\n"));
  Exec(Exec(sheet, {"Range", ikPropertyGet}, {"A1"}), {"PasteSpecial", ikMethod});
  // A1, exactly at the limit, is not named.
  EXPECT_EQ(Exec(book, {"CutCells", ikPropertyGet}).AsText(), "B1, C2");
  EXPECT_EQ(ReadXlsxCells(path),
            (Lines{"A1 s \"" + atLimit + "\"", "B1 s \"" + std::string(32767, 'b') + "\"", "A2 s \"short\"",
                   "C2 s \"" + std::string(32766, 'd') + "\\u00e8\""}));
  // Every paste writes the whole sheet again, so the long cells are cut and
  // named again.
  vcl::Clipboard()->SetAsText("x");
  Exec(Exec(sheet, {"Range", ikPropertyGet}, {"D4"}), {"PasteSpecial", ikMethod});
  // D4 is short, yet the earlier names return: the workbook keeps the full texts in memory, and
  // only what goes to the file is cut.
  EXPECT_EQ(Exec(book, {"CutCells", ikPropertyGet}).AsText(), "B1, C2");
}

// CellName takes the row first, while ParseCellName gives the column first; (6, 25) is row 7 of
// column Z.
TEST(ExcelCells, NamesOfCellsWritten) {
  EXPECT_EQ(CellName(0, 0), "A1");
  EXPECT_EQ(CellName(6, 25), "Z7");
  EXPECT_EQ(CellName(0, 26), "AA1");
  EXPECT_EQ(CellName(1048575, 16383), "XFD1048576");
}

TEST_F(ExcelWorkbook, FailuresAreAutomationErrors) {
  EXPECT_THROW(CreateOleObject("Word.Application"), EOleError);
  EXPECT_THROW(OpenBook(dir_ + "/missing/out.xlsx"), EOleError);
  EXPECT_THROW(OpenBook(dir_ + "/out.xls"), EOleError);
  // The stream is a temporary, closed at the end of the statement, so the file is on disk before
  // the next line tries its name.
  std::ofstream(dir_ + "/kept.xlsx") << "someone's workbook";
  EXPECT_THROW(OpenBook(dir_ + "/kept.xlsx"), EOleError);
  TOleValue book = OpenBook(dir_ + "/out.xlsx");
  TOleValue sheet = Exec(book, {"ActiveSheet", ikPropertyGet});
  // The first corner is good and the second is not: both are checked, though only the first is
  // used.
  EXPECT_THROW(Exec(sheet, {"Range", ikPropertyGet}, {"A1", "C0"}), EOleError);
  EXPECT_THROW(Exec(sheet, {"Rows", ikPropertyGet}), EOleError);
  // An empty value holds no object to call.
  EXPECT_THROW(Exec(TOleValue(), {"Range", ikPropertyGet}), EOleError);
  // A paste that runs off the sheet writes nothing.
  TOleValue corner = Exec(sheet, {"Range", ikPropertyGet}, {"XFD1"});
  vcl::Clipboard()->SetAsText("a\tb");
  // "a" fits in the last column, but "b" would fall in column 16384, one past the edge, so the
  // whole paste fails.
  EXPECT_THROW(Exec(corner, {"PasteSpecial", ikMethod}), EOleError);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.xlsx"));
  // The count would also show a temporary file left behind by the failed write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // kept.xlsx alone
}

// A paste written on a full disk (a small tmpfs filled up) is refused, and
// the workbook written before is whole, with nothing left beside it.
TEST_F(ExcelWorkbook, AFullDiskLeavesTheWorkbookWrittenBefore) {
  qarntext::test::SmallDisk disk(1024);
  // Where the small disk cannot be set up the test is skipped, not failed.
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  const std::string path = disk.Path("out.xlsx");
  TOleValue book = OpenBook(path);
  TOleValue sheet = Exec(book, {"ActiveSheet", ikPropertyGet});
  vcl::Clipboard()->SetAsText("kept\t12");
  Exec(Exec(sheet, {"Range", ikPropertyGet}, {"A1"}), {"PasteSpecial", ikMethod});
  const Lines before = ReadXlsxCells(path);
  // An assertion that stops the test: without known contents here, the comparison at the end could
  // pass on two empty lists.
  ASSERT_EQ(before, (Lines{"A1 s \"kept\"", "B1 n 12.0"}));
  disk.Fill();
  std::string many;
  // Each row differs, so storing repeated texts once does not shrink the workbook, and it needs
  // room the full disk lacks.
  for (int i = 0; i < 4000; ++i) many += "a different text in every row " + std::to_string(i) + "\n";
  vcl::Clipboard()->SetAsText(vcl::AnsiString(many));
  // The failed write must reach the caller as an automation error, like any other failed call.
  EXPECT_THROW(Exec(Exec(sheet, {"Range", ikPropertyGet}, {"A2"}), {"PasteSpecial", ikMethod}), EOleError);
  disk.Free();
  // The new workbook was to take the same name, so equal contents show that the failed write did
  // not touch the old file.
  EXPECT_EQ(ReadXlsxCells(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.Dir().Dir()), {}), 1);
}

}  // namespace
}  // namespace excel
