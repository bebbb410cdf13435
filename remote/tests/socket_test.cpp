#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "QarnBase/tests/test_support.h"
#include "remote/remote.h"
#include "remote/tests/loopback.h"

namespace qsockets {
namespace {

using qarnbase::test::S;
using test::Listener;
using test::Pair;
using test::RawWrite;

TEST(Socket, ConnectNamesTheServerAndKeepsAHealthyConnection) {
  Listener listener;
  clsSocket s(/*owner=*/nullptr, -1);
  ASSERT_TRUE(s.Connect("127.0.0.1", listener.Port(), true, "", nullptr));
  const std::string expected = "127.0.0.1:" + std::to_string(listener.Port());
  EXPECT_EQ(S(s.GetName()), expected);
  EXPECT_EQ(S(s.GetPeerText()), expected);
  ASSERT_NE(s.GetFilter(), nullptr);
  EXPECT_TRUE(s.IsHealthy());
  // A second connect only reports health: same handle, no new connection.
  const int handle = s.GetHandle();
  EXPECT_TRUE(s.Connect("127.0.0.1", 1, true, "", nullptr));
  EXPECT_EQ(s.GetHandle(), handle);
}

TEST(Socket, ConnectFailuresLeaveTheSocketClosed) {
  Listener listener;
  const int port = listener.Port();
  struct Case {
    const char* host;
    bool blocking;
  } cases[] = {{"localhost", true}, {"", true}, {"127.0.0", true}, {"localhost", false}};
  for (const auto& c : cases) {
    clsSocket s(/*owner=*/nullptr, -1);
    EXPECT_FALSE(s.Connect(c.host, port, c.blocking, "", nullptr)) << c.host;
    EXPECT_FALSE(s.IsConnected()) << c.host;
    EXPECT_EQ(s.GetHandle(), -1) << c.host;
  }
  // A port nobody listens on any more.
  int freePort;
  {
    Listener gone;
    freePort = gone.Port();
  }
  clsSocket s(/*owner=*/nullptr, -1);
  EXPECT_FALSE(s.Connect("127.0.0.1", freePort, true, "", nullptr));
  EXPECT_EQ(s.GetHandle(), -1);
}

TEST(Socket, NonBlockingConnectSucceeds) {
  Listener listener;
  clsSocket s(/*owner=*/nullptr, -1);
  EXPECT_TRUE(s.Connect("127.0.0.1", listener.Port(), false, "", nullptr));
  EXPECT_FALSE(s.IsBlocking());
}

TEST(Socket, NameAndPeerText) {
  clsSocket s(/*owner=*/nullptr, -1);
  s.SetAddress("10.0.0.7", 0);
  EXPECT_EQ(S(s.GetName()), "10.0.0.7");
  s.SetAddress("10.0.0.7", 50000);
  EXPECT_EQ(S(s.GetName()), "10.0.0.7:50000");
  EXPECT_EQ(S(s.GetPeerText()), "10.0.0.7:50000");
}

TEST(Socket, ShortReadFromAClosingPeerFailsButStaysOpen) {
  Pair pair;
  RawWrite(pair.client.GetHandle(), std::string(10, 'x'));
  ::shutdown(pair.client.GetHandle(), SHUT_WR);
  char buffer[24];
  EXPECT_FALSE(pair.server->ReadAll(buffer, 24, true));
  EXPECT_TRUE(pair.server->IsConnected());
}

TEST(Socket, ReadErrorClosesTheSocket) {
  Listener listener;
  const int raw = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(listener.Port()));
  ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  clsSocket server(/*owner=*/nullptr, listener.Accept());
  DefaultFilterContext.Attach(&server, 1);
  // Closing with a zero linger resets the connection: the read fails.
  linger hard{1, 0};
  ::setsockopt(raw, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(raw);
  char buffer[4];
  EXPECT_FALSE(server.ReadAll(buffer, 4, true));
  EXPECT_FALSE(server.IsConnected());
}

TEST(Socket, StalledPeerTimesOutMidMessage) {
  Pair pair;
  pair.server->SetWaitSlice(50);
  RawWrite(pair.client.GetHandle(), std::string(10, 'x'));
  char buffer[24];
  EXPECT_FALSE(pair.server->ReadAll(buffer, 24, true));
  EXPECT_FALSE(pair.server->IsConnected());
  // Before the first byte a reader waits slice after slice: here a whole
  // message that arrives only after several slices is still read.
  Pair idle;
  idle.server->SetWaitSlice(1);
  auto reader =
      std::async(std::launch::async, [&] { return idle.server->ReadAll(buffer, 3, /*wait=*/true); });
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  RawWrite(idle.client.GetHandle(), "abc");
  EXPECT_TRUE(reader.get());
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(Socket, InterruptEndsAWaitAtOnce) {
  Pair pair;  // the default ten-second slice
  char buffer[4];
  auto reader =
      std::async(std::launch::async, [&] { return pair.server->ReadAll(buffer, 4, /*wait=*/true); });
  pair.server->Interrupt();
  // Failure bound only: without the interrupt the read would wait for ever.
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(reader.get());
}

// Another thread may have read the handle number a moment before a close
// and be about to write on it: the number stays taken until the socket
// opens again or goes, also when the peer reset the connection (then the
// shutdown that precedes the close fails).
TEST(Socket, AClosedHandlesNumberIsNotGivenBackAtOnce) {
  for (bool reset : {false, true}) {
    Listener listener;
    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(listener.Port()));
    ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    auto server = std::make_unique<clsSocket>(/*owner=*/nullptr, listener.Accept());
    const int h = server->GetHandle();
    if (reset) {
      // The peer goes with a reset: this side's connection is then gone.
      const linger abort{1, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      ::close(peer);
      pollfd p{h, POLLIN, 0};
      ASSERT_EQ(::poll(&p, 1, 5000), 1);
      ASSERT_EQ(::shutdown(h, SHUT_RDWR), -1);
    } else {
      ::close(peer);
    }
    server->Close();
    EXPECT_EQ(server->GetHandle(), -1);
    EXPECT_NE(::fcntl(h, F_GETFD), -1) << reset;
    server.reset();
    EXPECT_EQ(::fcntl(h, F_GETFD), -1) << reset;
  }
}

TEST(Socket, WriteAllWithoutFilterSendsNothing) {
  clsSocket s(/*owner=*/nullptr, -1);
  EXPECT_TRUE(s.WriteAll("abc", 3, true));
  Pair pair;
  pair.client.SetFilter(nullptr);
  EXPECT_TRUE(pair.client.WriteAll("abc", 3, true));
  EXPECT_FALSE(pair.server->WaitReadable(false));
}

TEST(Socket, WriteAllFailsOnAClosedSocketAndOnAPeerThatTakesNothing) {
  Pair pair;
  pair.client.Close();
  EXPECT_FALSE(pair.client.WriteAll("abc", 3, true));
  // The peer never reads: once the buffers are full a slice passes without
  // progress and the write gives up instead of hanging.
  Pair stuck;
  stuck.client.SetWaitSlice(50);
  const std::string big(64 << 20, 'z');
  EXPECT_FALSE(stuck.client.WriteAll(big.data(), int(big.size()), true));
}

// A peer that keeps taking bytes, but fewer than the minimum rate, is given
// up at the end of the slice it fell short in, not after the whole write:
// it reads 64 KB at most every 10 ms (some 6 MB/s, less on a busy machine)
// of a 16 MB/s minimum, until the write ends, so a write without the rate
// would send it the whole 64 MB and succeed. Within a slice of 500 ms it
// takes some 3 MB: given up after a slice or two, it has taken far less
// than a quarter of the write however slow the machine.
TEST(Socket, AWriteBelowTheMinimumRateFailsWithinASlice) {
  Pair pair;
  pair.server->SetWaitSlice(500);
  pair.server->SetSendMinRate(16 << 20);
  std::atomic<bool> done{false};
  std::atomic<long long> taken{0};
  std::thread reader([&] {
    std::string bytes(64 << 10, '\0');
    while (!done) {
      const ssize_t n = ::recv(pair.client.GetHandle(), bytes.data(), bytes.size(), MSG_DONTWAIT);
      if (n > 0) taken += n;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const std::string big(64 << 20, 'z');
  EXPECT_FALSE(pair.server->WriteAll(big.data(), int(big.size()), true));
  EXPECT_LT(taken.load(), static_cast<long long>(big.size()) / 4);
  done = true;
  reader.join();
}

TEST(Socket, ChunkReads) {
  Pair pair;
  int count = -1;
  pair.server->ReadChunk(count, /*wait=*/false);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(S(pair.server->ReadString(false)), "");
  RawWrite(pair.client.GetHandle(), "hello");
  EXPECT_EQ(S(pair.server->ReadString(true)), "hello");
}

TEST(Socket, ReceivePacketNeedsAnOwner) {
  Pair pair;
  clsTcpPacket packet;
  EXPECT_FALSE(pair.server->ReceivePacket(&packet));
  EXPECT_FALSE(pair.server->ReceivePacket(nullptr));
}

TEST(Socket, AcceptedSocketIsConnectedOnlyWhileItsOwnerIs) {
  clsSocket owner(/*owner=*/nullptr, -1);
  ASSERT_TRUE(owner.Open(true, ""));
  Pair pair(&owner);
  EXPECT_TRUE(pair.server->IsConnected());
  owner.Close();
  EXPECT_FALSE(pair.server->IsConnected());
}

}  // namespace
}  // namespace qsockets
