#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tfield.h"

using namespace orvante;
using qarnbase::clsCInts;
using qarnbase::clsString;
using qarnbase::clsStrings;

namespace {

clsCInts Ints(std::initializer_list<int> values) {
  clsCInts out;
  for (int v : values) out.AddCopy(v);
  return out;
}

clsString Joined(const clsCInts& ids) { return ids.GetText(clsString(",")); }

TEST(FindRows, IntColumnFromNextAndMove) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "n,s", "LT", {{"3", "a"}, {"5", "b"}, {"5", "c"}});
  EXPECT_EQ(1, t->FindRowByIntColumn(0, 5, false, false));
  t->SetCurrentRow(1);
  EXPECT_EQ(2, t->FindRowByIntColumn(0, 5, true, false));
  t->SetCurrentRow(2);
  EXPECT_EQ(-2, t->FindRowByIntColumn(0, 5, true, true));
  EXPECT_EQ(-2, t->GetCurrentRow());
  // From past the end, fromNext starts at row 0 again; move takes the row.
  EXPECT_EQ(1, t->FindRowByIntColumn(0, 5, true, true));
  EXPECT_EQ(1, t->GetCurrentRow());
  EXPECT_EQ(-2, t->FindRowByIntName("Missing", 5, false, false));
}

TEST(FindRows, TextSearchesMakeTheirProbeOfTheColumnsType) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "n,s,d", "LTF", {{"12", "x", "1.5"}, {"7", "O'Hara", "2.5"}});
  struct Case {
    const char* field;
    const char* text;
    int row;
  } cases[] = {
      {"n", "12abc", 0},                      // an int column searches for the text's decimal value
      {"n", "7", 1},     {"s", "o'hara", 1},  // texts compare without regard to case
      {"s", "y", -2},    {"d", "2.5", 1},     // a double column compares as doubles
      {"d", "2.50", 1},  {"Missing", "x", -2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.row, t->FindRowByStrName(c.field, c.text, false, false)) << c.field;
  // By column, the text probe takes the column's type too.
  EXPECT_EQ(1, t->FindRowByStrColumn(0, "7", false, false));
  EXPECT_EQ(-2, t->FindRowByIntColumn(2, 2, false, false));
}

TEST(FindRows, FieldOfAnotherKindNeverMatches) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "n", "L", {{"5"}});
  clsTField<clsString> text;
  text.Set(clsString("5"), 0);
  clsTField<int> five;
  five.Set(5, 0);
  EXPECT_EQ(-2, t->FindRowByField(0, &text, false, false));
  EXPECT_EQ(0, t->FindRowByField(0, &five, false, false));
  EXPECT_EQ(-2, t->FindRowByField(0, nullptr, false, false));
  EXPECT_EQ(-2, t->FindRowByField(9, &five, false, false));
}

TEST(FindRows, ColumnsAndRange) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "a,b,From,To", "LLLL",
                         {{"1", "2", "0", "9"}, {"1", "3", "10", "19"}, {"2", "", "20", "29"}});
  EXPECT_EQ(1, t->FindRowByColumns(Ints({0, 1}), Ints({1, 3}), false, false));
  // A missing value counts as 0 (the empty b of row 2 reads as 0).
  EXPECT_EQ(2, t->FindRowByColumns(Ints({0, 1}), Ints({2}), false, false));
  EXPECT_EQ(-2, t->FindRowByColumns(Ints({0, 1}), Ints({2, 1}), false, true));
  EXPECT_EQ(-2, t->GetCurrentRow());

  clsTField<int> value;
  for (auto [v, row] : {std::pair{0, 0}, {9, 0}, {10, 1}, {15, 1}, {29, 2}, {30, -2}, {-1, -2}}) {
    value.Set(v, 0);
    EXPECT_EQ(row, t->FindRowByRange("From", "To", &value, 0, false)) << v;
  }
  // Always from row 0, whatever the cursor.
  t->SetCurrentRow(2);
  value.Set(5, 0);
  EXPECT_EQ(0, t->FindRowByRange("From", "To", &value, 0, true));
  EXPECT_EQ(0, t->GetCurrentRow());
}

TEST(FindRows, SearchByValuesInAllColumnsOrOneField) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "a,b", "TT", {{"zz", "xabcx"}, {"ab", "q"}});
  const int id0 = t->GetRowIdObj(0);
  const int id1 = t->GetRowIdObj(1);
  clsCInts ids;
  clsStrings values;
  values.Add(clsString("abc"));
  values.Add(clsString("xyz"));
  // Any column whose text contains the value; stops at the first value
  // found nowhere, after appending the ids found before it.
  EXPECT_FALSE(t->SearchByValues(clsString(), values, ids, qarnbase::scContains));
  EXPECT_STREQ(clsString().SetInt(id0).c_str(), Joined(ids).c_str());

  // A named field matches when the value contains the cell's text.
  clsStrings one;
  one.Add(clsString("xabx"));
  EXPECT_TRUE(t->SearchByValues("a", one, ids, qarnbase::scContains));
  EXPECT_STREQ(clsString().SetInt(id1).c_str(), Joined(ids).c_str());

  EXPECT_FALSE(t->SearchByValues("Missing", one, ids, qarnbase::scContains));
  EXPECT_EQ(0, ids.Count());
  EXPECT_TRUE(t->SearchByValues(clsString(), clsStrings(), ids, qarnbase::scContains));
  clsRowSet* empty = f.Table("E", "a", "T");
  EXPECT_FALSE(empty->SearchByValues(clsString(), clsStrings(), ids, qarnbase::scContains));
}

TEST(FindRows, CompareTablesFindsTheFirstDifferingRow) {
  SqlFixture f;
  clsRowSet* a = f.Table("A", "n,s", "LT", {{"1", "x"}, {"2", "y"}, {"3", "z"}});
  clsRowSet* b = f.Table("B", "n,s", "LT", {{"1", "x"}, {"2", "y"}, {"3", "z"}});
  EXPECT_EQ(-2, a->CompareTables(*b));
  b->SetTextField(1, clsString("Y"), 1);  // texts compare without regard to case
  EXPECT_EQ(-2, a->CompareTables(*b));
  b->SetTextField(1, clsString("w"), 2);
  EXPECT_EQ(2, a->CompareTables(*b));
  // Columns of other kinds differ, without comparing unlike values.
  clsRowSet* c = f.Table("C", "n,s", "TT", {{"1", "x"}});
  EXPECT_EQ(0, a->CompareTables(*c));
  // Rows only one set has are not compared.
  clsRowSet* d = f.Table("D", "n,s", "LT", {{"1", "x"}});
  EXPECT_EQ(-2, a->CompareTables(*d));
}

TEST(FindRows, MergeRowsOverwritesByIdAndAppendsTheRest) {
  SqlFixture f;
  clsRowSet* mine = f.Table("M", "n,s", "LT", {{"1", "old"}, {"2", "keep"}});
  clsRowSet* other = f.Table("O", "n,s", "LT", {{"1", "new"}, {"9", "added"}});
  // The first row of other carries the id of mine's first row.
  other->GetRow(0)->SetRowId(mine->GetRowIdObj(0));
  const int newId = other->GetRowIdObj(1);
  EXPECT_TRUE(mine->MergeRows(*other, false));
  ASSERT_EQ(3, mine->GetRowCount());
  EXPECT_STREQ("new", mine->GetTextField(1, 0).c_str());
  EXPECT_STREQ("keep", mine->GetTextField(1, 1).c_str());
  EXPECT_STREQ("added", mine->GetTextField(1, 2).c_str());
  EXPECT_NE(newId, mine->GetRowIdObj(2));  // a new row with its own id
  EXPECT_EQ(5, mine->GetMaxColumnWidth(1));
  EXPECT_EQ(0, f.Table("E", "a", "T")->GetMaxColumnWidth(0));
}

// Keys a merge brings above the table's auto-increment counter raise it, so
// a later new row draws a key no row holds; lower keys leave it alone.
TEST(FindRows, MergedKeysRaiseTheCounter) {
  SqlFixture f;
  clsRowSet* mine = f.Table("M", "n,s", "LT", {{"1", "a"}, {"2", "b"}});
  ASSERT_EQ(1, mine->SetAutoInc(0, 2));
  clsRowSet* other = f.Table("O", "n,s", "LT", {{"7", "c"}, {"9", "d"}, {"3", "e"}});
  other->GetRow(2)->SetRowId(mine->GetRowIdObj(0));
  EXPECT_TRUE(mine->MergeRows(*other, false));
  EXPECT_EQ(9, mine->GetTableInfo().AutoIncValue);
  const int row = mine->NewDataRow(false);
  EXPECT_EQ(10, mine->GetIntField(0, row));
  clsRowSet* lower = f.Table("L", "n,s", "LT", {{"4", "f"}});
  EXPECT_TRUE(mine->MergeRows(*lower, false));
  EXPECT_EQ(11, mine->GetTableInfo().AutoIncValue);
}

}  // namespace
