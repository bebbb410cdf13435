// The archive server as an outside client meets it: raw packets, sessions
// bound to connections, what remote sessions may not do or see.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "QarnBase/tests/test_support.h"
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
  RawClient c(served.port);
  // Unanswered: a reply would come before the login's.
  Request(c, kCommandConnected);
  EXPECT_EQ(c.Login("anna", "wrong"), -1);
  Request(c, kCommandConnected);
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

TEST(ArchiveServer, QueryRoundTripAndUnansweredCodes) {
  ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
  served.archive.SqlExecute("insert into T (id,name) values (1,'anna')");
  RawClient c(served.port);
  ASSERT_GE(c.Login(), 0);
  // No command, the reserved codes, codes outside the table, a first item
  // that is no int: none answered, and the connection goes on.
  for (int code : {0, 1, 4, 9, 11, 207, -1}) Request(c, code);
  c.request.Clear();
  c.request.Pack_string("79");
  ASSERT_TRUE(c.Send());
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
  EXPECT_EQ(served.server.PacketsRead(), 11);
  EXPECT_EQ(served.server.PacketsWrite(), 3);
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

TEST(ArchiveServer, SessionsBelongToConnections) {
  ServedArchive served(/*open=*/true);
  RawClient a(served.port), b(served.port);
  const int session = a.Login();
  ASSERT_GE(session, 0);
  // b names a's session in its header: still not logged in.
  Request(b, kCommandConnected, nullptr, session);
  EXPECT_FALSE(b.Reply(300));
  // A remote session ends only itself.
  const int other = b.Login();
  ASSERT_GE(other, 0);
  b.request.Clear();
  b.request.Pack_int(35);  // RemoveUser(session of a)
  b.request.Pack_int(session);
  ASSERT_TRUE(b.Send());
  Request(b, 36, "*");  // RemovePeerUser("*")
  EXPECT_FALSE(b.Reply(300));
  EXPECT_NE(served.archive.Engine()->GetUser(session), nullptr);
  // The end of a connection ends its session.
  const int sessions = served.archive.Engine()->GetUserCount();
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ::getsockname(a.socket.GetHandle(), reinterpret_cast<sockaddr*>(&local), &size);
  const std::string peer = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
  EXPECT_EQ(served.archive.GetPeerUserID(C(peer)), session);
  a.socket.Close();
  ASSERT_TRUE(test::WaitUntil([&] {
    served.server.PopNewClients();
    return served.archive.Engine()->GetUser(session) == nullptr;
  }));
  EXPECT_EQ(served.archive.Engine()->GetUserCount(), sessions);
  EXPECT_NE(served.archive.Engine()->GetUser(other), nullptr);
  EXPECT_EQ(served.archive.GetPeerUserID(C(peer)), -1);
}

}  // namespace
}  // namespace qsockets
