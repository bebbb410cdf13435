// The archive's ODBC links: ZSYSODBC rows, linked-table selects and
// pass-through statements, against the SQLite ODBC driver.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/odbc/odbc.h"
#include "QarnOrvante/archive/odbc/tests/sqlite_odbc.h"
#include "QarnOrvante/record/row.h"

using orvante::clsArchivio;
using orvante::clsRowSet;
using qarnbase::clsString;
using qarnbase::test::C;
using qarnbase::test::S;

namespace {

// An archive with a ZSYSODBC table and a linked table "Customers" whose
// link "Sales" names a fresh SQLite database holding two customers.
struct LinkedArchive {
  LinkedArchive() {
    archive.Clear();  // the test makes its own ZSYSODBC
    kvodbc::InstallOdbcLinks();
    if (!RegisterSqliteDriver()) return;
    odbc = AddTable("ZSYSODBC", "idODBC,Name,Driver,Server,Options,DSN,User,Password,Database,Status",
                    "LTTTTTTTTL");
    customers = AddTable("Customers", "id,name,credit", "LTU");
    customers->GetTableInfo().ExternalDB = "Sales";
    customers->GetTableInfo().TableName = "Clienti";
    kvodbc::clsOdbcDatabase db;
    if (!db.Connect(clsString(kSqliteDriver), clsString(), Options(), clsString(), clsString(), clsString(),
                    clsString()))
      return;
    ready = db.Execute(clsString("create table Clienti(id integer, name varchar(20), credit bigint)"),
                       /*commit=*/true) &&
            db.Execute(clsString("insert into Clienti values(1,'Nicol\xF2',5000000000)"), /*commit=*/true) &&
            db.Execute(clsString("insert into Clienti values(2,'Ada',7)"), /*commit=*/true);
  }
  clsRowSet* AddTable(const char* name, const char* fields, const char* types) {
    auto set = std::make_unique<clsRowSet>(&archive);
    set->GetTableInfo() = orvante::clsTableInfo(set.get(), name, fields, types);
    clsRowSet* made = set.get();
    if (archive.RegisterRowSet(clsString(name), made, 0) < 0) return nullptr;
    set.release();
    return made;
  }
  clsString Options() {
    clsString options("Database=");
    options.Append(C(dir.Path("sales.db")));
    options.Append(";");
    return options;
  }
  // A ZSYSODBC row; its index.
  int AddLink(const char* name, const char* driver) {
    const int row = odbc->NewDataRow();
    odbc->SetTextField("Name", clsString(name), row);
    odbc->SetTextField("Driver", clsString(driver), row);
    odbc->SetTextField("Options", Options(), row);
    odbc->SetTextField("Password", clsString("secret"), row);
    return row;
  }
  std::vector<std::string> Select(const char* fields, const char* where) {
    qarnbase::clsStrings names;
    names.AddDelimitedText(clsString(fields), ',');
    std::vector<std::string> rows;
    const bool ok = orvante::SelectLinkedRows(
        archive, *customers, names, clsString(), clsString(where),
        [&](const qarnbase::clsCStrings& values) { rows.push_back(S(values.GetText(clsString("|")))); });
    if (!ok) rows.push_back("<failed>");
    return rows;
  }

  // The rows of a statement run through the archive, each row's column
  // texts joined by '|'; "<failed>" when the statement fails.
  std::vector<std::string> Sql(const char* statement) {
    const int q = archive.SqlQuery(clsString(statement), 0, clsString());
    if (q < 0) return {"<failed>"};
    std::vector<std::string> rows;
    const clsRowSet* result = archive.GetQuery(q);
    for (int row = 0; row < result->GetRowCount(); ++row) {
      std::string text;
      for (int c = 0; c < result->GetColCount(); ++c)
        text += (c ? "|" : "") + S(result->GetTextField(c, row));
      rows.push_back(text);
    }
    archive.SqlClose(q);
    return rows;
  }

  qarnbase::test::TempDir dir{"odbc_link_test"};
  clsArchivio archive;
  clsRowSet* odbc = nullptr;
  clsRowSet* customers = nullptr;
  bool ready = false;
};

#define REQUIRE_LINKED(a)                                                              \
  if (!RegisterSqliteDriver()) GTEST_SKIP() << "the SQLite ODBC driver was not found"; \
  ASSERT_TRUE((a).ready)

}  // namespace

TEST(OdbcLink, RowsThatConnectAreLinkedByNameWithStatus) {
  LinkedArchive a;
  REQUIRE_LINKED(a);
  const int good = a.AddLink("Sales", kSqliteDriver);
  const int bad = a.AddLink("Archive", "NoSuchDriver");
  const int path = a.AddLink("Evil", QARN_SQLITE_ODBC_DRIVER);  // a library path, refused
  EXPECT_FALSE(a.archive.GetModified());
  ASSERT_TRUE(a.archive.LinkODBC());
  EXPECT_TRUE(a.archive.GetModified());
  EXPECT_EQ(a.odbc->GetIntField("Status", good), 1);
  EXPECT_EQ(a.odbc->GetIntField("Status", bad), 0);
  EXPECT_EQ(a.odbc->GetIntField("Status", path), 0);
  orvante::clsOdbcLink* first = a.archive.FindODBC(clsString("sales"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(a.archive.FindODBC(clsString("Archive")), nullptr);
  EXPECT_EQ(a.archive.FindODBC(clsString("Evil")), nullptr);

  // Linking again closes the old link and keeps it under BAD_DB_0.
  ASSERT_TRUE(a.archive.LinkODBC());
  EXPECT_EQ(a.archive.FindODBC(clsString("BAD_DB_0")), first);
  orvante::clsOdbcLink* second = a.archive.FindODBC(clsString("Sales"));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);

  // A row named like a retired key reaches its own, live link.
  a.odbc->SetTextField("Name", clsString("BAD_DB_0"), good);
  ASSERT_TRUE(a.archive.LinkODBC());
  orvante::clsOdbcLink* named = a.archive.FindODBC(clsString("bad_db_0"));
  EXPECT_NE(named, first);
  EXPECT_NE(named, second);
  EXPECT_NE(named, nullptr);
}

TEST(OdbcLink, LoadLinksOnlyWhenAsked) {
  LinkedArchive a;
  REQUIRE_LINKED(a);
  a.AddLink("Sales", kSqliteDriver);
  EXPECT_FALSE(a.archive.LinkAfterLoad());
  EXPECT_EQ(a.archive.FindODBC(clsString("Sales")), nullptr);
  a.archive.SetLinkOdbcOnLoad(true);
  EXPECT_TRUE(a.archive.LinkAfterLoad());
  EXPECT_NE(a.archive.FindODBC(clsString("Sales")), nullptr);
}

TEST(OdbcLink, NoBackendOrNoRowsMakesNoLinks) {
  clsArchivio archive;  // its ZSYSODBC is empty
  const bool modified = archive.GetModified();
  EXPECT_FALSE(archive.LinkODBC());
  EXPECT_EQ(modified, archive.GetModified());
  orvante::SetOdbcLinkFactory(nullptr);
  LinkedArchive a;  // installs the backend again
  orvante::SetOdbcLinkFactory(nullptr);
  a.AddLink("Sales", kSqliteDriver);
  EXPECT_FALSE(a.archive.LinkODBC());
  kvodbc::InstallOdbcLinks();
}

TEST(OdbcLink, LinkedTableSelects) {
  LinkedArchive a;
  REQUIRE_LINKED(a);
  EXPECT_EQ(a.Select("id,name", ""), std::vector<std::string>{"<failed>"});  // not linked yet
  a.AddLink("Sales", kSqliteDriver);
  ASSERT_TRUE(a.archive.LinkODBC());
  EXPECT_EQ(S(orvante::LinkedSelectStatement(*a.customers, clsString("select x"), clsString("id>1"))),
            "select id,name,credit from Clienti where id>1");
  // Result columns in any order, a 64-bit value, accented text, a name the
  // table lacks left empty.
  EXPECT_EQ(a.Select("credit,name,nothing", ""),
            (std::vector<std::string>{"5000000000|Nicol\xF2|", "7|Ada|"}));
  EXPECT_EQ(a.Select("id", "id>1"), std::vector<std::string>{"2"});
  // OriginalQuery sends the statement as written.
  a.customers->GetTableInfo().OriginalQuery = 1;
  qarnbase::clsStrings names;
  names.AddDelimitedText(clsString("id,name"), ',');
  std::vector<std::string> rows;
  EXPECT_TRUE(orvante::SelectLinkedRows(
      a.archive, *a.customers, names, clsString("select id,upper(name) from Clienti where id=2"), clsString(),
      [&](const qarnbase::clsCStrings& v) { rows.push_back(S(v.GetText("|"))); }));
  EXPECT_EQ(rows, std::vector<std::string>{"2|ADA"});
  a.customers->GetTableInfo().OriginalQuery = 0;
  EXPECT_EQ(a.Select("id", "nosuchcolumn=1"), std::vector<std::string>{"<failed>"});
}

TEST(OdbcLink, PassThroughStatementsReportTheLinksResult) {
  LinkedArchive a;
  REQUIRE_LINKED(a);
  a.AddLink("Sales", kSqliteDriver);
  ASSERT_TRUE(a.archive.LinkODBC());
  const clsString sales("Sales");
  EXPECT_EQ(
      orvante::PassToLink(a.archive, sales, clsString("insert into Clienti(id,name) values(3,'Zo\xEB')")), 1);
  EXPECT_EQ(orvante::PassToLink(a.archive, sales, clsString("update Clienti set credit=1 where id>=2")), 2);
  EXPECT_EQ(orvante::PassToLink(a.archive, sales, clsString("update Clienti set credit=1 where id=42")), 0);
  EXPECT_EQ(orvante::PassToLink(a.archive, sales, clsString("delete from Clienti where id=1")), 1);
  EXPECT_EQ(orvante::PassToLink(a.archive, sales, clsString("delete from Nowhere")), orvante::kOdbcFailed);
  EXPECT_EQ(orvante::PassToLink(a.archive, clsString("Other"), clsString("delete from Clienti")),
            orvante::kOdbcFailed);
  EXPECT_EQ(a.Select("id,name,credit", ""), (std::vector<std::string>{"2|Ada|1", "3|Zo\xEB|1"}));
}

TEST(OdbcLink, SqlSelectsOnALinkedTableReadTheLink) {
  LinkedArchive a;
  REQUIRE_LINKED(a);
  EXPECT_EQ(a.Sql("select * from Customers"), std::vector<std::string>{"<failed>"});  // no link yet
  a.AddLink("Sales", kSqliteDriver);
  ASSERT_TRUE(a.archive.LinkODBC());
  // The where clause goes to the link; the ordering is the engine's.
  EXPECT_EQ(a.Sql("select credit, name from Customers where id > 0 order by credit"),
            (std::vector<std::string>{"7|Ada", "5000000000|Nicol\xF2"}));
  EXPECT_EQ(a.Sql("select * from Customers where id=2"), std::vector<std::string>{"2|Ada|7"});
  const int q =
      a.archive.SqlQuery(clsString("select credit from Customers order by credit desc"), 0, clsString());
  ASSERT_GE(q, 0);
  clsRowSet* result = a.archive.GetQuery(q);
  EXPECT_EQ(result->GetU64Field(0, 0), 5000000000ULL);  // beyond 32 bits
  EXPECT_EQ(result->Reload(), 2);
  a.archive.SqlClose(q);
  // A statement the link refuses, and a linked table without a link.
  EXPECT_EQ(a.Sql("select * from Customers where nosuchcolumn=1"), std::vector<std::string>{"<failed>"});
  clsRowSet* orders = a.AddTable("Orders", "id", "L");
  orders->GetTableInfo().ExternalDB = "Nowhere";
  EXPECT_EQ(a.Sql("select * from Orders"), std::vector<std::string>{"<failed>"});
}

TEST(OdbcLink, SqlStatementsOnALinkedTableReportTheLinksResult) {
  LinkedArchive a;
  REQUIRE_LINKED(a);
  // Named as in the linked database: statements go there as written.
  a.AddTable("Clienti", "id,name,credit", "LTU")->GetTableInfo().ExternalDB = "Sales";
  auto run = [&](const char* statement) { return a.archive.SqlExecute(clsString(statement), 0); };
  EXPECT_FALSE(run("insert into Clienti(id,name) values(3,'x')"));  // not linked yet
  a.AddLink("Sales", kSqliteDriver);
  ASSERT_TRUE(a.archive.LinkODBC());
  EXPECT_TRUE(run("insert into Clienti(id,name) values(3,'Zo\xEB')"));
  EXPECT_TRUE(run("update Clienti set credit=1 where id>=2"));
  EXPECT_TRUE(run("update Clienti set credit=5 where id=42"));  // no row matches: it still ran
  EXPECT_TRUE(run("delete from Clienti where id=1"));
  EXPECT_TRUE(run("delete from Clienti where id=42"));
  EXPECT_FALSE(run("update Clienti set nosuchcolumn=1"));
  EXPECT_FALSE(run("insert into Clienti(id,nosuchcolumn) values(9,9)"));
  EXPECT_FALSE(run("delete from Clienti where nosuchcolumn=1"));
  // The row form the archive's own record inserts use.
  clsRowSet rows(&a.archive);
  EXPECT_EQ(rows.Insert(clsString("Clienti"), clsString("id,name"), clsString("4,'Eva'")), 1);
  EXPECT_EQ(rows.Insert(clsString("Clienti"), clsString("id,nosuchcolumn"), clsString("5,1")), -1);
  EXPECT_EQ(a.Sql("select id,name,credit from Customers order by id"),
            (std::vector<std::string>{"2|Ada|1", "3|Zo\xEB|1", "4|Eva|0"}));
}

TEST(OdbcLink, LoadedArchiveLinksOnlyWhenAsked) {
  if (!RegisterSqliteDriver()) GTEST_SKIP() << "the SQLite ODBC driver was not found";
  kvodbc::InstallOdbcLinks();
  qarnbase::test::TempDir dir("odbc_load_test");
  const clsString path = C(dir.Path("linked.qrn"));
  {
    clsArchivio archive;
    clsRowSet* odbc = archive.FindRowSet(clsString("ZSYSODBC"));
    ASSERT_NE(odbc, nullptr);
    const int row = odbc->NewDataRow();
    odbc->SetTextField("Name", clsString("Sales"), row);
    odbc->SetTextField("Driver", clsString(kSqliteDriver), row);
    odbc->SetTextField("Options", C("Database=" + dir.Path("sales.db") + ";"), row);
    ASSERT_TRUE(archive.SaveAs(path, 1, 0, false, false, false, clsString()));
  }
  for (bool link : {false, true}) {
    SCOPED_TRACE(link);
    clsArchivio archive;
    archive.SetLinkOdbcOnLoad(link);
    ASSERT_EQ(archive.LoadArchive(path, nullptr), 1);
    EXPECT_EQ(archive.FindODBC(clsString("Sales")) != nullptr, link);
    EXPECT_EQ(archive.FindRowSet(clsString("ZSYSODBC"))->GetIntField("Status", 0), link ? 1 : 0);
    EXPECT_EQ(archive.GetModified(), link);  // linking writes Status
  }
}

TEST(OdbcLink, PasswordsStayOutOfSentRowsAndLogs) {
  LinkedArchive a;
  REQUIRE_LINKED(a);
  a.AddLink("Sales", kSqliteDriver);  // password "secret"
  a.AddTable("Keys", "Name", "T")->NewDataRow();
  a.archive.SetLogFolder(C(a.dir.String()));
  a.archive.SetDebugLog(clsArchivio::kLogQueries | clsArchivio::kLogFormulas);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(a.archive.LinkODBC());
  EXPECT_TRUE(
      a.archive.SqlExecute(clsString("update ZSYSODBC set Password='secret2' where Name='Sales'"), 0));
  EXPECT_TRUE(
      a.archive.SqlExecute(clsString("insert into ZSYSODBC(Name,Password) values('X','secret3')"), 0));
  EXPECT_EQ(a.Sql("select * from Customers where nosuchcolumn=1"), std::vector<std::string>{"<failed>"});
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(a.archive.GetDebugLog(), clsArchivio::kLogQueries | clsArchivio::kLogFormulas);
  EXPECT_EQ(S(a.odbc->GetTextField("Password", 0)), "secret2");
  const std::string log = S(a.archive.GetLogLines().GetText(clsString("\n")));
  EXPECT_NE(log.find("update ZSYSODBC"), std::string::npos) << log;
  for (const std::string& text : {log, console, a.dir.Read("orvante_log.txt")})
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;

  // Every set that shows the column: the table, a select, a named query
  // over it, a join; nothing else.
  const int named = a.archive.SqlQuery(clsString("select Name,Password from ZSYSODBC"), 0, clsString("Q"));
  ASSERT_GE(named, 0);
  struct Case {
    const char* statement;
    int column;
    bool password;
  } cases[] = {
      {"select Password,Name from ZSYSODBC", 0, true},
      {"select Password,Name from ZSYSODBC", 1, false},
      {"select Password from Q", 0, true},
      {"select * from ZSYSODBC left join Keys on ZSYSODBC.Name=Keys.Name", 7, true},
      {"select * from Customers", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const int q = a.archive.SqlQuery(clsString(c.statement), 0, clsString());
    ASSERT_GE(q, 0);
    EXPECT_EQ(orvante::IsOdbcPasswordColumn(*a.archive.GetQuery(q), c.column), c.password);
    a.archive.SqlClose(q);
  }
  EXPECT_TRUE(orvante::IsOdbcPasswordColumn(*a.odbc, a.odbc->GetFieldIndex(clsString("Password"))));
  EXPECT_FALSE(orvante::IsOdbcPasswordColumn(*a.odbc, 99));

  // A copy of a row about to be sent loses the password; the table keeps it.
  const clsRowSet* q = a.archive.GetQuery(named);
  orvante::clsRowData copy(const_cast<clsRowSet*>(q), /*createFields=*/true);
  ASSERT_TRUE(copy.CopyFrom(q->GetRow(0), 0, false));
  EXPECT_EQ(orvante::BlankOdbcPasswords(*q, copy), 1);
  EXPECT_EQ(S(copy.GetField(0)->AsString(0)), "Sales");
  EXPECT_EQ(S(copy.GetField(1)->AsString(0)), "");
  EXPECT_EQ(S(a.odbc->GetTextField("Password", 0)), "secret2");
}
