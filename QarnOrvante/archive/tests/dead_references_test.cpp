// Rows removed from a table while query results still reference them: the
// results must never reach freed rows (the suite also runs under
// AddressSanitizer, which reports any such read or write).
#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

// Results showing rows that go are closed first (their index gives the
// bad-query value); a reference that outlives its row some other way reads
// as a dead row (see the record model's RowReference tests).
TEST(DeadReferences, ClearingATableClosesTheResultsOverIt) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "k,v", "LT", {{"1", "a"}, {"2", "b"}, {"3", "c"}});
  f.Table("U", "k", "L", {{"7"}});
  const int q = f.archive.SqlQuery("select * from T order by k", 0, clsString());
  const int filtered = f.archive.SqlQuery("select * from T where k>1", 0, clsString());
  const int other = f.archive.SqlQuery("select * from U", 0, clsString());
  ASSERT_GE(q, 0);
  ASSERT_EQ(2, f.archive.SqlGetRowCount(filtered));
  // What a merge with clearing does first: the table's rows go outright,
  // then new rows come in.
  for (int i = t->GetRowCount() - 1; i >= 0; --i) t->RemoveRow(i);
  const int fresh = t->NewDataRow(false);
  t->SetTextField(1, clsString("new"), fresh);

  EXPECT_EQ(-1, f.archive.SqlGetRowCount(q));
  EXPECT_EQ(-1, f.archive.SqlGetRowCount(filtered));
  EXPECT_STREQ("", f.archive.SqlGetTextFieldByColumnRow(q, 0, 1, 0).c_str());
  f.archive.SqlSetTextFieldByColumnRow(q, 0, 1, clsString("lost"), 0);
  EXPECT_STREQ("new", t->GetTextField(1, 0).c_str());
  EXPECT_EQ(1, f.archive.SqlGetRowCount(other));
  const int again = f.archive.SqlQuery("select * from T", 0, clsString());
  EXPECT_STREQ("new", f.Column(again, 1).c_str());
}

TEST(DeadReferences, ImmediateRemovalAndTableTeardown) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "k", "L", {{"1"}, {"2"}});
  // A description that removes rows at once instead of flagging them.
  t->GetTableInfo().Transient = 1;
  const int q = f.archive.SqlQuery("select * from T", 0, clsString());
  EXPECT_EQ(1, t->DeleteRow(0));
  EXPECT_EQ(1, t->GetRowCount() - 1);  // slot 0 emptied, slot 1 kept
  EXPECT_EQ(-1, f.archive.SqlGetRowCount(q));
  EXPECT_EQ(0, f.archive.SqlGetIntFieldByNameRow(q, 0, "k", 0));
  // Clearing the archive deletes tables and results in list order: a result
  // goes after its table's rows.
  f.archive.SqlQuery("select * from T", 0, clsString());
  f.archive.Clear();
}

}  // namespace
