// Honest logins to the archive server during a storm of wrong passwords,
// the server with its shipped defaults in a process of its own (so that its
// peak memory is its own):
// - 12 returning users each logging in every 0.6 s from an address of its
//   own (20 logins a second), and a new user logging in every second from
//   an address never seen before;
// - beside them nothing, or a storm of 200 threads sending wrong passwords
//   from 1,000 rotating addresses in four /24 networks (four times the 50
//   threads the storm was first seen with).
// Each case runs with the password stored as now (Argon2id, 19 MiB, two
// passes, checks three at once) and side by side as earlier archives store
// it (64 MiB, checks one at a time, as the server ran them before; the
// user's first good login stores it anew with 19 MiB, so only the checks
// before it cost 64 MiB): the
// counters give each kind of honest login's median and worst (ms) and how
// many failed, the storm's logins refused (or closed), and the server's peak resident
// memory (MB).
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QarnOrvante/archive/component/login_users.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"
#include "bench/peak_memory.h"
#include "remote/remote.h"
#include "remote/tests/attack_support.h"

namespace {

using qsockets::test::Child;
using qsockets::test::RawConnect;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 10;

// Serves an archive in folder whose user anna logs in with "s3cret", its
// hash made as now or as earlier archives made it, until the parent closes
// the pipe; reports the port.
void Serve(const std::string& folder, bool earlierHash, int write, int read) {
  TOrvanteArchive archive(nullptr);
  archive.SetArchive(vcl::AnsiString((folder + "/shop.qrn").c_str()));
  archive.SetBlobFolder(vcl::AnsiString((folder + "/").c_str()));
  archive.SetConnected(true);
  archive.SetLoginPassword("anna", "s3cret");
  qsockets::TOrvanteServer server(nullptr);
  if (earlierHash) {
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, "s3cret", 6, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
      archive.Engine()->GetBaseUser()->FindRowSet(orvante::kLoginUsersTable)->SetTextField("Hash", hash, 0);
    server.SetLoginCheckLimit(1);
  }
  server.SetOrvanteArchive(&archive);
  server.SetHost("127.0.0.1");
  server.SetPort(0);
  server.SetConnected(true);
  int port = server.ListeningPort();
  [[maybe_unused]] ssize_t n = ::write(write, &port, sizeof port);
  char byte;
  while (::read(read, &byte, 1) > 0) {
  }
  server.SetConnected(false);
}

// A login from address on a new connection: whether it was let in.
bool Login(int port, const std::string& address, const char* password) {
  const int fd = RawConnect(port, address.c_str());
  if (fd < 0) return false;
  qsockets::clsSocket socket(nullptr, fd);
  qsockets::DefaultFilterContext.Attach(&socket, 0);
  qsockets::clsTcpPacket request, reply;
  request.Pack_int(qsockets::kCommandLogin);
  request.Pack_string("peer");
  request.Pack_string("anna");
  request.Pack_string(password);
  try {
    if (!request.Send(&socket, /*clear=*/true) || !socket.WaitReadableFor(30000) || !reply.Receive(&socket))
      return false;
    return reply.UnPack_int() == 0 && reply.UnPack_int() >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

struct Timings {
  std::mutex lock;
  std::vector<long long> ms;
  int failed = 0;
  void Add(long long t, bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    ms.push_back(t);
    if (!ok) ++failed;
  }
  double Median() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? -1 : double(ms[ms.size() / 2]);
  }
  double Worst() { return ms.empty() ? -1 : double(*std::max_element(ms.begin(), ms.end())); }
};

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Argument 0: the storm's threads; 1: the hash as earlier archives made it.
void BM_HonestLoginsDuringAStorm(benchmark::State& state) {
  const int stormThreads = int(state.range(0));
  const bool earlier = state.range(1) != 0;
  for (auto _ : state) {
    char pattern[] = "/tmp/qarn-login-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
      state.SkipWithError("no folder");
      return;
    }
    const std::string folder = pattern;
    int to = -1, from = -1;
    const pid_t pid = Child([&](int w, int r) { Serve(folder, earlier, w, r); }, to, from);
    int port = 0;
    if (pid <= 0 || ::read(from, &port, sizeof port) != ssize_t(sizeof port)) {
      state.SkipWithError("no server");
      return;
    }
    std::atomic<bool> stop{false};
    std::atomic<long long> stormRefused{0};
    std::atomic<int> nextAddress{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < stormThreads; ++t)
      threads.emplace_back([&] {
        while (!stop) {
          const int i = nextAddress++ % 1000;
          const std::string address = "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
          if (!Login(port, address, "wrong")) ++stormRefused;
        }
      });
    Timings returning, fresh;
    const auto start = Clock::now();
    for (int u = 0; u < 12; ++u)
      threads.emplace_back([&, u] {
        const std::string address = "127.0.9." + std::to_string(u + 1);
        // Spread over the period, as users are.
        auto due = start + std::chrono::milliseconds(50 * u);
        std::this_thread::sleep_until(due);
        while (MsSince(start) < kSeconds * 1000) {
          const auto t = Clock::now();
          const bool ok = Login(port, address, "s3cret");
          returning.Add(MsSince(t), ok);
          due += std::chrono::milliseconds(600);
          std::this_thread::sleep_until(due);
        }
      });
    threads.emplace_back([&] {
      for (int n = 1; MsSince(start) < kSeconds * 1000; ++n) {
        const auto t = Clock::now();
        const bool ok = Login(port, "127.0.10." + std::to_string(n), "s3cret");
        fresh.Add(MsSince(t), ok);
        std::this_thread::sleep_until(t + std::chrono::seconds(1));
      }
    });
    std::this_thread::sleep_until(start + std::chrono::seconds(kSeconds));
    stop = true;
    for (auto& t : threads) t.join();
    const long peakKb = qarnbench::StatusKb(std::to_string(pid), "VmHWM");
    ::close(to);
    ::waitpid(pid, nullptr, 0);
    ::close(from);
    std::filesystem::remove_all(folder);
    state.counters["returning_logins"] = double(returning.ms.size());
    state.counters["returning_median_ms"] = returning.Median();
    state.counters["returning_worst_ms"] = returning.Worst();
    state.counters["returning_failed"] = returning.failed;
    state.counters["new_logins"] = double(fresh.ms.size());
    state.counters["new_median_ms"] = fresh.Median();
    state.counters["new_worst_ms"] = fresh.Worst();
    state.counters["new_failed"] = fresh.failed;
    state.counters["storm_refused"] = double(stormRefused.load());
    state.counters["server_peak_MB"] = double(peakKb) / 1024;
  }
}
BENCHMARK(BM_HonestLoginsDuringAStorm)
    ->ArgNames({"storm", "earlier_hash"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({200, 1})
    ->Args({200, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
