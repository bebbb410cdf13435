// The replies of a result of two million rows, each asked for whole, from a
// server in a process of its own with the shipped defaults: each is refused
// with its reason or sent, while a client that logged in before keeps
// querying and a new client logs in at every other query (each answered,
// their times printed and named when past their goal), and the server's
// peak resident memory stays under 512 MB. The figures of each reply are
// printed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/address_checker.h"
#include "QarnBase/tests/test_support.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/attack_support.h"

namespace qsockets {
namespace {

using qarnbase::test::C;
using namespace test;

constexpr int kRows = 2000000;
constexpr long kReplyMemoryBoundKb = 512 * 1024;
// Under a sanitizer the process keeps freed memory aside and its shadow
// grows with it: its peak says nothing of the server's own.
constexpr bool kReplyMemoryMeasured = !qarnbase::kAddressChecker && !qarnbase::kThreadChecker;

void MakeLargeArchive(const std::string& folder) {
  TOrvanteArchive archive(nullptr);
  archive.SetArchive(vcl::AnsiString((folder + "/shop.qrn").c_str()));
  archive.SetBlobFolder(vcl::AnsiString(folder.c_str()));
  archive.SetConnected(true);
  archive.SetLoginPassword("anna", "s3cret");
  archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name,price", "LTF"));
  for (int first = 0; first < kRows; first += 100000) {
    qarnbase::clsCStrings values;
    for (int id = first; id < first + 100000; ++id) {
      values.AddCopy(C(std::to_string(id)));
      values.AddCopy(C("name " + std::to_string(id * 7919LL % 100003)));
      values.AddCopy(C(std::to_string(id % 1000) + ".25"));
    }
    archive.AddRecords("T", "id,name,price", values);
  }
  archive.Save(false);
}

TEST(LargeReply, EveryReplyOfTwoMillionRowsIsRefusedWithItsReasonOrSentWhileOthersAreServed) {
  qarnbase::test::TempDir dir;
  const std::string folder = dir.String();
  {
    int to = -1, from = -1;
    const pid_t maker = Child([&](int, int) { MakeLargeArchive(folder); }, to, from);
    ASSERT_GT(maker, 0);
    ::waitpid(maker, nullptr, 0);
    ::close(to);
    ::close(from);
  }
  int to = -1, from = -1, port = 0;
  const pid_t server =
      Child([&](int w, int r) { ServeShop(folder, w, r, nullptr, nullptr, nullptr); }, to, from);
  ASSERT_GT(server, 0);
  ASSERT_EQ(::read(from, &port, sizeof port), ssize_t(sizeof port));
  const std::string address = "127.0.0.1:" + std::to_string(port);
  auto peakKb = [&] { return ResidentKb(std::to_string(server), "VmHWM:"); };
  auto resetPeak = [&] { std::ofstream("/proc/" + std::to_string(server) + "/clear_refs") << "5"; };

  TQarnTcpClient goodTcp(nullptr), bigTcp(nullptr);
  TOrvanteClient good(nullptr), big(nullptr);
  ASSERT_TRUE(good.ImpostaClient(&goodTcp, C(address), "anna", "s3cret"));
  ASSERT_TRUE(big.ImpostaClient(&bigTcp, C(address), "anna", "s3cret"));
  const int q = big.SqlQuery("select * from T", "");
  ASSERT_GE(q, 0);
  const long idleKb = ResidentKb(std::to_string(server));

  struct Reply {
    const char* name;
    std::function<void()> ask;
  };
  const std::vector<Reply> replies = {
      {"SqlSaveToList",
       [&] {
         qarnbase::clsStrings lines;
         big.SqlSaveToList(q, lines, false, 0, false, qarnbase::clsCInts(), false);
       }},
      {"SqlGetRecords",
       [&] {
         qarnbase::clsCollection<qarnbase::clsStrings> records;
         big.SqlGetRecords(q, C("id,name,price"), records);
       }},
      {"SqlGetRows, all at once",
       [&] {
         qarnbase::clsCStrings values;
         big.SqlGetRows(q, 0, kRows, values);
       }},
      {"SqlGetRows, batch by batch",
       [&] {
         qarnbase::clsCStrings values;
         for (int at = 0; (at = big.SqlGetRows(q, at, 100000, values)) > 0 && values.Count() > 0;) {
         }
       }},
  };
  for (const Reply& reply : replies) {
    resetPeak();
    // The probe asks again a quarter of a second after each answer, or
    // stops as soon as the reply has gone: it waits for that, not on a timer.
    std::mutex gate;
    std::condition_variable ended;
    bool done = false;
    auto finished = [&] {
      std::unique_lock<std::mutex> lock(gate);
      return ended.wait_for(lock, std::chrono::milliseconds(250), [&] { return done; });
    };
    Figures queries, logins;
    std::atomic<int> failures{0};
    std::thread timer([&] {
      int tick = 0;
      for (;;) {
        auto start = Clock::now();
        try {
          if (good.QueryInt("select id from T where id=5", -1, false) != 5) ++failures;
        } catch (const std::exception&) {
          ++failures;
        }
        queries.times.push_back(MsSince(start));
        if (++tick % 2 == 0) {
          start = Clock::now();
          TQarnTcpClient tcp(nullptr);
          TOrvanteClient fresh(nullptr);
          if (!fresh.ImpostaClient(&tcp, C(address), "anna", "s3cret")) ++failures;
          logins.times.push_back(MsSince(start));
        }
        if (finished()) break;
      }
    });
    const auto start = Clock::now();
    std::string outcome = "sent";
    try {
      reply.ask();
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    const long long took = MsSince(start);
    {
      std::lock_guard<std::mutex> lock(gate);
      done = true;
    }
    ended.notify_all();
    timer.join();
    const long peak = peakKb();
    std::printf(
        "%s: %s in %lld ms; queries worst %lld ms, logins worst %lld ms; server peak %ld MB (idle %ld MB)\n",
        reply.name, outcome.c_str(), took, queries.Worst(), logins.Worst(), peak / 1024, idleKb / 1024);
    EXPECT_TRUE(outcome == "sent" || outcome.rfind("refused: ", 0) == 0) << reply.name << ": " << outcome;
    EXPECT_EQ(failures, 0) << reply.name;
    // How long the others waited depends on the machine's speed and load:
    // a figure, printed, and named when past its goal, never the verdict.
    if (queries.Worst() > 1500 || logins.Worst() > 2000)
      std::printf("  past the goal (queries 1.5 s, logins 2 s): %s\n", reply.name);
    if (kReplyMemoryMeasured) EXPECT_LT(peak, kReplyMemoryBoundKb) << reply.name;
  }
  ::close(to);
  ::waitpid(server, nullptr, 0);
  ::close(from);
}

}  // namespace
}  // namespace qsockets
