// Values a statement gives a field: each end of a short whole number's
// range is stored and one past it refused with the reason (the long ones
// are held in the statements' own cases), and an update refuses what its
// field cannot take as an insert does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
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

namespace {

// A refusal names the field, or the NUL that no statement may hold.
void ExpectSaysWhy(const std::string& why, char type, const std::string& given) {
  const std::string said = why.substr(why.size() > 300 ? why.size() - 300 : 0);
  if (given.find('\0') != std::string::npos && why.find("the statement holds a NUL") != std::string::npos)
    return;
  EXPECT_NE(why.find(" for the field " + std::string(1, type)), std::string::npos) << said;
}

}  // namespace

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
    if (f.archive.SqlQuery(field_values::Text(insert), 0, clsString()) < 0) {
      const std::string why = f.archive.GetLastFailure().c_str();
      ExpectSaysWhy(why, type, given);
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

namespace {

// The table V(id, one field per scalar type named by its letter) with one
// row, id 1, and each way a value reaches one of its fields.
struct OneRow : SqlFixture {
  OneRow() {
    std::string fields = "id";
    std::string types = "L";
    for (const char* t = field_values::kTypes; *t; ++t) (fields += ",") += *t, types += *t;
    Table("V", fields.c_str(), types.c_str(), {{"1"}});
  }
  std::string Back(char type) {
    return Select(("select " + std::string(1, type) + " from V where id=1").c_str()).c_str();
  }
  // Every value of the row, for "nothing changed".
  std::string Row() {
    const int q = archive.SqlQuery(clsString("select * from V"), 0, clsString());
    std::string out;
    for (int c = 0; c <= static_cast<int>(std::strlen(field_values::kTypes)); ++c)
      out += std::string(Column(q, c).c_str()) + "|";
    archive.SqlClose(q);
    return out;
  }
  // Runs a statement: "" when it ran, else the reason.
  std::string Run(const std::string& sql) {
    if (archive.SqlQuery(field_values::Text(sql), 0, clsString()) >= 0) return std::string();
    return archive.GetLastFailure().c_str();
  }
};

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// A number as the formula language writes one, sign and exponent included.
bool NumberLiteral(const std::string& text) {
  static const std::regex number("-?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?");
  return std::regex_match(text, number);
}

// Walks every type and every value of the table through way(f, type,
// given), which gives given to field type of row 1 and returns "" or the
// reason it refused: a value is read back as given, or refused with the
// reason and the row as it was.
template <class Way>
void WalkEveryValue(Way&& way) {
  OneRow f;
  field_values::ForEachValue([&](char type, const std::string& given, bool mustTake) {
    SCOPED_TRACE(std::string(1, type) + " '" + given + "'");
    const std::string before = f.Row();
    const std::string why = way(f, type, given);
    if (why == "skip") return;
    if (!why.empty()) {
      ExpectSaysWhy(why, type, given);
      EXPECT_EQ(f.Row(), before);
      EXPECT_FALSE(mustTake) << "refused: " << why;
      return;
    }
    const std::string back = f.Back(type);
    EXPECT_TRUE(field_values::ReadsBackAsGiven(type, given, back)) << "read back '" << back << "'";
  });
}

}  // namespace

// An update with a value written as it stands, in quotes or as a number,
// reads it as an insert does.
TEST(StatementValueBounds, AnUpdateWithAValueReadsItBackAsGivenOrIsRefused) {
  WalkEveryValue([](OneRow& f, char type, const std::string& given) {
    return f.Run("update V set " + std::string(1, type) + "=" + Quoted(given) + " where id=1");
  });
  WalkEveryValue([](OneRow& f, char type, const std::string& given) -> std::string {
    if (!NumberLiteral(given)) return "skip";
    return f.Run("update V set " + std::string(1, type) + "=" + given + " where id=1");
  });
}

TEST(StatementValueBounds, SetTextFieldsReadsBackAsGivenOrIsRefused) {
  WalkEveryValue([](OneRow& f, char type, const std::string& given) {
    f.archive.Fail(clsString("-"));
    f.archive.SetTextFields(clsString("V"), clsString(std::string(1, type).c_str()), clsString("id=1"),
                            field_values::Text(given));
    const std::string why = f.archive.GetLastFailure().c_str();
    return why == "-" ? std::string() : why;
  });
}

// An update with a computed value: every number field holds the formula's
// result by its rule (a whole field its whole part, a float the nearest),
// or the update is refused with the reason and the row is as it was; it is
// never wrapped into the field's width. The formulas are both kinds an
// update computes: the columns and + - * alone, and any other.
TEST(StatementValueBounds, AnUpdateWithAComputedValueHoldsItOrIsRefused) {
  std::vector<std::string> formulas = {
      "99999",        "32767+1",
      "0-32768-1",    "3000000000",
      "2147483647+1", "0-2147483648-1",
      "0-1",          "1000000*1000000*1000000*1000000*1000000*1000000*1000000",
      "1e3",          "1.5e3",
      "2.5e-3",       "1E+2-1",
      "7/2",          "0-7/2",
      "10^400",       "0-10^400",
      "(0-1)^0.5"};
  for (const std::string& given : field_values::Given())
    if (NumberLiteral(given)) formulas.push_back("(" + given + ")*1");
  OneRow f;
  for (const char* t = "LIUSFCB"; *t; ++t) {
    for (const std::string& formula : formulas) {
      SCOPED_TRACE(std::string(1, *t) + "=" + formula);
      const std::string result = f.archive.SolveText(clsString(formula.c_str()), false, true).c_str();
      const std::string before = f.Row();
      const std::string why = f.Run("update V set " + std::string(1, *t) + "=" + formula + " where id=1");
      const auto held = field_values::Computed(*t, result);
      if (!why.empty()) {
        EXPECT_NE(why.find(" for the field " + std::string(1, *t)), std::string::npos) << why;
        EXPECT_EQ(f.Row(), before);
        // A value written as it stands is read as given: it may be refused
        // where a computed one would be cut.
        if (!NumberLiteral(formula)) EXPECT_FALSE(held) << "refused " << result << ": " << why;
        continue;
      }
      const std::string back = f.Back(*t);
      EXPECT_TRUE(field_values::ReadsBackAsComputed(*t, result, back))
          << "result '" << result << "', read back '" << back << "'";
    }
  }
}

// The updates of the field report, each against the field it names: the
// value wrapped into the field's width, or an exponent dropped, before.
TEST(StatementValueBounds, AnUpdateOutsideItsFieldSaysTheRange) {
  struct Case {
    const char* set;
    const char* said;  // nullptr: stored, as back
    const char* back;
  } cases[] = {
      {"I=99999", "'99999' lies outside the range of its field (from -32768 to 32767) for the field I", "0"},
      {"L=3000000000", "'3000000000' lies outside the range of its field (from -2147483648 to 2147483647)",
       "0"},
      {"U=-1", "'-1' lies outside the range of its field (from 0 to 18446744073709551615) for the field U",
       "0"},
      {"U=0-1", "'-1' lies outside the range of its field (from 0 to 18446744073709551615) for the field U",
       "0"},
      {"S=1000000*1000000*1000000*1000000*1000000*1000000*1000000",
       "lies outside the range of its field (from -3.4028235e38 to 3.4028235e38) for the field S", "0"},
      {"S=1e39", "'1e39' lies outside the range of its field (from -3.4028235e38 to 3.4028235e38)", "0"},
      {"C=1e3", nullptr, "1000"},
      {"F=1e3", nullptr, "1000"},
      {"F=1e3*1", nullptr, "1000"},
      {"F=2.5e-3", nullptr, "0.0025"},
      {"L=1e3", nullptr, "1000"},
      {"L=7/2", nullptr, "3"},
      {"L=2.5", "'2.5' is not a whole number for the field L", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    OneRow f;
    const std::string field(1, c.set[0]);
    const std::string why = f.Run(std::string("update V set ") + c.set + " where id=1");
    if (c.said)
      EXPECT_NE(why.find(c.said), std::string::npos) << why;
    else
      EXPECT_EQ(why, "");
    EXPECT_EQ(f.Back(c.set[0]), c.back);
  }
}
