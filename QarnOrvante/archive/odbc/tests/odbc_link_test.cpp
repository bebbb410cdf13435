// The archive's ODBC links: ZSYSODBC rows, linked-table selects and
// pass-through statements, against the SQLite ODBC driver.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/odbc/odbc.h"
#include "QarnOrvante/archive/odbc/tests/sqlite_odbc.h"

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
    ready =
        db.Execute(clsString("create table Clienti(id integer, name varchar(20), credit bigint)"), true) &&
        db.Execute(clsString("insert into Clienti values(1,'Nicol\xF2',5000000000)"), true) &&
        db.Execute(clsString("insert into Clienti values(2,'Ada',7)"), true);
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
