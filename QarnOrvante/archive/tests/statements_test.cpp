#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "QarnBase/tests/heap_bytes.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using qarnbase::clsString;

namespace {

struct Shop : SqlFixture {
  Shop() {
    orvante::clsRowSet* t = Table("T", "id,a,b,Qty,Price,Total,Note", "LLLLFFT",
                                  {{"1", "5", "0", "2", "1.5", "0", ""},
                                   {"2", "1", "0", "0", "3", "0", ""},
                                   {"3", "1", "0", "4", "2", "0", ""}});
    t->SetAutoInc(0, 3);
  }
  int Run(const char* sql) {
    orvante::clsSqlRowSet rs(&archive);
    return rs.ExecSql(clsString(sql), /*firstOnly=*/false);
  }
};

// How many times step looks at the budget (reads its clock) over a result
// of the shop's three rows.
template <class F>
long long LooksOverTheShop(F step) {
  Shop f;
  orvante::clsSqlRowSet rs(&f.archive);
  EXPECT_EQ(3, rs.ExecSql(clsString("select * from T"), /*firstOnly=*/false));
  long long looks = 0;
  orvante::clsArchivio::clsStatementBudget budget{0, 0, 60000, nullptr};
  budget.Now = [&] { return ++looks; };
  f.archive.StartBudget(budget);
  step(rs);
  f.archive.EndBudget();
  return looks;
}

TEST(Statements, InsertFillsNamedFieldsAndTheCounter) {
  Shop f;
  EXPECT_EQ(1, f.Run("insert into T(a,Note) values(7,'it''s, fine')"));
  EXPECT_STREQ("1,2,3,4", f.Select("select id from T").c_str());
  EXPECT_STREQ("it's, fine", f.Select("select Note from T where id=4").c_str());
  EXPECT_STREQ("7", f.Select("select a from T where id=4").c_str());
  // An empty field list fills the table's fields in order; NULL is empty.
  EXPECT_EQ(1, f.Run("insert into T() values(9,NULL,3)"));
  EXPECT_STREQ("9,,3",
               (f.Select("select id from T where Qty=0 and b=3") + "," +
                f.Select("select Note from T where b=3") + "," + f.Select("select b from T where id=9"))
                   .c_str());
  EXPECT_EQ(1, f.Run("insert into T(DummyROWID,a) values(77,1)"));
  EXPECT_LE(77, f.archive.GetNextIdCounter());
  const int q = f.archive.SqlQuery("select * from T where a=1 and b=0 and id>5", 0, clsString());
  EXPECT_EQ(77, f.archive.SqlGetRowIdObj(q, 0));
  f.archive.SqlClose(q);
  // A negative id, or 0, is none: the row keeps the id it drew, and the
  // counter goes on handing out ids.
  for (const char* id : {"-5", "0"}) {
    const int counter = f.archive.GetNextIdCounter();
    EXPECT_EQ(1, f.Run((std::string("insert into T(DummyROWID,a) values(") + id + ",2)").c_str())) << id;
    const int drawn = f.archive.SqlQuery("select * from T where a=2", 0, clsString());
    EXPECT_LT(counter, f.archive.SqlGetRowIdObj(drawn, f.archive.SqlGetRowCount(drawn) - 1)) << id;
    f.archive.SqlClose(drawn);
  }
  const int counter = f.archive.GetNextIdCounter();
  EXPECT_LT(counter, f.archive.NextId());
  EXPECT_EQ(-1, f.Run("insert into Nowhere(a) values(1)"));
}

// Multi-row values add every row; a statement that names a missing field,
// gives a different number of values than fields, or carries more than its
// rows fails, adds nothing and says why.
TEST(Statements, InsertAddsEveryRowOrNoneAndSaysWhy) {
  Shop f;
  EXPECT_EQ(1, f.Run("insert into T(a,Note) values(7,'x'),(8,'y, z') , (9,NULL)"));
  EXPECT_STREQ("5,1,1,7,8,9", f.Select("select a from T").c_str());
  EXPECT_STREQ(",,,x,y, z,", f.Select("select Note from T").c_str());
  struct Case {
    const char* sql;
    const char* why;
  } cases[] = {
      {"insert into T(Nome) values('x')", "the table T has no field Nome"},
      {"insert into T(a,Nome) values(1,'x'),(2,'y')", "the table T has no field Nome"},
      {"insert into T(Note) values('a','b','c')", "the insert gives 3 values for 1 fields"},
      {"insert into T(a,b) values(1)", "the insert gives 1 values for 2 fields"},
      {"insert into T(a) values(1),(2,3)", "the insert gives 2 values for 1 fields in its row 2"},
      {"insert into T() values(1,2,3,4,5,6,7,8)", "the insert gives 8 values for 7 fields"},
      {"insert into T(a) values(1);insert into T(a) values(2)", "the insert ends after its values"},
      {"insert into T(a) values(1),2", "the insert ends after its values"},
      {"insert into T(a) values(1", "the values are not closed"},
      {"insert into T(a) 1", "an insert reads"},
      {"insert into T(a) values('abc')", "'abc' is not a whole number for the field a"},
      {"insert into T(Qty) values(2147483648)", "'2147483648' lies outside the range of its field"},
      {"insert into T(Qty) values(-2147483649)", "'-2147483649' lies outside the range of its field"},
      {"insert into T(Price) values('1.5.3')", "'1.5.3' is not a number for the field Price"},
      {"insert into T(Price) values(1.5e)", "'1.5e' is not a number"},
      {"insert into T(Price) values('2.5E+')", "'2.5E+' is not a number"},
      {"insert into T(Price) values('+1')", "'+1' is not a number"},
      {"insert into T(a) values('2e-3')", "'2e-3' is not a whole number"},
      {"insert into T(Qty) values(+3.9)", "'+3.9' is not a whole number for the field Qty"},
      {"insert into Nowhere(a) values(1)", "the archive has no table Nowhere"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(-1, f.archive.SqlQuery(clsString(c.sql), 0, clsString())) << c.sql;
    EXPECT_NE(nullptr, strstr(f.archive.GetLastFailure().c_str(), c.why))
        << c.sql << ": " << f.archive.GetLastFailure().c_str();
    EXPECT_EQ(6, f.archive.FindRowSet("T")->GetRowCount()) << c.sql;
  }
  // Numbers as the fields read them, at the edges of a whole number's range.
  EXPECT_EQ(1, f.Run("insert into T(a,b,Qty,Price,Total) values(-2147483648,' 2147483647 ',+3,-.5,2.5e3)"));
  EXPECT_STREQ(
      "-2147483648,2147483647,3,-0.5,2500",
      (f.Select("select a from T where Note='' and id>6") + "," + f.Select("select b from T where id>6") +
       "," + f.Select("select Qty from T where id>6") + "," + f.Select("select Price from T where id>6") +
       "," + f.Select("select Total from T where id>6"))
          .c_str());
}

// A multi-row insert counts its rows against the budget as it reads them,
// and a raised stop, or the one it runs for gone, ends it as a limit does:
// past any it adds nothing and says why.
TEST(Statements, AMultiRowInsertStopsAtItsBudgetOrAStop) {
  constexpr int kRows = 100;
  std::string sql = "insert into T(a) values(0)";
  for (int i = 1; i < kRows; ++i) sql += ",(" + std::to_string(i) + ")";
  std::atomic<bool> stop{true};
  // A clock that moves 1 ms at each look: each row looks three times
  // (read, checked, added), so that this time runs out halfway through
  // adding them, which takes back the rows added.
  long long clock = 0;
  const auto ticks = [&clock] { return ++clock; };
  const struct {
    orvante::clsArchivio::clsStatementBudget budget;
    const char* why;  // null: the rows go in
  } cases[] = {
      {{kRows - 1, 0, 0, nullptr}, "more than 99 rows"},
      // Less than the statement's text and its rows' places take.
      {{0, kRows * 8, 0, nullptr}, "more than 800 bytes"},
      {{0, 0, 0, &stop}, "Statement stopped: the server is stopping"},
      {{0, 0, 0, nullptr, 0, nullptr, [] { return true; }}, "Statement stopped: its client has gone"},
      {{0, 0, 2 * kRows + kRows / 2, nullptr, 0, {}, {}, {}, ticks}, "more than 250 ms"},
      {{kRows, 0, 0, nullptr}, nullptr},
      {{0, 0, 0, nullptr, 0, nullptr, [] { return false; }}, nullptr},
  };
  for (const auto& c : cases) {
    Shop f;
    orvante::clsSqlRowSet rs(&f.archive);
    f.archive.StartBudget(c.budget);
    const int result = rs.ExecSql(clsString(sql.c_str()), /*firstOnly=*/false);
    f.archive.EndBudget();
    if (!c.why) {
      EXPECT_EQ(1, result);
      EXPECT_EQ(3 + kRows, f.archive.FindRowSet("T")->GetRowCount());
      continue;
    }
    EXPECT_EQ(-1, result) << c.why;
    EXPECT_NE(nullptr, strstr(rs.GetFailure().c_str(), c.why)) << rs.GetFailure().c_str();
    EXPECT_EQ(3, f.archive.FindRowSet("T")->GetRowCount()) << c.why;
  }
}

// A statement that has run its turn while others wait, or once someone has
// waited its turn, stands aside (GiveWay) and then runs on to its end, its
// own limits kept across whatever ran meanwhile; without GiveWay, or when
// it cannot stand aside, it stops there, says that it changed nothing, and
// did not. The clock moves 1 ms at each look, so that the turn runs out
// however fast the machine is.
TEST(Statements, ALongStatementStandsAsideAndRunsOnOrStopsHavingChangedNothing) {
  constexpr int kRows = 500;
  std::string sql = "insert into T(a) values(0)";
  for (int i = 1; i < kRows; ++i) sql += ",(" + std::to_string(i) + ")";
  enum { kNoHook, kStands, kCannot };
  const struct {
    long long yield, waited;  // waited: the oldest wait, negative for none
    int hook;
    long long rows;   // the statement's own row limit, 0 for none
    const char* why;  // nullptr: the statement runs
  } cases[] = {
      {1, 0, kNoHook, 0, "Statement stopped after running 1 ms while others waited: nothing was changed"},
      {1, 0, kCannot, 0, "Statement stopped after running 1 ms while others waited: nothing was changed"},
      {1, 0, kStands, 0, nullptr},
      {1, -1, kNoHook, 0, nullptr},
      {60000, 60000, kNoHook, 0,
       "Statement stopped after another request had waited 60000 ms: nothing was changed"},
      {60000, 60000, kStands, 0, nullptr},
      {60000, 59999, kNoHook, 0, nullptr},
      // The budget stays the statement's own across what ran meanwhile.
      {1, 0, kStands, kRows - 1, "Statement over its budget: more than 499 rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.yield) + " " + std::to_string(c.waited) + " " + std::to_string(c.hook));
    Shop f;
    int asked = 0, stood = 0;
    long long clock = 0;
    orvante::clsArchivio::clsStatementBudget budget{c.rows,  0,       0,
                                                    nullptr, c.yield, [&] { return ++asked, c.waited; }};
    budget.Now = [&] { return ++clock; };
    if (c.hook != kNoHook)
      budget.GiveWay = [&, stands = c.hook == kStands] {
        if (!stands) return false;
        // Another request runs meanwhile (the first time), with a budget of
        // its own.
        if (++stood > 1) return true;
        f.archive.StartBudget({1, 0, 0, nullptr});
        EXPECT_STREQ("1", f.Select("select id from T where id=1").c_str());
        f.archive.EndBudget();
        return true;
      };
    orvante::clsSqlRowSet rs(&f.archive);
    f.archive.StartBudget(budget);
    const int result = rs.ExecSql(clsString(sql.c_str()), /*firstOnly=*/false);
    f.archive.EndBudget();
    EXPECT_GE(asked, 1);
    EXPECT_EQ(c.hook == kStands, stood > 0);
    EXPECT_EQ(c.why ? -1 : 1, result);
    EXPECT_EQ(c.why ? 3 : 3 + kRows, f.archive.FindRowSet("T")->GetRowCount());
    if (c.why) EXPECT_STREQ(c.why, rs.GetFailure().c_str());
  }
}

// A select that cannot stand aside when its turn has run stops as a write
// does, but says what a read is told: ask again (nothing of it was a
// change to take back).
TEST(Statements, AReadThatCannotStandAsideIsToldToAskAgain) {
  Shop f;
  long long clock = 0;
  orvante::clsArchivio::clsStatementBudget budget{0, 0, 0, nullptr, 1, [] { return 0LL; }};
  budget.Now = [&] { return ++clock; };
  f.archive.SetWritesRefused(true);
  f.archive.StartBudget(budget);
  orvante::clsSqlRowSet rs(&f.archive);
  EXPECT_EQ(-1, rs.ExecSql(clsString("select * from T where id>0 order by Note"), /*firstOnly=*/false));
  f.archive.EndBudget();
  f.archive.SetWritesRefused(false);
  const std::string why = rs.GetFailure().c_str();
  EXPECT_NE(why.find("while others waited: it only read"), std::string::npos) << why;
  EXPECT_NE(why.find("ask again"), std::string::npos) << why;
  EXPECT_EQ(why.find("nothing was changed"), std::string::npos) << why;
}

// A statement of megabytes is read in slices, and its budget looks at the
// time after each, as after a row: one that is only text (no row to count)
// looks a few times before it fails. The slices end where the clean-up of
// one does not depend on the next, so the statement reads as it would
// whole: blanks and line breaks run up to and across the slices' ends, and
// quoted blanks are kept wherever they fall.
TEST(Statements, AStatementOfMegabytesIsReadInSlicesThatSpendTheBudget) {
  {
    Shop f;
    long long looks = 0;
    orvante::clsArchivio::clsStatementBudget budget{0, 0, 60000, nullptr};
    budget.Now = [&] { return ++looks; };
    orvante::clsSqlRowSet rs(&f.archive);
    f.archive.StartBudget(budget);
    EXPECT_EQ(-1, rs.ExecSql(clsString(std::string(3u << 20, 'x').c_str()), /*firstOnly=*/false));
    f.archive.EndBudget();
    EXPECT_GE(looks, 1 + 3);
    EXPECT_STREQ("the statements are select, insert, update and delete", rs.GetFailure().c_str());
  }
  Shop f;
  std::string sql = "insert into T (id, Note) values (10,'a  b')";
  int rows = 1;
  for (; sql.size() < (3u << 20); ++rows)
    sql += (rows % 2 ? std::string(" ,\r\n") + std::string(rows % 5, ' ') + "(" : std::string(",(")) +
           std::to_string(10 + rows) + ", 'a " + std::string(rows % 3, ' ') + "b')";
  EXPECT_EQ(1, f.Run(sql.c_str()));
  EXPECT_EQ(3 + rows, f.archive.FindRowSet("T")->GetRowCount());
  for (const int row : {1, rows / 3, rows / 2, rows - 1})
    EXPECT_EQ("a " + std::string(row % 3, ' ') + "b",
              f.Select(("select Note from T where id=" + std::to_string(10 + row)).c_str()).c_str());
  EXPECT_STREQ("a  b", f.Select("select Note from T where id=10").c_str());
}

// A condition of megabytes, many terms or one long literal, is read under
// the caller's lock as rows are: its parse looks at the budget as it goes
// (every MiB of its tokens, blanks between them aside), not only once it
// has read the whole, so a long condition looks more often than a short
// one over the same rows.
TEST(Statements, AConditionOfMegabytesLooksAtTheBudgetWhileItIsParsed) {
  auto looksFor = [](const std::string& condition) {
    return LooksOverTheShop([&](orvante::clsSqlRowSet& rs) {
      EXPECT_EQ(1, rs.Filter(clsString(condition.c_str()), /*deleteMode=*/false, /*firstOnly=*/false,
                             /*inPlace=*/true));
      EXPECT_EQ(3, rs.GetRowCount());
    });
  };
  std::string terms = "id>0";
  while (terms.size() < (3u << 20)) terms += " or id=-" + std::to_string(terms.size());
  EXPECT_GE(looksFor(terms), looksFor("id>0") + 2);
  EXPECT_GE(looksFor("id>0 or Note='" + std::string(3u << 20, 'y') + "'"), looksFor("id>0 or Note='y'") + 1);
}

// Every list a statement carries (a select's fields, an update's
// assignments, an ordering, an insert's names and values, a join's keys)
// may be megabytes long, read under the caller's lock as the rows are:
// read an item at a time, it looks at the budget every few thousand items.
// Read whole, its items were all made in one step (a select list of 1 MiB
// made 74 MB before the budget's first look, the others 22-34 MB). What a
// statement makes between two looks (its clock's reads) is the work it
// does meanwhile; the checked build tells it (the heap at its peak), and
// elsewhere the bound holds trivially.
TEST(Statements, EveryListOfAStatementIsReadBetweenLooksAtItsBudget) {
  auto list = [](const std::string& item, size_t bytes, const char* separator = ",") {
    std::string text = item;
    while (text.size() < bytes) text += separator + item;
    return text;
  };
  constexpr size_t kList = 1u << 20;
  const struct {
    const char* what;
    std::string sql;
    int result;
  } cases[] = {
      {"select list", "select " + list("Note", kList) + " from T", 3},
      {"update's assignments", "update T set " + list("Total=Price*Qty", kList), 3},
      {"insert's names and values",
       "insert into T(" + list("a", kList / 2) + ") values(" + list("1", kList / 2) + ")", 1},
      {"join's keys", "select id from T inner join U on " + list("T.id=U.id", kList, " "), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shop f;
    f.Table("U", "id", "L", {{"2"}});
    qarnbase::test::clsHeapPeak heap;
    long long most = 0;
    bool started = false;
    orvante::clsArchivio::clsStatementBudget budget{0, 0, 1LL << 40, nullptr};
    budget.Now = [&] {
      const long long made = heap.Mark();
      if (started) most = std::max(most, made);
      started = true;
      return 0LL;
    };
    orvante::clsSqlRowSet rs(&f.archive);
    f.archive.StartBudget(budget);
    EXPECT_EQ(c.result, rs.ExecSql(clsString(c.sql.c_str()), /*firstOnly=*/false)) << rs.GetFailure().c_str();
    f.archive.EndBudget();
    EXPECT_LT(most, 8LL << 20) << "made between two looks at the budget";
  }
  // An ordering's keys live as long as the sort (made and dropped between
  // the same two looks, they were unseen above): a long ordering looks at
  // the budget while it is read, more often than a short one over the
  // same rows, where it looked only once the sort began.
  auto looksFor = [](const std::string& ordering) {
    return LooksOverTheShop(
        [&](orvante::clsSqlRowSet& rs) { EXPECT_TRUE(rs.Sort(clsString(ordering.c_str()))); });
  };
  EXPECT_GE(looksFor(list("Note", kList) + ",id desc"), looksFor("Note,id desc") + 2);
  // The statement's bytes bound the columns its list may take: past them
  // it stops with the budget's reason, as rows past them do.
  Shop f;
  orvante::clsSqlRowSet rs(&f.archive);
  f.archive.StartBudget({0, 1 << 20, 0, nullptr});
  EXPECT_EQ(-1, rs.ExecSql(clsString(("select " + list("Note", 1u << 20) + " from T").c_str()), false));
  f.archive.EndBudget();
  EXPECT_STREQ("Statement over its budget: more than 1048576 bytes", rs.GetFailure().c_str());
}

// A long statement is held in a few copies of its text while it runs: a
// server serves several sessions' statements at once (one standing aside,
// reads beside it, the texts of the requests that wait), and each copy of a
// 32 MiB statement is 32 MiB. A select's literal was copied at every step
// (the cleaned text, its compaction, the clauses, the condition, the token,
// its unquoted value, the constant and its clone, the constant's test):
// eleven times the text. An insert kept a text object for each of its rows
// and each of its values, some twenty times the text. Run under the budget
// a server gives by default (10^7 rows, 1 GiB, 60 s).
TEST(Statements, ALongStatementIsHeldInAFewCopiesOfItsText) {
  constexpr size_t kText = 4u << 20;
  std::string literal = "select * from T where Note='";
  literal.append(kText, 'y');
  literal += "'";
  std::string tuples = "insert into T(a,Note) values(1,'a')";
  while (tuples.size() < kText) tuples += ",(1,'a')";
  const struct {
    const char* what;
    std::string sql;
    int result;
  } cases[] = {
      {"a select's literal", literal, 0},
      {"an insert whose last row is short, found once its values are read", tuples + ",(1)", -1},
      {"an insert whose last row is not closed", tuples + ",(1,'a'", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shop f;
    const clsString sql(c.sql.c_str());
    orvante::clsSqlRowSet rs(&f.archive);
    qarnbase::test::clsHeapPeak heap;
    f.archive.StartBudget({10000000, 1LL << 30, 60000, nullptr});
    EXPECT_EQ(c.result, rs.ExecSql(sql, /*firstOnly=*/false)) << rs.GetFailure().c_str();
    f.archive.EndBudget();
    const long long held = heap.Mark();
    EXPECT_LT(held, 5LL * sql.Length()) << "held at most beside the statement's text";
    EXPECT_STREQ("1,2,3", f.Select("select id from T").c_str()) << "a failed insert adds nothing";
  }
}

// What a statement keeps beyond a few copies of its text is charged to its
// budget where it is taken, so that a bound on what statements make (a
// server's memory for its requests and their work) bounds what they hold.
// A condition of many terms kept about a hundred bytes for each term of
// twelve bytes of text (a condition's operands, flags and connectors, a
// field for each constant, its test, and the tokens of the part being
// read) and charged none of it: 32 MiB of terms held some 250 MB. Run under
// the budget a server gives by default; its Hold is told what was charged.
TEST(Statements, WhatAConditionKeepsIsChargedToItsBudget) {
  constexpr size_t kText = 4u << 20;
  auto terms = [](std::string text, const std::string& term, const std::string& end = "") {
    for (int i = 2; text.size() < kText; ++i) text += " or " + term + std::to_string(i) + end;
    return text;
  };
  const struct {
    const char* what;
    std::string sql;
    int result;
  } cases[] = {
      {"numbers", terms("select * from T where id=-1", "id=-"), 0},
      {"texts", terms("select * from T where Note='n1'", "Note='n", "'"), 0},
      {"a delete's", terms("delete from T where id=-1", "id=-"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shop f;
    const clsString sql(c.sql.c_str());
    orvante::clsSqlRowSet rs(&f.archive);
    long long charged = 0, last = -1;
    orvante::clsArchivio::clsStatementBudget budget{10000000, 1LL << 30, 60000, nullptr};
    budget.Hold = [&](long long bytes) {
      charged = std::max(charged, bytes);
      last = bytes;
      return std::string();
    };
    qarnbase::test::clsHeapPeak heap;
    f.archive.StartBudget(budget);
    EXPECT_EQ(c.result, rs.ExecSql(sql, /*firstOnly=*/false)) << rs.GetFailure().c_str();
    f.archive.EndBudget();
    const long long held = heap.Mark();
    EXPECT_LT(held, charged + 3LL * sql.Length()) << "held beyond its text, charged " << charged;
    EXPECT_EQ(0, last) << "what the statement held is given back at its end";
  }
}

// While writes are refused (a request that only reads, beside another's
// long statement), every statement that would write fails, saying so, and
// changes nothing; a select runs.
TEST(Statements, WhileWritesAreRefusedOnlySelectsRun) {
  Shop f;
  f.archive.SetWritesRefused(true);
  for (const char* sql : {"insert into T(a) values(1)", "update T set a=9", "update T set Note='x'",
                          " delete from T where id=1", "delete from T"}) {
    orvante::clsSqlRowSet rs(&f.archive);
    EXPECT_EQ(-1, rs.ExecSql(clsString(sql), /*firstOnly=*/false)) << sql;
    EXPECT_STREQ(orvante::clsArchivio::kWritesRefused, rs.GetFailure().c_str()) << sql;
  }
  EXPECT_STREQ("5,1,1", f.Select("select a from T").c_str());
  f.archive.SetWritesRefused(false);
  EXPECT_LE(0, f.Run("delete from T where id=1"));
  EXPECT_STREQ("1,1", f.Select("select a from T").c_str());
}

TEST(Statements, EveryFailureSaysWhy) {
  SqlFixture f;
  f.Table("People", "id,Name,Paga", "LTC", {{"1", "Ann", "10"}});
  f.Table("Towns", "idPerson,Town", "LT", {{"1", "Rome"}});
  struct Case {
    const char* sql;
    const char* why;
  } cases[] = {
      {"update People set Paga=Paga+FNOSUCH(1)", "the formula of Paga cannot be computed"},
      {"update People set Nome='x'", "the table People has no field Nome"},
      {"update People set Paga", "an assignment reads FIELD=FORMULA"},
      {"select * from People inner join Towns on People.id=Towns.idNobody",
       "the table Towns has no field Towns.idNobody"},
      {"select * from People inner join Towns on Nobody=idPerson", "left side has no field Nobody"},
      {"select * from People inner join Towns", "a join reads"},
      {"select * from People inner join Missing on People.id=Missing.x", "the archive has no table Missing"},
      {"select Nobody from People", "the table People has no field Nobody"},
      {"delete from People where Nobody=1", "Nobody"},
      {"   ", "the statement is empty"},
      {"grant all", "the statements are select, insert, update and delete"},
  };
  for (const Case& c : cases) {
    const long before = f.archive.GetFailureCount();
    EXPECT_GT(0, f.archive.SqlQuery(clsString(c.sql), 0, clsString())) << c.sql;
    EXPECT_LT(before, f.archive.GetFailureCount()) << c.sql;
    EXPECT_NE(nullptr, strstr(f.archive.GetLastFailure().c_str(), c.why))
        << c.sql << ": " << f.archive.GetLastFailure().c_str();
  }
  EXPECT_STREQ("10", f.Select("select Paga from People").c_str());
}

// A formula that fails in a condition leaves the condition undecided: the
// statement fails and changes nothing (it is no empty value, which would
// match every b=0 here). The failure on the last row must find the first
// rows untouched.
TEST(Statements, AFailingConditionFailsTheStatementAndChangesNothing) {
  for (const char* sql :
       {"delete from T where b={FNOSUCH(1)}", "delete from T where b={1/(id-3)}",
        "update T set Note='x' where b={FNOSUCH(1)}", "select * from T where b={FNOSUCH(1)}",
        "select id from T where a=1 and b={FNOSUCH(1)}"}) {
    Shop f;
    EXPECT_EQ(-1, f.Run(sql)) << sql;
    EXPECT_STREQ("1,2,3", f.Select("select id from T").c_str()) << sql;
    EXPECT_STREQ(",,", f.Select("select Note from T").c_str()) << sql;
  }
}

TEST(Statements, UpdateEvaluatesFormulasPerRowInOrder) {
  Shop f;
  EXPECT_EQ(2, f.Run("update T set Total=Price*Qty where Qty>0"));
  EXPECT_STREQ("3,0,8", f.Select("select Total from T").c_str());
  // The second formula sees the new value of a.
  EXPECT_EQ(3, f.Run("update T set a=1, b=a+1"));
  EXPECT_STREQ("2,2,2", f.Select("select b from T").c_str());
}

// Simple arithmetic on whole-number columns runs without the parser; in
// parentheses the same formula goes through the parser. Both must give the
// same fields and leave the session the same variables, at the edges of the
// range, for negative zero and for results that are no whole number; a
// result outside its field's range fails both alike, changing no row.
TEST(Statements, UpdateArithmeticGivesWhatTheFormulaGives) {
  struct Numbers : SqlFixture {
    Numbers() {
      Table("N", "id,a,b,Total,Note", "LLLFT",
            {{"1", "2147483647", "-2147483648", "0", ""},
             {"2", "-7", "3", "0", ""},
             {"3", "0", "46341", "0", ""},
             {"4", "-1", "0", "0", ""}});
    }
    int Run(const clsString& sql) {
      orvante::clsSqlRowSet rs(&archive);
      return rs.ExecSql(sql, /*firstOnly=*/false);
    }
    // Every field of N, then (after an update that ran) the session's
    // variables a, b and the target.
    clsString State(const char* target, bool ran) {
      clsString out;
      for (const char* column : {"a", "b", "Total", "Note"})
        out.Append(Select(clsString("select ").Append(column).Append(" from N").c_str())).Append("|");
      for (const char* name : {"a", "b", target}) {
        if (!ran) break;
        clsString value;
        archive.GetCurrentUser()->Solve(clsString(name), value, /*substitute=*/false, /*newState=*/true);
        out.Append(value).Append("|");
      }
      return out;
    }
  };
  for (const char* target : {"b", "Total", "Note"}) {
    for (const char* formula : {"a+1", "a-1", "a - b - 1", "a*b", "b*0", "a*0", "b*3-a*2+7", "a+2.5",
                                "b*46341", "3*2", "a+b*a-b"}) {
      Numbers direct, parsed;
      const clsString set = clsString("update N set ").Append(target).Append("=");
      const int rows = direct.Run(clsString(set).Append(formula));
      EXPECT_TRUE(rows == 4 || rows == -1) << rows;
      EXPECT_EQ(rows, parsed.Run(clsString(set).Append("(").Append(formula).Append(")")));
      EXPECT_STREQ(parsed.State(target, rows > 0).c_str(), direct.State(target, rows > 0).c_str())
          << target << "=" << formula;
    }
  }
  // A later formula that reads an earlier target sees its new value.
  Numbers f;
  EXPECT_EQ(3, f.Run(clsString("update N set a=b+1, b=a*2 where id>1")));
  EXPECT_STREQ("4,46342,1", f.Select("select a from N where id>1").c_str());
  EXPECT_STREQ("8,92684,2", f.Select("select b from N where id>1").c_str());
}

TEST(Statements, UpdateKeepsItsConditionInEitherClauseOrder) {
  Shop f;
  EXPECT_EQ(1, f.Run("update T set a=9 order by id where id=2"));
  EXPECT_EQ(1, f.Run("update T set b=8 where id=3 order by id"));
  EXPECT_STREQ("5,9,1", f.Select("select a from T").c_str());
  EXPECT_STREQ("0,0,8", f.Select("select b from T").c_str());
  // The visiting order follows the ordering.
  EXPECT_EQ(3, f.Run("update T set Note=$ROW_INDEX order by id desc"));
  EXPECT_STREQ("2,1,0", f.Select("select Note from T").c_str());
}

TEST(Statements, UpdateWithAFailingFormulaChangesNothing) {
  Shop f;
  EXPECT_EQ(-1, f.Run("update T set a=7, b=NOSUCHFUNCTION(1"));
  EXPECT_STREQ("5,1,1", f.Select("select a from T").c_str());
  EXPECT_EQ(-1, f.Run("update T set a=1 where Missing=1"));
  EXPECT_EQ(-1, f.Run("update Nowhere set a=1"));
}

TEST(Statements, DeleteFlagsMatchingRows) {
  Shop f;
  EXPECT_EQ(0, f.Run("delete from T where a=1"));
  EXPECT_STREQ("1", f.Select("select id from T").c_str());
  EXPECT_EQ(0, f.Run("delete from T"));
  EXPECT_STREQ("", f.Select("select id from T").c_str());
  EXPECT_EQ(-1, f.Run("delete from T where Missing=1"));
}

TEST(Statements, ConditionStartingWithASymbolIsKept) {
  Shop f;
  // Normalising must not glue the condition to its keyword and drop it.
  EXPECT_EQ(0, f.Run("delete from T where {1+1}#id"));
  EXPECT_STREQ("1,3", f.Select("select id from T").c_str());
  EXPECT_EQ(-1, f.Run("delete from T where = 1"));
  EXPECT_STREQ("1,3", f.Select("select id from T").c_str());
}

TEST(Statements, DispatchByFirstLetter) {
  Shop f;
  EXPECT_EQ(-1, f.Run(""));
  EXPECT_EQ(-1, f.Run("xselect * from T"));
  EXPECT_EQ(3, f.Run("select*from T"));
  EXPECT_EQ(3, f.Run("  SELECT  *  FROM  T  "));
  // The blanks come back around the star and no letter changes: a reload
  // runs a statement again only when it begins with a lower-case s.
  struct Case {
    const char* sql;
    const char* query;
    int reload;
  } cases[] = {{"select*from T", "select * from T", 3},
               {"Select*from T", "Select * from T", -1},
               {"SELECT*FROM T where id>1", "SELECT * FROM T where id>1", -1},
               {"select * from T where id>1", "select * from T where id>1", 2}};
  for (const Case& c : cases) {
    const int q = f.archive.SqlQuery(c.sql, 0, clsString());
    ASSERT_GE(q, 0) << c.sql;
    EXPECT_STREQ(c.query, f.archive.SqlGetQuery(q).c_str()) << c.sql;
    EXPECT_EQ(c.reload, f.archive.SqlReload(q)) << c.sql;
    f.archive.SqlClose(q);
  }
}

TEST(Statements, QuotedLiteralsStayLiterals) {
  Shop f;
  const clsString hostile("x'),(1,'y");
  clsString sql("insert into T(Note) values(");
  sql.Append(orvante::SqlQuote(hostile));
  sql.Append(")");
  EXPECT_EQ(1, f.Run(sql.c_str()));
  EXPECT_STREQ(hostile.c_str(), f.Select("select Note from T where id=4").c_str());
}

}  // namespace
