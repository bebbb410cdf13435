#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using qarnbase::clsCInts;
using qarnbase::clsString;

namespace {

// The table's column texts of the rows that are not deleted, in table order.
clsString Live(orvante::clsRowSet* t, int column) {
  clsString out;
  for (int i = 0; i < t->GetRowCount(); ++i) {
    if (t->GetDeleted(i)) continue;
    if (!out.IsEmpty()) out.Append(",");
    out.Append(t->GetTextField(column, i, 0));
  }
  return out;
}

TEST(Ordering, SortKeysDirectionsAndFailures) {
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "a,b", "LT", {{"2", "x"}, {"1", "y"}, {"2", "a"}, {"1", "b"}});
  EXPECT_TRUE(t->Sort("a,b"));
  EXPECT_STREQ("b,y,a,x", Live(t, 1).c_str());
  EXPECT_TRUE(t->Sort("a DESC,b desc"));
  EXPECT_STREQ("x,a,y,b", Live(t, 1).c_str());
  // Any other direction word sorts ascending; an unknown column sorts nothing.
  EXPECT_TRUE(t->Sort("b asc"));
  EXPECT_STREQ("a,b,x,y", Live(t, 1).c_str());
  EXPECT_FALSE(t->Sort("a,Missing"));
  EXPECT_STREQ("a,b,x,y", Live(t, 1).c_str());
  // The failed sort kept the key read before the unknown one: a alone.
  EXPECT_LT(t->CompareRows(t->GetRow(1), t->GetRow(0)), 0);
  EXPECT_EQ(0, t->CompareRows(t->GetRow(1), t->GetRow(1)));
}

// Whole-number keys are read once per row and sorted as packed words; a
// trailing key on a text column that is equal everywhere sorts by comparing
// fields instead. Both give one order: signs, the edges of the range,
// directions, and equal keys in table order.
TEST(Ordering, WholeNumberKeysSortAsTheFieldsCompare) {
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "a,s,tag,z", "LITT",
                                  {{"0", "1", "p", ""},
                                   {"-1", "-5", "q", ""},
                                   {"2147483647", "0", "r", ""},
                                   {"-2147483648", "3", "s", ""},
                                   {"0", "-1", "t", ""},
                                   {"0", "1", "u", ""},
                                   {"-1", "-5", "v", ""},
                                   {"1", "-32768", "w", ""},
                                   {"1", "32767", "x", ""},
                                   {"5", "3", "y", ""},
                                   {"5", "2", "z", ""}});
  ASSERT_TRUE(t->Sort("a,s"));
  EXPECT_STREQ("s,q,v,t,p,u,w,x,z,y,r", Live(t, 2).c_str());
  for (const char* ordering : {"a", "a,s", "a desc,s", "a,s desc", "s desc", "s,a desc", "a desc,s desc"}) {
    ASSERT_TRUE(t->Sort("tag"));
    const clsString select = clsString("select * from T order by ").Append(ordering);
    const clsString packed = f.Select(select.c_str(), 2);
    EXPECT_EQ(11, packed.Length() / 2 + 1) << ordering;
    ASSERT_TRUE(t->Sort("tag"));
    EXPECT_STREQ(f.Select(clsString(select).Append(",z").c_str(), 2).c_str(), packed.c_str()) << ordering;
  }
}

// Three whole-number keys are more than one packed word holds: where the
// first two tie, the third still decides.
TEST(Ordering, AThirdWholeNumberKeyBreaksTheTiesOfTheFirstTwo) {
  SqlFixture f;
  orvante::clsRowSet* t =
      f.Table("T", "a,b,c,tag", "LLLT",
              {{"1", "1", "3", "p"}, {"1", "1", "1", "q"}, {"1", "1", "2", "r"}, {"0", "5", "9", "s"}});
  ASSERT_TRUE(t->Sort("a,b,c"));
  EXPECT_STREQ("s,q,r,p", Live(t, 3).c_str());
  ASSERT_TRUE(t->Sort("a,b,c desc"));
  EXPECT_STREQ("s,p,r,q", Live(t, 3).c_str());
}

TEST(Ordering, WalkingAnOrderedResultReadsEveryFieldOfEachRowInOrder) {
  // Far more rows than the walk fetches ahead, texts short, long (on the
  // heap) and empty (without a buffer), and a row added to the table after
  // the select, which the result does not show.
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "k,t,d", "LTF");
  constexpr int kRows = 60;
  auto text = [](int k) {
    if (k % 7 == 0) return clsString();
    if (k % 11 == 0) return clsString(std::string(5000, static_cast<char>('a' + k % 26)).c_str());
    return clsString("t").Append(clsString().SetInt(k));
  };
  for (int i = 0; i < kRows; ++i) {
    const int k = (i * 37) % kRows;  // every k once, out of order
    const int row = t->NewDataRow(false);
    t->SetIntField(0, k, row, 0);
    t->SetTextField(1, text(k), row, 0);
    t->SetDoubleField(2, k * 0.5, row, 0);
  }
  const int q = f.archive.SqlQuery("select * from T order by k desc", 0, clsString());
  ASSERT_GE(q, 0);
  t->SetIntField(0, 99, t->NewDataRow(false), 0);
  int expected = kRows - 1;
  for (int row = f.archive.SqlFirst(q); row >= 0 && !f.archive.SqlEof(q);
       row = f.archive.SqlNext(q), --expected) {
    ASSERT_EQ(expected, f.archive.SqlGetIntFieldByColumn(q, 0, 0));
    EXPECT_STREQ(text(expected).c_str(), f.archive.SqlGetTextFieldByColumn(q, 1, 0).c_str());
    EXPECT_EQ(expected * 0.5, f.archive.SqlGetDoubleFieldByColumn(q, 2, 0));
  }
  EXPECT_EQ(-1, expected);
}

TEST(Ordering, TheSmallestTablesSortToo) {
  // Two rows are the fewest that can be out of order.
  SqlFixture f;
  orvante::clsRowSet* two = f.Table("T", "a", "L", {{"2"}, {"1"}});
  EXPECT_TRUE(two->Sort("a"));
  EXPECT_STREQ("1,2", Live(two, 0).c_str());
  orvante::clsRowSet* one = f.Table("U", "a", "L", {{"5"}});
  EXPECT_TRUE(one->Sort("a desc"));
  EXPECT_STREQ("5", Live(one, 0).c_str());
  orvante::clsRowSet* none = f.Table("V", "a", "L");
  EXPECT_TRUE(none->Sort("a"));
  EXPECT_EQ(0, none->GetRowCount());
}

TEST(Ordering, DistinctAndMergeColumnFlagDuplicates) {
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "k,Tag", "TT", {{"A", "x"}, {"B", "z"}, {"A", "y"}});
  EXPECT_EQ(3, t->MergeColumn("Tag", ";", true, clsCInts()));
  EXPECT_STREQ("x;y,z", Live(t, 1).c_str());

  orvante::clsRowSet* d = f.Table("D", "k,v", "LL", {{"1", "1"}, {"1", "1"}, {"2", "1"}, {"1", "1"}});
  EXPECT_EQ(4, d->DistinctRows("*", clsString(), clsString(), true, clsCInts()));
  EXPECT_STREQ("1,2", Live(d, 0).c_str());
}

TEST(Ordering, MoveRowRenumbersTheOrderColumn) {
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "Pos", "L", {{"0"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
  EXPECT_TRUE(t->MoveRow(4, 1, "Pos"));
  EXPECT_STREQ("0,2,3,4,1,5", Live(t, 0).c_str());
  EXPECT_TRUE(t->MoveRow(1, 4, "Pos"));
  EXPECT_STREQ("0,4,1,2,3,5", Live(t, 0).c_str());
}

}  // namespace

namespace {

// A sort spends the statement budget as a row loop does: with others
// waiting it stands aside in its turn, and past a limit it stops with the
// rows as they were. The clock moves 1 ms at each look.
TEST(Ordering, ASortSpendsTheStatementBudget) {
  constexpr int kRows = 20000;
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "name", "T");
  for (int i = 0; i < kRows; ++i)
    t->SetTextField(0, clsString(std::to_string(kRows - i).c_str()), t->NewDataRow(false), 0);
  int stood = 0;
  long long clock = 0;
  auto budget = [&](long long milliseconds) {
    orvante::clsArchivio::clsStatementBudget b{0, 0, milliseconds, nullptr, 1, [] { return 0LL; }};
    b.GiveWay = [&] { return ++stood, true; };
    b.Now = [&] { return ++clock; };
    return b;
  };
  f.archive.StartBudget(budget(0));
  EXPECT_TRUE(t->Sort("name"));
  f.archive.EndBudget();
  EXPECT_GT(stood, 0);
  EXPECT_STREQ("1", t->GetTextField(0, 0, 0).c_str());
  EXPECT_STREQ("9999", t->GetTextField(0, kRows - 1, 0).c_str());

  const clsString sorted = Live(t, 0);
  f.archive.StartBudget(budget(50));
  EXPECT_THROW(t->Sort("name desc"), std::exception);
  f.archive.EndBudget();
  EXPECT_STREQ(sorted.c_str(), Live(t, 0).c_str());
}

// A sort's copies of the rows are a statement's work: counted in its
// budget's bytes (some 40 bytes a row), held through the budget's Hold,
// which gets them back (0) when the budget ends, and stopped at exactly the
// byte limit: a sort that makes B bytes runs under a limit of B, and stops
// under B - 1 with the limit named.
TEST(Ordering, ASortsCopiesCountInItsBudgetToTheByte) {
  SqlFixture f;
  constexpr int kRows = 5000;
  orvante::clsRowSet* t = f.Table("T", "name", "T");
  for (int i = 0; i < kRows; ++i)
    t->SetTextField(0, clsString(std::to_string(kRows - i).c_str()), t->NewDataRow(false), 0);
  std::vector<long long> held;
  auto sort = [&](long long bytes, bool hold) {
    orvante::clsArchivio::clsStatementBudget b{1000000000, bytes, 0, nullptr};
    if (hold) b.Hold = [&](long long n) { return held.push_back(n), std::string(); };
    f.archive.StartBudget(b);
    bool sorted = false;
    std::string why;
    try {
      sorted = t->Sort("name");
    } catch (const std::exception& e) {
      why = e.what();
    }
    const long long made = f.archive.BudgetBytes();
    f.archive.EndBudget();
    return std::make_tuple(sorted, made, why);
  };
  const auto [sorted, made, why] = sort(0, /*hold=*/true);
  ASSERT_TRUE(sorted) << why;
  EXPECT_GE(made, kRows * 32LL) << "the sort's entries count";
  ASSERT_GE(held.size(), 2u);
  EXPECT_GE(*std::max_element(held.begin(), held.end()), made);
  EXPECT_EQ(held.back(), 0) << "what was held is given back at the end";
  EXPECT_TRUE(std::get<0>(sort(made, false)));
  const auto [stopped, part, reason] = sort(made - 1, false);
  EXPECT_FALSE(stopped);
  EXPECT_NE(reason.find("more than " + std::to_string(made - 1) + " bytes"), std::string::npos) << reason;
}

}  // namespace
