// Packets over loopback against a plain TCP echo of the same bytes:
// - round trips of a 100-byte request and a 100-byte reply;
// - 1 MB requests answered by a small reply, as MB/s (packing and unpacking
//   included), once with bytes that do not pack and once with table text,
//   and once with packing turned off.
// The echo moves exactly the bytes the packets put on the wire.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "remote/remote.h"

using qsockets::clsSocket;
using qsockets::clsTcpPacket;

namespace {

// Port 0 is left in the address, so the system picks a free one, and getsockname reads it back for
// the caller. The socket already listens on return, so a client may connect before the server
// thread has reached accept4: the connection waits in the backlog.
int ListenLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    throw std::runtime_error("listen");
  *port = ntohs(a.sin_port);
  return fd;
}

int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
  // Without TCP_NODELAY small writes could be held back until earlier data is acknowledged, and
  // the round trips would measure that wait.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into a false return rather than a SIGPIPE that would end the benchmark.
bool WriteRaw(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

// True only once all n bytes have arrived. A recv of 0 means the peer has closed, which is how the
// echo thread learns that it is finished.
bool ReadRaw(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

std::string Noise(size_t n) {
  std::string s(n, '\0');
  // The fixed seed gives the same bytes on every run. It must not be zero, since the shifts and
  // xors below would then yield zeros for ever.
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return s;
}

// Row 2, for example, is "2", "customer 5831" (15838 % 10007), "62.50" and "Roma". The last row is
// cut to give exactly n bytes. row * 7919 fits an int up to about 271,000 rows; 1 MB takes fewer
// than 50,000.
std::string TableText(size_t n) {
  std::string s;
  for (int row = 0; s.size() < n; ++row)
    s += std::to_string(row) + "\tcustomer " + std::to_string(row * 7919 % 10007) + "\t" +
         std::to_string(row * 31 % 997) + ".50\tRoma\n";
  s.resize(n);
  return s;
}

qarnbase::clsString Bytes(const std::string& s) {
  qarnbase::clsString r;
  r.SetBytes(s.data(), int(s.size()));
  return r;
}

// A packet server on its own thread: each request is answered with a text
// item of replyBytes - 6 bytes (a reply payload of replyBytes).
class PacketServer {
 public:
  // replyBytes must be at least 6: 6 gives an empty text, and less would wrap round in the size_t
  // cast. The thread takes a single connection and closes the listener after it.
  explicit PacketServer(int replyBytes) {
    int port = 0;
    int listener = ListenLoopback(&port);
    thread_ = std::thread([this, listener, replyBytes] {
      clsSocket conn(nullptr, ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
      ::close(listener);
      qsockets::DefaultFilterContext.Attach(&conn, 1);
      const qarnbase::clsString reply = Bytes(Noise(size_t(replyBytes - 6)));
      clsTcpPacket packet;
      while (packet.Receive(&conn)) {
        packet.Clear();
        packet.Pack_string(reply);
        if (!packet.Send(&conn, true)) break;
      }
    });
    if (!client_.Connect("127.0.0.1", port, true, "", nullptr)) throw std::runtime_error("connect");
  }
  ~PacketServer() {
    // Closing first makes the thread's Receive fail and its loop end; a join before that would
    // wait for ever.
    client_.Close();
    thread_.join();
  }
  clsSocket& Client() { return client_; }

 private:
  clsSocket client_{nullptr, -1};
  std::thread thread_;
};

// Reads request bytes and writes reply bytes, as long as the client talks.
class EchoServer {
 public:
  EchoServer(size_t requestBytes, size_t replyBytes) {
    int port = 0;
    int listener = ListenLoopback(&port);
    thread_ = std::thread([listener, requestBytes, replyBytes] {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      ::close(listener);
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::string request(requestBytes, '\0');
      const std::string reply = Noise(replyBytes);
      // The bytes carry no length, so both ends must agree on the sizes beforehand; a client that
      // sent fewer would leave both sides waiting.
      while (ReadRaw(fd, request.data(), request.size()) && WriteRaw(fd, reply.data(), reply.size())) {
      }
      ::close(fd);
    });
    fd_ = ConnectLoopback(port);
  }
  ~EchoServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::thread thread_;
};

constexpr int kSmall = 100;  // payload of a small request and of its reply
constexpr int kLarge = 1 << 20;

void PacketRequest(benchmark::State& state, const std::string& payload, int replyBytes, bool packing = true) {
  PacketServer server(replyBytes);
  clsTcpPacket packet;
  packet.SetPacking(packing);
  // The payload must hold at least 6 bytes, or substr throws. A payload of 100 packs a text of 94.
  const qarnbase::clsString text = Bytes(payload.substr(6));
  size_t wire = 0;
  for (auto _ : state) {
    packet.Clear();
    packet.Pack_string(text);
    if (!packet.Send(&server.Client(), false)) state.SkipWithError("send");
    // Read before Receive, because the same packet object then takes the reply.
    wire = size_t(packet.GetWireSize());
    if (!packet.Receive(&server.Client())) state.SkipWithError("receive");
  }
  state.counters["wire_bytes"] = double(wire);
  // Counts the payload before packing, so the rates with and without packing compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
}

void EchoRequest(benchmark::State& state, size_t requestBytes, size_t replyBytes) {
  EchoServer server(requestBytes, replyBytes);
  const std::string request = Noise(requestBytes);
  std::string reply(replyBytes, '\0');
  for (auto _ : state) {
    if (!WriteRaw(server.Fd(), request.data(), request.size()) ||
        !ReadRaw(server.Fd(), reply.data(), reply.size()))
      state.SkipWithError("echo");
  }
  // Leaves out the 24 bytes added to the payload: 1,048,600 are sent and 1,048,576 counted, as in
  // the packet runs.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(requestBytes - 24));
}

void BM_PacketRoundTrip100(benchmark::State& state) { PacketRequest(state, Noise(kSmall), kSmall); }
void BM_EchoRoundTrip100(benchmark::State& state) { EchoRequest(state, 24 + kSmall, 24 + kSmall); }
void BM_Packet1MBNoise(benchmark::State& state) { PacketRequest(state, Noise(kLarge), 6); }
void BM_Packet1MBText(benchmark::State& state) { PacketRequest(state, TableText(kLarge), 6); }
void BM_Packet1MBTextUnpacked(benchmark::State& state) { PacketRequest(state, TableText(kLarge), 6, false); }
void BM_Echo1MB(benchmark::State& state) { EchoRequest(state, 24 + kLarge, 24 + 6); }

// Wall time, because part of the work is done on the server's thread, which the CPU time of the
// benchmark's own thread leaves out.
BENCHMARK(BM_PacketRoundTrip100)->UseRealTime();
BENCHMARK(BM_EchoRoundTrip100)->UseRealTime();
BENCHMARK(BM_Packet1MBNoise)->UseRealTime();
BENCHMARK(BM_Packet1MBText)->UseRealTime();
BENCHMARK(BM_Packet1MBTextUnpacked)->UseRealTime();
BENCHMARK(BM_Echo1MB)->UseRealTime();

}  // namespace
