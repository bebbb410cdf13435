// Load: 200 clients on loopback, 100 requests each, with notifications in
// between. Every reply is checked and every notification must arrive; the
// figures (requests per second, the slowest reply) are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using Clock = std::chrono::steady_clock;

TEST(TcpLoad, TwoHundredClientsWithNotifications) {
  constexpr int kClients = 200, kRequests = 100, kNotes = 50;
  test::TTestServer server;
  const int port = server.Listen();
  // Both latches count the 200 clients plus this thread. The first holds the loop back until each
  // client has had one reply or has failed to connect; the second holds the last request back
  // until the notifications are out.
  std::latch connected(kClients + 1), notified(kClients + 1);
  // Each thread writes only its own index here, and the results are read after the joins, so no
  // lock is needed.
  std::vector<int> wrong(kClients, 0), notes(kClients, 0);
  std::vector<long long> slowestUs(kClients, 0);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      std::unique_ptr<TQarnTcpClient> c;
      try {
        c = test::Connect(port);
      } catch (const std::exception&) {
        // A client that cannot connect counts its 102 requests as wrong: the first, the 100 of the
        // loop and the last. It must still arrive at both latches, or the other threads would wait
        // for ever.
        wrong[i] = kRequests + 2;
        connected.count_down();
        notified.arrive_and_wait();
        return;
      }
      std::vector<test::Note> seen;
      auto timed = [&](int n) {
        const auto start = Clock::now();
        const int reply = test::Request(*c, n, &seen);
        const long long us =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        slowestUs[i] = std::max(slowestUs[i], us);
        if (reply != n + 1) ++wrong[i];
      };
      timed(i);
      connected.arrive_and_wait();
      for (int k = 0; k < kRequests; ++k) timed(i * 1000 + k);
      notified.arrive_and_wait();
      timed(7);  // every notification precedes this reply
      // A note lost in the middle, doubled or out of order shifts the numbering and counts as
      // wrong. One missing at the end shows only in the count stored below.
      for (size_t n = 0; n < seen.size(); ++n)
        if (seen[n].message != int(n) || seen[n].text != "note " + std::to_string(n)) ++wrong[i];
      notes[i] = int(seen.size());
    });
  }
  connected.arrive_and_wait();
  // The clock starts after each client's first request, so the rate covers 200 x 101 = 20,200
  // requests and no connecting.
  const auto start = Clock::now();
  EXPECT_EQ(test::ClientCount(server), kClients);
  for (int n = 0; n < kNotes; ++n) server.NotifyClients(n, qarnbase::test::C("note " + std::to_string(n)));
  notified.arrive_and_wait();
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  EXPECT_FALSE(server.overlapped);
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(wrong[i], 0) << i;
    EXPECT_EQ(notes[i], kNotes) << i;
  }
  const long long slowest = *std::max_element(slowestUs.begin(), slowestUs.end());
  std::printf(
      "load: %d clients x %d requests in %.2f s = %.0f requests/s; slowest reply %.1f ms; %d notifications "
      "each\n",
      kClients, kRequests + 1, seconds, kClients * (kRequests + 1) / seconds, slowest / 1000.0, kNotes);
}

}  // namespace
}  // namespace qsockets
