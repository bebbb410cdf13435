/*
 * Runs the archive's SQL calls on small tables built by SqlFixture, with a new fixture in each
 * test. SqlQuery hands back an index that the cursor, field and reload calls then take, until
 * SqlClose ends it. Values written through a result or by a statement are checked by reading them
 * again, through a reload or a further select. The last two tests follow table rows into the
 * archive's options and the session's variables.
 */
#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/archive/user.h"

using orvante::clsArchivio;
using qarnbase::clsString;
using qarnbase::clsStrings;

namespace {

TEST(QueryFacade, BadIndexGivesNeutralValuesAndChangesNothing) {
  SqlFixture f;
  f.Table("T", "a", "L", {{"1"}});
  clsArchivio& a = f.archive;
  // A table's position is not a query index.
  for (const int q : {-1, 0, 7}) {
    EXPECT_EQ(-1, a.SqlFirst(q));
    EXPECT_EQ(-1, a.SqlNext(q));
    EXPECT_EQ(-1, a.SqlPrevious(q));
    EXPECT_EQ(-1, a.SqlLast(q));
    EXPECT_TRUE(a.SqlBof(q));
    EXPECT_TRUE(a.SqlEof(q));
    EXPECT_EQ(-1, a.SqlGetCurrentRow(q));
    EXPECT_EQ(-1, a.SqlSetCurrentRow(q, 0));
    EXPECT_EQ(-1, a.SqlGetRowCount(q));
    EXPECT_EQ(-1, a.SqlGetColCount(q));
    EXPECT_EQ(0, a.SqlGetRowIdObj(q, 0));
    EXPECT_EQ(-1, a.SqlFindRowByIdObj(q, 1));
    EXPECT_EQ(-1, a.SqlNewDataRow(q, false));
    EXPECT_EQ(-1, a.SqlReload(q));
    EXPECT_TRUE(a.SqlGetQuery(q).IsEmpty());
    EXPECT_EQ(-1, a.SqlGetFieldColumn(q, "a"));
    // The type comes back as a char, so the expected value is cast as well: where char is
    // unsigned, a plain -1 would never equal it.
    EXPECT_EQ(static_cast<char>(-1), a.SqlGetFieldTypeByColumn(q, 0));
    clsStrings names;
    clsString types;
    EXPECT_EQ(-1, a.SqlGetFields(q, names, types));
    EXPECT_EQ(0, a.SqlGetIntFieldByColumn(q, 0, 0));
    EXPECT_EQ(0, a.SqlGetIntFieldByNameRow(q, 0, "a", 0));
    EXPECT_EQ(0.0, a.SqlGetDoubleFieldByName(q, "a", 0));
    EXPECT_TRUE(a.SqlGetTextFieldByName(q, "a", 0).IsEmpty());
    EXPECT_EQ(0, a.SqlSetIntFieldByColumn(q, 0, 9, 0));
    EXPECT_EQ(0, a.SqlSetDoubleFieldByName(q, "a", 9, 0));
    // No answer to check here; the two expectations after the loop show that this write, like the
    // other setters, left the table alone.
    a.SqlSetTextFieldByName(q, "a", "9", 0);
    EXPECT_EQ(0, a.SqlGetMaxColumnWidth(q, 0));
    EXPECT_FALSE(a.SqlClose(q));
  }
  EXPECT_FALSE(a.GetModified());
  EXPECT_EQ(1, f.archive.QueryInt("select a from T", -5, false));
}

TEST(QueryFacade, MaxColumnWidthAndVariableLevels) {
  SqlFixture f;
  f.Table("T", "a,b", "TL", {{"abc", "12345"}, {"", "7"}, {"abcd", "0"}});
  clsArchivio& a = f.archive;
  const int q = a.SqlQuery("select b,a from T", 0, clsString());
  // Columns count in select order, not table order: 0 is b, whose longest text is "12345" (5), and
  // 1 is a, with "abcd" (4).
  EXPECT_EQ(5, a.SqlGetMaxColumnWidth(q, 0));
  EXPECT_EQ(4, a.SqlGetMaxColumnWidth(q, 1));
  const int none = a.SqlQuery("select a from T where a='zz'", 0, clsString());
  // With no rows there is nothing to measure, and the width is 0.
  EXPECT_EQ(0, a.SqlGetMaxColumnWidth(none, 0));

  // The levels are lent: the list holds the session's own ones.
  orvante::clsUser* session = a.GetCurrentUser();
  ASSERT_NE(nullptr, session);
  qarnbase::clsPCollection<orvante::clsVariabili> levels(0);
  const int count = a.ListVariables(levels);
  ASSERT_GE(count, 1);
  EXPECT_EQ(count, levels.Count());
  EXPECT_EQ(session->GetVariables(0), levels.GetItem(0));
  session->PushVariables();
  EXPECT_EQ(count + 1, a.ListVariables(levels));
  // Takes the current session away. The next listing must also empty the list, which still holds
  // levels from the call before; session is not used past this point.
  a.RemoveUser(-2);
  EXPECT_EQ(0, a.ListVariables(levels));
  EXPECT_EQ(0, levels.Count());
}

TEST(QueryFacade, WalkAndTypedAccessByName) {
  SqlFixture f;
  f.Table("T", "a,b,c", "LFT", {{"1", "1.5", "x"}, {"2", "2.5", "y"}});
  clsArchivio& a = f.archive;
  // Descending order puts the record with a=2 at row 0 and a=1 at row 1; the result opens on row
  // 0.
  const int q = a.SqlQuery("select c,a,b from T order by a desc", 0, clsString());
  ASSERT_GE(q, 0);
  EXPECT_EQ(0, a.SqlGetCurrentRow(q));
  EXPECT_EQ(2, a.SqlGetIntFieldByName(q, "a", -1));
  EXPECT_EQ(2.5, a.SqlGetDoubleFieldByName(q, "B", -1));
  // Reading a row by number leaves the cursor where it was, as the next line checks.
  EXPECT_EQ(1, a.SqlGetIntFieldByNameRow(q, 1, "a", -1));
  EXPECT_EQ(0, a.SqlGetCurrentRow(q));
  // An unknown field name answers -1, while a stored value answers 0.
  EXPECT_EQ(-1, a.SqlSetDoubleFieldByName(q, "nope", 1.0, 0));
  EXPECT_EQ(0, a.SqlSetIntFieldByNameRow(q, 1, "a", 7, 0));
  // Row 1 now holds a=7, yet the order stays y,x: a write does not sort the open result again.
  EXPECT_STREQ("y,x", f.Column(q, 0).c_str());
  EXPECT_EQ(1, a.SqlNext(q));
  EXPECT_EQ(-2, a.SqlNext(q));
  EXPECT_TRUE(a.SqlEof(q));
  EXPECT_STREQ("select c,a,b from T order by a desc", a.SqlGetQuery(q).c_str());
  // The reload answers its row count and sorts on the stored values, 7 before 2. It also brings
  // the cursor back from past the end to the first row, so the next read gives 7.
  EXPECT_EQ(2, a.SqlReload(q));
  EXPECT_EQ(7, a.SqlGetIntFieldByName(q, "a", -1));
  EXPECT_TRUE(a.SqlClose(q));
  EXPECT_TRUE(a.GetModified());
}

TEST(QueryFacade, FailedStatementsLeaveNoResult) {
  SqlFixture f;
  f.Table("T", "a", "L", {{"1"}});
  const int before = f.archive.GetRowSetCount();
  EXPECT_EQ(-1, f.archive.SqlQuery("select x from T", 0, clsString()));
  EXPECT_EQ(before, f.archive.GetRowSetCount());
  EXPECT_FALSE(f.archive.SqlExecute("update T set a=(1", 0));
  EXPECT_TRUE(f.archive.SqlExecute("update T set a=5", 0));
  // A failed count answers -2, where a failed SqlQuery answers -1.
  EXPECT_EQ(-2, f.archive.SqlExecuteCount("select * from Nowhere"));
  // With true, the call answers the value found, 5, and stores 8 in its place; the next call, with
  // false, reads that 8 and writes nothing.
  EXPECT_EQ(5, f.archive.QueryInt("select a from T", 8, true));
  EXPECT_EQ(8, f.archive.QueryInt("select a from T", 0, false));
  EXPECT_EQ(before, f.archive.GetRowSetCount());
  // A named result is found as a table by later statements.
  const int named = f.archive.SqlQuery("select a from T", 0, "Saved");
  ASSERT_GE(named, 0);
  EXPECT_STREQ("8", f.Select("select a from Saved").c_str());
  f.archive.SqlClose(named);
}

TEST(QueryFacade, OptionsComeFromCachesThenTheTable) {
  SqlFixture f;
  f.Table("ZSYSOPTIONS", "Name,Value", "TT", {{"Colour", "red"}});
  clsArchivio& a = f.archive;
  a.LoadOptions();
  EXPECT_STREQ("red", a.GetOption("colour").c_str());
  // Neither FT_ option is a row of ZSYSOPTIONS here, yet both have values.
  EXPECT_STREQ("@0", a.GetOption("FT_FIELD").c_str());
  EXPECT_STREQ("Valore,NuovoValore", a.GetOption("FT_FIELDS").c_str());
  // A stored value replaces the cached one; options added later come from
  // the table.
  a.SetOption("Colour", "blue", /*parserOnly=*/false);
  a.SetOption("Size", "3", /*parserOnly=*/false);
  EXPECT_STREQ("blue", a.GetOption("Colour").c_str());
  EXPECT_STREQ("3", a.GetOption("Size").c_str());
  EXPECT_STREQ("blue", f.Select("select Value from ZSYSOPTIONS where Name='Colour'").c_str());
  // A parser-only option reaches the session's user alone: the archive still answers empty for it.
  a.SetOption("Parser", "1", /*parserOnly=*/true);
  EXPECT_STREQ("", a.GetOption("Parser").c_str());
  EXPECT_STREQ("1", a.GetCurrentUser()->GetOption("Parser").c_str());
  EXPECT_STREQ("", a.GetOption("Absent").c_str());
}

}  // namespace

namespace {

TEST(QueryFacade, SetConstantsFromTableAddsEachRowAsAVariable) {
  SqlFixture f;
  // The "?" is not part of the variable's name, and the value behind it counts as a formula: b
  // computes to 6.
  f.Table("K", "Nome,Valore", "TT", {{"a", "1"}, {"?b", "2*3"}, {"c", ""}});
  orvante::clsUser* session = f.archive.GetCurrentUser();
  ASSERT_NE(nullptr, session);
  // The answer is 1 for three rows, so it is no row count.
  EXPECT_EQ(1, session->SetConstantsFromTable("K"));
  clsString value;
  EXPECT_EQ(0, session->Compute("a", value, false));
  EXPECT_STREQ("1", value.c_str());
  EXPECT_EQ(0, session->Compute("b", value, false));
  EXPECT_STREQ("6", value.c_str());
  int index = -1;
  // A row with an empty value still makes a variable.
  EXPECT_NE(nullptr, session->FindVariable("c", index));
  // A missing table loads nothing and still answers 1.
  EXPECT_EQ(1, session->SetConstantsFromTable("Missing"));
  EXPECT_EQ(nullptr, session->FindVariable("Missing", index));
}

}  // namespace
