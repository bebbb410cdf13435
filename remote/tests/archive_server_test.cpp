// The archive server as an outside client meets it: raw packets, sessions
// bound to connections, what remote sessions may not do or see.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/address_checker.h"
#include "QarnBase/tests/heap_bytes.h"
#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/table_arguments.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"
#include "remote/remote_items.h"
#include "QarnOrvante/archive/component/login_users.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/loopback.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using qarnbase::test::C;
using qarnbase::test::S;
using test::RawClient;
using test::ServedArchive;

// A request of code with one text (or none) packed after it.
void Request(RawClient& c, int code, const char* text = nullptr, int tag = 0) {
  c.request.Clear();
  c.request.Pack_int(code);
  if (text) c.request.Pack_string(text);
  ASSERT_TRUE(c.Send(tag));
}

TEST(ArchiveServer, OnlyALoginIsAnsweredBeforeOneSucceeded) {
  ServedArchive served;
  // Serving an archive with users makes the hash an unknown name is checked
  // against before any login can come.
  EXPECT_TRUE(orvante::LoginDecoyReady());
  RawClient c(served.port);
  // Refused, with the reason, before a login and after a failed one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Request(c, kCommandConnected);
    ASSERT_TRUE(c.Reply());
    EXPECT_EQ(c.reply.UnPack_int(), kReplyRefused);
    clsString why;
    c.reply.UnPack_string(why);
    EXPECT_EQ(S(why), "the connection has not logged in: only Login is answered");
    if (attempt == 0) EXPECT_EQ(c.Login("anna", "wrong"), -1);
  }
  const int session = c.Login();
  ASSERT_GE(session, 0);
  EXPECT_EQ(c.reply.UserId, session);
  Request(c, kCommandConnected);
  ASSERT_TRUE(c.Reply());
  EXPECT_EQ(c.reply.UnPack_int(), 0);
  EXPECT_TRUE(c.reply.UnPack_bool());
  // The reply carries the connection's session, whatever the request said.
  EXPECT_EQ(c.reply.UserId, session);
}

// The check that the archive is connected, which a client makes right
// after its login, reads no table: it is answered while another request
// holds the archive (a long statement within its turn), so that a login
// beside one waits for one turn, not two.
TEST(ArchiveServer, TheConnectedCheckIsAnsweredWhileTheArchiveIsHeld) {
  ServedArchive served;
  RawClient c(served.port);
  ASSERT_GE(c.Login(), 0);
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    served.Locked([&] {
      held = true;
      test::WaitUntil([&] { return release.load(); }, std::chrono::seconds(60));
    });
  });
  bool answered = false;
  if (test::WaitUntil([&] { return held.load(); }, std::chrono::seconds(60))) {
    Request(c, kCommandConnected);
    answered = c.Reply(10000);
  }
  release = true;
  holder.join();
  ASSERT_TRUE(answered) << "the check waited for the archive";
  EXPECT_EQ(c.reply.UnPack_int(), 0);
  EXPECT_TRUE(c.reply.UnPack_bool());
}

// Every request is answered: one that names no operation or cannot be
// read is refused with the reason, the connection goes on, and the log
// records the first of them for the connection, not each.
TEST(ArchiveServer, EveryRequestIsAnsweredWithTheReasonWhenRefused) {
  qarnbase::test::TempDir dir;
  ServedArchive served(/*open=*/true);
  served.server.SetLogFile(dir.Path("server.log").c_str());
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
  served.archive.SqlExecute("insert into T (id,name) values (1,'anna')");
  RawClient c(served.port);
  ASSERT_GE(c.Login(), 0);
  const std::string unknown = "the request names no operation the server offers";
  struct Case {
    std::string what;
    std::function<void(clsTcpPacket&)> pack;
    std::string reason;
  };
  std::vector<Case> cases;
  // No command, the reserved codes, codes outside the table.
  for (int code : {0, 1, 4, 9, 11, kCommandCount, -5})
    cases.push_back({"code " + std::to_string(code), [code](clsTcpPacket& p) { p.Pack_int(code); }, unknown});
  cases.push_back({"a first item that is no int", [](clsTcpPacket& p) { p.Pack_string("79"); },
                   "the request could not be read (clsTcpPacket::CheckCode failed!)"});
  cases.push_back({"SqlExecute with an int for its text",
                   [](clsTcpPacket& p) {
                     p.Pack_int(test::CodeOf("SqlExecute"));
                     p.Pack_int(7);
                   },
                   "the request could not be read (Invalid string in packet)"});
  cases.push_back({"an empty request", [](clsTcpPacket&) {},
                   "the request could not be read (clsTcpPacket: Read Buffer Overflow!)"});
  for (const Case& k : cases) {
    c.request.Clear();
    k.pack(c.request);
    ASSERT_TRUE(c.Send()) << k.what;
    ASSERT_TRUE(c.Reply()) << k.what;
    EXPECT_EQ(c.reply.UnPack_int(), kReplyRefused) << k.what;
    clsString why;
    c.reply.UnPack_string(why);
    EXPECT_EQ(S(why), k.reason) << k.what;
  }
  // SqlQuery("select * from T", "") and the name of its row.
  c.request.Clear();
  c.request.Pack_int(79);
  c.request.Pack_string("select * from T");
  c.request.Pack_string("");
  ASSERT_TRUE(c.Send());
  ASSERT_TRUE(c.Reply());
  EXPECT_EQ(c.reply.UnPack_int(), 0);
  const int q = c.reply.UnPack_int();
  ASSERT_GE(q, 0);
  c.request.Clear();
  c.request.Pack_int(133);
  c.request.Pack_int(q);
  c.request.Pack_string("name");
  c.request.Pack_int(-1);
  ASSERT_TRUE(c.Send());
  ASSERT_TRUE(c.Reply());
  EXPECT_EQ(c.reply.UnPack_int(), 0);
  clsString name;
  c.reply.UnPack_string(name);
  EXPECT_EQ(S(name), "anna");
  const long long exchanges = 1 + static_cast<long long>(cases.size()) + 2;
  EXPECT_EQ(served.server.PacketsRead(), exchanges);
  EXPECT_EQ(served.server.PacketsWrite(), exchanges);
  served.server.SetConnected(false);
  std::ifstream log(dir.Path("server.log"));
  int refused = 0;
  for (std::string line; std::getline(log, line);) refused += line.find("\trefused\t") != std::string::npos;
  EXPECT_EQ(refused, 1);
}

// An operation that fails on the server is answered too: the peer is told
// that it failed, the failure's own text (which may quote a file) goes to
// the server's log alone, once for the connection.
TEST(ArchiveServer, AFailedOperationIsAnsweredAndItsTextKeptInTheLog) {
  struct clsFailing : TOrvanteArchive {
    using TOrvanteArchive::TOrvanteArchive;
    int SqlGetRowCount(int) override { throw std::runtime_error("cannot read /srv/private/notes.txt"); }
  };
  qarnbase::test::TempDir dir;
  clsFailing archive(nullptr);
  archive.SetArchive(vcl::AnsiString(dir.Path("failing.qrn").c_str()));
  archive.SetConnected(true);
  archive.SetAllowLoginWithoutUsers(true);
  TOrvanteServer server(nullptr);
  server.SetOrvanteArchive(&archive);
  server.SetHost("127.0.0.1");
  server.SetPort(0);
  server.SetLogFile(dir.Path("server.log").c_str());
  server.SetConnected(true);
  ASSERT_TRUE(server.Connected());
  TQarnTcpClient tcp(nullptr);
  TOrvanteClient client(nullptr);
  ASSERT_TRUE(client.ImpostaClient(&tcp, C("127.0.0.1:" + std::to_string(server.ListeningPort())), "u", "p"));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(test::Thrown([&] { client.SqlGetRowCount(0); }),
              "refused: the request failed on the server (its log says why)");
  EXPECT_TRUE(tcp.Connected());
  server.SetConnected(false);
  std::ifstream log(dir.Path("server.log"));
  int failed = 0, quoted = 0;
  for (std::string line; std::getline(log, line);) {
    failed += line.find("\tfailed\t") != std::string::npos;
    quoted += line.find("/srv/private/notes.txt") != std::string::npos;
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(quoted, 1);
}

TEST(ArchiveServer, BrokenFramingAndLargePacketsBeforeLoginCloseTheConnection) {
  ServedArchive served(/*open=*/true);
  {
    RawClient c(served.port);
    test::RawWrite(c.socket.GetHandle(), test::Hex("5e000000 00000000 00000000 00000000 0000000000000000"));
    EXPECT_TRUE(c.Closed());
  }
  {
    RawClient c(served.port);
    c.request.SetPacking(false);
    c.request.Clear();
    c.request.Pack_int(kCommandLogin);
    c.request.Pack_string(C(std::string(TOrvanteServer::kLoginPacketLimit, 'x')));
    ASSERT_TRUE(c.Send());
    EXPECT_TRUE(c.Closed());
  }
  // After a login, large packets are welcome.
  RawClient c(served.port);
  ASSERT_GE(c.Login(), 0);
  c.request.SetPacking(false);
  c.request.Clear();
  c.request.Pack_int(157);  // Compute
  c.request.Pack_string(C("\"" + std::string(200000, 'y') + "\""));
  ASSERT_TRUE(c.Send());
  ASSERT_TRUE(c.Reply());
  EXPECT_EQ(c.reply.UnPack_int(), 0);
}

// The database server switches off while holding the server lock, and the
// threads it waits for want that lock too: a request under way, a closed
// client being removed. Switching off must still end.
TEST(ArchiveServer, SwitchingOffUnderTheServerLockWaitsForThreadsThatWantIt) {
  ServedArchive served(/*open=*/true);
  RawClient busy(served.port);
  ASSERT_GE(busy.Login(), 0);
  auto closing = std::make_unique<RawClient>(served.port);
  ASSERT_GE(closing->Login(), 0);
  auto off = std::async(std::launch::async, [&] {
    served.server.Lock();
    Request(busy, kCommandConnected);
    closing.reset();
    // Time for the request and the closed connection to reach their threads.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    served.server.SetConnected(false);
    served.server.UnLock();
  });
  if (off.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "switching off never ended: the server lock deadlocked\n");
    std::_Exit(1);
  }
  EXPECT_FALSE(served.server.Connected());
}

// A login checks its password against the login users read before, without
// the server lock; users and passwords changed while serving hold from the
// next login all the same: an old password is refused, the new one and a
// new user are let in.
TEST(ArchiveServer, LoginsFollowTheUsersChangedWhileServing) {
  ServedArchive served;
  ASSERT_GE(RawClient(served.port).Login("anna", "s3cret"), 0);
  ASSERT_TRUE(served.Locked([&] {
    return served.archive.SetLoginPassword("anna", "n3w") && served.archive.SetLoginPassword("bob", "b0b");
  }));
  EXPECT_LT(RawClient(served.port).Login("anna", "s3cret"), 0);
  EXPECT_GE(RawClient(served.port).Login("anna", "n3w"), 0);
  EXPECT_GE(RawClient(served.port).Login("bob", "b0b"), 0);
}

TEST(ArchiveServer, SessionsBelongToConnections) {
  ServedArchive served(/*open=*/true);
  RawClient a(served.port), b(served.port);
  const int session = a.Login();
  ASSERT_GE(session, 0);
  // b names a's session in its header: still not logged in.
  Request(b, kCommandConnected, /*text=*/nullptr, session);
  ASSERT_TRUE(b.Reply());
  EXPECT_EQ(b.reply.UnPack_int(), kReplyRefused);
  // A remote session ends only itself.
  const int other = b.Login();
  ASSERT_GE(other, 0);
  b.request.Clear();
  b.request.Pack_int(35);  // RemoveUser(session of a)
  b.request.Pack_int(session);
  ASSERT_TRUE(b.Send());
  // Each is refused with the reason.
  ASSERT_TRUE(b.Reply());
  EXPECT_EQ(b.reply.UnPack_int(), kReplyRefused);
  Request(b, 36, "*");  // RemovePeerUser("*")
  ASSERT_TRUE(b.Reply());
  EXPECT_EQ(b.reply.UnPack_int(), kReplyRefused);
  clsString why;
  b.reply.UnPack_string(why);
  EXPECT_EQ(S(why), "a session may end only its own login");
  EXPECT_NE(served.Locked([&] { return served.archive.Engine()->GetUser(session); }), nullptr);
  // The end of a connection ends its session.
  const int sessions = served.Locked([&] { return served.archive.Engine()->GetUserCount(); });
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ::getsockname(a.socket.GetHandle(), reinterpret_cast<sockaddr*>(&local), &size);
  const std::string peer = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
  EXPECT_EQ(served.Locked([&] { return served.archive.GetPeerUserID(C(peer)); }), session);
  a.socket.Close();
  ASSERT_TRUE(test::WaitUntil([&] {
    served.server.PopNewClients();
    return served.Locked([&] { return served.archive.Engine()->GetUser(session) == nullptr; });
  }));
  served.Locked([&] {
    EXPECT_EQ(served.archive.Engine()->GetUserCount(), sessions);
    EXPECT_NE(served.archive.Engine()->GetUser(other), nullptr);
    EXPECT_EQ(served.archive.GetPeerUserID(C(peer)), -1);
  });
}

// A session that ended itself leaves its connection logged out: what it asks
// next is refused with the reason (it ran as no session before, finding no
// table and answering success), and a new login serves it again.
TEST(ArchiveServer, AConnectionWhoseSessionEndedIsAskedToLogInAgain) {
  ServedArchive served;
  served.Locked([&] {
    EXPECT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id", "L")));
    served.archive.SqlExecute(C("insert into T (id) values (5)"));
  });
  RawClient c(served.port);
  const int session = c.Login();
  ASSERT_GE(session, 0);
  auto ask = [&](const char* operation, const char* statement) {
    c.request.Clear();
    c.request.Pack_int(test::CodeOf(operation));
    c.request.Pack_string(statement);
    if (std::string(operation) == "QueryStr") {
      c.request.Pack_string("");
      c.request.Pack_bool(false);
    }
    EXPECT_TRUE(c.Send());
    EXPECT_TRUE(c.Reply());
    const int code = c.reply.UnPack_int();
    clsString text;
    c.reply.UnPack_string(text);
    return std::make_pair(code, S(text));
  };
  EXPECT_EQ(ask("QueryStr", "select id from T"), std::make_pair(0, std::string("5")));
  c.request.Clear();
  c.request.Pack_int(test::CodeOf("RemoveUser"));
  c.request.Pack_int(session);
  ASSERT_TRUE(c.Send());
  ASSERT_TRUE(c.Reply());
  const std::pair<int, std::string> ended{kReplyRefused,
                                          "the session of this connection has ended: log in again"};
  EXPECT_EQ(ask("QueryStr", "select id from T"), ended);
  EXPECT_EQ(ask("SqlExecute", "insert into T (id) values (6)"), ended);
  EXPECT_EQ(served.Locked([&] {
    const int q = served.archive.SqlQuery("select id from T", "");
    const int rows = served.archive.SqlGetRowCount(q);
    served.archive.SqlClose(q);
    return rows;
  }),
            1);
  ASSERT_GE(c.Login(), 0);
  EXPECT_EQ(ask("QueryStr", "select id from T"), std::make_pair(0, std::string("5")));
}

// What a remote session may not see: the ODBC links with their passwords
// and the login table with its hashes are neither listed nor read, by a
// statement or by a formula; the server's own session sees them.
TEST(ArchiveServer, SecretsNeverLeaveTheServer) {
  ServedArchive served;
  ASSERT_EQ(
      served.archive.SqlExecute("insert into ZSYSODBC (Name,User,Password) values ('sales','bob','hunter2')"),
      1);
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  TOrvanteClient& a = c.client;
  qarnbase::clsStrings tables;
  a.ListTables(tables, -1, /*skipCorrupted=*/false, /*subfolders=*/true);
  EXPECT_GT(tables.Count(), 0);
  for (int i = 0; i < tables.Count(); ++i) {
    const std::string name = S(tables.GetString(i));
    EXPECT_TRUE(name != "ZSYSUSERS" && name != "ZSYSODBC") << name;
  }
  EXPECT_EQ(
      S(served.Locked([&] { return served.archive.QueryStr("select Password from ZSYSODBC", "-", false); })),
      "hunter2");
}

// The login and ODBC tables as the server's own session sees them: the table
// list, then each table's description and rows.
std::string SecretTablesSnapshot(TOrvanteArchive& owner) {
  qarnbase::clsStrings names;
  owner.ListTables(names, -1, /*skipCorrupted=*/false, /*subfolders=*/true);
  std::string snapshot;
  for (int i = 0; i < names.Count(); ++i) snapshot += S(names.GetString(i)) + ",";
  for (const char* table : {"ZSYSODBC", "ZSYSUSERS"}) {
    orvante::clsTableInfo info;
    owner.GetTableInfo(table, info);
    snapshot += "\n" + S(info.TableName) + " " + S(info.GetFields()) + " " + S(info.FieldTypes) + " " +
                S(info.GetLinkFields()) + " " + S(info.OrderBy) + " " + std::to_string(info.FolderId) + " " +
                std::to_string(info.AutoIncIndex) + " " + std::to_string(info.AutoIncValue) + " " +
                std::to_string(owner.GetTableId(table));
    const int q = owner.SqlQuery(clsString("select * from ") + table, "");
    qarnbase::clsStrings lines;
    owner.SqlSaveToList(q, lines, /*a=*/false, 0, /*c=*/false, qarnbase::clsCInts(), /*d=*/true);
    owner.SqlClose(q);
    for (int i = 0; i < lines.Count(); ++i) snapshot += "\n" + S(lines.GetString(i));
  }
  return snapshot;
}

// Every operation that names a table directly: a remote session reaches
// neither the login table nor the ODBC table through any of them (each is
// refused with a line in the engine log, answered, and changes nothing),
// while the server's own session keeps every one.
TEST(ArchiveServer, OperationsNamingTheSecretTablesAreRefusedToRemoteSessions) {
  ServedArchive served;
  qarnbase::test::TempDir data;
  served.server.SetDataFolder(vcl::AnsiString(data.Path("").c_str()));
  orvante::clsArchivio& engine = *served.archive.Engine();
  engine.SetLogFolder(served.dir.LibPath(""));
  ASSERT_EQ(
      served.archive.SqlExecute("insert into ZSYSODBC (Name,User,Password) values ('sales','bob','hunter2')"),
      1);
  const clsString exported = C(data.Path("export.qrn"));
  auto info = [](const char* table) {
    return orvante::clsTableInfo(/*owner=*/nullptr, table, "Name,Extra", "TT");
  };
  auto texts = [](std::initializer_list<const char*> items) {
    qarnbase::clsCStrings list;
    for (const char* item : items) list.AddCopy(clsString(item));
    return list;
  };
  using Call = std::function<void(TOrvanteArchive&)>;
  const struct {
    const char* operation;
    Call call;
  } cases[] = {
      {"AddRecord", [](TOrvanteArchive& a) { a.AddRecord("ZSYSODBC", "Name", "'x'"); }},
      {"AddRecordFromStrings",
       [&](TOrvanteArchive& a) { a.AddRecordFromStrings("ZSYSODBC", "Name", texts({"x"})); }},
      {"AddRecords", [&](TOrvanteArchive& a) { a.AddRecords("zsysodbc", "Name", texts({"x"})); }},
      {"SetConstantsFromTable", [](TOrvanteArchive& a) { a.SetConstantsFromTable("ZSYSUSERS"); }},
      {"ExportArchive", [&](TOrvanteArchive& a) { a.ExportArchive(exported, "ZSYSOPTIONS,ZSYSODBC"); }},
      {"GetTableInfo",
       [](TOrvanteArchive& a) {
         orvante::clsTableInfo out;
         a.GetTableInfo("ZSYSUSERS", out);
       }},
      {"SetTableInfo", [&](TOrvanteArchive& a) { a.SetTableInfo(info("ZSYSODBC")); }},
      {"CreateTable", [&](TOrvanteArchive& a) { a.CreateTable(info(" ZSYSUSERS")); }},
      {"CreateUserTables", [](TOrvanteArchive& a) { a.CreateUserTables("ZSYSOPTIONS,ZSYSODBC"); }},
      {"CreateTables",
       [](TOrvanteArchive& a) {
         const char* definitions[] = {"T1", "a", "T", "", "", "", "", "ZSYSODBC", "a", "T", "", "", "", ""};
         a.CreateTables(qarnbase::clsStrings(definitions, 14));
       }},
      {"SqlGetTableInfo",
       [&](TOrvanteArchive& a) {
         orvante::clsTableInfo out = info("ZSYSODBC");
         a.SqlGetTableInfo(-1, out);
       }},
      {"SqlSetTableInfo", [&](TOrvanteArchive& a) { a.SqlSetTableInfo(-1, info("ZSYSODBC")); }},
      {"SqlGetSourceTableInfo",
       [&](TOrvanteArchive& a) {
         orvante::clsTableInfo out = info("ZSYSUSERS");
         a.SqlGetSourceTableInfo(-1, out);
       }},
      {"SqlSetSourceTableInfo", [&](TOrvanteArchive& a) { a.SqlSetSourceTableInfo(-1, info("ZSYSODBC")); }},
      {"NewAutoincValue", [](TOrvanteArchive& a) { a.NewAutoincValue("ZSYSODBC"); }},
      {"FoldersContains", [](TOrvanteArchive& a) { a.FoldersContains("System", "ZSYSODBC"); }},
      {"RenameTable", [](TOrvanteArchive& a) { a.RenameTable("ZSYSODBC", "OPEN"); }},
      {"RenameTable", [](TOrvanteArchive& a) { a.RenameTable("ZSYSOPTIONS", "zsysusers"); }},
      {"RemoveTable", [](TOrvanteArchive& a) { a.RemoveTable("ZSYSODBC", /*currentSessionOnly=*/false); }},
      {"DuplicateTable",
       [](TOrvanteArchive& a) { a.DuplicateTable("ZSYSODBC", "COPY", /*structure=*/true); }},
      {"MoveTable", [](TOrvanteArchive& a) { a.MoveTable("ZSYSODBC", "User"); }},
      {"GetTableId", [](TOrvanteArchive& a) { a.GetTableId("ZSYSUSERS"); }},
      {"GetLinkedFields", [](TOrvanteArchive& a) { a.GetLinkedFields("ZSYSODBC"); }},
      {"SetLinkedFields",
       [](TOrvanteArchive& a) { a.SetLinkedFields("ZSYSODBC", "Name=ZSYSOPTIONS.Name:Value"); }},
      {"SetOrderBy", [](TOrvanteArchive& a) { a.SetOrderBy("ZSYSODBC", "Password"); }},
      {"SetIntFields", [](TOrvanteArchive& a) { a.SetIntFields("ZSYSODBC", "Status", "Name='sales'", 7); }},
      {"SetTextFields",
       [](TOrvanteArchive& a) { a.SetTextFields("ZSYSODBC", "Password", "Name='sales'", "x"); }},
      {"SetTextFieldsByPrimaryKey",
       [&](TOrvanteArchive& a) { a.SetTextFieldsByPrimaryKey("ZSYSODBC", "Password", texts({"1"}), "x"); }},
      {"ListRecords",
       [](TOrvanteArchive& a) {
         qarnbase::clsCInts ids;
         a.ListRecords("ZSYSODBC", "idODBC", 1, "idODBC", ids, "");
       }},
      {"DuplicateRecord",
       [](TOrvanteArchive& a) { a.DuplicateRecord("ZSYSODBC", "idODBC", 1, "", 0, /*transient=*/false); }},
      {"DuplicateRecords",
       [](TOrvanteArchive& a) {
         qarnbase::clsCInts ids;
         a.DuplicateRecords("ZSYSODBC", "idODBC", 1, 2, "idODBC", ids, "", 0, /*transient=*/false);
       }},
      {"SqlJoin", [](TOrvanteArchive& a) { a.SqlJoin("j", 0, "*", "Name", "Name", "ZSYSODBC"); }},
      {"AddField", [](TOrvanteArchive& a) { a.AddField("ZSYSODBC", "Extra", 'T', ""); }},
      {"UpdateField",
       [](TOrvanteArchive& a) {
         a.UpdateField("ZSYSODBC", "Password", "'x'", /*allRows=*/true, /*formula=*/false,
                       /*rowNumber=*/false, {});
       }},
      {"SplitColumn",
       [](TOrvanteArchive& a) { a.SplitColumn("ZSYSODBC", "Password", 'n', /*allRows=*/true, {}); }},
      {"MergeColumn",
       [](TOrvanteArchive& a) { a.MergeColumn("ZSYSODBC", "Password", ',', /*allRows=*/true, {}); }},
      {"RemoveField", [](TOrvanteArchive& a) { a.RemoveField("ZSYSODBC", "Password"); }},
      {"RenameField", [](TOrvanteArchive& a) { a.RenameField("ZSYSODBC", "Password", "Open"); }},
      {"SetAutoInc", [](TOrvanteArchive& a) { a.SetAutoInc("ZSYSODBC", 0, 100); }},
      {"SetAutoIncIndex", [](TOrvanteArchive& a) { a.SetAutoIncIndex("ZSYSODBC", 1); }},
      {"SetAutoIncValue", [](TOrvanteArchive& a) { a.SetAutoIncValue("ZSYSODBC", 100); }},
      {"MoveRow", [](TOrvanteArchive& a) { a.MoveRow("ZSYSODBC", 0, 0, ""); }},
      {"ExchangeFields", [](TOrvanteArchive& a) { a.ExchangeFields("ZSYSODBC", 1, 7); }},
  };
  // The refusals the engine logged since from (the log keeps its last lines).
  auto refusals = [&](int from) {
    served.server.Lock();
    std::string found;
    const qarnbase::clsCStrings& lines = engine.GetLogLines();
    for (int i = from; i < lines.Count(); ++i)
      if (S(lines.GetValue(i)).find("is not open to this session") != std::string::npos)
        found += S(lines.GetValue(i)) + "\n";
    served.server.UnLock();
    return found;
  };
  auto logged = [&] {
    served.server.Lock();
    const int count = engine.GetLogLines().Count();
    served.server.UnLock();
    return count;
  };

  const std::string before = served.Locked([&] { return SecretTablesSnapshot(served.archive); });
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  // A remote session of the component's own, as the server makes one.
  const int remote = served.Locked([&] {
    const int own = served.archive.UserId();
    const int session = served.archive.Login("other peer", "anna", "s3cret");
    engine.SetRemoteSession(session);
    served.archive.SetUserId(own);
    return session;
  });
  ASSERT_GE(remote, 0);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.operation);
    // Through the server: refused whole with the reason, the connection kept.
    try {
      k.call(c.client);
      ADD_FAILURE() << "not refused";
    } catch (const clsRefusedRequest& refused) {
      EXPECT_EQ(refused.Reason(), "it names a system table that remote sessions may not reach");
    }
    // The component refuses it to a remote session too, whoever calls.
    ASSERT_LT(logged(), orvante::clsArchivio::kLogLines);
    const int from = logged();
    served.Locked([&] {
      const int own = served.archive.UserId();
      served.archive.SetUserId(remote);
      k.call(served.archive);
      served.archive.SetUserId(own);
    });
    EXPECT_EQ(refusals(from).rfind("TOrvanteArchive::" + std::string(k.operation) + ": ", 0), 0u)
        << refusals(from);
  }
  EXPECT_TRUE(c.tcp.Connected());
  EXPECT_EQ(served.Locked([&] { return SecretTablesSnapshot(served.archive); }), before);
  EXPECT_FALSE(std::filesystem::exists(data.Path("export.qrn")));

  // Exporting every table exports those the session sees.
  ASSERT_TRUE(c.client.ExportArchive(exported, ""));
  orvante::clsArchivio reread;
  orvante::clsArchivio::clsLoadArchive options;
  options.Key = served.archive.Key();
  ASSERT_EQ(reread.LoadArchive(exported, &options), 1);
  EXPECT_NE(reread.FindRowSet("ZSYSOPTIONS"), nullptr);
  EXPECT_EQ(reread.FindRowSet("ZSYSUSERS"), nullptr);
  EXPECT_EQ(S(reread.QueryStr("select Password from ZSYSODBC", "-", false)), "-");

  // The server's own session keeps every operation.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.operation);
    ASSERT_LT(logged(), orvante::clsArchivio::kLogLines);
    const int from = logged();
    served.Locked([&] { k.call(served.archive); });
    EXPECT_EQ(refusals(from), "");
  }
  EXPECT_NE(served.Locked([&] { return SecretTablesSnapshot(served.archive); }), before);
}

// Server files: only inside the data folder, and no ODBC links or stored
// options from a remote session.
TEST(ArchiveServer, RemoteSessionsNameFilesOnlyInsideTheDataFolder) {
  ServedArchive served(/*open=*/true);
  qarnbase::test::TempDir data, elsewhere;
  served.server.SetDataFolder(vcl::AnsiString(data.Path("").c_str()));
  // A folder beside it whose name begins with the data folder's name.
  const std::string sibling = data.String() + "x";
  std::filesystem::create_directory(sibling);
  struct RemoveSibling {
    std::string path;
    ~RemoveSibling() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeSibling{sibling};
  struct Case {
    const char* name;
    std::string path;
    bool allowed;
  } cases[] = {
      {"inside", data.Path("copy.qrn"), true},
      {"outside", elsewhere.Path("copy.qrn"), false},
      {"beside, with a name that begins the same", sibling + "/copy.qrn", false},
      {"climbing out", data.Path("../copy.qrn"), false},
      {"relative", "copy.qrn", false},
  };
  for (const Case& k : cases) {
    test::RemoteClient c(served);
    ASSERT_TRUE(c.ok);
    bool answered = true;
    try {
      c.client.ExportArchive(C(k.path), "");
    } catch (const clsRefusedRequest& refused) {
      EXPECT_EQ(refused.Reason(), "the path lies outside the server's data folder");
      answered = false;
    }
    EXPECT_EQ(answered, k.allowed) << k.name;
  }
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  EXPECT_THROW(c.client.LinkODBC(), clsRefusedRequest);
  EXPECT_THROW(c.client.SetOption("FT_FIELD", "x", false), clsRefusedRequest);
  // The session's own parser is its own.
  EXPECT_NO_THROW(c.client.SetOption("mine", "x", true));
}

// With the shipped settings, remote writes of the whole archive (Save, and
// ExportArchive) come at most once a second: one asked sooner is refused
// with the reason, and what it would have saved is saved by the next one
// let through. An export is refused while the data folder holds
// DataFolderFiles files or DataFolderQuota bytes, and let through below
// them.
TEST(ArchiveServer, WholeArchiveWritesArePacedAndExportsBoundedByTheDataFolder) {
  // The pace runs on the test's clock, which moves only when the test moves
  // it: however long a write takes here, it takes no time on the pace.
  test::TestClock clock;
  ServedArchive served(/*open=*/true, &clock);
  std::atomic<long long>& clockMs = clock.ms;
  qarnbase::test::TempDir data;
  served.server.SetDataFolder(vcl::AnsiString(data.Path("").c_str()));
  ASSERT_TRUE(served.Locked(
      [&] { return served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id", "L")); }));
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  // The reason of a refusal; empty when the write was made.
  auto refusal = [](const std::function<bool()>& write) -> std::string {
    try {
      return write() ? "" : "failed";
    } catch (const clsRefusedRequest& refused) {
      return refused.Reason();
    }
  };
  auto exportTo = [&](const char* name) {
    return refusal([&] { return c.client.ExportArchive(C(data.Path(name)), ""); });
  };
  auto save = [&] { return refusal([&] { return c.client.Save(false); }); };
  const std::string kFolder = "DataFolderFiles", kPace = "SaveInterval";
  // One file short of the files the folder may hold: the export is made.
  for (int i = 1; i < TOrvanteServer::kDefaultDataFolderFiles; ++i)
    std::ofstream(data.Path(("f" + std::to_string(i)).c_str()));
  EXPECT_EQ(exportTo("e1.qrn"), "");
  EXPECT_NE(exportTo("e2.qrn").find(kFolder), std::string::npos);
  // Files enough, but the bytes the folder may hold (a sparse file).
  std::filesystem::remove(data.Path("f1"));
  std::filesystem::remove(data.Path("f2"));
  const std::string big = data.Path("big");
  std::ofstream(big.c_str()).close();
  std::filesystem::resize_file(big,
                               TOrvanteServer::kDefaultDataFolderQuota -
                                   static_cast<long long>(std::filesystem::file_size(data.Path("e1.qrn"))));
  EXPECT_NE(exportTo("e2.qrn").find(kFolder), std::string::npos);
  // One byte less: the folder's bounds let it through (the pace may not).
  std::filesystem::resize_file(big, std::filesystem::file_size(big) - 1);
  EXPECT_EQ(exportTo("e2.qrn").find(kFolder), std::string::npos);
  // Saves, as the pace lets them: one asked until SaveInterval has passed
  // since one was made is refused (the export too), and what it would have
  // saved is saved by the next.
  const long long pace = TOrvanteServer::kDefaultSaveInterval;
  clockMs += pace;
  ASSERT_EQ(save(), "");
  ASSERT_TRUE(c.client.SqlExecute("insert into T (id) values (1)"));
  EXPECT_NE(save().find(kPace), std::string::npos);
  clockMs += pace - 1;
  EXPECT_NE(save().find(kPace), std::string::npos);
  EXPECT_NE(exportTo("e3.qrn").find(kPace), std::string::npos);
  clockMs += 1;
  ASSERT_EQ(save(), "");
  orvante::clsArchivio reread;
  orvante::clsArchivio::clsLoadArchive options;
  options.Key = served.archive.Key();
  options.ReadOnly = true;
  ASSERT_EQ(reread.LoadArchive(C(served.dir.Path("served.qrn")), &options), 1);
  ASSERT_NE(reread.FindRowSet("T"), nullptr);
  EXPECT_EQ(reread.FindRowSet("T")->GetRowCount(), 1);
}

// A query belongs to the session that opened it: another session that
// names its index (they are small numbers handed out in turn) gets what an
// index naming no query gets, and neither reads, changes nor closes it.
TEST(ArchiveServer, ASessionReachesOnlyTheQueriesItOpened) {
  ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
  served.archive.SqlExecute("insert into T (id,name) values (1,'uno')");
  test::RemoteClient owner(served), other(served);
  ASSERT_TRUE(owner.ok && other.ok);
  const int q = owner.client.SqlQuery("select * from T", "");
  ASSERT_GE(q, 0);
  ASSERT_EQ(owner.client.SqlFirst(q), 0);
  const int mine = other.client.SqlQuery("select * from T", "");
  ASSERT_GE(mine, 0);
  const int detail = other.client.SqlQuery("select * from T", "");
  ASSERT_GE(detail, 0);
  const int none = q + 1000;  // names no query at all

  TOrvanteClient& b = other.client;
  std::vector<std::string> masterWheres;
  for (int index : {q, none}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(b.SqlGetRowCount(index), b.SqlGetRowCount(none));
    EXPECT_EQ(S(b.SqlGetTextFieldByName(index, "name", -1)), "");
    EXPECT_EQ(S(b.SqlGetQuery(index)), "");
    EXPECT_EQ(b.SqlFirst(index), b.SqlFirst(none));
    b.SqlSetTextFieldByName(index, "name", "HACKED", -1);
    EXPECT_FALSE(b.SqlDeleteRow(index, 0));
    // A master source over another's query is one over no query: the
    // master's current row stays unread.
    b.SqlClearMasterSources(detail);
    b.SqlAddMasterSource(detail, orvante::clsMaster(index, "id", "id"));
    b.SqlReloadFromMasterSources(detail, "select * from T", "");
    masterWheres.push_back(S(b.SqlGetQueryWhere(detail)));
    EXPECT_EQ(b.SqlClose(index), b.SqlClose(none));
  }
  EXPECT_EQ(masterWheres[0], masterWheres[1]);
  // The owner's query is whole and open, and the table unchanged.
  EXPECT_EQ(owner.client.SqlGetRowCount(q), 1);
  EXPECT_EQ(S(owner.client.SqlGetTextFieldByName(q, "name", -1)), "uno");
  EXPECT_EQ(S(served.Locked([&] { return served.archive.QueryStr("select name from T", "", false); })),
            "uno");
  EXPECT_GE(owner.client.SqlClose(q), 0);
  // Its own query the other session uses as before.
  EXPECT_EQ(b.SqlFirst(mine), 0);
  EXPECT_EQ(S(b.SqlGetTextFieldByName(mine, "name", -1)), "uno");
}

// Logging every session's statements and formulas is the server owner's
// switch: a remote request for it is refused and changes nothing.
TEST(ArchiveServer, ARemoteSessionCannotSwitchOnTheServersLog) {
  ServedArchive served(/*open=*/true);
  RawClient c(served.port);
  ASSERT_GE(c.Login(), 0);
  c.request.Clear();
  c.request.Pack_int(24);  // EnableDebugLog(-1)
  c.request.Pack_int(-1);
  ASSERT_TRUE(c.Send());
  // The reply says it was refused, and why.
  ASSERT_TRUE(c.Reply());
  EXPECT_EQ(c.reply.UnPack_int(), kReplyRefused);
  clsString why;
  c.reply.UnPack_string(why);
  EXPECT_EQ(S(why), "remote sessions may not switch the debug log");
  EXPECT_EQ(served.Locked([&] { return served.archive.Engine()->GetDebugLog(); }), 0);
  // The connection goes on.
  Request(c, kCommandConnected);
  EXPECT_TRUE(c.Reply());
}

// A statement, formula, search or lookup that names the login or the ODBC
// table, in any form, is refused whole: it does not run, so neither its
// result nor its effects can tell anything of them, and its reply says so.
TEST(ArchiveServer, RequestsNamingTheSecretTablesAreRefusedWhole) {
  ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
  served.archive.SqlExecute("insert into T (id,name) values (1,'uno')");
  using Call = std::function<void(TOrvanteClient&)>;
  const struct {
    const char* label;
    Call call;
  } cases[] = {
      {"select", [](TOrvanteClient& a) { a.SqlQuery("select * from ZSYSUSERS", ""); }},
      {"lower case", [](TOrvanteClient& a) { a.SqlQuery("select Hash from zsysusers", ""); }},
      {"named result", [](TOrvanteClient& a) { a.SqlQuery("select * from T", "zSysOdbc"); }},
      {"update with a literal",
       [](TOrvanteClient& a) { a.SqlExecute("update T set name='ran' where name<>'ZSYS USERS'"); }},
      {"count", [](TOrvanteClient& a) { a.SqlExecuteCount("select * from T where name<>'[ZSYSODBC]'"); }},
      {"single value", [](TOrvanteClient& a) { a.QueryStr("select Password from ZSYSODBC", "-", false); }},
      {"formula, parted", [](TOrvanteClient& a) { a.Compute("FGET('select Hash from ZSYS'+'USERS')"); }},
      {"script",
       [](TOrvanteClient& a) {
         qarnbase::clsStrings script, output;
         script.AddValue("", "update T set name='ran'");
         script.AddValue("", "select * from Zsys_Odbc");
         a.ExecuteScript(script, output);
       }},
      {"filter",
       [](TOrvanteClient& a) {
         const int q = a.SqlQuery("select * from T", "");
         a.SqlFilterRows(q, "FGET('select count(*) from ZSYSUSERS')>0");
       }},
      {"update field",
       [](TOrvanteClient& a) {
         a.UpdateField("T", "name", "FGET('select Hash from ZSYSUSERS')", /*allRows=*/true, /*formula=*/true,
                       /*rowNumber=*/false, {});
       }},
      {"search",
       [](TOrvanteClient& a) {
         qarnbase::clsStrings values, found;
         qarnbase::clsCInts counts;
         values.AddValue("", "x");
         a.SearchTablesByValues("ZSYSUSERS.Hash", values, found, counts, {});
       }},
      {"linked fields", [](TOrvanteClient& a) { a.SetLinkedFields("T", "name=ZSYSUSERS.Name:Hash"); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    test::RemoteClient c(served);
    ASSERT_TRUE(c.ok);
    try {
      k.call(c.client);
      ADD_FAILURE() << "not refused";
    } catch (const clsRefusedRequest& refused) {
      EXPECT_EQ(refused.Reason(), "it names a system table that remote sessions may not reach");
    }
    EXPECT_TRUE(c.tcp.Connected());
  }
  // Nothing ran: the row is as it was.
  EXPECT_EQ(S(served.Locked([&] { return served.archive.QueryStr("select name from T", "", false); })),
            "uno");
  // The same requests without the names are answered.
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  c.client.SetReplyTimeout(5000);
  EXPECT_GE(c.client.SqlQuery("select * from T where name<>'ZSYS'", ""), 0);
  EXPECT_EQ(S(c.client.Compute("1+1")), "2");
}

// Puts a secret table's name into value in its variant-th way; false when
// the kind of value has no such variant.
bool Poison(clsString& value, int variant, const char* table) {
  if (variant != 0) return false;
  value = C(std::string("x ") + table);
  return true;
}
bool Poison(qarnbase::clsStrings& value, int variant, const char* table) {
  if (variant != 0) return false;
  value.AddValue("", "x");
  value.AddValue("", C(table));
  return true;
}
bool Poison(qarnbase::clsCStrings& value, int variant, const char* table) {
  if (variant != 0) return false;
  value.AddCopy(clsString("x"));
  value.AddCopy(C(std::string("'") + table + "'"));
  return true;
}
// A description names a table by its name, by a field's link and by a
// field's formula.
bool Poison(orvante::clsTableInfo& value, int variant, const char* table) {
  value = orvante::clsTableInfo(/*owner=*/nullptr, "T2", "id,name", "LT");
  if (variant == 0) value.TableName = C(table);
  if (variant == 1) value.LinkFields.AddValue("id", C(std::string(table) + ".id:Name"));
  if (variant == 2) value.Formulas.AddValue("name", C(std::string("FGET('select Name from ") + table + "')"));
  return variant <= 2;
}
template <class T>
bool Poison(T&, int, const char*) {
  return false;
}

// The arguments of an operation as the server reads them.
template <class Signature>
struct ArgsOf;
template <class R, class... A>
struct ArgsOf<R(A...)> {
  using type = std::tuple<std::decay_t<A>...>;
};

// Whether an argument of the role is screened for the secret tables.
constexpr bool Screened(orvante::enRole role) {
  using orvante::enRole;
  return role == enRole::Statement || role == enRole::Formula || role == enRole::Value ||
         role == enRole::Links || role == enRole::ResultName || orvante::NamesTables(role);
}

// Every served operation, for every argument whose role is screened: a
// request naming a secret table there (every other argument empty) is
// refused with the reason, and nothing runs.
template <int No>
void SendEachPoisonedArgument(RawClient& c, int& sent) {
  constexpr int code = commands::Operation<No>::kCode;
  if constexpr (code >= 12 && code != kCommandLogin) {
    using Args = typename ArgsOf<typename commands::Operation<No>::Signature>::type;
    constexpr const orvante::clsRoles& roles = orvante::OperationRoles(No);
    [&]<size_t... I>(std::index_sequence<I...>) {
      auto one = [&](auto index) {
        constexpr size_t k = decltype(index)::value;
        if constexpr (Screened(roles[k])) {
          for (int variant = 0;; ++variant) {
            Args args{};
            const char* table = (sent % 2) ? "ZSYSUSERS" : "zsysodbc";
            if (!Poison(std::get<k>(args), variant, table)) {
              ASSERT_GT(variant, 0) << commands::Operation<No>::kName << " argument " << k
                                    << " is screened but holds no text";
              break;
            }
            SCOPED_TRACE(std::string(commands::Operation<No>::kName) + " argument " + std::to_string(k) +
                         " variant " + std::to_string(variant));
            c.request.Clear();
            c.request.Pack_int(code);
            (items::Put(c.request, std::get<I>(args)), ...);
            ASSERT_TRUE(c.Send());
            ASSERT_TRUE(c.Reply());
            EXPECT_EQ(c.reply.UnPack_int(), kReplyRefused);
            clsString reason;
            c.reply.UnPack_string(reason);
            EXPECT_EQ(S(reason), "it names a system table that remote sessions may not reach");
            ++sent;
          }
        }
      };
      (one(std::integral_constant<size_t, I>{}), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Args>>{});
  }
}

TEST(ArchiveServer, EveryScreenedArgumentOfTheOperationsTableRefusesTheSecretTables) {
  ServedArchive served;
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
  served.archive.SqlExecute("insert into T (id,name) values (1,'uno')");
  RawClient c(served.port);
  ASSERT_GE(c.Login(), 0);
  int sent = 0;
  [&]<int... N>(std::integer_sequence<int, N...>) { (SendEachPoisonedArgument<N + 1>(c, sent), ...); }
  (std::make_integer_sequence<int, kArchiveOperationCount>{});
  // The arguments the server once let through are among them: a join's
  // result name, a description's links and formulas, a sheet cell's text.
  using orvante::OperationRoles;
  auto roleOf = [](const char* name, int argument) {
    for (int no = 1; no <= kArchiveOperationCount; ++no)
      if (std::string(TOrvanteArchive::OperationName(no)) == name) return OperationRoles(no)[argument];
    return orvante::enRole::Plain;
  };
  for (const auto& [name, argument] : std::vector<std::pair<const char*, int>>{{"SqlJoin", 0},
                                                                               {"CreateTable", 0},
                                                                               {"SetTableInfo", 0},
                                                                               {"SqlSetTableInfo", 1},
                                                                               {"CreateTables", 0},
                                                                               {"SqlSetTextFieldByName", 2},
                                                                               {"SqlSetAllFieldValues", 1}})
    EXPECT_TRUE(Screened(roleOf(name, argument))) << name << " " << argument;
  EXPECT_GT(sent, 60);
  // Nothing ran, and the connection still serves.
  EXPECT_EQ(S(served.Locked([&] { return served.archive.QueryStr("select name from T", "", false); })),
            "uno");
  EXPECT_EQ(served.Locked([&] { return served.archive.Engine()->FindRowSet("T2"); }), nullptr);
  Request(c, test::CodeOf("Compute"), "1+1");
  ASSERT_TRUE(c.Reply());
  EXPECT_EQ(c.reply.UnPack_int(), kReplyDone);
}

// The peak resident size of this process, in KiB, since the last
// PeakReset (the server runs in it).
long PeakKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
  std::fclose(status);
  return kib;
}
bool PeakReset() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return false;
  const bool ok = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && ok;
}

// A list argument of packed texts, each a few bytes on the wire and 32 MiB
// unpacked: the request is refused once they pass what one packet may hold,
// before the server allocates them, and the connection goes on.
TEST(ArchiveServer, PackedTextsCannotInflateARequest) {
  ServedArchive served(/*open=*/true);
  served.server.SetRequestMemory(8 << 20);
  RawClient c(served.port);
  ASSERT_GE(c.Login(), 0);
  qarnbase::clsCompressLZ lz;
  const std::string zeros(clsTcpPacket::kMaxPlainLength, '\0');
  ASSERT_TRUE(lz.Compress({zeros.data(), int(zeros.size())}));
  c.request.Clear();
  c.request.Pack_int(19);  // AddVariables(clsCStrings)
  c.request.PushByte(clsTcpPacket::TAG_CSTRINGS);
  constexpr int kTexts = 12;
  c.request.Pack_int(kTexts);
  for (int i = 0; i < kTexts; ++i) {
    c.request.PushByte(clsTcpPacket::TAG_PACKED_STRING);
    c.request.Pack_int(lz.OutputSize());
    for (int b = 0; b < lz.OutputSize(); ++b) c.request.PushByte(static_cast<unsigned char>(lz.Output()[b]));
  }
  ASSERT_TRUE(PeakReset());
  const long before = PeakKiB();
  ASSERT_TRUE(c.Send());
  EXPECT_LT(c.request.GetWireSize(), 4096);
  // Refused with the reason, and the connection goes on.
  ASSERT_TRUE(c.Reply());
  EXPECT_EQ(c.reply.UnPack_int(), kReplyRefused);
  Request(c, kCommandConnected);
  ASSERT_TRUE(c.Reply());
  EXPECT_EQ(c.reply.UnPack_int(), 0);
  EXPECT_TRUE(c.reply.UnPack_bool());
  EXPECT_LT(PeakKiB() - before, 32 * 1024) << "KiB more at the peak";
}

// The list bomb: one small request on the wire whose list unpacks to one
// empty entry per payload byte. Its decoding is refused before
// the entries are made, outside the server lock, so a logged-in client is
// answered meanwhile and the server's memory hardly moves.
TEST(ArchiveServer, AListBombIsRefusedBeforeItsEntriesAreMade) {
  ServedArchive served(/*open=*/true);
  const struct {
    const char* operation;
    int tag;  // the list's kind
  } bombs[] = {{"AddVariables", clsTcpPacket::TAG_CSTRINGS}, {"ListVariables", clsTcpPacket::TAG_STRINGS}};
  for (const auto& bomb : bombs) {
    SCOPED_TRACE(bomb.operation);
    RawClient c(served.port), good(served.port);
    ASSERT_GE(c.Login(), 0);
    ASSERT_GE(good.Login(), 0);
    // A million entries stand for the 33 million of a full packet: they
    // claim well past the default limit too.
    const int entries = 1 << 20;
    c.request.Clear();
    c.request.Pack_int(test::CodeOf(bomb.operation));
    c.request.PushByte(static_cast<unsigned char>(bomb.tag));
    const int count = bomb.tag == clsTcpPacket::TAG_STRINGS ? entries / 2 : entries;
    c.request.Pack_int(count);
    for (int i = 0; i < entries; ++i) c.request.PushByte(clsTcpPacket::TAG_EMPTY_STRING);
    ASSERT_TRUE(PeakReset());
    const long before = PeakKiB();
    ASSERT_TRUE(c.Send());
    EXPECT_LT(c.request.GetWireSize(), 64 * 1024);
    // The bomb is refused, with the reason; the good client is answered at
    // once, and so is the bomb's connection.
    ASSERT_TRUE(c.Reply());
    EXPECT_EQ(c.reply.UnPack_int(), kReplyRefused);
    for (RawClient* each : {&good, &c}) {
      const auto start = std::chrono::steady_clock::now();
      Request(*each, kCommandConnected);
      ASSERT_TRUE(each->Reply());
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      EXPECT_EQ(each->reply.UnPack_int(), 0);
    }
    EXPECT_LT(PeakKiB() - before, 128 * 1024) << "KiB more at the peak";
  }
}

// Three tables of 1000 rows with one key value: a join of joins would make
// a billion rows under the server lock. A remote statement runs within the
// server's budget of rows, bytes and time: past it the statement fails, the
// engine log says which limit it passed, and the server goes on serving.
TEST(ArchiveServerBudget, AJoinOfJoinsStopsAtTheStatementBudget) {
  ServedArchive served(/*open=*/true);
  served.archive.Engine()->SetLogFolder(served.dir.LibPath(""));
  served.server.SetLogFile(vcl::AnsiString(served.dir.Path("server.log").c_str()));
  auto rows = [&](const std::string& sql) {
    return served.Locked([&] {
      const int q = served.archive.SqlQuery(C(sql), "");
      const int count = served.archive.SqlGetRowCount(q);
      served.archive.SqlClose(q);
      return count;
    });
  };
  for (const char* table : {"A", "B", "C"}) {
    ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, table, "k,x", "LT")));
    qarnbase::clsCStrings values;
    for (int i = 0; i < 1000; ++i) {
      values.AddCopy(clsString("1"));
      values.AddCopy(C(std::to_string(i)));
    }
    served.archive.AddRecords(table, "k,x", values);
    ASSERT_EQ(rows(std::string("select * from ") + table), 1000);
  }
  const char* join = "select * from A inner join B on A.k=B.k inner join C on A.k=C.k";
  const struct {
    long long rows, bytes;
    double seconds;
    const char* logged;
  } cases[] = {
      {100000, 0, 0, "more than 100000 rows"},
      {0, 16 << 20, 0, "more than 16777216 bytes"},
      {0, 0, 0.3, "more than 300 ms"},
  };
  test::RemoteClient c(served), other(served);
  ASSERT_TRUE(c.ok && other.ok);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.logged);
    served.server.SetStatementRows(k.rows);
    served.server.SetStatementBytes(k.bytes);
    served.server.SetStatementSeconds(k.seconds);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.client.SqlQuery(join, ""), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::string last = served.Locked([&] {
      const qarnbase::clsCStrings& log = served.archive.Engine()->GetLogLines();
      return S(log.GetValue(log.Count() - 1));
    });
    EXPECT_NE(last.find(k.logged), std::string::npos) << last;
    // The next request of any session has a budget of its own.
    const int q = other.client.SqlQuery("select * from A where x='7'", "");
    EXPECT_GE(q, 0);
    EXPECT_EQ(other.client.SqlGetRowCount(q), 1);
  }
  // The server's log has a line for each.
  std::ifstream log(served.dir.Path("server.log"));
  std::string line;
  int lines = 0;
  while (std::getline(log, line)) lines += line.find("\tbudget\t127.0.0.1:") != std::string::npos;
  EXPECT_EQ(lines, 3);
  // The server's own statements have no budget.
  served.server.SetStatementRows(10);
  EXPECT_EQ(rows("select * from A"), 1000);
  EXPECT_EQ(other.client.SqlQuery("select * from A", ""), -1);
}

// An update's writes and the per-row formulas of UpdateField count against
// the budget as a select's rows do: past a limit the update fails and no row
// changed. A budget of time alone counts too.
TEST(ArchiveServerBudget, UpdatesStopAtTheStatementBudget) {
  ServedArchive served(/*open=*/true);
  constexpr int kRows = 20000;
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
  qarnbase::clsCStrings values;
  for (int i = 0; i < kRows; ++i) {
    values.AddCopy(C(std::to_string(i)));
    values.AddCopy(clsString("n"));
  }
  served.archive.AddRecords("T", "id,name", values);
  // The rows whose name is still name.
  auto named = [&](const char* name) {
    return served.Locked([&] {
      const int q = served.archive.SqlQuery(C(std::string("select * from T where name='") + name + "'"), "");
      const int count = served.archive.SqlGetRowCount(q);
      served.archive.SqlClose(q);
      return count;
    });
  };
  auto unchanged = [&] { return named("n"); };
  ASSERT_EQ(unchanged(), kRows);
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  // The statement's select counts its rows already: its writes must count
  // for the first budget to be passed.
  const struct {
    const char* label;
    bool statement;  // else UpdateField
    long long rows, bytes;
    double seconds;
  } budgets[] = {
      {"statement, rows", true, kRows * 3 / 2, 0, 0}, {"statement, bytes", true, 0, 500000, 0},
      {"statement, time alone", true, 0, 0, 0.001},   {"formula, rows", false, kRows / 2, 0, 0},
      {"formula, bytes", false, 0, 500000, 0},        {"formula, time alone", false, 0, 0, 0.001},
  };
  for (const auto& b : budgets) {
    SCOPED_TRACE(b.label);
    served.server.SetStatementRows(b.rows);
    served.server.SetStatementBytes(b.bytes);
    served.server.SetStatementSeconds(b.seconds);
    if (b.statement)
      EXPECT_FALSE(c.client.SqlExecute("update T set name=name+'xxxxxxxx'"));
    else
      EXPECT_EQ(c.client.UpdateField("T", "name", "T.name+'xxxxxxxx'", /*allRows=*/true, /*formula=*/false,
                                     /*rowNumber=*/false, {}),
                0);
    EXPECT_EQ(unchanged(), kRows);
  }
  // Within the budget the same update runs.
  served.server.SetStatementRows(0);
  served.server.SetStatementBytes(0);
  served.server.SetStatementSeconds(0);
  EXPECT_TRUE(c.client.SqlExecute("update T set name=name+'x'"));
  EXPECT_EQ(unchanged(), 0);
  EXPECT_EQ(c.client.UpdateField("T", "name", "T.name+'y'", /*allRows=*/true, /*formula=*/false,
                                 /*rowNumber=*/false, {}),
            1);
  EXPECT_EQ(named("nx"), 0);  // every row written again
}

// A served archive with the shipped statement settings and a table T of
// 20,000 rows, over which ManyTermSelect("T", 2000) runs far longer than a
// second.
void AddLongStatementTable(ServedArchive& served) {
  ASSERT_EQ(served.server.Limits().StatementYieldMilliseconds, 800);
  served.Locked([&] {
    served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT"));
    test::AddNumberedRows(served.archive, "T", 20000);
  });
}

// With the shipped settings, a statement that would run far longer than a
// second holds the others up about a second at most: once a login waits,
// it gives way, saying so in the log, and the login is answered. The login
// waits for no further statement: not for those other sessions asked before
// it, nor for the next one of the session whose statement gave way (it
// checks the password without the lock and takes the lock once). The
// turns and the waits run on the test's clock (WaitBehind): the verdict is
// the same on a slow or busy machine.
TEST(ArchiveServerTurns, LongStatementsHoldALoginUpAboutASecondAtMost) {
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  ASSERT_NO_FATAL_FAILURE(AddLongStatementTable(served));
  EXPECT_LT(test::LoginWaitBehind(served, clock, test::ManyTermSelect("T", 2000), /*sessions=*/2, /*each=*/2),
            std::chrono::milliseconds(1500));
}

// A login in the pause of a long statement writes nothing, not even the
// new hash of a user whose hash an earlier archive stored with other costs
// (what the statement read must not change meanwhile): the login is let in
// and the hash stays as it was, for a later login to make anew.
TEST(ArchiveServerTurns, ALoginBesideALongStatementStoresNoNewHash) {
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  ASSERT_NO_FATAL_FAILURE(AddLongStatementTable(served));
  char earlierHash[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(earlierHash, "b4sso", 5, 2, 64u << 20), 0);
  auto brunosHash = [&] {
    return served.Locked([&] {
      const orvante::clsRowSet* users =
          served.archive.Engine()->GetBaseUser()->FindRowSet(orvante::kLoginUsersTable);
      return S(users->GetTextField("Hash", 1));
    });
  };
  served.Locked([&] {
    ASSERT_TRUE(served.archive.SetLoginPassword("bruno", "placeholder"));
    served.archive.Engine()
        ->GetBaseUser()
        ->FindRowSet(orvante::kLoginUsersTable)
        ->SetTextField("Hash", earlierHash, 1);
  });
  ASSERT_EQ(brunosHash(), earlierHash);
  test::WaitBehind(served, clock, test::ManyTermSelect("T", 2000), /*sessions=*/1, /*each=*/1, [&] {
    RawClient c(served.port);
    EXPECT_GE(c.Login("bruno", "b4sso"), 0);
  });
  EXPECT_EQ(brunosHash(), earlierHash);
}

// Long statements queued one behind another do not add their turns up: a
// small request of another session, asked behind four sessions' long
// statements, waits about a second in all (4 s when each statement ran its
// turn). Each statement that comes to the lock after a request has waited a
// second gives way at once. On the test's clock, as above.
TEST(ArchiveServerTurns, QueuedLongStatementsHoldARequestUpAboutASecondInAll) {
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  ASSERT_NO_FATAL_FAILURE(AddLongStatementTable(served));
  EXPECT_LT(
      test::RequestWaitBehind(served, clock, test::ManyTermSelect("T", 2000), "select * from T where id=7",
                              /*sessions=*/4),
      std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace qsockets

namespace qsockets {
namespace {

// Sends an SqlExecute of statement; its reply is not read.
bool AskExecute(RawClient& c, const std::string& statement) {
  static const int execute = test::CodeOf("SqlExecute");
  c.request.Clear();
  c.request.Pack_int(execute);
  c.request.Pack_string(statement.c_str());
  return c.Send();
}

// The name of row id of T, read under the server lock.
std::string NameOf(ServedArchive& served, int id) {
  return served.Locked([&] {
    return std::string(served.archive
                           .QueryStr(("select name from T where id=" + std::to_string(id)).c_str(), "",
                                     /*store=*/false)
                           .c_str());
  });
}

// The statements' clock of a test whose first statement runs long: its
// time moves on 10 ms at each of its reads while another waits for the
// lock, so that its turns run out as they would however slowly the machine
// runs it, and its time budget (a minute) would pass only after scores of
// turns. Every other statement's time stands: one let in while the first
// stands aside never runs out of a turn of its own, which it could not give
// (one statement stands aside at a time) and would stop for. Read on the
// statements' threads, under the server lock; its end stops the server.
struct clsFirstStatementClock {
  explicit clsFirstStatementClock(ServedArchive& s) : served(s) {
    served.server.SetStatementClock([this] {
      {
        std::lock_guard<std::mutex> hold(first);
        if (statement == std::thread::id()) statement = std::this_thread::get_id();
        if (statement != std::this_thread::get_id()) return 0LL;
      }
      return served.server.LockOldestWaitMilliseconds() >= 0 ? now += 10 : now.load();
    });
  }
  ~clsFirstStatementClock() { served.server.SetConnected(false); }
  ServedArchive& served;
  std::mutex first;
  std::thread::id statement;
  std::atomic<long long> now{0};
};

// With the shipped settings, an update far longer than its turn runs to its
// end while a login and another session's read are answered: it stands
// aside for them, then goes on. The read finds the table as it was (the
// update writes only once it has read everything), a ping is answered, and
// another session's write, which may not run beside it (it could change
// what the update read), is refused once it has waited a turn, having
// changed nothing; asked again after the update, it runs. The update's
// time moves only while someone waits for the lock (clsFirstStatementClock)
// and the server's only when the test moves it. On a clock moved while
// anyone waited, under load the update came to the minute of its budget,
// and the read, let in while it stood aside, looked at its budget while the
// ping or the late login still waited, found that one had waited a turn,
// could not give way in its turn and came back empty.
TEST(ArchiveServerTurns, ALongUpdateRunsToItsEndWhileALoginAndAReadAreAnswered) {
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  clsFirstStatementClock updateClock(served);
  ASSERT_NO_FATAL_FAILURE(AddLongStatementTable(served));
  RawClient updater(served.port), reader(served.port), writer(served.port), pinger(served.port);
  for (RawClient* c : {&updater, &reader, &writer, &pinger}) ASSERT_GE(c->Login(), 0);
  // Every row meets only the last of 4001 terms: the update runs some
  // turns in a build without checks too.
  const std::string update = "update T set name='u' where " +
                             test::ManyTermSelect("T", 4000).substr(std::strlen("select * from T where ")) +
                             " or id>=0";
  ASSERT_TRUE(AskExecute(updater, update));
  // The update has the archive before the others ask (the bound only fails
  // a run in which it never gets there).
  ASSERT_TRUE(test::WaitUntil([&] { return served.server.GetLocked(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(reader.AskQueryStr("select name from T where id=7"));
  pinger.request.Clear();
  pinger.request.Pack_int(kCommandConnected);
  ASSERT_TRUE(pinger.Send());
  ASSERT_TRUE(AskExecute(writer, "update T set name='w' where id=7"));
  // The ping is answered while the update runs on.
  ASSERT_TRUE(pinger.Reply());
  EXPECT_EQ(pinger.reply.UnPack_int(), 0);
  EXPECT_TRUE(pinger.reply.UnPack_bool());
  EXPECT_FALSE(updater.socket.WaitReadableFor(0));
  RawClient late(served.port);
  EXPECT_GE(late.Login(), 0);
  ASSERT_TRUE(reader.Reply());
  clsString read;
  EXPECT_EQ(reader.reply.UnPack_int(), 0);
  reader.reply.UnPack_string(read);
  EXPECT_STREQ(read.c_str(), "n");
  // The write waits for the update (not counted as waiting for the lock:
  // the update standing aside would not let it in) until a turn of the
  // server's clock has passed since it asked.
  ASSERT_TRUE(test::WaitUntil(
      [&] { return served.server.LockWaitingAside() == 1 || writer.socket.WaitReadableFor(0); },
      std::chrono::seconds(60)));
  clock.Advance(800);
  ASSERT_TRUE(writer.Reply());
  EXPECT_EQ(writer.reply.UnPack_int(), kReplyRefused);
  clsString why;
  writer.reply.UnPack_string(why);
  EXPECT_NE(std::string(why.c_str()).find("busy with another session's long statement"), std::string::npos)
      << why.c_str();

  // Every step of a select is a read, answered in the update's pauses
  // (before, the steps after the first waited for its end, or were refused
  // as writes once a turn had passed).
  auto step = [&](const char* operation, const std::function<void(clsTcpPacket&)>& pack) {
    reader.request.Clear();
    reader.request.Pack_int(test::CodeOf(operation));
    pack(reader.request);
    if (!reader.Send() || !reader.Reply()) return -1000;
    const int status = reader.reply.UnPack_int();
    EXPECT_EQ(status, 0) << operation;
    EXPECT_FALSE(updater.socket.WaitReadableFor(0)) << operation << " waited for the update's end";
    return status;
  };
  ASSERT_EQ(step("SqlQuery",
                 [](clsTcpPacket& p) {
                   p.Pack_string("select name from T where id=7");
                   p.Pack_string("");
                 }),
            0);
  const int q = reader.reply.UnPack_int();
  ASSERT_GE(q, 0);
  ASSERT_EQ(step("SqlGetColCount", [&](clsTcpPacket& p) { p.Pack_int(q); }), 0);
  EXPECT_EQ(reader.reply.UnPack_int(), 1);
  step("SqlGetFieldName", [&](clsTcpPacket& p) {
    p.Pack_int(q);
    p.Pack_int(0);
  });
  step("SqlGetRows", [&](clsTcpPacket& p) {
    p.Pack_int(q);
    p.Pack_int(0);
    p.Pack_int(10);
    p.Pack_cstrings(qarnbase::clsCStrings());
  });
  step("SqlClose", [&](clsTcpPacket& p) { p.Pack_int(q); });

  // The update runs some 10 s here on a quiet machine, under the
  // sanitizers, and over a minute beside other work: the bound only fails
  // a run in which it never ends.
  ASSERT_TRUE(updater.Reply(600000));
  EXPECT_EQ(updater.reply.UnPack_int(), 0);
  EXPECT_EQ(updater.reply.UnPack_int(), 1);
  EXPECT_EQ(NameOf(served, 8), "u");
  EXPECT_EQ(NameOf(served, 19999), "u");
  EXPECT_EQ(NameOf(served, 7), "u");
  ASSERT_TRUE(AskExecute(writer, "update T set name='w' where id=7"));
  ASSERT_TRUE(writer.Reply());
  EXPECT_EQ(writer.reply.UnPack_int(), 0);
  EXPECT_EQ(writer.reply.UnPack_int(), 1);
  EXPECT_EQ(NameOf(served, 7), "w");
}

// The sessions the served archive has; read under the server lock.
int SessionsOf(ServedArchive& served) {
  const orvante::clsArchivio& engine = *served.archive.Engine();
  int sessions = 0;
  for (int u = 0; u < engine.GetUserCount(); ++u) sessions += engine.GetUser(u) ? 1 : 0;
  return sessions;
}

// The statements' clock of a test that holds the first statement to read
// it standing aside: the statement holds the lock while nobody waits; as
// soon as one does, its turn has run (the clock jumps a second) and it gives
// way, until released, when it runs to its end. Other statements' time
// stands. onRead is called at each of the statement's reads, on its thread
// under the lock. A failed step must not leave the statement held, nor the
// server reading the clock once what it reads has gone: its end lets the
// statement go and stops the server.
struct clsAsideClock {
  clsAsideClock(ServedArchive& s, std::function<void()> onRead = {}) : served(s) {
    served.server.SetStatementClock([this, onRead = std::move(onRead)] {
      {
        std::lock_guard<std::mutex> hold(first);
        if (statement == std::thread::id()) statement = std::this_thread::get_id();
        if (statement != std::this_thread::get_id()) return 0LL;
      }
      if (onRead) onRead();
      held = true;
      test::WaitUntil([&] { return released || served.server.LockOldestWaitMilliseconds() >= 0; },
                      std::chrono::seconds(60));
      return released ? now.load() : now += 1000;
    });
  }
  ~clsAsideClock() {
    released = true;
    served.server.SetConnected(false);
  }
  ServedArchive& served;
  std::mutex first;
  std::thread::id statement;
  std::atomic<bool> held{false}, released{false};
  std::atomic<long long> now{0};
};

// The statements' clock of a test: it stands while a statement is read
// until a login waits for the lock; then the statement's turn has run (the
// clock jumps a second) until the login has had its session opened (it had
// the lock); then the clock holds the statement until the test lets it go.
// A statement that gave way for the login is so still held when the
// login's answer arrives; one that held the lock to its end is not. Called
// on the statement's thread, under the server lock.
struct clsHeldStatementClock {
  explicit clsHeldStatementClock(ServedArchive& s) : served(s) {}
  int Sessions() const { return SessionsOf(served); }
  long long Now() {
    if (!started.exchange(true)) {
      sessions = Sessions();
      test::WaitUntil([this] { return served.server.LockOldestWaitMilliseconds() >= 0; },
                      std::chrono::seconds(60));
      return 0;
    }
    if (Sessions() == sessions) return 1000;
    holding = true;
    test::WaitUntil([this] { return released.load(); }, std::chrono::seconds(60));
    return 1000;
  }
  ServedArchive& served;
  int sessions = 0;
  std::atomic<bool> started{false}, holding{false}, released{false};
};

// A statement whose text alone is 32 MiB (a request of some 32 KB on the
// wire) holds the lock while it is read, normalised and parsed, before any
// row: that reading spends the budget as rows do, so with the shipped
// settings it gives way to a login once its turn has run, and goes on
// after it. For each: a text that is no statement (it fails), and a select
// whose condition holds the 32 MiB (over an empty table: no row spends).
TEST(ArchiveServerBudget, AStatementOf32MiBGivesWayToALoginWhileItIsRead) {
  // Under the thread checker every byte read costs tens of times more, and
  // 32 MiB read whole outlasts the waits below: 4 MiB still takes several
  // slices of the reading, each of which may give way.
  constexpr size_t kSize = (qarnbase::kThreadChecker ? (4u << 20) : (32u << 20)) - 64;
  const std::string noStatement(kSize, 'x');
  const std::string longSelect = "select * from T where name='" + std::string(kSize - 40, 'y') + "'";
  for (const std::string* statement : {&noStatement, &longSelect}) {
    SCOPED_TRACE(statement->substr(0, 30));
    ServedArchive served;
    served.Locked([&] { served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")); });
    clsHeldStatementClock clock(served);
    served.server.SetStatementClock([&clock] { return clock.Now(); });
    // Logged in first: the login users are read, and the late login takes
    // the lock once.
    RawClient runner(served.port);
    ASSERT_GE(runner.Login(), 0);
    ASSERT_TRUE(AskExecute(runner, *statement));
    ASSERT_TRUE(test::WaitUntil([&] { return clock.started.load(); }, std::chrono::seconds(60)));
    // Connected only now: reading the statement up to here takes longer
    // than LoginTimeout on a busy machine, and a peer connected before it
    // was turned away as one that never logged in.
    RawClient late(served.port);
    late.request.Clear();
    late.request.Pack_int(kCommandLogin);
    late.request.Pack_string("peer");
    late.request.Pack_string("anna");
    late.request.Pack_string("s3cret");
    ASSERT_TRUE(late.Send());
    ASSERT_TRUE(late.Reply(60000));
    // The statement, back from standing aside, reaches the clock soon; one
    // that did not stand aside answers instead.
    ASSERT_TRUE(test::WaitUntil([&] { return clock.holding || runner.socket.WaitReadableFor(0); },
                                std::chrono::seconds(60)));
    EXPECT_TRUE(clock.holding.load()) << "the login was answered only once the statement had ended";
    clock.released = true;
    EXPECT_EQ(late.reply.UnPack_int(), 0);
    EXPECT_GE(late.reply.UnPack_int(), 0);
    ASSERT_TRUE(runner.Reply(60000));
    EXPECT_EQ(runner.reply.UnPack_int(), 0);
    // No statement may read the clock once it has gone.
    served.server.SetConnected(false);
  }
}

// A statement of megabytes of unquoted terms is cut into tokens a part at a
// time, its budget looked at between parts, as its rows are: cut whole, its
// tokens (millions of them, many times the text in memory) were all made
// in one step under the lock before the first look. What a statement makes
// between two looks at its budget (its clock's reads) is the work it does
// meanwhile; the checked build tells it (the heap in use), and an 8 MiB
// condition of terms made some 190 MB there in one step.
TEST(ArchiveServerBudget, AConditionOfManyTermsIsCutAPartAtATimeBetweenLooksAtItsBudget) {
  std::string statement = "select * from T where id=-1";
  for (int i = 2; statement.size() < (8u << 20); ++i) statement += " or id=-" + std::to_string(i);
  ServedArchive served;
  served.Locked([&] {
    served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT"));
    served.archive.SqlExecute("insert into T (id,name) values (1,'a')");
  });
  std::atomic<long long> last{-1}, most{0};
  // Read on the statement's thread alone; its time stands, so the
  // statement never runs out of its turn.
  served.server.SetStatementClock([&] {
    const long long heap = qarnbase::test::HeapBytes();
    if (last >= 0) most = std::max(most.load(), heap - last);
    last = heap;
    return 0LL;
  });
  RawClient runner(served.port);
  ASSERT_GE(runner.Login(), 0);
  ASSERT_TRUE(runner.AskQueryStr(statement.c_str()));
  ASSERT_TRUE(runner.Reply(600000));
  EXPECT_EQ(runner.reply.UnPack_int(), 0);
  EXPECT_LT(most.load(), 64LL << 20) << "made between two looks at the budget";
  served.server.SetConnected(false);
}

// A connection that ends while another session's statement stands aside
// (its work under way, the lock let go) has its session ended only once
// that statement has ended, and by its own thread: the thread that accepts
// connections, which ended it once waited for the statement's end, and
// while a statement ran for long accepted nothing (logins waited 30 s
// behind four sessions sorting in a loop). The statement's clock holds it,
// the lock held, while nobody waits; as soon as one does, its turn has run
// and it gives way. Called on the statement's thread alone, under the lock.
// The server's clock is the test's and stands: the logins, checked one
// after another, each took seconds on a busy machine, and the last
// connection, accepted with the first, ran out of its LoginTimeout.
TEST(ArchiveServerTurns, AConnectionsEndWaitsForAStatementStandingAsideButTheAcceptingOfOthersDoesNot) {
  test::TestClock serverClock;
  ServedArchive served(/*open=*/false, &serverClock);
  served.Locked([&] {
    served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT"));
    for (int i = 0; i < 20; ++i)
      served.archive.SqlExecute(("insert into T (id,name) values (" + std::to_string(i) + ",'n')").c_str());
  });
  auto sessions = [&] { return SessionsOf(served); };
  std::atomic<int> seen{-1};
  clsAsideClock clock(served, [&] { seen = sessions(); });
  RawClient runner(served.port), reader(served.port);
  auto member = std::make_unique<RawClient>(served.port);
  for (RawClient* c : {&runner, &reader, member.get()}) ASSERT_GE(c->Login(), 0);
  // A stranger too: it never logged in, so it has no session to end.
  auto stranger = std::make_unique<RawClient>(served.port);
  // Each of the four has its thread once the server has accepted it, which
  // for the stranger may come after its connect has returned.
  ASSERT_TRUE(test::WaitUntil([&] { return served.server.ServerThread()->ClientThreadCount() == 4; },
                              std::chrono::seconds(60)));
  const int before = served.Locked(sessions);
  ASSERT_TRUE(runner.AskQueryStr("select * from T"));
  ASSERT_TRUE(test::WaitUntil([&] { return seen.load() >= 0; }, std::chrono::seconds(60)));
  // A read gets in: the statement stands aside from then until its end.
  // (The read's own time stands: it never stops for a turn.)
  ASSERT_TRUE(reader.AskQueryStr("select name from T where id=7"));
  ASSERT_TRUE(reader.Reply(60000));
  member.reset();
  stranger.reset();
  // The stranger's thread ended and was reaped; the member's waits.
  ASSERT_TRUE(test::WaitUntil([&] { return served.server.ServerThread()->ClientThreadCount() <= 3; },
                              std::chrono::seconds(60)));
  RawClient late(served.port);
  ASSERT_GE(late.Login(), 0) << "no login was answered while the statement stood aside";
  // The statement let the login in, and the member's session was still
  // there: nothing it read was changed under it.
  ASSERT_TRUE(test::WaitUntil([&] { return seen.load() == before + 1; }, std::chrono::seconds(60)))
      << seen.load();
  clock.released = true;
  ASSERT_TRUE(runner.Reply(60000));
  EXPECT_EQ(runner.reply.UnPack_int(), 0);
  // Then the member's session ends.
  EXPECT_TRUE(test::WaitUntil([&] { return served.Locked(sessions) == before; }, std::chrono::seconds(60)));
}

// A client's write waits for another session's statement standing aside (it
// could change what the statement read) a turn at most, StatementYield-
// Seconds from when it asked, on the server's clock: past it, it is refused
// with the reason and has changed nothing (it waited 10-12 s behind sorts
// of 10^6 rows). One asked later, whose statement ends within its turn,
// runs. A session's end cannot be refused: it waits to the statement's end
// however far the clock moves. The statement's own clock holds it standing
// aside (as above) until the test lets it go.
TEST(ArchiveServerTurns, AWriteWaitsForAStatementStandingAsideATurnAtMostAndASessionsEndToItsEnd) {
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  ASSERT_EQ(served.server.Limits().StatementYieldMilliseconds, 800);
  served.Locked([&] {
    served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT"));
    test::AddNumberedRows(served.archive, "T", 20);
  });
  auto sessions = [&] { return SessionsOf(served); };
  clsAsideClock aside(served);
  RawClient runner(served.port), reader(served.port), writer(served.port);
  auto member = std::make_unique<RawClient>(served.port);
  for (RawClient* c : {&runner, &reader, &writer, member.get()}) ASSERT_GE(c->Login(), 0);
  const int before = served.Locked(sessions);
  ASSERT_TRUE(runner.AskQueryStr("select * from T"));
  ASSERT_TRUE(test::WaitUntil([&] { return aside.held.load(); }, std::chrono::seconds(60)));
  // A read gets in: the statement stands aside from then until its end.
  ASSERT_TRUE(reader.AskQueryStr("select name from T where id=7"));
  ASSERT_TRUE(reader.Reply(60000));

  ASSERT_TRUE(AskExecute(writer, "update T set name='w' where id=7"));
  member.reset();
  ASSERT_TRUE(
      test::WaitUntil([&] { return served.server.LockWaitingAside() == 2; }, std::chrono::seconds(60)));
  clock.Advance(799);
  EXPECT_FALSE(writer.socket.WaitReadableFor(200)) << "answered before its turn had passed";
  clock.Advance(1);
  ASSERT_TRUE(writer.Reply(60000));
  EXPECT_EQ(writer.reply.UnPack_int(), kReplyRefused);
  clsString why;
  writer.reply.UnPack_string(why);
  EXPECT_STREQ(why.c_str(),
               "the archive is busy with another session's long statement for longer than a turn "
               "(StatementYieldSeconds): nothing was changed; ask again in a moment");
  EXPECT_EQ(NameOf(served, 7), "n");
  clock.Advance(100000);
  EXPECT_EQ(served.server.LockWaitingAside(), 1);
  EXPECT_EQ(served.Locked(sessions), before);

  ASSERT_TRUE(AskExecute(writer, "update T set name='w' where id=8"));
  ASSERT_TRUE(
      test::WaitUntil([&] { return served.server.LockWaitingAside() == 2; }, std::chrono::seconds(60)));
  clock.Advance(799);
  aside.released = true;
  ASSERT_TRUE(writer.Reply(60000));
  EXPECT_EQ(writer.reply.UnPack_int(), 0);
  EXPECT_EQ(writer.reply.UnPack_int(), 1);
  ASSERT_TRUE(runner.Reply(60000));
  EXPECT_EQ(runner.reply.UnPack_int(), 0);
  EXPECT_EQ(NameOf(served, 8), "w");
  EXPECT_EQ(NameOf(served, 7), "n");
  EXPECT_TRUE(
      test::WaitUntil([&] { return served.Locked(sessions) == before - 1; }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace qsockets
