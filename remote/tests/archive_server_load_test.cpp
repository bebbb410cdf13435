// The archive server holding 200 logged-in clients while hostile peers try
// to take its memory and threads, with a well-behaved client answered
// throughout.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/loopback.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using qarnbase::test::S;

// A header that declares a payload of plain bytes.
std::string Header(int plain) {
  std::string h(24, '\0');
  const uint32_t words[] = {0x5F, uint32_t(plain), uint32_t(plain), 0};
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) h[size_t(i * 4 + b)] = char(words[i] >> (8 * b));
  return h;
}

TEST(ArchiveServerLoad, TwoHundredClientsAndHostilePeersWhileOneIsAnsweredThroughout) {
  test::ServedArchive served(/*open=*/true);
  served.Relisten([](auto& server) { server.SetPacketDeadline(500); });
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
  served.archive.SqlExecute("insert into T (id,name) values (1,'one')");

  test::RemoteClient good(served);
  ASSERT_TRUE(good.ok);
  std::atomic<bool> done{false};
  std::atomic<int> answered{0}, wrong{0};
  std::thread steady([&] {
    while (!done) {
      try {
        if (good.client.QueryInt("select id from T", -1, /*store=*/false) == 1)
          ++answered;
        else
          ++wrong;
      } catch (const std::exception&) {
        ++wrong;
      }
    }
  });

  // 200 clients, logged in and answered.
  std::vector<std::unique_ptr<test::RemoteClient>> clients;
  for (int i = 0; i < 200; ++i) {
    clients.push_back(std::make_unique<test::RemoteClient>(served));
    ASSERT_TRUE(clients.back()->ok) << i;
  }
  const long before = test::ResidentKb();

  // Strangers announcing 32 MB are closed at their header.
  std::vector<std::unique_ptr<test::RawClient>> strangers;
  for (int i = 0; i < 20; ++i) {
    strangers.push_back(std::make_unique<test::RawClient>(served.port));
    test::RawWrite(strangers.back()->socket.GetHandle(), Header(0x2000000));
  }
  // Logged-in peers announcing 32 MB and sending a little of it hold what
  // they sent, until their deadline drops them.
  std::vector<std::unique_ptr<test::RawClient>> hoarders;
  for (int i = 0; i < 20; ++i) {
    hoarders.push_back(std::make_unique<test::RawClient>(served.port));
    ASSERT_GE(hoarders.back()->Login(), 0);
    test::RawWrite(hoarders.back()->socket.GetHandle(), Header(0x2000000) + std::string(100000, 'x'));
  }
  // A logged-in peer dripping a request byte by byte.
  test::RawClient dripper(served.port);
  ASSERT_GE(dripper.Login(), 0);
  const std::string drip = Header(5) + std::string("\x01\x03\x00\x00\x00", 5);
  for (char byte : drip) {
    if (::send(dripper.socket.GetHandle(), &byte, 1, MSG_NOSIGNAL) != 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Their deadline is half a second; the wait for each is a stall guard
  // only (a loaded machine may take seconds to close forty).
  constexpr int kStallGuardMs = 60000;
  for (auto& s : strangers) EXPECT_TRUE(s->Closed(kStallGuardMs));
  for (auto& h : hoarders) EXPECT_TRUE(h->Closed(kStallGuardMs));
  EXPECT_TRUE(dripper.Closed(kStallGuardMs));
  // Nothing near 40 times 32 MB was taken.
  EXPECT_LT(test::ResidentKb() - before, 200 * 1024);

  // Every client is still answered, and the steady one never missed.
  for (auto& c : clients) EXPECT_EQ(c->client.QueryInt("select id from T", -1, false), 1);
  done = true;
  steady.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(answered, 0);
  EXPECT_EQ(S(served.archive.QueryStr("select name from T", "", false)), "one");
  EXPECT_EQ(S(good.client.QueryStr("select name from T", "", false)), "one");
}

}  // namespace
}  // namespace qsockets
