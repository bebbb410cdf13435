// Spreadsheet tables: computing sheets, sums over ranges, sizes, filling,
// inserting and removing rows and columns, formula rewriting and styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "QarnOrvante/archive/tests/sheet_fixture.h"
#include "QarnOrvante/archive/user.h"

using orvante::clsArchivio;
using orvante::clsParser;
using qarnbase::clsString;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

class Sheets : public ::testing::Test, public SheetFixture {
 public:
  // The live cells of a sheet as "row:column,..." in order, repeats kept.
  std::string Positions(int sheet) {
    std::vector<std::pair<int, int>> at;
    orvante::clsRowSet* cells = Table("ZSYST_CELLS");
    for (int i = 0; i < cells->GetRowCount(); ++i)
      if (cells->GetRow(i) && !cells->GetDeleted(i) && cells->GetIntField("idSheet", i) == sheet)
        at.emplace_back(cells->GetIntField("Row", i), cells->GetIntField("Column", i));
    std::sort(at.begin(), at.end());
    std::string out;
    for (const auto& [row, column] : at)
      out += (out.empty() ? "" : ",") + std::to_string(row) + ":" + std::to_string(column);
    return out;
  }
  // Every evaluation logged from now on, into the folder.
  void LogFormulas(const TempDir& dir) {
    archive.SetLogFolder(C(dir.String()));
    archive.SetDebugLog(clsArchivio::kLogFormulas);
  }
};

// How many times the log holds the formula (with formula logging on, every
// evaluation is logged).
int Evaluations(const clsArchivio& archive, const char* formula) {
  int n = 0;
  for (int i = 0; i < archive.GetLogLines().Count(); ++i)
    if (S(archive.GetLogLines().GetValue(i)) == formula) ++n;
  return n;
}

TEST_F(Sheets, ComputeSettlesInTwoPassesAndWritesValues) {
  TempDir dir;
  LogFormulas(dir);
  const int s = Sheet("S");
  Cell(s, 1, 1, "", "2");
  Cell(s, 1, 2, "$S.A1*3", "stale");
  Cell(s, 2, 1, "", "x");
  Table("ZSYST_CELLS")->SetTextField("Error", clsString("old"), Find(s, 2, 1));
  Cell(s, 0, 1, "$S.A1+1", "header");  // row 0 takes no part

  EXPECT_EQ(1, archive.ComputeSheets());
  EXPECT_EQ("6", Get(s, 1, 2));
  EXPECT_EQ("", Get(s, 1, 2, "Error"));
  EXPECT_EQ("", Get(s, 2, 1, "Error"));
  EXPECT_EQ("header", Get(s, 0, 1));
  EXPECT_EQ(2, Evaluations(archive, "$S.A1*3"));
  EXPECT_EQ(0, Evaluations(archive, "$S.A1+1"));
}

TEST_F(Sheets, ComputeCorrectsForwardReferencesUpToThePassLimit) {
  // Each formula refers to the next one in (sheet, row, column) order: the
  // chain settles one cell per pass and needs one more pass that changes
  // nothing, exactly the limit of formula cells + 1.
  const int s = Sheet("S");
  const int t = Sheet("T");
  Cell(s, 1, 1, "$S.A2+1");
  Cell(s, 2, 1, "$S.A3+1");
  Cell(s, 3, 1, "$T.A1+1");
  Cell(s, 4, 1, "", "10");
  Cell(t, 1, 1, "$S.A4*2");

  EXPECT_EQ(1, archive.ComputeSheets());
  EXPECT_EQ("23", Get(s, 1, 1));
  EXPECT_EQ("20", Get(t, 1, 1));
  for (int row = 1; row <= 3; ++row) EXPECT_EQ("", Get(s, row, 1, "Error")) << row;
}

TEST_F(Sheets, CircularSheetStopsWithErrorsOnCellsThatDidNotSettle) {
  const int s = Sheet("S");
  Cell(s, 1, 1, "$S.B1+1");
  Cell(s, 1, 2, "$S.A1+1");
  Cell(s, 2, 1, "FLEN('abc')");
  Cell(s, 3, 1, "$S.A1*0+FLEN('x')");  // depends on the circle but its value settles

  EXPECT_EQ(1, archive.ComputeSheets());
  EXPECT_EQ(clsArchivio::kSheetCircular, Get(s, 1, 1, "Error"));
  EXPECT_EQ(clsArchivio::kSheetCircular, Get(s, 1, 2, "Error"));
  EXPECT_EQ("", Get(s, 2, 1, "Error"));
  EXPECT_EQ("3", Get(s, 2, 1));
  EXPECT_EQ("", Get(s, 3, 1, "Error"));
  EXPECT_EQ("1", Get(s, 3, 1));

  // Once the circle is broken, a new computation clears the errors.
  Table("ZSYST_CELLS")->SetTextField("Formula", clsString("5"), Find(s, 1, 2));
  archive.ComputeSheets();
  EXPECT_EQ("6", Get(s, 1, 1));
  EXPECT_EQ("", Get(s, 1, 1, "Error"));
}

// Cells are computed in the order their references give: a chain written
// backwards settles in one pass (and one that finds nothing changed), and a
// cell that refers to itself is named circular once, among cells that do
// not wait for it. A cell read by a constant name (FV('$S.A2')) is a
// reference like any other (a name made while computing: the next test).
TEST_F(Sheets, ComputeFollowsReferencesAndNamesCirclesOnce) {
  TempDir dir;
  LogFormulas(dir);
  const int s = Sheet("S");
  constexpr int kChain = 20;
  for (int row = 1; row < kChain; ++row) Cell(s, row, 1, "$S.A" + std::to_string(row + 1) + "+1");
  Cell(s, kChain, 1, "", "0");
  Cell(s, 1, 2, "$S.B1+1", "5");               // itself
  Cell(s, 2, 2, "SUM($s.A1:A3)+$S.C1*0", "");  // a range, a lower-case prefix, a cell of the circle
  Cell(s, 1, 3, "$S.D1+1");                    // a circle of two
  Cell(s, 1, 4, "$S.C1+1");
  Cell(s, 3, 2, "FV('$S.A' & '1')", "");  // a name made by the formula: no reference to follow
  // A chain written backwards through constant names, in each reader.
  const char* const readers[] = {"FV('$S.E%d')+1", "FVAR(\"$S.E%d\")+1", "FVARN( '$s.E%d' ) + 1",
                                 "1+FV('$S.E%d')"};
  for (int row = 1; row < kChain; ++row) {
    char formula[64];
    std::snprintf(formula, sizeof formula, readers[row % 4], row + 1);
    Cell(s, row, 5, formula);
  }
  Cell(s, kChain, 5, "", "0");
  Cell(s, 1, 6, "FV('$S.F1')+1");  // itself, by name

  EXPECT_EQ(1, archive.ComputeSheets());
  // The log keeps its last lines only: all of them are there to count.
  EXPECT_LT(archive.GetLogLines().Count(), clsArchivio::kLogLines - 1);
  EXPECT_EQ(std::to_string(kChain - 1), Get(s, 1, 1));
  for (int row = 1; row < kChain; ++row) {
    EXPECT_EQ("", Get(s, row, 1, "Error")) << row;
    EXPECT_LE(Evaluations(archive, ("$S.A" + std::to_string(row + 1) + "+1").c_str()), 2) << row;
  }
  for (const auto& [row, column] : {std::pair{1, 2}, {1, 3}, {1, 4}}) {
    EXPECT_EQ(clsArchivio::kSheetCircular, Get(s, row, column, "Error")) << row << ":" << column;
  }
  // Each cell of a circle, of one cell or two, is computed once.
  for (const char* formula : {"$S.B1+1", "$S.D1+1", "$S.C1+1"}) EXPECT_EQ(1, Evaluations(archive, formula));
  EXPECT_EQ("", Get(s, 2, 2, "Error"));
  EXPECT_EQ(std::to_string((kChain - 1) + (kChain - 2) + (kChain - 3)), Get(s, 2, 2));
  EXPECT_EQ(std::to_string(kChain - 1), Get(s, 3, 2));
  EXPECT_EQ("", Get(s, 3, 2, "Error"));
  EXPECT_EQ(std::to_string(kChain - 1), Get(s, 1, 5));
  for (int row = 1; row < kChain; ++row) {
    EXPECT_EQ("", Get(s, row, 5, "Error")) << row;
    EXPECT_LE(Evaluations(archive, S(Table("ZSYST_CELLS")->GetTextField("Formula", Find(s, row, 5))).c_str()),
              2)
        << row;
  }
  EXPECT_EQ(clsArchivio::kSheetCircular, Get(s, 1, 6, "Error"));
}

// A name made while computing (FV('$S.A' & '2')) names a cell that no
// reference showed: the cell asking for it is computed again right after
// that cell, so a chain written backwards through such names settles in the
// first pass (and one that finds nothing changed) instead of one pass per
// cell. A circle through made names is named once found, as one of
// references; a cell that changes with every run goes round until the
// archive's evaluation limit allows no further pass.
TEST_F(Sheets, ComputeTakesCellsNamedByMadeTextsFirst) {
  TempDir dir;
  LogFormulas(dir);
  const int s = Sheet("S");
  constexpr int kChain = 30;
  const auto formula = [](int row) { return "FV('$S.' & 'A" + std::to_string(row + 1) + "')+1"; };
  for (int row = 1; row < kChain; ++row) Cell(s, row, 1, formula(row));
  Cell(s, kChain, 1, "", "0");

  EXPECT_EQ(1, archive.ComputeSheets());
  EXPECT_LT(archive.GetLogLines().Count(), clsArchivio::kLogLines - 1);
  for (int row = 1; row < kChain; ++row) {
    EXPECT_EQ(std::to_string(kChain - row), Get(s, row, 1)) << row;
    EXPECT_EQ("", Get(s, row, 1, "Error")) << row;
    // Once too early, once after the cell it named, once to check.
    EXPECT_LE(Evaluations(archive, formula(row).c_str()), 3) << row;
  }

  // B1 asks for B2, which asks for B1 in turn: a circle no reference
  // showed, named when B2 asks for B1 and computed in that pass only (B1
  // once more, after B2). C1 counts its own runs, so it changes with every
  // pass: with room for two passes (61 + 30 evaluations; a third could pass
  // 100) the computation gives up after the second, naming it.
  Cell(s, 1, 2, "FVARN('$S.B' & '2')*2");
  Cell(s, 2, 2, "FVARN('$S.B' & '1')+1");
  Cell(s, 1, 3, "FSET('runs', FVARN('runs')+1)");
  archive.SetSheetEvaluationLimit(100);
  EXPECT_EQ(1, archive.ComputeSheets());
  EXPECT_EQ(2, Evaluations(archive, "FVARN('$S.B' & '2')*2"));
  EXPECT_EQ(1, Evaluations(archive, "FVARN('$S.B' & '1')+1"));
  EXPECT_EQ("2", Get(s, 1, 3));
  for (int row = 1; row <= 2; ++row) EXPECT_EQ(clsArchivio::kSheetCircular, Get(s, row, 2, "Error")) << row;
  // C1 is in no circle: it is named for what stopped it.
  EXPECT_EQ("Evaluation limit reached", Get(s, 1, 3, "Error"));
  for (int row = 1; row < kChain; ++row) EXPECT_EQ("", Get(s, row, 1, "Error")) << row;
  EXPECT_EQ("29", Get(s, 1, 1));

  // Without a limit the counter goes on for (formula cells + 1) passes.
  archive.SetSheetEvaluationLimit(0);
  EXPECT_EQ(1, archive.ComputeSheets());
  EXPECT_EQ("33", Get(s, 1, 3));
  EXPECT_EQ(clsArchivio::kSheetUnsettled, Get(s, 1, 3, "Error"));
}

// A cell that asks for two by made names waits for both, the second
// computed first: the second asking for the first is no circle (the first
// is computed for it), asking for the cell that waits for both is one, and
// only its two cells are named.
TEST_F(Sheets, ComputeNamesOnlyTheCellsOfACircleFoundWhileComputing) {
  const int s = Sheet("S");
  Cell(s, 1, 1, "FVARN('$S.A' & '2')+FVARN('$S.A' & '3')");
  Cell(s, 2, 1, "2+3");
  Cell(s, 3, 1, "FVARN('$S.A' & '2')+1");
  Cell(s, 1, 2, "FVARN('$S.B' & '2')+FVARN('$S.B' & '3')");
  Cell(s, 2, 2, "2+3");
  Cell(s, 3, 2, "FVARN('$S.B' & '1')+1");
  EXPECT_EQ(1, archive.ComputeSheets());
  EXPECT_EQ("11", Get(s, 1, 1));
  for (int row = 1; row <= 3; ++row) EXPECT_EQ("", Get(s, row, 1, "Error")) << row;
  EXPECT_EQ(clsArchivio::kSheetCircular, Get(s, 1, 2, "Error"));
  EXPECT_EQ("", Get(s, 2, 2, "Error"));
  EXPECT_EQ("5", Get(s, 2, 2));
  EXPECT_EQ(clsArchivio::kSheetCircular, Get(s, 3, 2, "Error"));
}

// A name made from a value not yet computed may lead into a circle that
// is gone once that value is settled: B1 first asks for B3 (B2 still 0),
// and B3 asks for B1, but with B2 computed B1 names B4 instead. No cell is
// named, and the values settle as with no circle. Below a circle found
// while computing, the cell that asked for it is not part of it.
TEST_F(Sheets, ComputeNamesACircleThroughMadeNamesOnlyWhenItCloses) {
  const int s = Sheet("S");
  Cell(s, 1, 2, "FVARN('$S.B' & IF(FVARN('$S.B' & '2') > 0, '4', '3'))");
  Cell(s, 2, 2, "2+3");
  Cell(s, 3, 2, "FVARN('$S.B' & '1')+1");
  Cell(s, 4, 2, "3+4");
  // The same when the name leading back is made by the cell reading it:
  // D2 first names D1 (D3 still 0), then D4.
  Cell(s, 1, 4, "FVARN('$S.D' & '2')");
  Cell(s, 2, 4, "FVARN('$S.D' & IF(FVARN('$S.D' & '3') > 0, '4', '1'))");
  Cell(s, 3, 4, "2+3");
  Cell(s, 4, 4, "3+4");
  Cell(s, 1, 3, "FVARN('$S.C' & '2')+1");  // C1 asks for C2, which is in a circle with C3
  Cell(s, 2, 3, "FVARN('$S.C' & '3')+1");
  Cell(s, 3, 3, "FVARN('$S.C' & '2')+1");
  EXPECT_EQ(1, archive.ComputeSheets());
  const char* const settled[][4] = {{"7", "5", "8", "7"}, {"7", "7", "5", "7"}};
  for (int column : {2, 4})
    for (int row = 1; row <= 4; ++row) {
      EXPECT_EQ(settled[column / 4][row - 1], Get(s, row, column)) << row << ":" << column;
      EXPECT_EQ("", Get(s, row, column, "Error")) << row << ":" << column;
    }
  EXPECT_EQ("", Get(s, 1, 3, "Error"));
  for (int row = 2; row <= 3; ++row) EXPECT_EQ(clsArchivio::kSheetCircular, Get(s, row, 3, "Error")) << row;
}

// A further pass starts while the evaluations it may take (one per formula
// cell) stay within the limit, and not one past it: a cell that counts its
// own runs tells how many passes ran. With ten formula cells, two passes
// take 20 evaluations, so a third fits a limit of 30 and not one of 29.
TEST_F(Sheets, ComputeStartsAPassThatReachesTheEvaluationLimitExactly) {
  const int s = Sheet("S");
  Cell(s, 1, 1, "FSET('runs', FVARN('runs')+1)");
  for (int row = 2; row <= 10; ++row) Cell(s, row, 1, "1");
  for (const auto& [limit, runs] : {std::pair{29, "2"}, {30, "3"}, {40, "4"}}) {
    archive.SetSheetEvaluationLimit(limit);
    EXPECT_EQ(1, archive.ComputeSheets());
    EXPECT_EQ(runs, Get(s, 1, 1)) << limit;
  }
}

// Computing counts against the statement budget of the caller (a remote
// request has one): past it the computation stops with the budget's error.
TEST_F(Sheets, ComputeSpendsTheStatementBudget) {
  const int s = Sheet("S");
  for (int row = 1; row <= 20; ++row) Cell(s, row, 1, std::to_string(row));
  // Stopped among the evaluations, or already at the query of the cells.
  for (const long long rows : {30LL, 10LL}) {
    archive.StartBudget({rows, 0, 0});
    EXPECT_THROW(archive.ComputeSheets(), qarnbase::clsException) << rows;
    EXPECT_EQ("Statement over its budget: more than " + std::to_string(rows) + " rows",
              S(archive.BudgetExceeded()));
    archive.EndBudget();
  }
  EXPECT_EQ(1, archive.ComputeSheets());
  EXPECT_EQ("20", Get(s, 20, 1));
}

TEST_F(Sheets, ComputeRunsFormulasWithoutCapabilities) {
  TempDir dir;
  std::ofstream(dir.Path("secret.txt")) << "secret";
  orvante::clsUser* user = archive.GetCurrentUser();
  user->SetFileBase(C(dir.String()));
  ASSERT_EQ("secret", S(archive.SolveText(clsString("FTEXT('secret.txt')"), false, false)));

  const int s = Sheet("S");
  Cell(s, 1, 1, "FTEXT('secret.txt')");
  archive.ComputeSheets();
  EXPECT_EQ("", Get(s, 1, 1));
  EXPECT_EQ(clsParser::pcAll, user->GetCapabilities());
}

TEST_F(Sheets, SumOverRanges) {
  const int s = Sheet("S");
  const int t = Sheet("T");
  Cell(s, 1, 1, "", "1");
  Cell(s, 1, 2, "", "2");
  Cell(s, 2, 1, "", "4");
  Cell(s, 2, 2, "", "8");
  Cell(s, 3, 3, "", "16");  // outside A1:B2
  Cell(t, 1, 1, "", "100");
  const int gone = Cell(s, 1, 3, "", "1000");
  Table("ZSYST_CELLS")->DeleteRow(gone);
  struct Case {
    const char* formula;
    const char* result;
  };
  const Case cases[] =
      {
          {"SUM($S.A1:B2)", "15"}, {"SUM(S.A1:B2, 1)", "16"}, {"SUM(S.$A$1:$B$2)", "15"},
          {"SUM(S.A1:C3)", "31"},  {"SUM(S.B2:A1)", "0"},     {"SUM(T.A1:A1)", "100"},
          {"SUM(S.A1:C1)", "3"},  // the deleted cell does not count
          {"SUM(A1:B2)", "0"},     {"SUM(X.A1:B2)", "0"},
      };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, S(archive.SolveText(clsString(c.formula), false, false))) << c.formula;

  // The scan stops right after the last cell of the range, or at the end.
  archive.SolveText(clsString("SUM(S.A1:B2)"), /*substitute=*/false, /*newState=*/false);
  EXPECT_EQ(4, Table("ZSYST_CELLS")->GetCurrentRow());
  archive.SolveText(clsString("SUM(S.A1:C3)"), /*substitute=*/false, /*newState=*/false);
  EXPECT_EQ(orvante::clsRowSet::kPastLast, Table("ZSYST_CELLS")->GetCurrentRow());
}

TEST_F(Sheets, SumOfTheRowAboveSeesValuesComputedInTheSamePass) {
  // Ranges read stored values, so each changed value must be stored at once.
  const int s = Sheet("S");
  Cell(s, 1, 1, "", "1");
  Cell(s, 1, 2, "", "2");
  for (int row = 2; row <= 4; ++row)
    for (int column = 1; column <= 2; ++column) {
      const std::string above = std::to_string(row - 1);
      Cell(s, row, column, "SUM($S.A" + above + ":B" + above + ")");
    }
  archive.ComputeSheets();
  EXPECT_EQ("3", Get(s, 2, 2));
  EXPECT_EQ("6", Get(s, 3, 1));
  EXPECT_EQ("12", Get(s, 4, 2));
  // The last sum (row 4, over slots 4 and 5) left the cursor after its range.
  EXPECT_EQ(6, Table("ZSYST_CELLS")->GetCurrentRow());
}

// A sum computed in a sheet finds its cells through an index of places; the
// walk over the table that a formula outside the computation takes is what
// it must agree with: the same cells (the first of the range in table order,
// a deleted cell left out, a repeated place counted as often as the range
// has room), summed in table order, and the cursor left where the walk stops.
TEST_F(Sheets, SumsInAComputationAgreeWithTheWalkOverTheTable) {
  const char* const formulas[] = {
      "SUM($S.A1:B2)",  // every cell, some repeated, table order not place order
      "SUM($S.A1:A3)",  // a sum whose order shows: 1e16 + 1 - 1e16
      "SUM($S.A1:A1)",  // a place held twice: only the first counts
      "SUM($S.A1:C9)",  // more room than cells: the walk ends past the last
      "SUM($S.B1:B1)",  // after a deleted cell of that place
      "SUM($S.B2:A1)",  // reversed: nothing
      "SUM($S.C1:A3)",  // a negative count: walks to the end
      "SUM($S.A2:B1)",  // a count of 0: stops at the first row
      "SUM($S.C5:C6)",  // only cells of other sheets and rows there
      "SUM($T.A1:A9)",  // another sheet, holding a cell at row 0
      "SUM($S.A2:B3)",  // a range whose first cell comes late in the table
      "SUM($S.A1:A5)",  // room for one cell more than there are
      "SUM($S.B1:B3)",  // cells left of the range on its rows
      "SUM($S.A1:B2)+SUM($T.A1:A9)+SUM($S.A1:A1)+SUM($X.A1:A1)",  // sheets looked up once each
  };
  for (const char* formula : formulas) {
    SheetFixture sheets;
    const int s = sheets.Sheet("S");
    const int t = sheets.Sheet("T");
    const int f = sheets.Sheet("F");
    sheets.Cell(s, 3, 1, "", "-10000000000000000");
    sheets.Cell(s, 2, 2, "", "8");
    sheets.Cell(t, 1, 1, "", "100");
    sheets.Cell(s, 1, 1, "", "10000000000000000");
    sheets.Cell(s, 2, 1, "", "1");
    sheets.Cell(t, 0, 1, "", "7");
    sheets.Cell(s, 1, 1, "", "1000");  // the same place again
    orvante::clsRowSet* cells = sheets.Table("ZSYST_CELLS");
    cells->DeleteRow(sheets.Cell(s, 1, 2, "", "50"));
    sheets.Cell(s, 1, 2, "", "2");
    sheets.Cell(t, 5, 3, "", "300");
    sheets.Cell(s, 7, 3, "", "16");
    sheets.Cell(f, 1, 1, formula);

    ASSERT_EQ(1, sheets.archive.ComputeSheets()) << formula;
    const std::string computed = sheets.Get(f, 1, 1);
    const int computedCursor = cells->GetCurrentRow();
    cells->SetCurrentRow(0);
    const std::string walked =
        S(sheets.archive.SolveText(C(formula), /*substitute=*/false, /*newState=*/false));
    EXPECT_EQ(walked, computed) << formula;
    EXPECT_EQ(cells->GetCurrentRow(), computedCursor) << formula;
  }
}

TEST_F(Sheets, UpdateSheetFormula) {
  struct Case {
    const char* formula;
    const char* prefix;
    int firstRow, rowDelta, firstColumn, columnDelta;
    const char* result;
  };
  const Case cases[] = {
      {"$S.B3+$S.$B$3+$T.B3", "$S.", 2, 1, 1, 0, "$S.B4+$S.B3+$T.B3"},
      {"$S.B3", "", 1, 1, 1, 1, ""},
      {"SUM($S.B1:$B$5) + $s.c9 + $S.A9", "$S.", 1, 2, 2, 1, "SUM($S.C3:B5) + $S.D11 + $S.A9"},
      // Removing rows or columns: an address in them is gone, one after
      // them moves back, a range shrinks to what stays.
      {"$S.B1+$S.B3+$S.B4", "$S.", 3, -1, 1, 0, "$S.B1+#REF!+$S.B3"},
      {"$S.A5+$S.A6+$S.A3+$S.$A$5", "$S.", 4, -2, 0, 0, "#REF!+$S.A4+$S.A3+#REF!"},
      {"SUM($S.A4:A5)+SUM($S.A5:A6)+SUM($S.A2:A9)+SUM($S.A3:A4)", "$S.", 4, -2, 0, 0,
       "SUM(#REF!)+SUM($S.A4:A4)+SUM($S.A2:A7)+SUM($S.A3:A3)"},
      {"$S.B1+$S.D1+SUM($S.B1:C2)+SUM($S.A1:D1)", "$S.", 0, 0, 2, -2, "#REF!+$S.B1+SUM(#REF!)+SUM($S.A1:B1)"},
      {"$S.B1+$S.B5", "$S.", 3, -2, 1, -1, "$S.B1+$S.A3"},
      {"'$S.B3'&\"$S.B3\"", "$S.", 1, 1, 1, 1, "'$S.B3'&\"$S.B3\""},
      {"$S.C3+$S.A3", "$S.", 1, 0, 2, 2, "$S.E3+$S.A3"},
      {"$S.B3+'open $S.B3", "$S.", 1, 1, 1, 0, "$S.B4+'open $S.B3"},  // an open quote loses nothing
      {"$S.+1", "$S.", 1, 1, 1, 1, "$S.+1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result,
              S(clsArchivio::UpdateSheetFormula(clsString(c.formula), clsString(c.prefix), c.firstRow,
                                                c.rowDelta, c.firstColumn, c.columnDelta)))
        << c.formula;
}

TEST_F(Sheets, SizesDefaultsHiddenAndMissingSheets) {
  const int s = Sheet("S", "0,80,-30", "10,20");
  EXPECT_EQ("64,80,-30", Sizes(s, true, 64));
  EXPECT_EQ("10,20", Sizes(s, false));

  qarnbase::clsCInts sizes;
  sizes.SetText(clsString("5,6,7"), ',');
  archive.SetSheetColRowDims(s, sizes, /*columns=*/true, /*keepHidden=*/true);
  EXPECT_EQ("5,6,-30", Sizes(s, true));
  sizes.SetText(clsString("1"), ',');
  archive.SetSheetColRowDims(s, sizes, /*columns=*/true, /*keepHidden=*/false);
  EXPECT_EQ("1,6,-30", Sizes(s, true));

  archive.DefaultSheetColRowDim(s, /*columns=*/true, 0);
  EXPECT_EQ("64,64,64", Sizes(s, true, 64));

  // Hiding twice gives the sizes back; sizes past the array stay as they are.
  archive.SetSheetColRowDims(s, sizes, /*columns=*/false, /*keepHidden=*/false);
  EXPECT_TRUE(archive.HideShowSheetElements(s, 1, 5, 0, 0));
  EXPECT_EQ("1,-20", Sizes(s, false));
  EXPECT_TRUE(archive.HideShowSheetElements(s, 1, 5, 0, 0));
  EXPECT_EQ("1,20", Sizes(s, false));
  EXPECT_FALSE(archive.HideShowSheetElements(s, 1, 0, 1, 0));

  sizes.SetText(clsString("9"), ',');
  EXPECT_EQ(0, archive.GetSheetColRowDims(99, sizes, true, 64));
  EXPECT_EQ(0, sizes.Count());
  EXPECT_EQ(0, archive.GetSheetColRowDims(-1, sizes, true, 64));
}

TEST_F(Sheets, FillSheetMakesMissingCellsAndSizes) {
  const int s = Sheet("S");
  Cell(s, 1, 2, "", "kept");
  EXPECT_EQ(5, archive.FillSheet(s, 2, 3));
  EXPECT_EQ("kept", Get(s, 1, 2));
  EXPECT_EQ("", Get(s, 2, 3));
  EXPECT_EQ("0,0,0", Sizes(s, false));
  EXPECT_EQ("0,0,0,0", Sizes(s, true));
  EXPECT_EQ(0, archive.FillSheet(s, 2, 3));

  Cell(s, 4, 1, "", "");  // a stored cell raises the rows
  EXPECT_EQ(5, archive.FillSheet(s, 1, 1));
  EXPECT_EQ("", Get(s, 4, 3));
  EXPECT_EQ("0,0,0,0,0", Sizes(s, false));

  EXPECT_EQ(0, archive.FillSheet(99, 2, 2));
  EXPECT_EQ(0, archive.FillSheet(s, 1 << 20, 1 << 20));  // refused, not allocated
  EXPECT_EQ("missing", Get(s, 5, 1));
}

TEST_F(Sheets, InsertAndRemoveRowsMoveCellsSizesAndFormulas) {
  const int s = Sheet("S", "0,0", "0,1,2,3,4,5");
  const int t = Sheet("T");
  Cell(s, 5, 1, "", "moved");
  Cell(s, 2, 1, "", "stays");
  Cell(t, 1, 1, "$S.A5+$S.A2+$T.A5");
  Cell(s, 1, 1, "SUM($S.A3:A5)");

  EXPECT_EQ(1, archive.InsertSheetElements(s, 3, 2, 0, 0, 20, 0));
  EXPECT_EQ("moved", Get(s, 7, 1));
  EXPECT_EQ("stays", Get(s, 2, 1));
  EXPECT_EQ("0,1,2,20,20,3,4,5", Sizes(s, false));
  EXPECT_EQ("$S.A7+$S.A2+$T.A5", Get(t, 1, 1, "Formula"));
  EXPECT_EQ("SUM($S.A5:A7)", Get(s, 1, 1, "Formula"));
  EXPECT_EQ("", Get(s, 6, 1));  // the filled sheet reaches the new last row

  // Removing deletes the removed rows' cells and moves the rest back: one
  // cell a position.
  Table("ZSYST_CELLS")->SetTextField("Value", clsString("gone"), Find(s, 4, 1));
  EXPECT_EQ("1:1,2:1,3:1,4:1,5:1,6:1,7:1", Positions(s));
  EXPECT_EQ(1, archive.RemoveSheetElements(s, 3, 2, 0, 0));
  EXPECT_EQ("1:1,2:1,3:1,4:1,5:1", Positions(s));
  EXPECT_EQ("moved", Get(s, 5, 1));
  EXPECT_EQ("", Get(s, 4, 1));
  EXPECT_EQ("$S.A5+$S.A2+$T.A5", Get(t, 1, 1, "Formula"));
  EXPECT_EQ("0,1,2,20,20,3,4,5", Sizes(s, false));  // sizes stay on removal

  EXPECT_EQ(0, archive.InsertSheetElements(s, 1, 0, 1, -2, 20, 20));
  EXPECT_EQ(0, archive.RemoveSheetElements(-1, 1, 1, 1, 1));
}

// A formula that named a removed cell no longer computes, rather than
// showing the cell that moved into its place.
TEST_F(Sheets, RemovedCellsLeaveBadReferences) {
  const int s = Sheet("S");
  Cell(s, 3, 1, "", "three");
  Cell(s, 5, 1, "", "five");
  Cell(s, 1, 2, "$S.A5");
  Cell(s, 2, 2, "$S.A6&'!'");
  Cell(s, 6, 1, "", "six");
  EXPECT_EQ(1, archive.RemoveSheetElements(s, 4, 2, 0, 0));
  EXPECT_EQ("#REF!", Get(s, 1, 2, "Formula"));
  EXPECT_EQ("$S.A4&'!'", Get(s, 2, 2, "Formula"));
  archive.ComputeSheets();
  EXPECT_NE("three", Get(s, 1, 2));
  EXPECT_EQ("six!", Get(s, 2, 2));
}

TEST_F(Sheets, RemovingColumnsDeletesTheirCellsInTheRegionOnly) {
  const int s = Sheet("S");
  for (int row = 1; row <= 2; ++row)
    for (int column = 1; column <= 4; ++column)
      Cell(s, row, column, "", std::to_string(row) + std::to_string(column));
  // Columns 2 and 3 from row 2 on: row 1 keeps its cells.
  EXPECT_EQ(1, archive.RemoveSheetElements(s, 2, 0, 2, 2));
  EXPECT_EQ("1:1,1:2,1:3,1:4,2:1,2:2", Positions(s));
  EXPECT_EQ("12", Get(s, 1, 2));
  EXPECT_EQ("24", Get(s, 2, 2));
}

TEST_F(Sheets, InsertColumnsIntoAnEmptySizeArrayAddsNoSizes) {
  const int s = Sheet("S");
  Cell(s, 1, 3, "", "c");
  Cell(s, 1, 1, "$S.C1");
  EXPECT_EQ(1, archive.InsertSheetElements(s, 0, 0, 2, 1, 0, 90));
  EXPECT_EQ("c", Get(s, 1, 4));
  EXPECT_EQ("$S.D1", Get(s, 1, 1, "Formula"));
  EXPECT_EQ("0,0,0,0,0", Sizes(s, true));  // no 90: only the fill reached column 4
}

TEST_F(Sheets, StyleFlags) {
  orvante::clsRowSet* styles = Table("ZSYST_STYLES");
  struct Style {
    int bold, italic, underline, strike, align;
    int flags;
  };
  const Style cases[] = {
      {1, 0, 0, 0, 0, 0x10000},     {0, 1, 1, 0, 1, 0x20000 | 0x40000 | 0x400},
      {0, 0, 0, 5, 2, 0x2 | 0x800}, {0, 0, 0, 0, 3, 0x1000},
      {0, 0, 0, 0, 4, 0},
  };
  for (const Style& c : cases) {
    const int row = styles->NewDataRow(false);
    styles->SetIntField("Bold", c.bold, row);
    styles->SetIntField("Italic", c.italic, row);
    styles->SetIntField("Underline", c.underline, row);
    styles->SetIntField("Strikethrough", c.strike, row);
    styles->SetIntField("Align", c.align, row);
    const int id = styles->GetIntField("idStyle", row);
    EXPECT_EQ(c.flags, archive.GetSheetFontStyles(id)) << id;
  }
  EXPECT_EQ(archive.GetSheetFontStyles(1), archive.GetSheetFontStyles(0));
  EXPECT_EQ(0, archive.GetSheetFontStyles(99));

  const int q = archive.SqlQuery(clsString("select * from ZSYST_STYLES where Align=2"), 0, clsString());
  EXPECT_EQ(0x2 | 0x800, archive.SqlGetSheetFontStyles(q));
  archive.SqlClose(q);
  EXPECT_EQ(0, archive.SqlGetSheetFontStyles(q));
}

}  // namespace
