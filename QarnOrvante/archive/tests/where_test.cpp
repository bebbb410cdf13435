#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

namespace {

struct Items : SqlFixture {
  Items() {
    Table("T", "id,Name,Type,a,b,c,Price", "LTTLLLF",
          {{"1", "abcde", "jpg", "1", "0", "0", "2.5"},
           {"2", "xabc", "bmp", "0", "2", "3", "6"},
           {"3", "zzz", "png", "1", "2", "3", "4"},
           {"4", "", "jpg", "0", "0", "3", "10"},
           {"5", "a1c", "gif", "0", "2", "0", "1"}});
  }
  // The ids the condition selects, or "fail".
  qarnbase::clsString Ids(const char* condition) {
    qarnbase::clsString sql("select id from T where ");
    sql.Append(condition);
    return Select(sql.c_str());
  }
};

TEST(Where, ComparisonsTextMatchesAndShortForms) {
  Items f;
  struct Case {
    const char* condition;
    const char* ids;
  } cases[] = {
      {"id > 2 and c = 3", "3,4"},
      {"id >= 4", "4,5"},
      {"id <= 2", "1,2"},
      {"id <> 3", "1,2,4,5"},
      {"id != 3", "1,2,4,5"},
      {"Type = 'jpg' ; 'bmp'", "1,2,4"},
      // A quoted constant ends at its closing quote, though the statement's
      // blanks around quotes were dropped.
      {"Type = 'jpg' and Name = 'abcde'", "1"},
      {"Type='bmp' or Type='gif'", "2,5"},
      {"Name = 'it''s' or Type = 'png'", "3"},
      // Two quotes are the empty text, not a quote.
      {"Name = ''", "4"},
      {"Type = jpg", "fail"},
      {"id > 1 : 3", "4,5"},
      {"a = 1 ^ 0", "1,2,3,4,5"},
      {"Name # 'abc'", "1,2"},
      {"Name #< 'abc'", "1"},
      {"Name #> 'abc'", "2"},
      {"Name ! # 'abc'", "3,4,5"},
      // The pattern test takes the constant as its subject; / swaps.
      {"Name #%/ 'a%c'", "5"},
      {"Name #% 'a%c'", ""},
      {"Name = # 'abc'", "fail"},
      // A text test on a number column reads the number's text.
      {"id # 2", "2"},
      {"id ! > 2", "1,2"},
      {"Name > ' '", "1,2,3,5"},
      {"a == 5", "1,2,3,4,5"},
      // Connectors apply left to right without precedence.
      {"a = 1 or b = 2 and c = 3", "2,3"},
      {"id = 1 xor a = 1", "3"},
      {"Missing = 1", "fail"},
      {"id = 1 and", "fail"},
      {"= 1", "fail"},
      // A short form after an unpaired operand must not read a missing one.
      {"id > 1 a ; 2", "fail"},
      {"; 2", "fail"},
      // A formula sees the row's fields.
      {"c < {b+1}", "1,5"},
      {"c < {T.b+1}", "1,5"},
      {"Price > {3*1}", "2,3,4"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.ids, f.Ids(c.condition).c_str()) << c.condition;
}

TEST(Where, ConstantTakesTheTypeOfTheColumnBeforeIt) {
  Items f;
  // As integers 10 > 9; as texts "10" < "9".
  EXPECT_STREQ("4", f.Ids("Price > 9").c_str());
  EXPECT_STREQ("", f.Ids("9 < Price").c_str());
}

TEST(Where, TableFilterGoesInFrontOfTheCondition) {
  Items f;
  orvante::clsRowSet* t = f.archive.FindRowSet("T");
  t->GetTableInfo().Filter = "\"Type = 'jpg'\"";
  t->GetTableInfo().Filtered = 1;
  EXPECT_STREQ("1,4", f.Select("select id from T").c_str());
  EXPECT_STREQ("4", f.Ids("id > 1").c_str());
}

TEST(Where, FilterInPlaceClosesUpTheRows) {
  Items f;
  const int q = f.archive.SqlQuery("select * from T", 0, qarnbase::clsString());
  orvante::clsRowSet* rs = f.archive.GetQuery(q);
  ASSERT_NE(nullptr, rs);
  EXPECT_EQ(1, rs->Filter("a = 1", false, false, true));
  EXPECT_STREQ("1,3", f.Column(q, 0).c_str());
  EXPECT_EQ(0, rs->Filter("Nope = 1", false, false, true));
  f.archive.SqlClose(q);
}

}  // namespace
