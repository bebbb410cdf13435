// The ODBC classes against the SQLite ODBC driver on a temporary database.

#include "QarnOrvante/archive/odbc/odbc.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "QarnOrvante/archive/odbc/tests/sqlite_odbc.h"

using kvodbc::clsOdbcDatabase;
using kvodbc::clsOdbcSql;
using qarnbase::clsString;
using qarnbase::test::C;
using qarnbase::test::S;

namespace {

// A connection whose parts can be read back as the string they build.
struct Parts : kvodbc::clsOdbcConnection {
  std::string Build(const char* driver, const char* server, const char* options, const char* dsn,
                    const char* user, const char* password, const char* database) {
    driver_ = driver;
    server_ = server;
    options_ = options;
    dsn_ = dsn;
    user_ = user;
    password_ = password;
    database_ = database;
    return S(BuildConnectionString());
  }
};

// A connected database on a fresh SQLite file of the test's own.
struct SqliteDb {
  SqliteDb() {
    if (!RegisterSqliteDriver()) return;
    clsString options("Database=");
    options.Append(C(dir.Path("test.db")));
    options.Append(";");
    connected = db.Connect(clsString(kSqliteDriver), clsString(), options, clsString(), clsString(),
                           clsString(), clsString());
  }
  // The rows of a select, each row's column texts joined by '|'.
  std::vector<std::string> Rows(const char* statement) {
    std::vector<std::string> rows;
    std::unique_ptr<clsOdbcSql> query(db.Query(clsString(statement)));
    if (!query) return {"<failed> " + S(db.GetLastError())};
    while (query->Fetch()) {
      std::string row;
      for (int i = 0; i < query->GetColumnCount(); ++i)
        row += (i ? "|" : "") + S(query->GetColumn(i)->GetText());
      rows.push_back(row);
    }
    return rows;
  }

  qarnbase::test::TempDir dir{"odbc_test"};
  clsOdbcDatabase db;
  bool connected = false;
};

#define REQUIRE_SQLITE(d)                                                              \
  if (!RegisterSqliteDriver()) GTEST_SKIP() << "the SQLite ODBC driver was not found"; \
  ASSERT_TRUE((d).connected) << S((d).db.GetErrorText())

}  // namespace

TEST(OdbcConnection, ConnectionStringFromParts) {
  struct Case {
    const char *driver, *server, *options, *dsn, *user, *password, *database, *expected;
  } cases[] = {
      {"X", "S", "Opt=1", "", "", "", "", "DRIVER={X};SERVER=S;Opt=1"},
      {"SQL Server", "", "", "Sales", "ann", "pw", "db",
       "DRIVER={SQL Server};UID=ann;PWD=pw;DBQ=db;DSN=Sales;"},
      // A value cannot add a keyword of its own.
      {"", "", "", "", "ann", "x;DRIVER=/tmp/evil.so", "", "UID=ann;PWD={x;DRIVER=/tmp/evil.so};"},
      {"a}b", "", "", "", "", " p}", "", "DRIVER={a}}b};PWD={ p}}};"},
  };
  for (const Case& c : cases) {
    Parts parts;
    EXPECT_EQ(parts.Build(c.driver, c.server, c.options, c.dsn, c.user, c.password, c.database), c.expected);
  }
}

TEST(OdbcConnection, FailedConnectionKeepsItsDiagnostics) {
  if (!RegisterSqliteDriver()) GTEST_SKIP() << "the SQLite ODBC driver was not found";
  clsOdbcDatabase db;
  EXPECT_FALSE(db.Connect(clsString("  DRIVER={NoSuchDriver};  ")));
  EXPECT_FALSE(db.IsConnected());
  const std::string text = S(db.GetErrorText());
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(.+ \([0-9A-Z]{5},1,-?[0-9]+\)$)"))) << text;
  EXPECT_EQ(db.Query(clsString("select 1")), nullptr);
}

TEST(OdbcDatabase, QueriesReadEveryTypeAsText) {
  SqliteDb d;
  REQUIRE_SQLITE(d);
  ASSERT_TRUE(d.db.Execute(clsString("create table T(id integer, big bigint, name varchar(10), price double, "
                                     "small smallint, data blob)"),
                           true))
      << S(d.db.GetLastError());
  // 64-bit values, accented text (the library's code page both ways), NULL.
  ASSERT_TRUE(d.db.Execute(
      clsString("insert into T values(1, 9007199254740993, 'Citt\xE0', 2.5, -7, x'0102')"), true));
  ASSERT_TRUE(
      d.db.Execute(clsString("insert into T values(2, -9223372036854775807, NULL, NULL, NULL, NULL)"), true));
  EXPECT_EQ(d.Rows("select id,big,name,price,small,data from T order by id"),
            (std::vector<std::string>{"1|9007199254740993|Citt\xE0|2.5|-7|", "2|-9223372036854775807||||"}));
}

TEST(OdbcDatabase, LongTextIsReadInFull) {
  SqliteDb d;
  REQUIRE_SQLITE(d);
  // Longer than the declared size and than one read piece; accented letters
  // take two bytes in the driver's UTF-8.
  std::string value(5000, 'a');
  value += std::string(3000, '\xE8');
  ASSERT_TRUE(d.db.Execute(clsString("create table L(t varchar(8))"), true));
  ASSERT_TRUE(d.db.Execute(C("insert into L values('" + value + "')"), true));
  EXPECT_EQ(d.Rows("select t from L"), std::vector<std::string>{value});
}

TEST(OdbcDatabase, ListTablesInAnyLetterCase) {
  SqliteDb d;
  REQUIRE_SQLITE(d);
  ASSERT_TRUE(d.db.Execute(clsString("create table Alpha(a integer)"), true));
  std::unique_ptr<clsOdbcSql> query(d.db.Query(clsString("[listTABLES]")));
  ASSERT_NE(query, nullptr);
  ASSERT_GE(query->GetColumnCount(), 3);
  EXPECT_EQ(S(query->GetColumn(2)->GetName()), "TABLE_NAME");
  std::vector<std::string> names;
  while (query->Fetch()) names.push_back(S(query->GetColumn(2)->GetText()));
  EXPECT_EQ(names, std::vector<std::string>{"Alpha"});
}

TEST(OdbcDatabase, StatementsReportRowsAndFailures) {
  SqliteDb d;
  REQUIRE_SQLITE(d);
  ASSERT_TRUE(d.db.Execute(clsString("create table P(id integer, v varchar(5))"), true));
  EXPECT_EQ(d.db.ExecuteRows(clsString("insert into P values(1,'a')")), 1);
  EXPECT_EQ(d.db.ExecuteRows(clsString("insert into P values(2,'b')")), 1);
  EXPECT_EQ(d.db.ExecuteRows(clsString("update P set v='c'")), 2);
  // An update that touches no row ran all the same.
  EXPECT_EQ(d.db.ExecuteRows(clsString("update P set v='z' where id=99")), 0);
  EXPECT_TRUE(d.db.Execute(clsString("delete from P where id=99"), true));
  EXPECT_EQ(d.db.ExecuteRows(clsString("delete from P where id=1")), 1);
  EXPECT_EQ(d.Rows("select id,v from P"), std::vector<std::string>{"2|c"});
  // A failed statement: false, rolled back, diagnostics "msg (STATE,rec,native)".
  EXPECT_EQ(d.db.ExecuteRows(clsString("update Missing set v=1")), orvante::kOdbcFailed);
  EXPECT_FALSE(d.db.Execute(clsString("insert into Missing values(1)"), true));
  const std::string error = S(d.db.GetLastError());
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;
  EXPECT_NE(error.find(",1,"), std::string::npos) << error;
  EXPECT_EQ(error.back(), ')');
}

TEST(OdbcDatabase, QueryStatementsComeBackToThePool) {
  SqliteDb d;
  REQUIRE_SQLITE(d);
  std::unique_ptr<clsOdbcSql> first(d.db.Query(clsString("select 1")));
  std::unique_ptr<clsOdbcSql> second(d.db.Query(clsString("select 2")));  // both open at once
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(first->Fetch());
  ASSERT_TRUE(second->Fetch());
  EXPECT_EQ(S(second->GetColumn(0)->GetText()), "2");
  EXPECT_EQ(second->GetColumn(1), nullptr);
  first.reset();
  kvodbc::clsOdbcStatement* statement = d.db.AcquireStatement();
  ASSERT_NE(statement->GetHandle(), nullptr);
  statement->Disconnect();
  EXPECT_EQ(d.db.AcquireStatement(), statement);  // the first free one, with a fresh handle
  EXPECT_NE(statement->GetHandle(), nullptr);
}

TEST(OdbcDatabase, LinksAcceptOnlyRegisteredDriverNames) {
  SqliteDb d;
  REQUIRE_SQLITE(d);
  const clsString empty;
  clsString options("Database=");
  options.Append(C(d.dir.Path("link.db")));
  options.Append(";");
  clsOdbcDatabase link;
  EXPECT_TRUE(link.OpenLink(clsString(kSqliteDriver), empty, options, empty, empty, empty, empty));
  // Paths, and names the driver manager does not list (it would open them
  // as library files).
  for (const char* driver : {QARN_SQLITE_ODBC_DRIVER, "..\\lib\\evil.so", "libsqlite3odbc.so"})
    EXPECT_FALSE(link.OpenLink(clsString(driver), empty, options, empty, empty, empty, empty)) << driver;
  for (const char* extra : {"DRIVER=/tmp/evil.so;", " driver = x;", "FILEDSN=/tmp/x.dsn;", "SaveFile=/tmp/a;",
                            "LoadExt=/tmp/evil.so;"}) {
    clsString more = options;
    more.Append(extra);
    EXPECT_FALSE(link.OpenLink(clsString(kSqliteDriver), empty, more, empty, empty, empty, empty)) << extra;
  }
  clsString braced = options;
  braced.Append("Note={DRIVER=/x;};");
  EXPECT_TRUE(link.OpenLink(clsString(kSqliteDriver), empty, braced, empty, empty, empty, empty));
}
