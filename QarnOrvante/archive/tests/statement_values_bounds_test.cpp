// Values a statement gives a field: each end of a short whole number's
// range is stored and one past it refused with the reason (the long ones
// are held in the statements' own cases), and an update refuses what its
// field cannot take as an insert does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/archive/tests/field_values.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using qarnbase::clsString;

namespace {

struct Numbers : SqlFixture {
  Numbers() { Table("N", "id,Long,Short", "LLI", {{"1", "0", "0"}}); }
  int Run(const std::string& sql) {
    orvante::clsSqlRowSet rs(&archive);
    return rs.ExecSql(clsString(sql.c_str()), /*firstOnly=*/false);
  }
};

}  // namespace

TEST(StatementValueBounds, EachEndOfAWholeNumberRangeIsStoredAndOnePastIsRefused) {
  struct Case {
    const char* field;
    const char* value;
    bool stored;
  } cases[] = {
      {"Short", "-32769", false},
      {"Short", "-32768", true},
      {"Short", "32767", true},
      {"Short", "32768", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value);
    Numbers f;
    const std::string insert = std::string("insert into N(id,") + c.field + ") values(2," + c.value + ")";
    if (c.stored) {
      EXPECT_EQ(1, f.Run(insert)) << f.archive.GetLastFailure().c_str();
      EXPECT_STREQ(c.value,
                   f.Select((std::string("select ") + c.field + " from N where id=2").c_str()).c_str());
    } else {
      EXPECT_EQ(-1, f.archive.SqlQuery(clsString(insert.c_str()), 0, clsString()));
      EXPECT_NE(std::string(f.archive.GetLastFailure().c_str()).find("lies outside the range of its field"),
                std::string::npos)
          << f.archive.GetLastFailure().c_str();
      EXPECT_STREQ("1", f.Select("select id from N").c_str());
    }
  }
}

// An update gives its fields the same refusals: a value its field cannot
// take fails the statement, with the reason, and no row changes.
TEST(StatementValueBounds, AnUpdateRefusesAValueItsFieldCannotTake) {
  Numbers f;
  EXPECT_EQ(-1, f.archive.SqlQuery(clsString("update N set Long='abc' where id=1"), 0, clsString()));
  EXPECT_NE(
      std::string(f.archive.GetLastFailure().c_str()).find("'abc' is not a whole number for the field Long"),
      std::string::npos)
      << f.archive.GetLastFailure().c_str();
  EXPECT_STREQ("0", f.Select("select Long from N").c_str());
  EXPECT_EQ(1, f.Run("update N set Long=12 where id=1"));
  EXPECT_STREQ("12", f.Select("select Long from N").c_str());
}

// Every scalar field type, every value: what an insert stores reads back as
// the value given, or the insert is refused with its reason and the table
// stays as it was.
TEST(StatementValueBounds, AValueReadsBackAsGivenOrIsRefused) {
  SqlFixture f;
  std::string fields = "id";
  std::string types = "L";
  for (const char* t = field_values::kTypes; *t; ++t) (fields += ",") += *t, types += *t;
  f.Table("V", fields.c_str(), types.c_str());
  int id = 0;
  field_values::ForEachValue([&](char type, const std::string& given, bool mustTake) {
    SCOPED_TRACE(std::string(1, type) + " '" + given + "'");
    const std::string insert =
        "insert into V(id," + std::string(1, type) + ") values(" + std::to_string(++id) + ",'" + given + "')";
    const int rows = f.archive.FindRowSet("V")->GetRowCount();
    if (f.archive.SqlQuery(clsString(insert.c_str()), 0, clsString()) < 0) {
      const std::string why = f.archive.GetLastFailure().c_str();
      EXPECT_NE(why.find(" for the field " + std::string(1, type)), std::string::npos)
          << why.substr(why.size() > 300 ? why.size() - 300 : 0);
      EXPECT_EQ(f.archive.FindRowSet("V")->GetRowCount(), rows);
      EXPECT_FALSE(mustTake) << "refused: " << why;
      return;
    }
    const std::string back =
        f.Select(("select " + std::string(1, type) + " from V where id=" + std::to_string(id)).c_str())
            .c_str();
    EXPECT_TRUE(field_values::ReadsBackAsGiven(type, given, back)) << "read back '" << back << "'";
  });
}
