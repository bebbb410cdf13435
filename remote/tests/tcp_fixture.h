// Test helpers for the TCP components: a server that answers n with n + 1
// and watches that no two requests are evaluated at once, a client that
// tells notifications from replies, and a bounded wait for conditions that
// other threads make true.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "remote/remote.h"

namespace qsockets::test {

// Asks for no reply.
constexpr int kNoReply = -1;
// Makes the evaluation throw.
constexpr int kThrow = -2;

class TTestServer : public TQarnTcpServer {
 public:
  explicit TTestServer(vcl::TComponent* owner = nullptr) : TQarnTcpServer(owner) {}
  ~TTestServer() override { CloseSocketServer(); }

  bool CreateSocketServer() override {
    sockets = new clsTcpServerSocket(this);
    return MakeSocketServer(sockets);
  }

  // Every connection the server still files, closed or not: it drops one
  // only when the reap has finished with it.
  int FiledConnections() const { return sockets ? sockets->GetClientCount() : 0; }

  bool EvaluatePacket(clsTcpPacket* packet) override {
    if (inside.fetch_add(1) != 0) overlapped = true;
    struct Leave {
      std::atomic<int>& n;
      ~Leave() { --n; }
    } leave{inside};
    const int n = packet->UnPack_int();
    if (n == kThrow) throw std::runtime_error("evaluation failed");
    if (n == kNoReply) return false;
    // Hold the lock a moment, so that overlapping evaluations would be seen.
    std::this_thread::yield();
    ++evaluated;
    packet->Clear();
    packet->Pack_int(0);
    packet->Pack_int(n + 1);
    return true;
  }

  // Creates the listening socket and listens on an ephemeral port of host;
  // the connections get their filters from context (owned) when given.
  int Listen(const char* host = "127.0.0.1", clsSocketFilterContext* context = nullptr) {
    if (!CreateSocketServer()) throw std::runtime_error("no server");
    if (context) static_cast<clsSocketServer*>(Socket())->SetFilterContext(context);
    SetHost(host);
    SetPort(0);
    SetConnected(true);
    if (!Connected()) throw std::runtime_error("cannot listen");
    return ListeningPort();
  }

  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> evaluated{0};
  clsTcpServerSocket* sockets = nullptr;  // owned by the server once made
};

// A connected client component.
inline std::unique_ptr<TQarnTcpClient> Connect(int port) {
  auto client = std::make_unique<TQarnTcpClient>(nullptr);
  client->SetHost("127.0.0.1");
  client->SetPort(port);
  client->SetConnected(true);
  if (!client->Connected()) throw std::runtime_error("cannot connect");
  return client;
}

// A notification as the client saw it.
struct Note {
  int message;
  std::string text;
};

// Sends n and returns the reply's value; notifications that arrive first go
// to notes. -1000 when the exchange fails or a packet is malformed.
inline int Request(TQarnTcpClient& c, int n, std::vector<Note>* notes = nullptr) try {
  c.Packet.Clear();
  c.Packet.Pack_int(n);
  if (!c.SendPacket(&c.Packet, /*clear=*/true)) return -1000;
  for (;;) {
    if (!c.GetPacket(&c.Packet)) return -1000;
    const int first = c.Packet.UnPack_int();
    if (first == 0) return c.Packet.UnPack_int();
    if (first != 2) return -1000;
    Note note;
    note.message = c.Packet.UnPack_int();
    qarnbase::clsString text;
    c.Packet.UnPack_string(text);
    note.text.assign(text.c_str(), size_t(text.Length()));
    if (notes) notes->push_back(note);
  }
} catch (const std::exception&) {
  return -1000;
}

// The peer text under which the server files this client's connection.
inline std::string PeerOf(TQarnTcpClient& c) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ::getsockname(c.Socket()->GetHandle(), reinterpret_cast<sockaddr*>(&local), &size);
  return "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
}

// Waits until condition holds; false after the bound. The bound is only a
// failure limit: a passing run returns as soon as the condition holds.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until the server has reaped all but n client threads.
inline bool WaitForClientThreads(TQarnTcpServer& server, int n) {
  return WaitUntil([&] {
    server.PopNewClients();
    return server.ServerThread()->ClientThreadCount() == n;
  });
}

inline int ClientCount(TQarnTcpServer& server) {
  qarnbase::clsStrings list;
  return server.GetClientsList(list);
}

}  // namespace qsockets::test
