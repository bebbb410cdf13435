// Requests per second of the archive server over loopback, with 1 and 8
// clients, beside a plain TCP echo of requests and replies of the same
// sizes in the same run:
// - a small query (QueryInt of one row) against an echo of 60 bytes out and
//   34 back;
// - a 1 MB result (GetBlob of 1 MB) against an echo of 60 bytes out and 1 MB
//   back.
// Every client has a connection of its own; the server evaluates one
// request at a time, the echo serves each connection on its own thread.
// And the small query of one logged-in client while 8 peers send wrong
// passwords in a loop (each costs a password check, no pause after a
// failure): the checks run beside the requests, so this stays near the
// small query alone.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "remote/remote.h"

namespace {

using qarnbase::clsString;

std::string Noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return s;
}

// An archive with a one-row table and a 1 MB blob, served on loopback.
// With a password, the user "bench" logs in with "bench" and every login
// costs a password check; without, anyone may log in.
struct Served {
  explicit Served(bool password = false) {
    char pattern[] = "/tmp/qarn-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no folder");
    folder = pattern;
    archive.SetArchive(vcl::AnsiString((folder + "/bench.qrn").c_str()));
    archive.SetBlobFolder(vcl::AnsiString((folder + "/").c_str()));
    archive.SetConnected(true);
    if (!password)
      archive.SetAllowLoginWithoutUsers(true);
    else if (!archive.SetLoginPassword("bench", "bench"))
      throw std::runtime_error("no login user");
    archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT"));
    archive.SqlExecute("insert into T (id,name) values (1,'one')");
    clsString bytes;
    const std::string noise = Noise(1 << 20);
    bytes.SetBytes(noise.data(), int(noise.size()));
    blob = archive.SetBlob(0, bytes, "big.bin", 0);
    server.SetOrvanteArchive(&archive);
    server.SetHost("127.0.0.1");
    server.SetPort(0);
    server.SetConnected(true);
    if (!server.Connected() || blob <= 0) throw std::runtime_error("no server");
    address = "127.0.0.1:" + std::to_string(server.ListeningPort());
  }
  ~Served() {
    server.SetConnected(false);
    std::filesystem::remove_all(folder);
  }
  std::string folder, address;
  TOrvanteArchive archive{nullptr};
  qsockets::TOrvanteServer server{nullptr};
  int blob = 0;
};

Served& Server() {
  static Served served;
  return served;
}

struct Client {
  explicit Client(const Served& served = Server()) {
    if (!client.ImpostaClient(&tcp, clsString(served.address.c_str()), "bench", "bench"))
      throw std::runtime_error("no login");
  }
  qsockets::TQarnTcpClient tcp{nullptr};
  qsockets::TOrvanteClient client{nullptr};
};

void BM_ServerSmallQuery(benchmark::State& state) {
  Client c;
  for (auto _ : state)
    if (c.client.QueryInt("select id from T", -1, false) != 1) state.SkipWithError("wrong reply");
  state.SetItemsProcessed(state.iterations());
}

void BM_ServerSmallQueryBesideWrongLogins(benchmark::State& state) {
  static Served served(/*password=*/true);
  served.server.SetLoginFailureDelay(0);
  Client c(served);
  std::atomic<bool> stop{false};
  std::atomic<long long> refused{0};
  std::vector<std::thread> peers;
  for (int i = 0; i < 8; ++i)
    peers.emplace_back([&] {
      while (!stop) {
        qsockets::TQarnTcpClient tcp{nullptr};
        qsockets::TOrvanteClient client{nullptr};
        if (!client.ImpostaClient(&tcp, clsString(served.address.c_str()), "bench", "wrong")) ++refused;
      }
    });
  for (auto _ : state)
    if (c.client.QueryInt("select id from T", -1, false) != 1) state.SkipWithError("wrong reply");
  stop = true;
  for (auto& p : peers) p.join();
  state.SetItemsProcessed(state.iterations());
  state.counters["refused"] = double(refused.load());
}

void BM_ServerOneMegabyteResult(benchmark::State& state) {
  Client c;
  const int blob = Server().blob;
  for (auto _ : state)
    if (c.client.GetBlob(blob).Length() != (1 << 20)) state.SkipWithError("wrong reply");
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}

// ----- the echo -----

bool WriteRaw(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

bool ReadRaw(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

// Reads requests of a fixed size and answers each with a reply of a fixed
// size, a thread per connection.
class Echo {
 public:
  Echo(size_t request, size_t reply) : request_(request), reply_(Noise(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      throw std::runtime_error("listen");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> hold(lock_);
        workers_.emplace_back([this, fd] {
          std::string in(request_, '\0');
          while (ReadRaw(fd, in.data(), in.size()) && WriteRaw(fd, reply_.data(), reply_.size())) {
          }
          ::close(fd);
        });
      }
    });
  }
  ~Echo() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (auto& w : workers_) w.join();
  }
  // A connected socket; the caller closes it.
  int Connect() const {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port_));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  size_t Request() const { return request_; }
  size_t Reply() const { return reply_.size(); }

 private:
  size_t request_;
  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<std::thread> workers_;
};

void EchoRequests(benchmark::State& state, Echo& echo) {
  const int fd = echo.Connect();
  const std::string request = Noise(echo.Request());
  std::string reply(echo.Reply(), '\0');
  for (auto _ : state)
    if (!WriteRaw(fd, request.data(), request.size()) || !ReadRaw(fd, reply.data(), reply.size()))
      state.SkipWithError("echo");
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

void BM_EchoSmall(benchmark::State& state) {
  static Echo echo(60, 34);
  EchoRequests(state, echo);
}

void BM_EchoOneMegabyte(benchmark::State& state) {
  static Echo echo(60, 24 + (1 << 20));
  EchoRequests(state, echo);
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}

BENCHMARK(BM_ServerSmallQuery)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_EchoSmall)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ServerSmallQueryBesideWrongLogins)->UseRealTime();
BENCHMARK(BM_ServerOneMegabyteResult)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_EchoOneMegabyte)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
