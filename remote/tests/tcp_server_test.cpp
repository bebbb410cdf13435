#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>
#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "remote/remote.h"
#include "remote/tests/loopback.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using qarnbase::test::C;
using qarnbase::test::S;
using test::ClientCount;
using test::Connect;
using test::Note;
using test::PeerOf;
using test::Request;
using test::TTestServer;
using test::WaitForClientThreads;
using test::WaitUntil;

// Writes at most one byte per call and lets other threads run in between:
// every packet leaves in many writes, so two writers without a common lock
// on one connection would interleave their bytes.
class TrickleFilter : public clsSocketFilter {
 public:
  using clsSocketFilter::clsSocketFilter;
  int Write(int handle, const char* data, int length) override {
    std::this_thread::yield();
    return clsSocketFilter::Write(handle, data, length > 0 ? 1 : 0);
  }
};

class TrickleContext : public clsSocketFilterContext {
 public:
  bool Attach(clsSocket* socket, int) override { return socket->SetFilter(new TrickleFilter(this)); }
};

std::string NoteText(int n) { return "note " + std::to_string(n); }

TEST(TcpServer, SixteenClientsAreServedOneAtATimeAndEveryNotificationArrives) {
  TTestServer server;
  const int port = server.Listen("127.0.0.1", new TrickleContext);
  constexpr int kClients = 16, kRequests = 40, kNotes = 20;
  std::latch connected(kClients + 1), notified(kClients + 1);
  std::vector<std::vector<Note>> notes(kClients);
  std::vector<int> wrong(kClients, 0);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      auto c = Connect(port);
      if (Request(*c, i, &notes[i]) != i + 1) ++wrong[i];
      connected.arrive_and_wait();
      // Requests while the notifications go out: replies and notifications
      // share the connection and must never tear each other apart.
      for (int k = 0; k < kRequests; ++k)
        if (Request(*c, i * 1000 + k, &notes[i]) != i * 1000 + k + 1) ++wrong[i];
      notified.arrive_and_wait();
      // Everything sent before this reply precedes it on the connection.
      if (Request(*c, 7, &notes[i]) != 8) ++wrong[i];
    });
  }
  connected.arrive_and_wait();
  EXPECT_EQ(ClientCount(server), kClients);
  for (int n = 0; n < kNotes; ++n) EXPECT_EQ(server.NotifyClients(n, C(NoteText(n))), 1);
  notified.arrive_and_wait();
  for (auto& t : clients) t.join();

  EXPECT_FALSE(server.overlapped);
  EXPECT_EQ(server.evaluated, kClients * (kRequests + 2));
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(wrong[i], 0) << i;
    ASSERT_EQ(notes[i].size(), size_t(kNotes)) << i;
    for (int n = 0; n < kNotes; ++n) {
      EXPECT_EQ(notes[i][n].message, n);
      EXPECT_TRUE(notes[i][n].text == NoteText(n)) << i << " " << n;
    }
  }
}

TEST(TcpServer, DisconnectOneThenAll) {
  TTestServer server;
  const int port = server.Listen();
  auto a = Connect(port), b = Connect(port), c = Connect(port);
  for (auto* client : {a.get(), b.get(), c.get()}) ASSERT_EQ(Request(*client, 1), 2);
  ASSERT_EQ(ClientCount(server), 3);

  EXPECT_TRUE(server.Disconnect(C(PeerOf(*a))));
  EXPECT_EQ(Request(*a, 1), -1000);
  EXPECT_EQ(Request(*b, 2), 3);
  ASSERT_TRUE(WaitUntil([&] { return ClientCount(server) == 2; }));
  // A closed connection leaves the list first; the change is whole when the
  // reap has dropped it too.
  ASSERT_TRUE(WaitUntil([&] { return server.FiledConnections() == 2; }));
  EXPECT_TRUE(server.PopNewClients());
  EXPECT_FALSE(server.PopNewClients());

  // A peer nobody has: nothing changes, and the answer is still true.
  EXPECT_TRUE(server.Disconnect("127.0.0.1:1"));
  EXPECT_EQ(ClientCount(server), 2);

  EXPECT_TRUE(server.Disconnect("*"));
  EXPECT_EQ(Request(*b, 1), -1000);
  EXPECT_EQ(Request(*c, 1), -1000);
  ASSERT_TRUE(WaitForClientThreads(server, 0));
  EXPECT_EQ(ClientCount(server), 0);
}

TEST(TcpServer, KickSendsZerosThatNoPacketStartsWith) {
  TTestServer server;
  const int port = server.Listen();
  clsSocket raw(/*owner=*/nullptr, -1);
  ASSERT_TRUE(raw.Connect("127.0.0.1", port, true, "", nullptr));
  clsTcpPacket p;
  p.Pack_int(4);
  ASSERT_TRUE(p.Send(&raw, true));
  ASSERT_TRUE(p.Receive(&raw));
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ::getsockname(raw.GetHandle(), reinterpret_cast<sockaddr*>(&local), &size);
  const clsString peer = C("127.0.0.1:" + std::to_string(ntohs(local.sin_port)));
  // A kick waits only moments for the connection's send lock; the reply has
  // arrived, but the connection's thread may not have let go of the lock yet
  // on a busy machine: the kick is made once it waits for the next request.
  ASSERT_TRUE(WaitUntil(
      [&] { return std::string(server.StatusMessage(peer).c_str()).rfind("waiting for read", 0) == 0; }));
  ASSERT_TRUE(server.Disconnect(peer));
  EXPECT_EQ(test::RawRead(raw.GetHandle(), 512), std::string(512, '\0'));
  char more;
  EXPECT_EQ(::recv(raw.GetHandle(), &more, 1, 0), 0);  // then the connection ends
}

TEST(TcpServer, StatusAndLogTexts) {
  const char* const texts[] = {"undefined",         "idle",   "exception", "accept", "waiting for read",
                               "waiting for write", "unknow", "unknow",    "unknow"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(StatusText(i == 8 ? -1 : i), texts[i]) << i;

  TTestServer server;
  const int port = server.Listen();
  auto c = Connect(port);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Request(*c, k), k + 1);
  const clsString peer = C(PeerOf(*c));
  EXPECT_TRUE(WaitUntil([&] {
    return server.StatusMessage(peer) == vcl::AnsiString("waiting for read (3)");
  })) << server.StatusMessage(peer).c_str();
  EXPECT_EQ(server.StatusMessage("127.0.0.1:1"), vcl::AnsiString(""));

  qarnbase::test::TempDir dir;
  server.SetLogFile(vcl::AnsiString(dir.LibPath("server.log").c_str()));
  server.Log("login");
  server.Log("logout");
  EXPECT_TRUE(
      std::regex_match(dir.Read("server.log"), std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\tlogin\r\n)"
                                                          R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\tlogout\r\n)")))
      << dir.Read("server.log");
}

TEST(TcpServer, LogWithoutFileTakesNoLock) {
  TTestServer server;
  std::promise<void> release;
  std::latch held(1);
  std::thread holder([&] {
    server.Lock();
    held.count_down();
    release.get_future().wait();
    server.UnLock();
  });
  held.wait();
  auto logged = std::async(std::launch::async, [&] { server.Log("nothing"); });
  EXPECT_EQ(logged.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  release.set_value();
  holder.join();
}

TEST(TcpServer, StoppingWithManyClientsIsInterruptedNotWaitedOut) {
  auto server = std::make_unique<TTestServer>();
  const int port = server->Listen();
  std::vector<std::unique_ptr<TQarnTcpClient>> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(Connect(port));
    ASSERT_EQ(Request(*clients.back(), i), i + 1);
  }
  // Every client thread now sits in a ten-second wait; the bound below is
  // less than one such wait, so only interrupted waits can meet it.
  auto stopped = std::async(std::launch::async, [&] { server.reset(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  for (auto& c : clients) EXPECT_EQ(Request(*c, 1), -1000);
}

TEST(TcpServer, EmptyHostListensOnEveryAddressOrOnLoopbackBySetting) {
  for (bool loopback : {false, true}) {
    TTestServer server;
    server.SetLoopbackOnly(loopback);
    const int port = server.Listen("");
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(server.Socket()->GetHandle(), reinterpret_cast<sockaddr*>(&bound), &size);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), loopback ? INADDR_LOOPBACK : INADDR_ANY);
    auto c = Connect(port);
    EXPECT_EQ(Request(*c, 5), 6);
  }
}

TEST(TcpServer, DefaultsBoundWhatOnePeerCanHold) {
  TTestServer server;
  EXPECT_EQ(server.MaxClients(), 256);
  EXPECT_EQ(server.IdleTimeout(), 10 * 60 * 1000);
  EXPECT_EQ(server.PacketDeadline(), 30 * 1000);
  EXPECT_TRUE(server.LoopbackOnly());
}

// A peer that drips a request byte by byte is dropped at the deadline, while
// a well-behaved client beside it is answered throughout.
TEST(TcpServer, DrippingPeerIsDroppedAtThePacketDeadline) {
  TTestServer server;
  server.SetPacketDeadline(300);
  const int port = server.Listen();
  clsSocket dripper(/*owner=*/nullptr, -1);
  ASSERT_TRUE(dripper.Connect("127.0.0.1", port, true, "", nullptr));
  auto good = Connect(port);
  const std::string header = test::Hex("5f000000 05000000 05000000 00000000 0000000000000000");
  const auto start = std::chrono::steady_clock::now();
  bool dropped = false;
  for (size_t i = 0; i < header.size() && !dropped; ++i) {
    dropped = ::send(dripper.GetHandle(), &header[i], 1, MSG_NOSIGNAL) != 1;
    EXPECT_EQ(Request(*good, int(i)), int(i) + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  ASSERT_TRUE(WaitForClientThreads(server, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Request(*good, 41), 42);
}

TEST(TcpServer, ConnectionLimit) {
  TTestServer server;
  server.SetMaxClients(2);
  const int port = server.Listen();
  auto a = Connect(port), b = Connect(port);
  ASSERT_EQ(Request(*a, 1), 2);
  ASSERT_EQ(Request(*b, 1), 2);
  auto c = Connect(port);  // the handshake is the system's; the server closes it
  EXPECT_EQ(Request(*c, 1), -1000);
  EXPECT_EQ(Request(*a, 3), 4);
  // A place that frees up can be taken again.
  a.reset();
  ASSERT_TRUE(WaitForClientThreads(server, 1));
  auto d = Connect(port);
  EXPECT_EQ(Request(*d, 9), 10);
}

TEST(TcpServer, IdleClientsAreDropped) {
  TTestServer server;
  server.SetIdleTimeout(100);
  const int port = server.Listen();
  auto c = Connect(port);
  ASSERT_EQ(Request(*c, 1), 2);
  ASSERT_TRUE(WaitForClientThreads(server, 0));
  EXPECT_EQ(Request(*c, 1), -1000);
}

TEST(TcpServer, RequestWithoutReplyAndFailingEvaluationKeepTheServerGoing) {
  TTestServer server;
  const int port = server.Listen();
  auto c = Connect(port);
  c->Packet.Clear();
  c->Packet.Pack_int(test::kNoReply);
  ASSERT_TRUE(c->SendPacket(&c->Packet, true));
  c->Packet.Pack_int(test::kThrow);
  ASSERT_TRUE(c->SendPacket(&c->Packet, true));
  EXPECT_EQ(Request(*c, 10), 11);
  EXPECT_FALSE(server.GetLocked());
}

TEST(TcpServer, WithoutServerThreadOrSocket) {
  TQarnTcpServer plain(nullptr);
  EXPECT_FALSE(plain.CreateSocketServer());
  EXPECT_EQ(plain.Socket(), nullptr);
  qarnbase::clsStrings list;
  list.Add("kept");
  EXPECT_EQ(plain.GetClientsList(list), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(plain.NotifyClients(1, "x"), 0);
  EXPECT_FALSE(plain.PopNewClients());
  EXPECT_TRUE(plain.Disconnect("*"));
  EXPECT_EQ(plain.StatusMessage("a"), vcl::AnsiString(""));

  // A server thread over a socket that does not listen.
  clsSocket notAServer(/*owner=*/nullptr, -1);
  TServerThread thread(/*createSuspended=*/false, &notAServer);
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  EXPECT_FALSE(thread.PopNewClients());
  EXPECT_EQ(thread.GetClientsList(list), 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(thread.Disconnect("127.0.0.1:1"));
  EXPECT_EQ(thread.NotifyClients(1, "x"), 0);
}

}  // namespace
}  // namespace qsockets
