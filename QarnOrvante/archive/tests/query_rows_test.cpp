#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/record/tfield.h"

using namespace orvante;
using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsPCollection;
using qarnbase::clsString;
using qarnbase::clsStrings;

namespace {

struct Frames : SqlFixture {
  Frames() {
    table = Table("Frames", "idFrame,Timer,Note", "LLT",
                  {{"1", "500", "a"}, {"2", "1500", "b"}, {"3", "2500", "a"}});
    q = archive.SqlQuery("select * from Frames", 0, clsString());
  }
  clsRowSet* table = nullptr;
  int q = -1;
};

TEST(QueryRows, BadQueryGivesTheNeutralValue) {
  Frames f;
  clsArchivio& a = f.archive;
  const int closed = a.SqlQuery("select * from Frames", 0, clsString());
  a.SqlClose(closed);
  clsTField<int> value;
  clsCInts ints;
  clsStrings strings;
  clsPCollection<clsStrings> records(1);
  clsCStrings values;
  struct Case {
    const char* name;
    std::function<int(int)> call;
    int bad;
  } cases[] = {
      {"GetColWidth", [&](int q) { return a.SqlGetColWidth(q, 0); }, 80},
      {"GetRows", [&](int q) { return a.SqlGetRows(q, 0, 10, values); }, -1},
      {"SetColWidth", [&](int q) { return a.SqlSetColWidth(q, 0, 5); }, 0},
      {"CopyRow", [&](int q) { return a.SqlCopyRow(q, 0, 1); }, -1},
      {"DuplicateRow", [&](int q) { return a.SqlDuplicateRow(q, 0, /*transient=*/false); }, -1},
      {"DeleteRow", [&](int q) { return a.SqlDeleteRow(q, 0) ? 1 : 0; }, 0},
      {"DeleteRows", [&](int q) { return a.SqlDeleteRows(q, ints) ? 1 : 0; }, 0},
      {"GetDeleted", [&](int q) { return a.SqlGetDeleted(q, 9) ? 1 : 0; }, 0},
      {"DistinctRows", [&](int q) { return a.SqlDistinctRows(q, "*", "", "", /*allRows=*/true, ints); }, 0},
      {"FindRowByRange",
       [&](int q) { return a.SqlFindRowByRange(q, "Timer", "Timer", &value, 0, /*move=*/false); }, -1},
      {"FindRowByIntColumn",
       [&](int q) { return a.SqlFindRowByIntColumn(q, 0, 9, /*fromNext=*/false, /*move=*/false); }, -1},
      {"FindRowByStrColumn",
       [&](int q) { return a.SqlFindRowByStrColumn(q, 2, "x", /*fromNext=*/false, /*move=*/false); }, -1},
      {"FindRowByIntName",
       [&](int q) { return a.SqlFindRowByIntName(q, "Timer", 9, /*fromNext=*/false, /*move=*/false); }, -1},
      {"FindRowByStrName",
       [&](int q) { return a.SqlFindRowByStrName(q, "Note", "x", /*fromNext=*/false, /*move=*/false); }, -1},
      {"FindRowByColumns",
       [&](int q) { return a.SqlFindRowByColumns(q, ints, ints, /*fromNext=*/false, /*move=*/false); }, -1},
      {"GetFieldValues", [&](int q) { return a.SqlGetFieldValues(q, "Note", strings); }, 0},
      {"GetRecords", [&](int q) { return a.SqlGetRecords(q, "Note", records); }, 0},
      {"GetMasterDestFields", [&](int q) { return a.SqlGetMasterDestFields(q, ints); }, 0},
      {"AddMasterSource", [&](int q) { return a.SqlAddMasterSource(q, clsMaster()); }, -1},
      {"FilterRows", [&](int q) { return a.SqlFilterRows(q, "0"); }, 0},
      {"MergeFromList",
       [&](int q) {
         return a.SqlMergeFromList(q, clsCStrings("1\t9\tz", '|'), /*trim=*/false, /*header=*/false,
                                   /*clearFirst=*/true, /*crossTable=*/false);
       },
       0},
      {"MergeFromTxt",
       [&](int q) {
         return a.SqlMergeFromTxt(q, "none.txt", /*trim=*/false, /*header=*/false, /*clearFirst=*/true,
                                  /*crossTable=*/false);
       },
       0},
      {"SaveToList",
       [&](int q) {
         return a.SqlSaveToList(q, strings, /*trim=*/false, 0, /*listed=*/false, ints, /*header=*/true);
       },
       0},
      {"SaveToTxt",
       [&](int q) {
         return a.SqlSaveToTxt(q, "out.txt", /*trim=*/false, 0, /*listed=*/false, ints, /*header=*/true);
       },
       0},
      {"AllFieldValues",
       [&](int q) {
         clsCStrings values;
         a.SqlGetAllFieldValues(q, values);
         a.SqlSetAllFieldValues(q, clsCStrings("7|7|z", '|'));
         return values.Count();
       },
       0},
  };
  // A closed query, an index past the end, -1, and a table's own position.
  const int tablePosition = 0;
  for (const Case& c : cases)
    for (int q : {closed, 99, -1, tablePosition}) EXPECT_EQ(c.bad, c.call(q)) << c.name << " " << q;
  a.SqlClearMasterSources(-1);
  EXPECT_EQ(3, f.table->GetRowCount());
  EXPECT_STREQ("1,2,3", f.Column(f.q, 0).c_str());
  EXPECT_STREQ("a,b,a", f.Column(f.q, 2).c_str());
  EXPECT_EQ(0, strings.Count());
  EXPECT_EQ(0, records.Count());
}

std::string Values(const clsCStrings& values) {
  std::string out;
  for (int i = 0; i < values.Count(); ++i) out += std::string(i ? "," : "") + values.GetItem(i)->c_str();
  return out;
}

TEST(QueryRows, RowsComeInBatchesFromAPositionPassingOverEmptyOnes) {
  Frames f;
  clsArchivio& a = f.archive;
  a.SqlFirst(f.q);
  struct Case {
    bool removedSecond;  // the result no longer holds position 1
    int start, count, next;
    const char* values;
  } cases[] = {
      {false, 0, 2, 2, "1,500,a,2,1500,b"},
      {false, 2, 5, 3, "3,2500,a"},
      // Past the last row: none, and the next start stays where it is.
      {false, 3, 5, 3, ""},
      {false, 9, 5, 9, ""},
      {false, 0, 0, 0, ""},
      {false, -1, 1, -1, ""},
      {false, 0, -1, -1, ""},
      // An empty position is passed over and counts for no row.
      {true, 1, 1, 3, "3,2500,a"},
      {true, 0, 2, 3, "1,500,a,3,2500,a"},
  };
  clsCStrings values;
  for (const Case& c : cases) {
    if (c.removedSecond && a.GetQuery(f.q)->GetRow(1)) ASSERT_EQ(1, a.GetQuery(f.q)->RemoveRow(1));
    values.Add(new clsString("left from before"));
    EXPECT_EQ(c.next, a.SqlGetRows(f.q, c.start, c.count, values)) << c.start << " " << c.count;
    EXPECT_EQ(c.values, Values(values)) << c.start << " " << c.count;
  }
  // The cursor stays on its row.
  EXPECT_EQ(0, a.GetQuery(f.q)->GetCurrentRow());
}

TEST(QueryRows, ABatchEndsAtItsByteBoundWithAtLeastOneRow) {
  SqlFixture f;
  const std::string third(clsArchivio::kRowsBatchBytes / 3, 'x');
  const std::string whole(clsArchivio::kRowsBatchBytes, 'y');
  f.Table("Big", "id,text", "LT",
          {{"1", third.c_str()},
           {"2", third.c_str()},
           {"3", third.c_str()},
           {"4", third.c_str()},
           {"5", whole.c_str()}});
  const int q = f.archive.SqlQuery("select * from Big", 0, clsString());
  clsCStrings values;
  // Three thirds and what each value is counted at pass the bound: the
  // batch ends after the third row.
  EXPECT_EQ(3, f.archive.SqlGetRows(q, 0, 100, values));
  EXPECT_EQ(6, values.Count());
  // The row that passes the bound is the batch's last; one larger than
  // the bound still comes, alone.
  EXPECT_EQ(5, f.archive.SqlGetRows(q, 3, 100, values));
  EXPECT_EQ(4, values.Count());
  EXPECT_EQ(5, f.archive.SqlGetRows(q, 4, 100, values));
  ASSERT_EQ(2, values.Count());
  EXPECT_EQ(whole.size(), size_t(values.GetItem(1)->Length()));
}

TEST(QueryRows, RowOperationsReachTheTable) {
  Frames f;
  clsArchivio& a = f.archive;
  f.table->GetTableInfo().DisplayWidths.AddCopy(80, 3);
  a.SqlSetColWidth(f.q, 1, 33);
  EXPECT_EQ(33, a.SqlGetColWidth(f.q, 1));
  EXPECT_EQ(33, f.table->GetColWidth(1));
  EXPECT_EQ(0, a.SqlCopyRow(f.q, 2, 0));
  EXPECT_STREQ("2500", a.SqlGetTextFieldByColumnRow(f.q, 0, 1, 0).c_str());
  EXPECT_EQ(-1, a.SqlCopyRow(f.q, 7, 0));
  const int copy = a.SqlDuplicateRow(f.q, 1, /*transient=*/false);
  EXPECT_EQ(3, copy);
  EXPECT_EQ(4, f.table->GetRowCount());
  EXPECT_TRUE(a.SqlDeleteRow(f.q, copy));
  EXPECT_TRUE(a.SqlGetDeleted(f.q, copy));
  EXPECT_FALSE(a.SqlDeleteRow(f.q, 9));
  clsCInts rows;
  rows.AddCopy(0);
  EXPECT_TRUE(a.SqlDeleteRows(f.q, rows));
  EXPECT_TRUE(f.table->GetDeleted(0));
  EXPECT_FALSE(a.SqlGetDeleted(f.q, 1));
}

// A deleted row stays in the open result, flagged, until the result drops
// its deleted rows: then it closes up, and the cursor stays on its record;
// on a dropped one it takes the row that came after, or the new last row.
TEST(QueryRows, DroppingDeletedRowsClosesUpTheResultAndTheCursorKeepsItsRecord) {
  struct Case {
    const char* name;
    std::vector<int> deleted;
    int cursorBefore;
    std::string left;  // the ids the result still lists
    int cursorId;      // the id under the cursor afterwards; 0 for none
  } cases[] = {
      {"above the cursor", {0}, 2, "2,3,4,5", 3},
      {"below the cursor", {4}, 1, "1,2,3,4", 2},
      {"the cursor's row", {2}, 2, "1,2,4,5", 4},
      {"the last row, under the cursor", {4}, 4, "1,2,3,4", 4},
      {"two, listed out of order, the cursor's among them", {3, 1}, 3, "1,3,5", 5},
      {"a missing row and one twice", {9, 0, 0}, 4, "2,3,4,5", 5},
      {"every row", {0, 1, 2, 3, 4}, 2, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    clsArchivio& a = f.archive;
    for (const char* id : {"4", "5"}) {
      const int row = a.SqlNewDataRow(f.q, /*transient=*/false);
      a.SqlSetIntFieldByColumn(f.q, 0, std::atoi(id), 0);
      ASSERT_GE(row, 0);
    }
    a.SqlSetCurrentRow(f.q, c.cursorBefore);
    EXPECT_EQ(f.table->LiveRowCount(), 5);
    clsCInts rows;
    for (int r : c.deleted) rows.AddCopy(r);
    if (c.deleted.size() == 1)
      EXPECT_TRUE(a.SqlDeleteRow(f.q, c.deleted[0]));
    else
      EXPECT_TRUE(a.SqlDeleteRows(f.q, rows));
    // Deleting by number again reaches the same rows: nothing moved yet.
    ASSERT_EQ(a.SqlGetRowCount(f.q), 5);
    for (int r : c.deleted)
      if (r < 5) EXPECT_TRUE(a.SqlGetDeleted(f.q, r));
    EXPECT_EQ(a.SqlGetCurrentRow(f.q), c.cursorBefore);
    std::set<int> distinct(c.deleted.begin(), c.deleted.end());
    distinct.erase(9);
    // The table's rows not deleted, counted once before and kept since.
    EXPECT_EQ(f.table->LiveRowCount(), 5 - static_cast<int>(distinct.size()));
    EXPECT_EQ(a.SqlDropDeleted(f.q), static_cast<int>(distinct.size()));
    EXPECT_EQ(a.SqlDropDeleted(f.q), 0);
    std::string left;
    for (int r = 0; r < a.SqlGetRowCount(f.q); ++r) {
      EXPECT_FALSE(a.SqlGetDeleted(f.q, r));
      left += (left.empty() ? "" : ",") + std::string(a.SqlGetTextFieldByColumnRow(f.q, r, 0, 0).c_str());
    }
    EXPECT_EQ(left, c.left);
    const int cursor = a.SqlGetCurrentRow(f.q);
    EXPECT_EQ(cursor >= 0 ? std::atoi(a.SqlGetTextFieldByColumnRow(f.q, cursor, 0, 0).c_str()) : 0,
              c.cursorId);
    // The table keeps every row, the deleted ones flagged.
    EXPECT_EQ(f.table->GetRowCount(), 5);
    for (int r : c.deleted)
      if (r < 5) EXPECT_TRUE(f.table->GetDeleted(r));
  }
  // A missing row deletes nothing.
  Frames f;
  EXPECT_FALSE(f.archive.SqlDeleteRow(f.q, 3));
  EXPECT_EQ(f.archive.SqlGetRowCount(f.q), 3);
}

// The count of a table's rows not deleted follows every way a row's flag
// or slot changes, also those that bypass the table's own delete.
TEST(QueryRows, TheLiveCountFollowsEveryChangeOfTheRows) {
  Frames f;
  clsArchivio& a = f.archive;
  EXPECT_EQ(f.table->LiveRowCount(), 3);
  f.table->GetRow(1)->SetDeleted();  // straight on the row
  EXPECT_EQ(f.table->LiveRowCount(), 2);
  f.table->GetRow(1)->Undelete();
  EXPECT_EQ(f.table->LiveRowCount(), 3);
  ASSERT_GE(a.SqlNewDataRow(f.q, /*transient=*/false), 0);  // appended
  EXPECT_EQ(f.table->LiveRowCount(), 4);
  ASSERT_TRUE(a.SqlDeleteRow(f.q, 3));
  ASSERT_TRUE(a.SqlDeleteRow(f.q, 3));  // the same row again
  EXPECT_EQ(f.table->LiveRowCount(), 3);
  EXPECT_EQ(f.table->RemoveRow(0), 1);  // its slot emptied
  EXPECT_EQ(f.table->LiveRowCount(), 2);
}

// Whatever the order of adds (to the table or through a result), deletes
// (by the table or through a result, of rows counted or not yet), reloads
// and counts, the kept count is the plain one. A row added and deleted
// before the next count was once taken off twice.
TEST(QueryRows, TheLiveCountNeverDriftsFromAPlainCount) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Frames f;
    clsArchivio& a = f.archive;
    auto plain = [&] {
      int live = 0;
      for (int i = 0; i < f.table->GetRowCount(); ++i) live += f.table->GetDeleted(i) ? 0 : 1;
      return live;
    };
    for (int step = 0; step < 200; ++step) {
      SCOPED_TRACE(step);
      switch (below(6)) {
        case 0: ASSERT_GE(f.table->NewDataRow(/*transient=*/false), 0); break;
        case 1: ASSERT_GE(a.SqlNewDataRow(f.q, /*transient=*/false), 0); break;
        case 2: f.table->DeleteRow(below(f.table->GetRowCount() + 1)); break;
        case 3:
          if (a.SqlGetRowCount(f.q) > 0) a.SqlDeleteRow(f.q, below(a.SqlGetRowCount(f.q)));
          break;
        case 4: a.SqlReload(f.q); break;
        default: ASSERT_EQ(f.table->LiveRowCount(), plain()); break;
      }
    }
    EXPECT_EQ(f.table->LiveRowCount(), plain());
  }
}

// A result that knows it lists no deleted row (a fresh select, or after a
// drop) drops the one deleted through it alone; a row of its table deleted
// through another result meanwhile is dropped too, and a select leaves out
// the rows deleted before it.
TEST(QueryRows, ARowDeletedThroughAnotherResultIsDroppedToo) {
  Frames f;
  clsArchivio& a = f.archive;
  const int other = a.SqlQuery("select * from Frames", 0, clsString());
  ASSERT_TRUE(a.SqlDeleteRow(other, 0));
  ASSERT_TRUE(a.SqlDeleteRow(f.q, 2));
  EXPECT_EQ(a.SqlDropDeleted(f.q), 2);
  ASSERT_EQ(a.SqlGetRowCount(f.q), 1);
  EXPECT_EQ(std::string(a.SqlGetTextFieldByColumnRow(f.q, 0, 0, 0).c_str()), "2");
  const int after = a.SqlQuery("select * from Frames where Timer > 0", 0, clsString());
  ASSERT_EQ(a.SqlGetRowCount(after), 1);
  ASSERT_TRUE(a.SqlDeleteRow(after, 0));
  EXPECT_EQ(a.SqlDropDeleted(after), 1);
  EXPECT_EQ(a.SqlGetRowCount(after), 0);

  // An ordered result too: its row goes from its own place, and a row
  // deleted through another result meanwhile goes as well.
  Frames g;
  const int ordered = g.archive.SqlQuery("select * from Frames order by Timer desc", 0, clsString());
  ASSERT_STREQ(g.Column(ordered, 0).c_str(), "3,2,1");
  ASSERT_TRUE(g.archive.SqlDeleteRow(ordered, 1));
  EXPECT_EQ(g.archive.SqlDropDeleted(ordered), 1);
  EXPECT_STREQ(g.Column(ordered, 0).c_str(), "3,1");
  ASSERT_TRUE(g.archive.SqlDeleteRow(g.q, 0));
  ASSERT_TRUE(g.archive.SqlDeleteRow(ordered, 0));
  EXPECT_EQ(g.archive.SqlDropDeleted(ordered), 2);
  EXPECT_EQ(g.archive.SqlGetRowCount(ordered), 0);
}

TEST(QueryRows, SearchesThroughTheQuery) {
  Frames f;
  clsArchivio& a = f.archive;
  EXPECT_EQ(1, a.SqlFindRowByIntName(f.q, "Timer", 1500, false, true));
  EXPECT_EQ(1, a.SqlGetCurrentRow(f.q));
  EXPECT_EQ(2, a.SqlFindRowByStrName(f.q, "Note", "A", true, false));
  EXPECT_EQ(-2, a.SqlFindRowByIntName(f.q, "Timer", 7, false, true));
  EXPECT_EQ(-2, a.SqlGetCurrentRow(f.q));
  EXPECT_TRUE(a.SqlEof(f.q));
  clsTField<int> value;
  value.Set(2000, 0);
  EXPECT_EQ(-2, a.SqlFindRowByRange(f.q, "Timer", "Timer", &value, 0, false));
  value.Set(2500, 0);
  EXPECT_EQ(2, a.SqlFindRowByRange(f.q, "Timer", "Timer", &value, 0, false));
}

TEST(QueryRows, FieldValuesAndRecords) {
  Frames f;
  clsArchivio& a = f.archive;
  a.GetCurrentUser()->AddVariable2("x", clsOperando(clsString("4")));
  f.table->SetTextField(2, clsString("x*250"), 1);
  a.SqlSetCurrentRow(f.q, 1);
  clsStrings values;
  EXPECT_EQ(3, a.SqlGetFieldValues(f.q, "Timer,=Note,DummyROWID", values));
  EXPECT_STREQ("1500", values.GetValue("Timer").c_str());
  EXPECT_STREQ("1000", values.GetValue("Note").c_str());
  EXPECT_EQ(a.SqlGetRowIdObj(f.q, 1), values.GetValue("dummyrowid").ToInt());

  clsPCollection<clsStrings> records(1);
  EXPECT_EQ(3, a.SqlGetRecords(f.q, "idFrame,Timer", records));
  EXPECT_TRUE(a.SqlEof(f.q));
  ASSERT_NE(nullptr, records.GetItem(2));
  EXPECT_STREQ("3", records.GetItem(2)->GetValue("idFrame").c_str());
  EXPECT_STREQ("2500", records.GetItem(2)->GetValue("Timer").c_str());
  // Past the last row there is no current row to read.
  clsStrings none;
  EXPECT_EQ(0, a.SqlGetFieldValues(f.q, "Timer", none));
}

TEST(QueryRows, DistinctRowsFoldsTheQuery) {
  Frames f;
  EXPECT_EQ(3, f.archive.SqlDistinctRows(f.q, "Note", "", "", true, clsCInts()));
  // Sorted by Note; the second "a" row is flagged deleted.
  EXPECT_STREQ("a,a,b", f.Column(f.q, 2).c_str());
  EXPECT_FALSE(f.archive.SqlGetDeleted(f.q, 0));
  EXPECT_TRUE(f.archive.SqlGetDeleted(f.q, 1));
  EXPECT_FALSE(f.archive.SqlGetDeleted(f.q, 2));
}

TEST(QueryRows, FilterRowsKeepsTheRowsWhoseFormulaHolds) {
  Frames f;
  clsArchivio& a = f.archive;
  EXPECT_EQ(3, a.SqlFilterRows(f.q, "1"));
  // The result has no name: its variables carry no stem.
  EXPECT_EQ(2, a.SqlFilterRows(f.q, "Note='a'"));
  EXPECT_STREQ("1,3", f.Column(f.q, 0).c_str());
  EXPECT_EQ(0, a.SqlFilterRows(f.q, "0"));
  EXPECT_EQ(0, a.SqlGetRowCount(f.q));
  // Only the result's references went.
  EXPECT_EQ(3, f.table->GetRowCount());
}

TEST(QueryRows, RowsAsTextUseTheArchiveSeparator) {
  Frames f;
  clsArchivio& a = f.archive;
  f.table->SetAutoInc(0, 3);
  clsRowSet* tags = f.Table("Tags", "id,Words", "Lt", {{"1", ""}});
  tags->SetTextField(1, "x", 0, 0);
  tags->SetTextField(1, "y", 0, 1);
  a.SetArraySeparator("/");
  const int t = a.SqlQuery("select * from Tags", 0, clsString());
  clsStrings lines;
  EXPECT_TRUE(a.SqlSaveToList(t, lines, false, 0, false, clsCInts(), true));
  EXPECT_STREQ("\"id\"\t\"Words\"|1\tx/y", lines.Join(clsString("|")).c_str());

  EXPECT_FALSE(a.GetModified());
  // Key 2 updates its row, key 0 adds one under a new key; the statement
  // runs again and its row count is reported.
  EXPECT_TRUE(a.SqlMergeFromList(f.q, clsCStrings("2\t1600\tB|0\t9\tn", '|'), false, false, false, false));
  EXPECT_STREQ("500,1600,2500,9", f.Column(f.q, 1).c_str());
  EXPECT_STREQ("1,2,3,4", f.Column(f.q, 0).c_str());
  EXPECT_STREQ("a,B,a,n", f.Column(f.q, 2).c_str());
  EXPECT_TRUE(a.GetModified());

  qarnbase::test::TempDir dir;
  clsCInts rows;
  rows.AddCopy(3);
  rows.AddCopy(0);
  EXPECT_TRUE(a.SqlSaveToTxt(f.q, dir.LibPath("rows.txt"), false, 1, true, rows, false));
  EXPECT_EQ("4;9;\"n\"\r\n1;500;\"a\"\r\n", dir.Read("rows.txt"));
  EXPECT_FALSE(a.SqlSaveToTxt(f.q, dir.LibPath("missing\\rows.txt"), false, 0, false, rows, false));
  // Merging from a file with clearing leaves the file's rows alone.
  dir.Write("in.txt", "7\t70\tq\r\n");
  EXPECT_TRUE(a.SqlMergeFromTxt(f.q, dir.LibPath("in.txt"), false, false, true, false));
  EXPECT_STREQ("7", f.Column(f.q, 0).c_str());
  EXPECT_EQ(1, f.table->GetRowCount());
  // A merge whose statement finds no row reports false.
  EXPECT_FALSE(a.SqlMergeFromTxt(f.q, dir.LibPath("absent.txt"), false, false, true, false));
}

TEST(QueryRows, AllFieldValuesOfTheCurrentRow) {
  Frames f;
  clsArchivio& a = f.archive;
  a.SqlSetCurrentRow(f.q, 1);
  clsCStrings values;
  a.SqlGetAllFieldValues(f.q, values);
  EXPECT_STREQ("2|1500|b", values.GetText(clsString("|")).c_str());
  a.SqlSetCurrentRow(f.q, 2);
  EXPECT_FALSE(a.GetModified());
  a.SqlSetAllFieldValues(f.q, values);
  EXPECT_STREQ("1500", f.table->GetTextField(1, 2).c_str());
  EXPECT_STREQ("b", f.table->GetTextField(2, 2).c_str());
  EXPECT_TRUE(a.GetModified());
}

TEST(QueryRows, JoinOntoANewResult) {
  Frames f;
  f.Table("B", "idFrame,x", "LT", {{"3", "c"}, {"1", "a"}});
  // The new result has no columns of its own: its keys are the table's,
  // as the result names them. A right join copies the table's rows.
  const int q = f.archive.SqlJoin("J", 2, "*", "B.idFrame", "B.idFrame", "B");
  ASSERT_GE(q, 0);
  EXPECT_EQ(f.archive.GetQuery(q), f.archive.FindRowSet("J"));
  EXPECT_EQ(2, f.archive.SqlGetColCount(q));
  EXPECT_STREQ("B.x", f.archive.SqlGetFieldName(q, 1).c_str());
  EXPECT_STREQ("1,3", f.Column(q, 0).c_str());
  EXPECT_STREQ("a,c", f.Column(q, 1).c_str());
  // The copies are the result's own: the table keeps its values.
  f.archive.SqlSetTextFieldByColumnRow(q, 0, 1, "z", 0);
  EXPECT_STREQ("a", f.archive.FindRowSet("B")->GetTextField(1, 1).c_str());
  f.archive.SqlClose(q);
  // An inner join has nothing on the left to pair: the columns, no rows.
  const int inner = f.archive.SqlJoin("J", 3, "x", "B.x", "B.x", "B");
  ASSERT_GE(inner, 0);
  EXPECT_EQ(1, f.archive.SqlGetColCount(inner));
  EXPECT_EQ(0, f.archive.SqlGetRowCount(inner));
}

TEST(QueryRows, FailedJoinLeavesNoResultOfItsName) {
  Frames f;
  f.Table("B", "idFrame,x", "LT", {{"1", "b"}});
  const int sets = f.archive.GetRowSetCount();
  EXPECT_EQ(-1, f.archive.SqlJoin("J", 1, "*", "idFrame", "idFrame", "B"));
  EXPECT_EQ(nullptr, f.archive.FindRowSet("J"));
  EXPECT_EQ(sets, f.archive.GetRowSetCount());
  // A table name the archive does not know is never put into a statement.
  EXPECT_EQ(-1, f.archive.SqlJoin("J", 1, "*", "idFrame", "idFrame", "B where 1=1"));
  EXPECT_EQ(sets, f.archive.GetRowSetCount());
  // Key lists pair one to one, whichever side is longer.
  EXPECT_EQ(-1, f.archive.SqlJoin("J", 2, "*", "B.idFrame", "B.idFrame,B.x", "B"));
  EXPECT_EQ(-1, f.archive.SqlJoin("J", 2, "*", "B.idFrame,B.x", "B.idFrame", "B"));
  EXPECT_EQ(sets, f.archive.GetRowSetCount());
}

}  // namespace
