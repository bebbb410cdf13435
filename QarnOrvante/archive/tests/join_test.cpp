#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using qarnbase::clsString;

namespace {

struct Pair : SqlFixture {
  Pair() {
    Table("A", "k,x", "LT", {{"1", "a1"}, {"2", "a2"}, {"1", "a3"}});
    Table("B", "k,x", "LT", {{"1", "b1"}, {"3", "b3"}, {"1", "b2"}});
    Table("E", "k,x", "LT");
  }
};

TEST(Join, InnerJoinPairsEveryDuplicateKey) {
  Pair f;
  const int q =
      f.archive.SqlQuery("select * from A inner join B on A.k=B.k order by A.x,B.x", 0, clsString());
  ASSERT_GE(q, 0);
  EXPECT_EQ(4, f.archive.SqlGetColCount(q));
  EXPECT_STREQ("A.k", f.archive.SqlGetFieldName(q, 0).c_str());
  EXPECT_STREQ("B.k", f.archive.SqlGetFieldName(q, 2).c_str());
  EXPECT_STREQ("a1,a1,a3,a3", f.Column(q, 1).c_str());
  EXPECT_STREQ("b1,b2,b1,b2", f.Column(q, 3).c_str());
  f.archive.SqlClose(q);
}

TEST(Join, LeftAndRightKeepTheirUnmatchedRows) {
  Pair f;
  EXPECT_STREQ("a1,a1,a2,a3,a3",
               f.Select("select * from A left join B on A.k = B.k order by A.x", 1).c_str());
  EXPECT_STREQ(",b1,b1,b2,b2", f.Select("select * from A left join B on A.k=B.k order by B.x", 3).c_str());
  EXPECT_STREQ("b1,b1,b2,b2,b3", f.Select("select * from A right join B on A.k=B.k order by B.x", 3).c_str());
  EXPECT_STREQ("a2", f.Select("select * from A left join B on A.k=B.k where B.x=''", 1).c_str());
  // The having clause filters the first table before the joins.
  EXPECT_STREQ("a2", f.Select("select * from A left join B on A.k=B.k having x='a2'", 1).c_str());
}

TEST(Join, RightJoinOverAnEmptyFirstTableKeepsRightRows) {
  Pair f;
  EXPECT_STREQ("b1,b2,b3", f.Select("select * from E right join B on E.k=B.k order by B.x", 3).c_str());
  EXPECT_STREQ("", f.Select("select * from E left join B on E.k=B.k", 3).c_str());
}

TEST(Join, FailuresAreResultCodes) {
  Pair f;
  orvante::clsRowSet rs(&f.archive);
  EXPECT_EQ(-3, rs.Select("select * from A left join B A.k=B.k", false, false));
  EXPECT_EQ(-1, rs.Select("select * from A left join Absent on A.k=Absent.k", false, false));
  EXPECT_EQ(-1, rs.Select("select * from A left join B on A.k=B.missing", false, false));
  EXPECT_EQ(-1, rs.Select("select * from A left join B on A.missing=B.k", false, false));
  EXPECT_EQ(0, rs.GetRowCount());
}

}  // namespace
