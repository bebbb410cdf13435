#include "QarnOrvante/archive/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QarnBase/check.h"
#include "QarnBase/exception.h"
#include "QarnBase/tests/test_support.h"
#include "QarnBase/variant.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"

using orvante::clsArchivio;
using orvante::clsRowSet;
using orvante::clsUser;
using qarnbase::clsString;
using qarnbase::test::S;

namespace {

TEST(Archive, ObjectCounter) {
  clsArchivio archive;
  // The system tables and their rows have drawn ids already.
  const int c = archive.GetNextIdCounter();
  EXPECT_LT(1, c);
  EXPECT_EQ(c + 1, archive.NextId());
  EXPECT_EQ(c + 2, archive.NextId());
  for (int i = 0; i < 4; ++i) archive.NextId();  // counter c + 6
  EXPECT_FALSE(archive.RaiseNextId(c + 4));
  EXPECT_FALSE(archive.RaiseNextId(c + 6));
  EXPECT_EQ(c + 6, archive.GetNextIdCounter());
  EXPECT_TRUE(archive.RaiseNextId(c + 8));
  EXPECT_EQ(c + 9, archive.NextId());
  // A row set and its rows draw from the same counter.
  clsRowSet set(&archive);
  EXPECT_EQ(c + 10, set.GetTableId());
  EXPECT_EQ(c + 11, set.NextId());
}

// The counter stops at the largest int: a new row or result is refused with
// an error rather than given a negative id or one handed out before.
TEST(Archive, ObjectCounterStopsAtTheLargestId) {
  clsArchivio archive;
  clsRowSet* options = archive.FindRowSet("ZSYSOPTIONS");
  ASSERT_NE(nullptr, options);
  const int rows = options->GetRowCount();
  EXPECT_TRUE(archive.RaiseNextId(0x7FFFFFFE));
  EXPECT_EQ(0x7FFFFFFF, archive.NextId());
  try {
    archive.NextId();
    ADD_FAILURE() << "an id past the largest one";
  } catch (const qarnbase::clsException& e) {
    EXPECT_NE(nullptr, std::strstr(e.what(), "Object ids used up")) << e.what();
  }
  EXPECT_EQ(0x7FFFFFFF, archive.GetNextIdCounter());
  EXPECT_THROW(options->NewDataRow(false), qarnbase::clsException);
  EXPECT_EQ(-1, archive.SqlQuery("select * from ZSYSOPTIONS", 0, clsString()));
  EXPECT_FALSE(archive.SqlExecute("insert into ZSYSOPTIONS(Name) values('x')", 0));
  EXPECT_EQ(rows, options->GetRowCount());
  // Ids compare as the file's unsigned values: one read as 0x80000000 lies
  // above every smaller id, and nothing is handed out after it either.
  EXPECT_TRUE(archive.RaiseNextId(static_cast<int>(0x80000000u)));
  EXPECT_FALSE(archive.RaiseNextId(10));
  EXPECT_THROW(archive.NextId(), qarnbase::clsException);
}

TEST(Archive, IdentifierAndBookkeeping) {
  clsArchivio archive;
  EXPECT_EQ(0u, archive.GetArchiveId() & 0x80008000u);
  EXPECT_EQ(8, archive.GetArchiveIdText().Length());
  archive.SetArchiveId(0xABCu);
  EXPECT_STREQ("00000ABC", archive.GetArchiveIdText().c_str());
  EXPECT_EQ(37, archive.GetOrvanteRelease());
  clsString build;
  archive.SetUserRelease(4);
  EXPECT_EQ(4, archive.GetUserRelease(build));
  EXPECT_EQ(20, build.Length());  // "Mmm dd yyyy hh:mm:ss"
  archive.AddDeletedObject(12);
  EXPECT_EQ(1, archive.GetDeletedObjects().Count());
  archive.CleanDeletedObjectsList();
  EXPECT_EQ(0, archive.GetDeletedObjects().Count());
  EXPECT_STREQ("\n", archive.GetArraySeparator().c_str());
  archive.SetKey(77);
  EXPECT_EQ(1, archive.GetKeyFlag());
  archive.SetKey(0);
  EXPECT_EQ(0, archive.GetKeyFlag());
}

TEST(Archive, SessionsAndRemoval) {
  clsArchivio archive;
  ASSERT_EQ(2, archive.GetUserCount());
  EXPECT_EQ(archive.GetUser(0), archive.GetBaseUser());
  EXPECT_EQ(archive.GetUser(1), archive.GetCurrentUser());
  EXPECT_EQ(1, archive.GetCurrentUser()->GetUserNumber());

  EXPECT_EQ(2, archive.Login());
  EXPECT_EQ(archive.GetUser(2), archive.GetCurrentUser());
  EXPECT_FALSE(archive.SetUserId(7));
  EXPECT_EQ(nullptr, archive.GetCurrentUser());
  EXPECT_TRUE(archive.SetUserId(1));

  EXPECT_FALSE(archive.RemoveUser(-1));
  EXPECT_FALSE(archive.RemoveUser(0));  // the base session stays
  EXPECT_FALSE(archive.RemoveUser(9));  // nothing there is no success
  EXPECT_TRUE(archive.RemoveUser(1));   // the current one: none current now
  EXPECT_EQ(nullptr, archive.GetCurrentUser());
  EXPECT_EQ(3, archive.GetUserCount());  // its slot stays, positions hold
  EXPECT_NE(nullptr, archive.GetUser(2));
  EXPECT_FALSE(archive.SetUserId(1));

  EXPECT_EQ(3, archive.Login());
  EXPECT_TRUE(archive.RemoveUser(-2));
  EXPECT_EQ(1, archive.GetUserCount());
  EXPECT_EQ(nullptr, archive.GetCurrentUser());
  EXPECT_NE(nullptr, archive.GetBaseUser());
  EXPECT_EQ(nullptr, archive.FindRowSet(clsString("anything")));
  EXPECT_TRUE(archive.SetUserId(0));

  archive.Reset();
  EXPECT_EQ(2, archive.GetUserCount());
  EXPECT_EQ(archive.GetUser(1), archive.GetCurrentUser());
}

// A table of the archive registered in the base session under name.
clsRowSet* AddTable(clsArchivio& archive, const char* name, int rows = 0) {
  auto set = std::make_unique<clsRowSet>(&archive);
  set->GetTableInfo() = orvante::clsTableInfo(set.get(), name, "n", "L");
  for (int i = 0; i < rows; ++i) set->NewRow();
  clsRowSet* made = set.get();
  if (archive.RegisterRowSet(clsString(name), made, 0) < 0) return nullptr;
  set.release();
  return made;
}

// A query result over table opened in the current session; its index.
int OpenResult(clsArchivio& archive, clsRowSet* table, const char* name = nullptr, int mode = 0) {
  auto set = std::make_unique<clsRowSet>(&archive);
  set->SetParent(table, qarnbase::clsCInts());
  const int index =
      name ? archive.RegisterRowSet(clsString(name), set.get(), mode) : archive.AddRowSet(set.get());
  if (index < 0) return -1;
  set.release();
  const int query = archive.OpenQuery(index);
  EXPECT_GE(query, 0);
  return query;
}

TEST(Archive, RegistryFindsByNameIgnoringCaseAndSortsFolded) {
  clsArchivio archive;
  archive.Clear();  // no system tables: the test counts its own
  // More than five names, so look-ups halve a sorted registry.
  const std::vector<const char*> names = {"_tail", "beta", "Zeta", "alpha", "Gamma", "delta", "Omega"};
  for (const char* name : names) ASSERT_NE(nullptr, AddTable(archive, name));
  for (const char* name : names) {
    clsRowSet* found = archive.FindRowSet(clsString(name).Upper());
    ASSERT_NE(nullptr, found) << name;
    EXPECT_EQ(S(clsString(name)), S(found->GetName()));
  }
  // Letters fold to upper case before comparing, so '_' (after 'Z') sorts
  // behind every letter.
  std::vector<std::string> order;
  const orvante::clsNamedRowSets& registry = archive.GetBaseUser()->GetRowSets();
  for (int i = 0; i < registry.Count(); ++i) order.push_back(S(registry.GetKeyText(i)));
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "delta", "Gamma", "Omega", "Zeta", "_tail"}), order);

  EXPECT_EQ(nullptr, archive.FindRowSet(clsString("")));
  EXPECT_EQ(nullptr, archive.FindRowSet(clsString("\r\r")));
  EXPECT_EQ(nullptr, archive.FindRowSet(clsString("missing")));
  EXPECT_EQ(0, archive.GetTableId(clsString("missing")));
  EXPECT_EQ(-1, archive.NewAutoincValue(clsString("missing")));
  EXPECT_EQ(1, archive.NewAutoincValue(clsString("ALPHA")));

  // An existing name keeps its entry; the newcomer still joins the list.
  auto twin = std::make_unique<clsRowSet>(&archive);
  const int index = archive.RegisterRowSet(clsString("BETA"), twin.get(), 0);
  ASSERT_GE(index, 0);
  clsRowSet* twinSet = twin.release();
  EXPECT_NE(twinSet, archive.FindRowSet(clsString("beta")));
  EXPECT_EQ(twinSet, archive.FindRowSetById(twinSet->GetTableId()));
  EXPECT_EQ(nullptr, archive.FindRowSetById(0));

  // A table of the current session hides the base session's.
  auto mine = std::make_unique<clsRowSet>(&archive);
  ASSERT_GE(archive.RegisterRowSet(clsString("alpha"), mine.get(), 2), 0);
  clsRowSet* mineSet = mine.release();
  orvante::clsNamedRowSets* where = nullptr;
  EXPECT_EQ(mineSet, archive.FindRowSet(clsString("Alpha"), &where, false));
  EXPECT_EQ(&archive.GetCurrentUser()->GetRowSets(), where);
  EXPECT_EQ(nullptr, archive.FindRowSet(clsString("beta"), &where, true));
  EXPECT_EQ(nullptr, where);
}

TEST(Archive, StatisticsCountTablesAndRowSlots) {
  clsArchivio archive;
  archive.Clear();  // no system tables: the test counts its own
  EXPECT_EQ(0, archive.GetStatistic(0));
  clsRowSet* a = AddTable(archive, "A", 3);
  AddTable(archive, "B", 2);
  a->RemoveRow(1);  // an empty slot still counts
  EXPECT_EQ(2, archive.GetStatistic(0));
  EXPECT_EQ(5, archive.GetStatistic(1));
  EXPECT_EQ(0, archive.GetStatistic(2));
  archive.RemoveUser(-2);
  archive.ClearSessions();
  EXPECT_EQ(0, archive.GetStatistic(0));
}

TEST(Archive, QueryIdsAreNeverReusedAndNeverReachATable) {
  clsArchivio archive;
  archive.Clear();  // no system tables: the test counts its own
  clsRowSet* table = AddTable(archive, "T", 2);
  const int tableIndex = 0;
  ASSERT_EQ(table, archive.GetRowSet(tableIndex));
  EXPECT_EQ(nullptr, archive.GetQuery(tableIndex));
  EXPECT_FALSE(archive.SqlClose(tableIndex));  // a table is no query result
  EXPECT_EQ(table, archive.FindRowSet(clsString("T")));

  const int first = OpenResult(archive, table);
  const int second = OpenResult(archive, table);
  EXPECT_EQ(1, first);
  EXPECT_EQ(2, second);
  EXPECT_NE(nullptr, archive.GetQuery(second));
  EXPECT_EQ(2, archive.GetCurrentUser()->GetOpenQueries().Count());

  // Closing the last position lets the next query take it again, under a
  // new id: the closed one names nothing. A hole in the middle stays.
  EXPECT_TRUE(archive.SqlClose(second));
  EXPECT_FALSE(archive.SqlClose(second));
  const int again = OpenResult(archive, table);
  EXPECT_NE(second, again);
  EXPECT_EQ(table, archive.GetRowSet(2)->GetParent());
  EXPECT_EQ(nullptr, archive.GetQuery(second));
  EXPECT_NE(nullptr, archive.GetQuery(again));
  EXPECT_FALSE(archive.SqlClose(second));
  EXPECT_NE(nullptr, archive.GetQuery(again));
  EXPECT_TRUE(archive.SqlClose(first));
  EXPECT_EQ(3, OpenResult(archive, table));
  EXPECT_EQ(nullptr, archive.GetQuery(first));

  // After Clear the old ids name nothing, neither a new table nor a new
  // query standing at the same position.
  archive.Clear();
  clsRowSet* other = AddTable(archive, "Other", 1);
  AddTable(archive, "More", 1);
  ASSERT_EQ(other, archive.GetRowSet(0));
  const int fresh = OpenResult(archive, other);
  ASSERT_NE(nullptr, archive.GetRowSet(2));
  for (int stale : {1, 2, 3, again}) {
    EXPECT_EQ(nullptr, archive.GetQuery(stale)) << stale;
    EXPECT_FALSE(archive.SqlClose(stale)) << stale;
  }
  EXPECT_NE(nullptr, archive.GetQuery(fresh));
  EXPECT_EQ(3, archive.GetRowSetCount());

  // A position whose ids are spent is passed over for good.
  EXPECT_TRUE(archive.SqlClose(fresh));
  int last = -1;
  for (int used = 3; used < clsArchivio::kQueryUsesPerSlot; ++used) {  // three uses made above
    last = OpenResult(archive, other);
    ASSERT_EQ(2, clsArchivio::QuerySlot(last));
    if (used + 1 < clsArchivio::kQueryUsesPerSlot) ASSERT_TRUE(archive.SqlClose(last));
  }
  EXPECT_TRUE(archive.SqlClose(last));
  const int moved = OpenResult(archive, other);
  EXPECT_EQ(3, clsArchivio::QuerySlot(moved));
  EXPECT_NE(3, moved);  // the slot's first id went to a query before the Clear
  EXPECT_EQ(nullptr, archive.GetRowSet(2));
  EXPECT_EQ(nullptr, archive.GetQuery(last));
}

TEST(Archive, SessionsCloseTheirQueriesAndRegistriesForgetClosedResults) {
  clsArchivio archive;
  archive.Clear();  // no system tables: the test counts its own
  clsRowSet* table = AddTable(archive, "T", 1);
  ASSERT_EQ(2, archive.Login());
  const int mine = OpenResult(archive, table);
  const int named = OpenResult(archive, table, "Saved", 0);  // in the base registry
  ASSERT_EQ(named, 2);
  EXPECT_NE(nullptr, archive.FindRowSet(clsString("saved")));

  // The session's end closes both; the name must not outlive the result.
  EXPECT_TRUE(archive.RemoveUser(2));
  EXPECT_EQ(nullptr, archive.GetQuery(mine));
  EXPECT_EQ(nullptr, archive.GetQuery(named));
  ASSERT_TRUE(archive.SetUserId(1));
  EXPECT_EQ(nullptr, archive.FindRowSet(clsString("saved")));
  EXPECT_EQ(1, archive.GetRowSetCount());

  // RemoveQuery of an index the session did not open changes nothing.
  clsUser* user = archive.GetCurrentUser();
  const int index = OpenResult(archive, table);
  EXPECT_FALSE(user->RemoveQuery(index + 5));
  EXPECT_EQ(1, user->GetOpenQueries().Count());
  EXPECT_TRUE(user->RemoveQuery(index));
  EXPECT_EQ(0, user->GetOpenQueries().Count());

  // A result closed by another session is gone from its opener's list too,
  // so the opener's end cannot close whoever holds the index next.
  const int shared = OpenResult(archive, table);
  ASSERT_TRUE(archive.SetUserId(0));
  EXPECT_TRUE(archive.SqlClose(shared));
  EXPECT_EQ(0, archive.GetUser(1)->GetOpenQueries().Count());
}

TEST(Archive, SessionsKeepTheirOwnVariables) {
  clsArchivio archive;
  ASSERT_TRUE(archive.GetCurrentUser()->AddVariable(clsString("mine=1")));
  EXPECT_EQ("2", S(archive.SolveText(clsString("mine+1"), false, false)));
  ASSERT_TRUE(archive.SetUserId(0));
  EXPECT_EQ("", S(archive.SolveText(clsString("mine+1"), false, false)));
  clsString text;
  EXPECT_EQ(4, archive.GetCurrentUser()->GetError(text));
  EXPECT_EQ("Unknown variable: mine+1", S(text));
}

// ----- Log -----

TEST(ArchiveDeathTest, RegistryChecksSeeEachWayItCanBreak) {
  if (!qarnbase::kChecksOn) GTEST_SKIP() << "checks are compiled away";
  clsArchivio archive;
  archive.CheckLoaded();
  // A session listing a query index that names no open result.
  EXPECT_DEATH(
      {
        archive.GetCurrentUser()->AddQuery(archive.GetRowSetCount() + 5);
        archive.CheckInvariants();
      },
      "GetQuery");
  // A registry flagged sorted whose keys are out of order: finding by
  // halving would miss tables.
  EXPECT_DEATH(
      {
        orvante::clsNamedRowSets& registry = archive.GetBaseUser()->GetRowSets();
        registry.Sort();
        registry.GetKey(0)->Assign(qarnbase::clsVariantString(clsString("ZZZZ")));
        archive.CheckInvariants();
      },
      "CompareNodes");
  // Two open sets with one id: a set made by another archive whose counter
  // stood where this one's does.
  clsArchivio other;
  ASSERT_EQ(other.GetNextIdCounter(), archive.GetNextIdCounter());
  EXPECT_DEATH(
      {
        archive.AddRowSet(new clsRowSet(&archive));
        archive.AddRowSet(new clsRowSet(&other));
        archive.CheckInvariants();
      },
      "ids.insert");
  // After a load every stored table is registered once...
  EXPECT_DEATH(
      {
        archive.GetBaseUser()->GetRowSets().Add(clsString("ALIAS"), archive.FindRowSet("ZSYSOPTIONS"), true);
        archive.CheckLoaded();
      },
      "registered");
  // ...and the counter lies at or above every id.
  EXPECT_DEATH(
      {
        other.RaiseNextId(1 << 20);
        archive.RegisterRowSet(clsString("LATE"), new clsRowSet(&other), 4);
        archive.CheckLoaded();
      },
      "counter");
}

// Runs a test in a folder of its own as the process's current folder, so
// that a file written there by mistake is seen.
struct InEmptyCurrentFolder {
  InEmptyCurrentFolder() { std::filesystem::current_path(dir.Dir()); }
  ~InEmptyCurrentFolder() { std::filesystem::current_path(before); }
  bool Empty() const { return std::filesystem::is_empty(dir.Dir()); }
  std::filesystem::path before = std::filesystem::current_path();
  qarnbase::test::TempDir dir{"current_folder"};
};

TEST(ArchiveLog, KeepsTheLastHundredAndOneMessagesAndAppendsEveryOne) {
  qarnbase::test::TempDir dir("orvante_log");
  clsArchivio archive;
  archive.SetLogFolder(clsString(dir.String().c_str()));
  for (int i = 1; i <= 150; ++i) archive.Log(clsString("message ") + i);
  EXPECT_EQ(101, archive.GetLogLines().Count());
  EXPECT_EQ("message 50", S(archive.GetLogLines().GetValue(0)));
  std::string expected;
  for (int i = 1; i <= 150; ++i) expected += "message " + std::to_string(i) + "\r\n";
  EXPECT_EQ(expected, dir.Read("orvante_log.txt"));

  archive.Log(clsString("two\nlines"));  // written as it is
  const std::string text = dir.Read("orvante_log.txt");
  EXPECT_EQ(expected + "two\nlines\r\n", text);
  EXPECT_EQ(101, archive.GetLogLines().Count());
}

// A failing statement is logged by its start and its length: three of 30 MB
// once added 92 MB to the log, and each line kept them in memory too. (4 MB
// show it as well, in a tenth of the time.)
TEST(ArchiveLog, FailingHugeStatementsLeaveOnlyTheirStart) {
  qarnbase::test::TempDir dir("orvante_log");
  clsArchivio archive;
  archive.SetLogFolder(clsString(dir.String().c_str()));
  const std::string huge = "select * from Missing where Name='" + std::string(4 << 20, 'x') + "'";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(-1, archive.SqlQuery(clsString(huge.c_str()), 0, clsString()));
  const std::string text = dir.Read("orvante_log.txt");
  EXPECT_LT(text.size(), 3u * 1024);
  const std::string line = "The statement failed (the archive has no table Missing): " + huge;
  EXPECT_EQ(0u, text.find(line.substr(0, clsArchivio::kLogLineBytes) + "... (" + std::to_string(line.size()) +
                          " bytes)\r\n"))
      << text;
  EXPECT_LE(archive.GetLastFailure().Length(), clsArchivio::kLogLineBytes + 32);
  // A line at the bound is kept whole.
  archive.Log(clsString(std::string(clsArchivio::kLogLineBytes, 'y').c_str()));
  EXPECT_EQ(std::string(clsArchivio::kLogLineBytes, 'y'), S(archive.GetLogLines().GetValue(3)));
}

// Past its bound the log moves once to ".1" and starts anew, so the two
// parts take at most twice the bound.
TEST(ArchiveLog, RotatesOnceAtItsBound) {
  qarnbase::test::TempDir dir("orvante_log");
  clsArchivio archive;
  archive.SetLogFolder(clsString(dir.String().c_str()));
  archive.SetLogLimit(1000);
  for (int i = 0; i < 100; ++i)
    archive.Log(clsString(("line " + std::to_string(i) + std::string(40, '.')).c_str()));
  const std::string now = dir.Read("orvante_log.txt"), older = dir.Read("orvante_log.txt.1");
  EXPECT_LE(now.size(), 1000u);
  EXPECT_GT(older.size(), 1000u - 60);
  EXPECT_LE(older.size(), 1000u);
  EXPECT_NE(now.find("line 99."), std::string::npos);
  EXPECT_EQ(now.find("line 0."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("orvante_log.txt.2")));
  // A log exactly at its bound stays; the next line moves it.
  qarnbase::test::TempDir exact("orvante_log");
  clsArchivio other;
  other.SetLogFolder(clsString(exact.String().c_str()));
  other.SetLogLimit(30);
  for (const char* line : {"line 001", "line 002", "line 003"}) other.Log(clsString(line));
  EXPECT_EQ(30u, exact.Read("orvante_log.txt").size());
  EXPECT_FALSE(std::filesystem::exists(exact.Path("orvante_log.txt.1")));
  other.Log(clsString("line 004"));
  EXPECT_EQ("line 004\r\n", exact.Read("orvante_log.txt"));
  EXPECT_EQ(30u, exact.Read("orvante_log.txt.1").size());
  // One line over the bound alone still goes into a fresh log.
  archive.Log(clsString(std::string(2000, 'z').c_str()));
  EXPECT_EQ(0u, dir.Read("orvante_log.txt").find(std::string(clsArchivio::kLogLineBytes, 'z')));
}

// The log is where its owner put it, else beside the archive; never in the
// process's current folder.
TEST(ArchiveLog, LivesWhereItsOwnerSaysOrBesideTheArchive) {
  InEmptyCurrentFolder current;
  qarnbase::test::TempDir dir("orvante_log");
  clsArchivio archive;
  EXPECT_EQ("", S(archive.GetLogPath()));
  archive.Log(clsString("kept in memory"));
  EXPECT_EQ(1, archive.GetLogLines().Count());
  ASSERT_TRUE(archive.New(dir.LibPath("a.qrn"), clsString(), 0, false));
  EXPECT_EQ(dir.Path("orvante_log.txt"), S(archive.GetLogPath()));
  EXPECT_EQ(-1, archive.SqlQuery(clsString("select * from Nowhere"), 0, clsString()));
  EXPECT_NE(dir.Read("orvante_log.txt").find("Nowhere"), std::string::npos);
  archive.SetLogFile(clsString(dir.Path("server.log").c_str()));
  archive.Log(clsString("to the owner's log"));
  EXPECT_EQ("to the owner's log\r\n", dir.Read("server.log"));
  archive.SetLogFile(clsString("/nonexistent/folder/server.log"));
  archive.Log(clsString("still kept"));
  EXPECT_EQ("still kept", S(archive.GetLogLines().GetValue(archive.GetLogLines().Count() - 1)));
  EXPECT_TRUE(current.Empty());
}

TEST(ArchiveLog, FormulasWhenTheMaskAsks) {
  qarnbase::test::TempDir dir("orvante_log");
  clsArchivio archive;
  archive.SetLogFolder(clsString(dir.String().c_str()));
  EXPECT_EQ("3", S(archive.SolveText(clsString("1+2"), false, false)));
  EXPECT_EQ(0, archive.GetLogLines().Count());
  archive.SetDebugLog(clsArchivio::kLogFormulas);
  EXPECT_EQ("7", S(archive.SolveText(clsString("3+4"), false, true)));
  EXPECT_EQ("3+4\r\n", dir.Read("orvante_log.txt"));
  archive.RemoveUser(-2);
  EXPECT_EQ("", S(archive.SolveText(clsString("3+4"), false, false)));
}

TEST(ArchiveLog, PasswordsNeverReachTheLog) {
  struct Case {
    const char* message;
    const char* logged;
  };
  const Case cases[] = {
      {"insert into ZSYSODBC (Name,Pwd) values ('dsn','secret')", "insert into ZSYSODBC ***"},
      {"  UPDATE zsysodbc set Pwd='secret' where Name='x'", "  UPDATE zsysodbc ***"},
      {"delete from ZSysOdbc where Pwd='secret'", "delete from ZSysOdbc ***"},
      {"set option DB_PASSWORD=secret", "set option DB_PASSWORD=***"},
      {"SET OPTION password=", "SET OPTION password=***"},
      // Untouched: reads, other tables, names that only contain the word,
      // options without a password.
      {"select * from ZSYSODBC", "select * from ZSYSODBC"},
      {"insert into ZSYSODBCX values ('a')", "insert into ZSYSODBCX values ('a')"},
      {"update Clients set Name='ZSYSODBC'", "update Clients set Name='ZSYSODBC'"},
      {"insert into zsysodbc(Name,Pwd)values('dsn','x')", "insert into zsysodbc ***"},
      {"set option BACKUP_ON_SAVING=true", "set option BACKUP_ON_SAVING=true"},
      // Words parted by line breaks or tabs, as the engine still runs them,
      // and a statement whose kind the engine takes from its first letter.
      {"insert\r\ninto ZSYSODBC(Name,Pwd) values('dsn','secret')", "insert\r\ninto ZSYSODBC ***"},
      {"insert\tinto\tZSYSODBC(Name,Pwd) values('dsn','secret')", "insert\tinto\tZSYSODBC ***"},
      {"update\nZSYSODBC\nset Pwd='secret'", "update\nZSYSODBC ***"},
      {"ix insert into ZSYSODBC(Name,Pwd) values('dsn','secret')", "ix insert into ZSYSODBC ***"},
      {"set\toption\nDB_PASSWORD=secret", "set\toption\nDB_PASSWORD=***"},
      {"inserted rows", "inserted rows"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, S(orvante::RedactLogLine(clsString(c.message)))) << c.message;

  qarnbase::test::TempDir dir("orvante_log");
  clsArchivio archive;
  archive.SetLogFolder(clsString(dir.String().c_str()));
  archive.Log(clsString("set option SMTP_PASSWORD=hunter2"));
  EXPECT_EQ(std::string::npos, dir.Read("orvante_log.txt").find("hunter2"));

  // A statement over two lines runs, and its password stays out of the log.
  archive.SetDebugLog(clsArchivio::kLogQueries);
  ASSERT_TRUE(
      archive.SqlExecute(clsString("insert\r\ninto ZSYSODBC(Name,Password) values('dsn','hunter3')"), 0));
  EXPECT_EQ("hunter3", S(archive.FindRowSet("ZSYSODBC")->GetTextField("Password", 0)));
  EXPECT_EQ(std::string::npos, dir.Read("orvante_log.txt").find("hunter3"));
}

TEST(ArchiveLog, AFailedStatementIsLoggedWithItsReason) {
  qarnbase::test::TempDir dir("orvante_log");
  clsArchivio archive;
  archive.SetLogFolder(clsString(dir.String().c_str()));
  orvante::clsTableInfo info(/*owner=*/nullptr, "People", "Name,Born", "TD");
  ASSERT_EQ(1, archive.CreateTable(info));
  struct Case {
    const char* statement;
    const char* reason;
  };
  const Case cases[] = {
      {"create table T (a)", "the statements are select, insert, update and delete"},
      {"select * from Nope", "the archive has no table Nope"},
      {"select Name,Age from People", "the table People has no field Age"},
      {"select Name", "a select names its fields and its table"},
      {"insert into Nope (a) values (1)", "the archive has no table Nope"},
      {"insert into People values", "an insert reads: insert into TABLE (FIELDS) values (VALUES)"},
      {"update Nope set a=1", "the archive has no table Nope"},
      {"update People Name=1", "an update reads"},
      {"delete from Nope where a=1", "the archive has no table Nope"},
  };
  long failures = archive.GetFailureCount();
  for (const Case& c : cases) {
    EXPECT_EQ(-1, archive.SqlQuery(clsString(c.statement), 0, clsString())) << c.statement;
    EXPECT_EQ(++failures, archive.GetFailureCount()) << c.statement;
    const std::string line = S(archive.GetLastFailure());
    EXPECT_NE(std::string::npos, line.find(c.reason)) << line;
    EXPECT_NE(std::string::npos, line.find(c.statement)) << line;
    EXPECT_EQ(line, S(archive.GetLogLines().GetValue(archive.GetLogLines().Count() - 1)));
  }
  // A statement that runs logs nothing.
  EXPECT_GE(archive.SqlQuery(clsString("select * from People"), 0, clsString()), 0);
  EXPECT_EQ(failures, archive.GetFailureCount());
  // A failed statement on the table of ODBC passwords keeps them out, with
  // the reason that might quote them.
  EXPECT_EQ(-1, archive.SqlQuery(clsString("update ZSYSODBC set Status=1 where Password='hunter4' and ((("),
                                 0, clsString()));
  EXPECT_EQ(failures + 1, archive.GetFailureCount());
  EXPECT_EQ(std::string::npos, dir.Read("orvante_log.txt").find("hunter4"));
}

}  // namespace
