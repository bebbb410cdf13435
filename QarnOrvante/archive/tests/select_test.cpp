/*
 * Runs select statements against small in-memory tables and compares the outcome as comma-joined
 * text. Most checks go through the fixture's Select, which gives the first column of the result,
 * or "fail" when the statement is refused. Others hold a query number from SqlQuery, read or write
 * through it by column, and end with SqlClose. Each test builds its own archive, so a deleted row
 * or a changed field doesn't reach the next test.
 */
#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using qarnbase::clsString;

namespace {

// Timer holds two ties, 100 in frames 2 and 5 and 300 in frames 1 and 3, so an order by Timer
// alone doesn't settle the row order and a second key shows its effect.
struct SelectFrames : SqlFixture {
  SelectFrames() {
    Table("Frames", "idFrame,Timer,MouseFlags,Type", "LLLT",
          {{"1", "300", "0", "jpg"},
           {"2", "100", "1", "bmp"},
           {"3", "300", "1", "png"},
           {"4", "1500", "1", "jpg"},
           {"5", "100", "0", "jpg"}});
  }
};

TEST(Select, LessonPlayerQueriesOrderRows) {
  SelectFrames f;
  const int q = f.archive.SqlQuery("select * from Frames order by Timer,idFrame", 0, clsString());
  ASSERT_GE(q, 0);
  EXPECT_EQ(4, f.archive.SqlGetColCount(q));
  EXPECT_STREQ("idFrame", f.archive.SqlGetFieldName(q, 0).c_str());
  // Timer sorts first and idFrame breaks the ties: 100 gives 2,5, then 300 gives 1,3, then 1500
  // gives 4.
  EXPECT_STREQ("2,5,1,3,4", f.Column(q, 0).c_str());
  // Reading the whole column has left the query on its first row.
  EXPECT_EQ(0, f.archive.SqlGetCurrentRow(q));
  EXPECT_EQ(1, f.archive.SqlNext(q));
  f.archive.SqlClose(q);

  const int d = f.archive.SqlQuery("select Timer from Frames order by Timer desc", 0, clsString());
  ASSERT_GE(d, 0);
  EXPECT_EQ(1, f.archive.SqlGetColCount(d));
  EXPECT_EQ('L', f.archive.SqlGetFieldTypeByColumn(d, 0));
  EXPECT_EQ(1500, f.archive.SqlGetIntFieldByColumn(d, 0, -1));
  f.archive.SqlClose(d);
  EXPECT_STREQ("1500,300,300,100,100", f.Select("select Timer from Frames order by Timer DESC").c_str());
  EXPECT_STREQ("100,100,300,300,1500", f.Select("select Timer from Frames order by Timer asc").c_str());
}

TEST(Select, ClausesAndItems) {
  SelectFrames f;
  struct Case {
    const char* sql;
    const char* column0;
  } cases[] = {
      {"select Type,idFrame from Frames", "jpg,bmp,png,jpg,jpg"},
      {"select Frames.Timer from Frames where idFrame<3", "300,100"},
      {"select count(*) as Timer from Frames where idFrame=4", "1500"},
      {"select*from Frames where idFrame = 2", "2"},
      {"select Missing from Frames", "fail"},
      {"select * from Nowhere", "fail"},
      {"select * from Frames order by Missing", "fail"},
      {"select * from Frames where Missing=1", "fail"},
      {"select *", "fail"},
      {"", ""},
  };
  // An alias decides what is read: count(*) as Timer gives 1500, the Timer of frame 4, not the
  // count 1. An empty statement gives empty text, while one without a from gives "fail".
  for (const Case& c : cases) EXPECT_STREQ(c.column0, f.Select(c.sql).c_str()) << c.sql;
}

// Keywords are words of their own: a table or column whose name ends in one
// is read whole.
TEST(Select, NamesThatEndInAKeywordAreNames) {
  SqlFixture f;
  f.Table("Nowhere", "idx,Elsewhere,Datefrom", "LLL", {{"1", "7", "2"}, {"2", "8", "1"}, {"3", "9", "3"}});
  struct Case {
    const char* sql;
    const char* column0;
  } cases[] = {
      {"select * from Nowhere where idx>1", "2,3"},
      {"select * from Nowhere order by Datefrom desc", "3,1,2"},
      {"select Elsewhere,idx from Nowhere where Elsewhere <> 8 order by idx desc", "9,7"},
      {"select Datefrom from Nowhere where Datefrom >1", "2,3"},
  };
  // Datefrom holds 2,1,3, so descending order gives idx 3,1,2.
  for (const Case& c : cases) EXPECT_STREQ(c.column0, f.Select(c.sql).c_str()) << c.sql;
}

// Each row a select references draws an id from the archive's counter, as
// every row does (the saved counter shows it); an ordered select whose order
// names no column has drawn them too.
TEST(Select, EachSelectedRowDrawsAnId) {
  SelectFrames f;
  struct Case {
    const char* sql;
    int drawn;
  } cases[] = {
      {"select * from Frames", 7},
      {"select * from Frames order by Timer", 7},
      {"select * from Frames where idFrame>2 order by Timer desc", 5},
      {"select * from Frames order by Missing", 7},
      {"select * from Frames where idFrame=9 order by Timer", 2},
  };
  for (const Case& c : cases) {
    const int before = f.archive.NextId();
    f.Select(c.sql);
    // Each expected number is the selected rows plus 2: five rows give 7, three give 5, none gives
    // 2. Taking the difference keeps earlier cases out of the count.
    EXPECT_EQ(c.drawn, f.archive.NextId() - before) << c.sql;
  }
}

TEST(Select, ResultWritesThroughToTheTable) {
  SelectFrames f;
  const int q = f.archive.SqlQuery("select Type from Frames where idFrame=3", 0, clsString());
  ASSERT_GE(q, 0);
  // Column 0 is the result's column, here Type, which is the fourth column of the table.
  EXPECT_EQ(0, f.archive.SqlSetTextFieldByColumn(q, 0, "gif", 0));
  f.archive.SqlClose(q);
  EXPECT_STREQ("gif", f.Select("select Type from Frames where idFrame=3").c_str());
}

TEST(Select, DeletedAndTransientRowsAreNeverSelected) {
  SelectFrames f;
  orvante::clsRowSet* table = f.archive.FindRowSet("Frames");
  table->DeleteRow(0);
  // Row 1 is still frame 2, since deleting row 0 moves no row up; otherwise frame 3 would be the
  // one left out.
  table->GetRow(1)->SetTemporary();
  EXPECT_STREQ("3,4,5", f.Select("select idFrame from Frames").c_str());
  // == is always true, but never for deleted or transient rows.
  EXPECT_STREQ("3,4,5", f.Select("select idFrame from Frames where idFrame==0").c_str());
}

TEST(Select, FirstOnlyStopsWithoutOrderBy) {
  SelectFrames f;
  EXPECT_EQ(1, f.archive.SqlExecuteCount("select * from Frames where MouseFlags=1"));
  // Three frames have MouseFlags 1. Sorting needs them all, so the count is 3 and not 1.
  EXPECT_EQ(3, f.archive.SqlExecuteCount("select * from Frames where MouseFlags=1 order by Timer"));
  EXPECT_EQ(1500, f.archive.QueryInt("select Timer from Frames order by Timer desc", 7, false));
  EXPECT_EQ(7, f.archive.QueryInt("select Timer from Nowhere", 7, false));
  // No matching row gives empty text, not the "x" passed in, whereas the missing table above gives
  // back the 7.
  EXPECT_STREQ("", f.archive.QueryStr("select Type from Frames where idFrame=99", "x", false).c_str());
}

TEST(Select, ArrayElementItem) {
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("V", "Vals", "l");
  const int row = t->NewDataRow(false);
  // The elements are 10, 11 and 12, so Vals[2] counts from zero and reads 12.
  for (int i = 0; i < 3; ++i) t->SetIntField(0, 10 + i, row, i);
  const int q = f.archive.SqlQuery("select Vals[2] from V", 0, clsString());
  ASSERT_GE(q, 0);
  EXPECT_EQ(12, f.archive.SqlGetIntFieldByColumn(q, 0, -1));
  f.archive.SqlClose(q);
}

}  // namespace
