#include <gtest/gtest.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using qarnbase::clsString;
using qarnbase::test::C;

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

// A budget counts every row a statement makes (here 3 and 3 selected, 4
// joined) with an estimate of its bytes (a joined row takes both sides'),
// and the items of the lists its text carries (its columns, its join's
// words and keys); a statement that passes it fails, logged once, while
// one within it runs; without a budget nothing is counted.
TEST(Join, StatementsRunWithinTheirBudget) {
  Pair f;
  qarnbase::test::TempDir dir;
  f.archive.SetLogFolder(dir.LibPath(""));
  const char* sql = "select * from A inner join B on A.k=B.k";
  using Budget = orvante::clsArchivio::clsStatementBudget;
  auto runsWithin = [&](const Budget& budget) {
    f.archive.StartBudget(budget);
    const bool runs = std::string(f.Select(sql, 1).c_str()) != "fail";
    f.archive.EndBudget();
    return runs;
  };
  // The least bytes it runs within: more than its joined rows take alone.
  constexpr long long kJoinedBytes = 4 * 2 * (96 + 2 * 48 + 2) + 6 * 8;
  long long fails = kJoinedBytes, runs = 1 << 20;
  ASSERT_TRUE(runsWithin({0, runs, 0}));
  ASSERT_FALSE(runsWithin({0, fails, 0}));
  while (runs - fails > 1) {
    const long long middle = (fails + runs) / 2;
    (runsWithin({0, middle, 0}) ? runs : fails) = middle;
  }
  constexpr long long kRows = 3 + 3 + 4;
  const std::string overBytes = "Statement over its budget: more than " + std::to_string(runs - 1) + " bytes";
  const struct {
    Budget budget;
    bool runs;
    std::string logged;
  } cases[] = {
      {{kRows, 0, 0}, true, ""}, {{kRows - 1, 0, 0}, false, "Statement over its budget: more than 9 rows"},
      {{0, runs, 0}, true, ""},  {{0, runs - 1, 0}, false, overBytes},
      {{0, 0, 60000}, true, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.logged);
    f.archive.StartBudget(k.budget);
    EXPECT_EQ(std::string(f.Select(sql, 1).c_str()) != "fail", k.runs);
    EXPECT_STREQ(f.archive.BudgetExceeded().c_str(), k.logged.c_str());
    if (!k.runs) {
      const qarnbase::clsCStrings& log = f.archive.GetLogLines();
      EXPECT_NE(std::string(log.GetValue(log.Count() - 1).c_str()).find(k.logged), std::string::npos);
      // Spent is spent: the next statement fails at once.
      EXPECT_STREQ(f.Select("select * from A", 1).c_str(), "fail");
    }
    f.archive.EndBudget();
    EXPECT_STREQ(f.Select(sql, 1).c_str(), "a1,a1,a3,a3");
  }
}

}  // namespace
