// The server side of the event-driven sockets: what a connection sends
// waits in its queue while the peer does not read, leaves whole and in
// order once it does, and a peer that lets too much wait is closed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/scktcomp.h"

namespace vcl {
namespace {

struct Served {
  Served() {
    server.SetPort(0);
    server.OnClientWrite = [this](TObject*, TCustomWinSocket*) { ++emptied; };
    server.Open();
  }
  ~Served() {
    if (fd >= 0) ::close(fd);
  }
  bool Pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ProcessSocketEvents(5);
    }
    return true;
  }
  // A peer that does not read until asked to, and its connection on the
  // server's side. Its small receive buffer makes the server send each
  // piece of the queue in many steps.
  TCustomWinSocket* Connect() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int receiveBuffer = 16 << 10;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(server.BoundPort()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return nullptr;
    Pump([&] { return server.ActiveConnections() == 1; });
    return server.Connections(0);
  }
  // Reads what has arrived; false when the peer's side was closed.
  bool Read(std::string& text) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return n != 0;
      text.append(buffer, size_t(n));
    }
  }
  TServerSocket server{nullptr};
  int fd = -1;
  int emptied = 0;
};

std::unique_ptr<char[]> Buffer(const std::string& bytes) {
  std::unique_ptr<char[]> buffer(new char[bytes.size()]);
  bytes.copy(buffer.get(), bytes.size());
  return buffer;
}

std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(seed + i % 97);
  return bytes;
}

// Copied sends and buffers handed over, mixed, behind a peer that does not
// read: the system takes at most about UnsentLimit of them, the rest waits
// in the queue, and once the peer reads, every byte arrives in the order
// sent and the emptied queue is announced.
TEST(ServerSockets, WhatWaitsLeavesWholeAndInOrder) {
  Served s;
  TCustomWinSocket* c = s.Connect();
  ASSERT_NE(c, nullptr);
  const std::string parts[] = {
      "len1", Pattern(1 << 20, 'a'), "small", "x", Pattern(300000, 'k'), Pattern(70000, 'q'), "end"};
  std::string all;
  for (size_t i = 0; i < std::size(parts); ++i) {
    const std::string& part = parts[i];
    const int n = int(part.size());
    // Large parts alternate between handed over and copied.
    EXPECT_EQ(part.size() > 100 && i % 2 == 1 ? c->SendBuf(Buffer(part), n) : c->SendBuf(part.data(), n), n);
    all += part;
  }
  EXPECT_GT(c->Queued(), all.size() - 4 * size_t(TServerSocket::kDefaultUnsentLimit));
  EXPECT_EQ(s.emptied, 0);
  std::string received;
  ASSERT_TRUE(s.Pump([&] { return s.Read(received) && received.size() >= all.size(); }));
  EXPECT_TRUE(received == all) << "arrived " << received.size() << " of " << all.size() << " bytes";
  ASSERT_TRUE(s.Pump([&] { return s.emptied == 1; }));
  EXPECT_EQ(c->Queued(), 0u);
  // An empty queue sends at once.
  EXPECT_EQ(c->SendBuf(Buffer("later"), 5), 5);
  EXPECT_EQ(c->Queued(), 0u);
  std::string later;
  ASSERT_TRUE(s.Pump([&] { return s.Read(later) && later.size() >= 5; }));
  EXPECT_EQ(later, "later");
}

// A buffer handed over that would take the queue past SendLimit closes the
// connection, and the buffer goes with it; one send on an empty queue is
// always taken.
TEST(ServerSockets, TheSendLimitHoldsForBuffersHandedOver) {
  Served s;
  TCustomWinSocket* c = s.Connect();
  ASSERT_NE(c, nullptr);
  c->SetSendLimit(1 << 20);
  const std::string big = Pattern(2 << 20, 'b');
  EXPECT_EQ(c->SendBuf(Buffer(big), int(big.size())), int(big.size()));
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(c->SendBuf(Buffer("one more"), 8), -1);
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(c->Queued(), 0u);
  EXPECT_EQ(c->SendBuf(Buffer("gone"), 4), -1);
  std::string text;
  EXPECT_TRUE(s.Pump([&] { return !s.Read(text); }));
  EXPECT_LT(text.size(), big.size());
}

}  // namespace
}  // namespace vcl
