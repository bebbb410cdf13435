#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <latch>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "remote/remote.h"
#include "remote/tests/loopback.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using qarnbase::test::S;
using test::RawWrite;
using test::WaitUntil;

// A client whose worker records what it is handed.
class RecordingClient : public clsSocketClient {
 public:
  using clsSocketClient::clsSocketClient;
  bool OnData(const clsString& data) override {
    std::lock_guard<std::mutex> hold(lock);
    seen += S(data) + "|";
    return true;
  }
  std::string Seen() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
  std::mutex lock;
  std::string seen;
};

class RecordingServer : public clsSocketServer {
 public:
  clsSocketClient* CreateClient(int handle) override { return new RecordingClient(this, handle); }
};

int Listening(clsSocketServer& server) {
  if (!server.Listen("127.0.0.1", 0, /*blocking=*/true, "", /*filterContext=*/nullptr))
    throw std::runtime_error("listen");
  return server.GetBoundPort();
}

TEST(SocketServer, AcceptFilesClientsAndReportsChangesOnce) {
  RecordingServer server;
  const int port = Listening(server);
  EXPECT_EQ(server.Accept(), nullptr);  // nothing pending
  EXPECT_FALSE(server.TakeChanged());

  clsSocket peer(/*owner=*/nullptr, -1);
  ASSERT_TRUE(peer.Connect("127.0.0.1", port, true, "", nullptr));
  clsSocketClient* client = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (client = server.Accept()) != nullptr; }));
  EXPECT_TRUE(server.TakeChanged());
  EXPECT_FALSE(server.TakeChanged());
  EXPECT_EQ(server.GetClientCount(), 1);
  EXPECT_EQ(server.FindClient(client->GetPeerText()), client);

  qarnbase::clsStrings list;
  EXPECT_EQ(server.GetClientsList(list), 1);
  EXPECT_EQ(S(list.GetString(0)), S(client->GetPeerText()) + "+");

  // The worker hands queued texts, then what arrives, to OnData.
  auto* recording = static_cast<RecordingClient*>(client);
  ASSERT_TRUE(client->IsRunning());
  client->Enqueue("queued");
  ASSERT_TRUE(WaitUntil([&] { return recording->Seen() == "queued|"; }));
  RawWrite(peer.GetHandle(), "raw");
  ASSERT_TRUE(WaitUntil([&] { return recording->Seen() == "queued|raw|"; }));

  // A client whose handle is closed is no longer listed.
  client->clsSocket::Close();
  EXPECT_EQ(server.GetClientsList(list), 0);

  // CloseAll ends the workers before the clients go.
  server.CloseAll();
  EXPECT_EQ(server.GetClientCount(), 0);
  EXPECT_FALSE(server.IsConnected());
  EXPECT_TRUE(server.TakeChanged());
}

TEST(SocketServer, ServedClientsHaveNoWorkerReadingTheirConnection) {
  test::TTestServer component;
  clsTcpServerSocket server(&component);
  const int port = Listening(server);
  clsSocket peer(/*owner=*/nullptr, -1);
  ASSERT_TRUE(peer.Connect("127.0.0.1", port, true, "", nullptr));
  clsSocketClient* client = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (client = server.Accept()) != nullptr; }));
  EXPECT_TRUE(client->ServedByPacketThread());
  EXPECT_FALSE(client->IsRunning());
  RawWrite(peer.GetHandle(), "abc");
  EXPECT_EQ(S(client->ReadString(true)), "abc");  // the bytes are still there for the packet reader
}

// The notices a connection holds stay within the limit, counting those its
// thread has taken and not yet sent as well as those waiting.
TEST(SocketServer, NoticeQueueHoldsAtMostItsLimit) {
  clsSocket owner(/*owner=*/nullptr, -1);
  clsSocketClient client(&owner, -1);
  constexpr int kLimit = 3;
  for (int i = 0; i < kLimit; ++i) EXPECT_TRUE(client.PostNotice(1, "n", kLimit)) << i;
  EXPECT_FALSE(client.PostNotice(1, "n", kLimit));
  // Taken by the serving thread, not yet sent: still held.
  EXPECT_EQ(client.TakeNotices().size(), size_t(kLimit));
  EXPECT_FALSE(client.PostNotice(1, "n", kLimit));
  client.NoticeSent();
  EXPECT_TRUE(client.PostNotice(1, "n", kLimit));
  EXPECT_FALSE(client.PostNotice(1, "n", kLimit));
  EXPECT_TRUE(client.PostNotice(1, "n", 0));  // 0: no limit
}

// A server that, as the archive server does, takes a closed client off its
// list itself and counts every removal asked of it.
class SelfRemovingServer : public clsTcpServerSocket {
 public:
  using clsTcpServerSocket::clsTcpServerSocket;
  void RemoveClient(const clsString& peer) override {
    ++removals;
    clsTcpServerSocket::RemoveClient(peer);
  }
  bool OnClientClosed(clsSocket* client) override {
    RemoveClient(client->GetPeerText());
    return true;
  }
  std::atomic<int> removals{0};
};

// An ended connection is taken off the list once. A second removal by its
// peer text would take a newer connection from the same address and port
// (ports come round again under a flood of logins), deleting a socket its
// thread still serves.
TEST(SocketServer, EndedConnectionIsRemovedOnce) {
  test::TTestServer component;
  SelfRemovingServer server(&component);
  const int port = Listening(server);
  TServerThread thread(/*createSuspended=*/false, &server);
  {
    clsSocket peer(/*owner=*/nullptr, -1);
    ASSERT_TRUE(peer.Connect("127.0.0.1", port, true, "", nullptr));
    ASSERT_TRUE(WaitUntil([&] { return server.GetClientCount() == 1; }));
  }
  ASSERT_TRUE(WaitUntil([&] { return server.GetClientCount() == 0; }));
  // Joined: a reap under way has ended.
  thread.Terminate();
  thread.WaitFor();
  EXPECT_EQ(server.removals, 1);
}

TEST(SocketServer, ListenLines) {
  // The socket's mode is the program's business, not the reader's: a
  // blocking server's line is the same.
  struct Case {
    int port;
    bool blocking;
    const char* line;
  } cases[] = {{443, false, "# listening on 10.255.255.1:443 (not encrypted)\n"},
               {8000, false, "# listening on 10.255.255.1:8000\n"},
               {8000, true, "# listening on 10.255.255.1:8000\n"}};
  for (const auto& c : cases) {
    RecordingServer server;
    testing::internal::CaptureStdout();
    // An address this machine does not have: the line is written, the bind
    // fails, nothing listens.
    EXPECT_FALSE(server.Listen("10.255.255.1", c.port, c.blocking, "", nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(server.IsSecurePort(), c.port == 443);
    EXPECT_FALSE(server.IsConnected());
  }
  // No host: every address, or loopback alone, on the port the system
  // chose for port 0.
  for (const bool loopback : {false, true}) {
    RecordingServer server;
    server.SetLoopbackOnly(loopback);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(server.Listen("", 0, false, "", nullptr));
    const std::string port = std::to_string(server.GetBoundPort());
    ASSERT_NE(port, "0");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              (loopback ? "# listening on 127.0.0.1:" : "# listening on *:") + port + "\n");
    server.CloseAll();
  }
}

TEST(TcpBase, RawTextsAndPing) {
  TQarnTcpBase bare(nullptr);
  EXPECT_FALSE(bare.PingServer());
  EXPECT_FALSE(bare.SendMessage("x"));
  EXPECT_EQ(bare.GetMessage(), vcl::AnsiString(""));

  test::TTestServer server;
  const int port = server.Listen();
  auto c = test::Connect(port);
  EXPECT_TRUE(c->PingServer());
  EXPECT_FALSE(c->SendMessage(""));

  EXPECT_EQ(c->GetMessage(), vcl::AnsiString(""));  // nothing pending: at once

  // Bytes "ab", zero, "cd" arrive as "ab".
  TQarnTcpClient other(nullptr);
  other.SetHost("127.0.0.1");
  test::Listener listener;
  other.SetPort(listener.Port());
  other.SetConnected(true);
  ASSERT_TRUE(other.Connected());
  const int far = listener.Accept();
  RawWrite(far, std::string("ab\0cd", 5));
  ASSERT_TRUE(other.Socket()->WaitReadable(true));
  EXPECT_EQ(other.GetMessage(), vcl::AnsiString("ab"));
  EXPECT_TRUE(other.SendMessage("hello"));
  EXPECT_EQ(test::RawRead(far, 5), "hello");
  ::close(far);
}

TEST(TcpBase, DesignModeDoesNotConnect) {
  test::Listener listener;
  TQarnTcpClient c(nullptr);
  c.SetDesigning(true);
  c.SetHost("127.0.0.1");
  c.SetPort(listener.Port());
  c.SetConnected(true);
  EXPECT_FALSE(c.Connected());
  EXPECT_FALSE(c.Socket()->IsConnected());
}

// ReadFromSocket: one turn under the lock; an exception in the evaluation
// is counted and leaves the lock free.
TEST(TcpBase, ReadFromSocketTurns) {
  test::TTestServer component;
  test::Pair pair;
  clsTcpPacket request, reply;
  request.Pack_int(41);
  ASSERT_TRUE(request.Send(&pair.client, true));
  ASSERT_TRUE(pair.server->WaitReadable(true));
  clsTcpPacket serverPacket(/*keepOwnTag=*/true);
  EXPECT_TRUE(component.ReadFromSocket(pair.server.get(), &serverPacket));
  ASSERT_TRUE(reply.Receive(&pair.client));
  EXPECT_EQ(reply.UnPack_int(), 0);
  EXPECT_EQ(reply.UnPack_int(), 42);
  EXPECT_EQ(component.PacketsRead(), 1);
  EXPECT_EQ(component.PacketsWrite(), 1);
  EXPECT_EQ(component.BytesRead(), 24 + 5);
  EXPECT_EQ(component.BytesWrite(), 24 + 10);

  request.Pack_int(test::kThrow);
  ASSERT_TRUE(request.Send(&pair.client, true));
  ASSERT_TRUE(pair.server->WaitReadable(true));
  EXPECT_FALSE(component.ReadFromSocket(pair.server.get(), &serverPacket));
  EXPECT_EQ(component.ErrorCount(), 1);
  EXPECT_FALSE(component.GetLocked());
  auto other = std::async(std::launch::async, [&] {
    component.Lock();
    component.UnLock();
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  EXPECT_FALSE(component.ReadFromSocket(nullptr, &serverPacket));
  EXPECT_FALSE(component.ReadFromSocket(pair.server.get(), nullptr));
}

}  // namespace
}  // namespace qsockets
