// The archive server under hostile peers on loopback: wrong logins in a
// loop, idle strangers, a client that never reads its replies, closed
// connections whose sessions must end at once. A logged-in client must be
// answered throughout.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/login_users.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/loopback.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using qarnbase::test::C;
using test::ConnectFrom;
using test::RawClient;
using test::ServedArchive;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The time one "is the archive connected" request takes on a logged-in
// connection; -1 when it gets no reply.
long long AskConnected(RawClient& c) {
  const auto start = Clock::now();
  c.request.Clear();
  c.request.Pack_int(kCommandConnected);
  if (!c.Send() || !c.Reply()) return -1;
  return MsSince(start);
}

// Whether the server closed fd within the wait (an end of stream, or a
// reset), after what it said first (a connection turned away is told why).
bool ClosedByServer(int fd, int milliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const long long left = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char said[4096];
    if (::recv(fd, said, sizeof said, MSG_DONTWAIT) <= 0) return true;
  }
}

// The peer text under which the server knows a raw client's connection.
std::string PeerOf(RawClient& c) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ::getsockname(c.socket.GetHandle(), reinterpret_cast<sockaddr*>(&local), &size);
  char address[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
  return std::string(address) + ":" + std::to_string(ntohs(local.sin_port));
}

// Eight peers' wrong passwords are being checked, all at once, and held
// there until the test lets them go: meanwhile a logged-in client's
// requests are answered. The password checks run beside its requests, not
// in front of them. (What a request costs beside checks that run is a
// figure of archive_server_bench.)
TEST(ArchiveServerAttack, WrongLoginsInALoopDoNotStallALoggedInClient) {
  ServedArchive served;
  constexpr int kPeers = 8;
  served.server.SetLoginFailureDelay(0);
  served.server.SetLoginCheckLimit(kPeers);
  RawClient good(served.port);
  ASSERT_GE(good.Login(), 0);
  // Each check waits at the hook until released. A stall guard of a minute
  // (a check costs tens of milliseconds) lets the checks go should the
  // server never answer the good client, so that the test ends and fails.
  std::mutex lock;
  std::condition_variable changed;
  int held = 0;
  bool released = false;
  served.server.SetLoginCheckHook([&] {
    std::unique_lock<std::mutex> hold(lock);
    ++held;
    changed.notify_all();
    changed.wait_for(hold, std::chrono::minutes(1), [&] { return released; });
    --held;
  });
  auto release = [&] {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  };
  std::atomic<int> refused{0};
  std::vector<std::thread> peers;
  for (int i = 0; i < kPeers; ++i)
    peers.emplace_back([&] {
      RawClient bad(served.port);
      if (bad.Login("anna", "wrong") == -1) ++refused;
    });
  bool allHeld;
  {
    std::unique_lock<std::mutex> hold(lock);
    allHeld = changed.wait_for(hold, std::chrono::minutes(1), [&] { return held == kPeers; });
    EXPECT_TRUE(allHeld) << held << " checks under way";
  }
  // Every check is under way and held: the good client is answered.
  for (int i = 0; allHeld && i < 20; ++i) {
    const bool answered = AskConnected(good) >= 0;
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_TRUE(answered && !released && held == kPeers)
        << "request " << i << (answered ? " was answered" : " got no answer") << " with " << held
        << " checks held, " << (released ? "after" : "before") << " they were let go";
    if (!answered || released) break;
  }
  release();
  for (auto& t : peers) t.join();
  served.server.SetLoginCheckHook(nullptr);
  EXPECT_EQ(refused, kPeers);
  EXPECT_GE(AskConnected(good), 0);
}

// Repeated failures from one address are answered later and later; a
// right password still logs in.
TEST(ArchiveServerAttack, RepeatedFailuresFromOneAddressAreSlowedDown) {
  ServedArchive served;
  served.Relisten([](auto& server) {
    server.SetLoginFailureDelay(150);
    // However slow the checks on a loaded machine, the connection stays.
    server.SetLoginTimeout(0);
  });
  RawClient bad(served.port);
  const auto start = Clock::now();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(bad.Login("anna", "wrong"), -1);
  // The second, third and fourth waited 150, 300 and 600 ms at least.
  EXPECT_GE(MsSince(start), 1050);
  RawClient good(served.port);
  EXPECT_GE(good.Login(), 0);
}

// At most LoginCheckLimit password checks run at once, however many
// logins arrive together.
TEST(ArchiveServerAttack, PasswordChecksRunAtMostTheLimitAtOnce) {
  clsLoginGate gate;
  gate.SetCheckLimit(2);
  std::atomic<int> inside{0}, most{0}, done{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      clsLoginGate::clsSlot slot(gate, "10.0.0.1", [] { return false; });
      ASSERT_TRUE(slot.Held());
      const int now = ++inside;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // Each check lasts until a second one runs beside it (or none is
      // left to come), however the threads are scheduled; a minute's wait
      // is a stall guard only.
      EXPECT_TRUE(
          test::WaitUntil([&] { return inside >= 2 || done + inside == 8; }, std::chrono::minutes(1)));
      --inside;
      ++done;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(most, 2);
}

// The addresses take turns at the checks: a login from elsewhere goes
// before a flood from one address that came first, right logins or not,
// and the flood's own logins keep their order.
TEST(ArchiveServerAttack, ALoginFromElsewhereIsCheckedBeforeAFloodFromOneAddress) {
  clsLoginGate gate;
  gate.SetCheckLimit(1);
  std::mutex mutex;
  std::vector<std::string> order;
  auto login = [&](const std::string& who) {
    clsLoginGate::clsSlot slot(gate, who.substr(0, who.find('#')), [] { return false; });
    ASSERT_TRUE(slot.Held());
    std::lock_guard<std::mutex> hold(mutex);
    order.push_back(who);
  };
  std::vector<std::thread> threads;
  {
    clsLoginGate::clsSlot busy(gate, "10.0.0.1", [] { return false; });
    // One at a time, so that each comes after the one before.
    for (int i = 0; i < 6; ++i) {
      threads.emplace_back(login, "10.0.0.1#" + std::to_string(i));
      EXPECT_TRUE(test::WaitUntil([&] { return gate.Waiting() == i + 1; }, std::chrono::minutes(1)));
    }
    threads.emplace_back(login, "10.0.0.2");
    EXPECT_TRUE(test::WaitUntil([&] { return gate.Waiting() == 7; }, std::chrono::minutes(1)));
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ((std::vector<std::string>{"10.0.0.2", "10.0.0.1#0", "10.0.0.1#1", "10.0.0.1#2", "10.0.0.1#3",
                                      "10.0.0.1#4", "10.0.0.1#5"}),
            order);
  EXPECT_EQ(gate.Waiting(), 0);
}

// A storm of logins from ever new addresses, each never served, holds back
// a login from an address that succeeded before by the check under way
// alone; that address's second login at once takes its turn as any other.
TEST(ArchiveServerAttack, AnAddressThatLoggedInBeforeGoesBeforeAStormOfNewOnes) {
  clsLoginGate gate;
  gate.SetCheckLimit(1);
  gate.Succeeded("10.0.9.9");
  std::mutex mutex;
  std::vector<std::string> order;
  auto login = [&](const std::string& who) {
    clsLoginGate::clsSlot slot(gate, who.substr(0, who.find('#')), [] { return false; });
    ASSERT_TRUE(slot.Held());
    std::lock_guard<std::mutex> hold(mutex);
    order.push_back(who);
  };
  std::vector<std::thread> threads;
  std::vector<std::string> storm;
  {
    clsLoginGate::clsSlot busy(gate, "10.0.0.1", [] { return false; });
    auto arrive = [&](const std::string& who) {
      const int before = gate.Waiting();
      threads.emplace_back(login, who);
      EXPECT_TRUE(test::WaitUntil([&] { return gate.Waiting() == before + 1; }, std::chrono::minutes(1)));
    };
    // Each of a network of its own, as the address's second login: the
    // networks' crowds do not tell them apart.
    for (int i = 0; i < 8; ++i) {
      storm.push_back("10.1." + std::to_string(i) + ".1");
      arrive(storm.back());
    }
    arrive("10.0.9.9#1");
    arrive("10.0.9.9#2");
  }
  for (auto& t : threads) t.join();
  std::vector<std::string> expected = {"10.0.9.9#1"};
  expected.insert(expected.end(), storm.begin(), storm.end());
  expected.push_back("10.0.9.9#2");
  EXPECT_EQ(expected, order);
}

// A gate whose clock the test moves.
struct ClockedGate {
  ClockedGate() {
    gate.SetClock([this] { return origin + std::chrono::milliseconds(ms.load()); });
  }
  clsLoginGate gate;
  const Clock::time_point origin = Clock::now();
  std::atomic<long long> ms{0};
};

// The storm's address number i: 1,000 addresses in four /24 networks.
std::string StormAddress(int i) {
  return "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

// Logins that come one after another while the gate's one check is busy,
// and the order in which their checks were given once it is free.
class CheckOrder {
 public:
  explicit CheckOrder(clsLoginGate& gate)
      : gate_(gate), busy_(std::make_unique<clsLoginGate::clsSlot>(gate, "10.0.0.1", [] { return false; })) {}
  // A login from who, once the gate counts it waiting.
  void Arrive(const std::string& who) {
    const int before = gate_.Waiting();
    threads_.emplace_back([this, who] {
      clsLoginGate::clsSlot slot(gate_, who, [] { return false; });
      ASSERT_TRUE(slot.Held());
      std::lock_guard<std::mutex> hold(mutex_);
      order_.push_back(who);
    });
    EXPECT_TRUE(test::WaitUntil([&] { return gate_.Waiting() == before + 1; }, std::chrono::minutes(1)));
  }
  // Frees the busy check and gives the order once every login was checked.
  std::vector<std::string> Order() {
    busy_.reset();
    for (auto& t : threads_) t.join();
    threads_.clear();
    return order_;
  }
  ~CheckOrder() { Order(); }

 private:
  clsLoginGate& gate_;
  std::unique_ptr<clsLoginGate::clsSlot> busy_;
  std::mutex mutex_;
  std::vector<std::string> order_;
  std::vector<std::thread> threads_;
};

// After a storm of wrong logins from 1,000 rotating addresses, the checks
// go first to a login from an address and network that never failed, then
// to a fresh address of the storm's networks, then to one that failed once
// in a quiet network, and the storm's addresses last: those of the network
// with the fewest logins waiting first, each network's in the order they
// came.
TEST(ArchiveServerAttack, TheLoginsOfCleanRecordsAreCheckedBeforeAStorms) {
  ClockedGate clocked;
  clsLoginGate& gate = clocked.gate;
  gate.SetCheckLimit(1);
  for (int i = 0; i < 1000; ++i) gate.Failed(StormAddress(i));
  gate.Failed("127.5.0.1");
  clocked.ms += 1000;
  CheckOrder checks(gate);
  for (int i = 0; i < 4; ++i) checks.Arrive(StormAddress(i * 113));
  checks.Arrive("127.5.0.1");
  checks.Arrive("127.1.3.251");  // of a storm's network, itself fresh
  checks.Arrive("127.0.0.200");
  for (int i = 4; i < 8; ++i) checks.Arrive(StormAddress(i * 113));
  // Waiting from the storm's networks: 127.1.0 three, 127.1.1 two, 127.1.2
  // two, 127.1.3 one.
  std::vector<std::string> expected = {"127.0.0.200", "127.1.3.251", "127.5.0.1"};
  for (int i : {7, 3, 4, 5, 6, 0, 1, 2}) expected.push_back(StormAddress(i * 113));
  EXPECT_EQ(expected, checks.Order());
}

// Before any of a storm has failed, its logins and a user's have clean
// records alike: the user's, from a network of its own, is checked before
// the storm's crowd that came first, whose network holds the most logins
// waiting; the crowd's own then go in the order they came.
TEST(ArchiveServerAttack, ALoginFromANetworkOfItsOwnGoesBeforeAFreshStormsCrowd) {
  ClockedGate clocked;
  clsLoginGate& gate = clocked.gate;
  gate.SetCheckLimit(1);
  CheckOrder checks(gate);
  for (int i = 0; i < 5; ++i) checks.Arrive(StormAddress(i));
  checks.Arrive("127.0.0.200");
  std::vector<std::string> expected = {"127.0.0.200"};
  for (int i = 0; i < 5; ++i) expected.push_back(StormAddress(i));
  EXPECT_EQ(expected, checks.Order());
}

// Failures fade: an address's and its network's halve for every half-life
// without a failure, and its pause and standing go with them; a success
// forgives the address, and a connection closed unchecked counts against
// the network.
TEST(ArchiveServerAttack, FailuresFadeWithTime) {
  ClockedGate clocked;
  clsLoginGate& gate = clocked.gate;
  constexpr long long kHalfLife = clsLoginGate::kPenaltyHalfLifeMs;
  constexpr long long kNetwork = 1LL << 31;
  for (int i = 0; i < 4; ++i) gate.Failed("10.0.0.1");
  gate.Failed("10.0.0.2");
  struct Case {
    long long at;
    long long standing1, standing3;
    int wait1;
  };
  for (const Case& c : {Case{0, 4 * kNetwork + 5, 5, 4001}, Case{kHalfLife - 1, 4 * kNetwork + 5, 5, 0},
                        Case{kHalfLife, 2 * kNetwork + 2, 2, 0}, Case{2 * kHalfLife, 1 * kNetwork + 1, 1, 0},
                        Case{3 * kHalfLife, 0, 0, 0}}) {
    clocked.ms = c.at;
    EXPECT_EQ(gate.Standing("10.0.0.1"), c.standing1) << c.at;
    EXPECT_EQ(gate.Standing("10.0.0.3"), c.standing3) << c.at;
    EXPECT_EQ(gate.WaitFor("10.0.0.1"), c.wait1) << c.at;
  }
  // A failure then counts from what is left, and a success forgives the
  // address but not its network.
  clocked.ms = kHalfLife;
  gate.Failed("10.0.0.1");
  EXPECT_EQ(gate.Standing("10.0.0.1"), 3 * kNetwork + 3);
  EXPECT_EQ(gate.WaitFor("10.0.0.1"), 2001);
  gate.Succeeded("10.0.0.1");
  EXPECT_EQ(gate.Standing("10.0.0.1"), -1);
  EXPECT_EQ(gate.WaitFor("10.0.0.1"), 0);
  EXPECT_EQ(gate.Standing("10.0.0.9"), 3);
  // A connection closed before its check counts against its network alone.
  gate.Abandoned("10.0.0.9");
  EXPECT_EQ(gate.Standing("10.0.0.9"), 4);
  EXPECT_EQ(gate.WaitFor("10.0.0.9"), 0);
  EXPECT_EQ(clsLoginGate::NetworkOf("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2");
}

// A check of a hash made with more memory than the shipped one takes the
// room of as many checks: it runs alone under the default limit, and the
// lighter logins that came after it do not pass it.
TEST(ArchiveServerAttack, AHeavierHashTakesTheRoomOfAsManyChecks) {
  clsLoginGate gate;
  gate.SetCheckLimit(3);
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<std::thread> threads;
  auto login = [&](const std::string& who, int weight) {
    clsLoginGate::clsSlot slot(
        gate, who, [] { return false; }, weight);
    ASSERT_TRUE(slot.Held());
    std::lock_guard<std::mutex> hold(mutex);
    order.push_back(who);
  };
  {
    clsLoginGate::clsSlot busy(gate, "10.0.0.1", [] { return false; });
    for (const auto& [who, weight] :
         std::vector<std::pair<std::string, int>>{{"10.0.0.2", 4}, {"10.0.0.3", 1}, {"10.0.0.4", 1}}) {
      const int before = gate.Waiting();
      threads.emplace_back(login, who, weight);
      EXPECT_TRUE(test::WaitUntil([&] { return gate.Waiting() == before + 1; }, std::chrono::minutes(1)));
    }
    // The busy check leaves room for the two light ones, not the heavy one:
    // they wait behind it.
    EXPECT_EQ(gate.Waiting(), 3);
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.front(), "10.0.0.2");
}

// A user whose hash an earlier archive stored with 64 MiB is checked at
// that cost until its first login through the server, which stores the
// password hashed anew; from then on its logins cost the one check of the
// shipped cost that an unknown name's does: the server checks against the
// hash it stored, not the one it read before.
TEST(ArchiveServerAttack, AnEarlierHashIsMadeAnewAtTheFirstLogin) {
  test::ServedArchive served;
  char earlierHash[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(earlierHash, "s3cret", 6, 2, 64u << 20), 0);
  served.Locked([&] {
    served.archive.Engine()
        ->GetBaseUser()
        ->FindRowSet(orvante::kLoginUsersTable)
        ->SetTextField("Hash", earlierHash, 0);
  });
  orvante::PrepareLoginDecoy();
  std::mutex mutex;
  std::vector<std::string> seen;
  orvante::SetLoginHashObserver([&](orvante::LoginHashWork work, const std::string& hash) {
    std::lock_guard<std::mutex> hold(mutex);
    seen.push_back((work == orvante::LoginHashWork::kCheck ? "check " : "make ") +
                   std::to_string(orvante::LoginHashMemory(hash) >> 20) + " MiB");
  });
  struct Case {
    const char* user;
    bool logsIn;
    std::vector<std::string> work;
  };
  for (const Case& c : {Case{"anna", true, {"check 64 MiB", "make 19 MiB"}},
                        Case{"anna", true, {"check 19 MiB"}}, Case{"carla", false, {"check 19 MiB"}}}) {
    {
      std::lock_guard<std::mutex> hold(mutex);
      seen.clear();
    }
    test::RemoteClient client(served, c.user);
    EXPECT_EQ(client.ok, c.logsIn) << c.user;
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_EQ(seen, c.work) << c.user;
  }
  orvante::SetLoginHashObserver(nullptr);
}

// The wait after failures: the delay, then twice as long after each
// further failure up to the most, for the failing address alone.
TEST(ArchiveServerAttack, FailuresFromOneAddressWaitTwiceAsLongEachTime) {
  clsLoginGate gate;
  gate.SetFailureDelay(1000);
  EXPECT_EQ(gate.WaitFor("10.0.0.1"), 0);
  for (int expected : {1000, 2000, 4000, 8000, 16000, 16000}) {
    gate.Failed("10.0.0.1");
    const int wait = gate.WaitFor("10.0.0.1");
    EXPECT_GT(wait, expected - 500) << expected;
    EXPECT_LE(wait, expected + 1) << expected;
  }
  EXPECT_EQ(gate.WaitFor("10.0.0.2"), 0);
  gate.SetFailureDelay(0);
  EXPECT_EQ(gate.WaitFor("10.0.0.1"), 0);
}

// The reason of the refusal c has just received; the status when it is no
// refusal.
std::string RefusalReason(RawClient& c) {
  const int status = c.reply.UnPack_int();
  if (status != kReplyRefused) return "(status " + std::to_string(status) + ")";
  qarnbase::clsString reason;
  c.reply.UnPack_string(reason);
  return reason.c_str();
}

// Idle strangers: at most MaxStrangersPerAddress are held per address, and
// each goes after LoginTimeout; a real user from another address logs in
// meanwhile and stays. The time-out runs on the test's clock.
TEST(ArchiveServerAttack, IdleStrangersAreBoundedPerAddressAndTimedOut) {
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  served.Relisten([](auto& server) {
    server.SetLoginTimeout(1500);
    server.SetMaxStrangersPerAddress(4);
  });
  std::vector<int> idle;
  for (int i = 0; i < 6; ++i) {
    const int fd = ConnectFrom("127.0.0.2", served.port);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // The fifth and sixth are closed at once; the first four are held.
  EXPECT_TRUE(ClosedByServer(idle[4], 3000));
  EXPECT_TRUE(ClosedByServer(idle[5], 3000));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(ClosedByServer(idle[size_t(i)], 0)) << i;
  RawClient user(served.port);
  ASSERT_GE(user.Login(), 0);
  // However long that took, no time has passed on the server's clock: the
  // strangers are all there.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(ClosedByServer(idle[size_t(i)], 0)) << i;
  // They go at their time-out; the logged-in user stays.
  clock.Advance(1500);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ClosedByServer(idle[size_t(i)], 30000)) << i;
  EXPECT_GE(AskConnected(user), 0);
  for (int fd : idle) ::close(fd);
}

// Strangers from many addresses together take at most MaxStrangers of the
// slots: a newcomer past that share displaces the oldest idle stranger, so
// a user about to log in finds room even when strangers came first.
TEST(ArchiveServerAttack, StrangersFromManyAddressesTakeOnlyTheirShare) {
  ServedArchive served;
  served.Relisten([](auto& server) {
    server.SetMaxClients(6);
    server.SetMaxStrangers(4);
  });
  std::vector<int> idle;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    const int fd = ConnectFrom(from, served.port);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // The first two made room for the last two.
  EXPECT_TRUE(ClosedByServer(idle[0], 3000));
  EXPECT_TRUE(ClosedByServer(idle[1], 3000));
  for (size_t i = 2; i < idle.size(); ++i) EXPECT_FALSE(ClosedByServer(idle[i], 0)) << i;
  // Two users log in one after the other, each finding room.
  RawClient first(served.port);
  ASSERT_GE(first.Login(), 0);
  RawClient second(served.port);
  ASSERT_GE(second.Login(), 0);
  EXPECT_GE(AskConnected(first), 0);
  EXPECT_GE(AskConnected(second), 0);
  for (int fd : idle) ::close(fd);
}

// Sends a login of anna with password on c; its reply is not read.
bool SendLogin(RawClient& c, const char* password) {
  c.request.Clear();
  c.request.Pack_int(kCommandLogin);
  c.request.Pack_string("peer");
  c.request.Pack_string("anna");
  c.request.Pack_string(password);
  return c.Send();
}

// A storm of wrong logins from 1,000 rotating addresses (four /24
// networks) fills the server's queue of password checks and its strangers'
// share; users from addresses that never failed, logging in for the first
// time, are checked in the first round after the checks under way, and the
// strangers past MaxStrangers are closed from the storm, never a user's
// waiting login, however long it has waited. All with the shipped defaults, on the server's
// clock; the checks are held at the hook, so the turns are counted, not
// timed. The user's stored hash is a cheap one, so that the storm's
// thousand checks take no time (a hash keeps the cost it was made with).
TEST(ArchiveServerAttack, AStormFromRotatingAddressesHoldsBackNewUsersByOneRoundOfChecks) {
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  char cheap[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(cheap, "s3cret", 6, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
  served.Locked([&] {
    served.archive.Engine()
        ->GetBaseUser()
        ->FindRowSet(orvante::kLoginUsersTable)
        ->SetTextField("Hash", cheap, 0);
  });
  // Each address fails once.
  {
    std::atomic<int> next{0}, refused{0};
    std::vector<std::thread> storm;
    for (int t = 0; t < 8; ++t)
      storm.emplace_back([&] {
        for (int i; (i = next++) < 1000;) try {
            if (RawClient(served.port, StormAddress(i).c_str()).Login("anna", "wrong") == -1) ++refused;
          } catch (const std::exception&) {
          }
      });
    for (auto& t : storm) t.join();
    ASSERT_EQ(refused, 1000);
  }
  // Past their pauses.
  clock.Advance(1000);
  const int room = served.server.LoginCheckLimit();
  std::mutex lock;
  std::condition_variable changed;
  int started = 0, allowed = room;
  served.server.SetLoginCheckHook([&] {
    std::unique_lock<std::mutex> hold(lock);
    const int me = started++;
    changed.notify_all();
    // A minute's stall guard: the test ends should it never let them go.
    changed.wait_for(hold, std::chrono::minutes(1), [&] { return me < allowed; });
  });
  auto allow = [&](int n) {
    std::lock_guard<std::mutex> hold(lock);
    allowed = n;
    changed.notify_all();
  };
  allow(0);
  // However the test ends, the held checks go and the server stops before
  // what the hook reads goes out of scope.
  struct Release {
    std::function<void()> f;
    ~Release() { f(); }
  } release{[&] {
    allow(1 << 30);
    served.server.SetConnected(false);
  }};
  std::vector<std::unique_ptr<RawClient>> attackers;
  auto attack = [&](int i) {
    attackers.push_back(std::make_unique<RawClient>(served.port, StormAddress(i * 7 % 1000).c_str()));
    return SendLogin(*attackers.back(), "wrong");
  };
  auto arrived = [&](int waiting) {
    return test::WaitUntil([&] { return served.server.LoginsWaiting() == waiting; }, std::chrono::minutes(1));
  };
  // The checks' room is taken; a user logs in, then forty of the storm,
  // another user, and forty more: the strangers past MaxStrangers are
  // closed to make room.
  for (int i = 0; i < room; ++i) ASSERT_TRUE(attack(i));
  RawClient first(served.port, "127.0.0.201"), second(served.port, "127.0.0.200");
  ASSERT_TRUE(SendLogin(first, "s3cret"));
  ASSERT_TRUE(arrived(1));
  for (int i = room; i < room + 40; ++i) ASSERT_TRUE(attack(i));
  ASSERT_TRUE(arrived(41));
  ASSERT_TRUE(SendLogin(second, "s3cret"));
  ASSERT_TRUE(arrived(42));
  for (int i = room + 40; i < room + 80; ++i) ASSERT_TRUE(attack(i));
  const int strangers = served.server.MaxStrangers();
  const int toClose = room + 82 - strangers;
  int closed = 0;
  std::vector<bool> seen(attackers.size());
  auto closedUsers = [&] {
    return (ClosedByServer(first.socket.GetHandle(), 0) ? 1 : 0) +
           (ClosedByServer(second.socket.GetHandle(), 0) ? 1 : 0);
  };
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        for (size_t i = 0; i < attackers.size(); ++i)
          if (!seen[i] && ClosedByServer(attackers[i]->socket.GetHandle(), 0)) {
            seen[i] = true;
            ++closed;
          }
        return closed + closedUsers() >= toClose && served.server.LoginsWaiting() == strangers - room;
      },
      std::chrono::minutes(1)))
      << closed << " closed, " << served.server.LoginsWaiting() << " waiting";
  EXPECT_EQ(closedUsers(), 0) << "a user's waiting login was closed";
  // The checks under way end, and the next round takes their room, held
  // in turn until all of it has begun (so that no check of the round ends
  // and lets another in): the users' are in it, before the storm's that
  // came before the second.
  allow(room);
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> hold(lock);
        return started == 2 * room;
      },
      std::chrono::minutes(1)));
  allow(2 * room);
  for (RawClient* user : {&first, &second}) {
    ASSERT_TRUE(user->Reply()) << (user == &first ? "first" : "second") << " was not in the round";
    EXPECT_EQ(user->reply.UnPack_int(), 0);
    EXPECT_GE(user->reply.UnPack_int(), 0);
  }
}

// The login time-out runs through the pause after failed logins: a
// stranger sending wrong logins back to back is closed at its deadline, not
// served for the length of its growing pauses. The deadline is on the
// server's clock, as the pauses are: a login asked before the deadline and
// still pausing when it comes gets no answer as a login.
TEST(ArchiveServerAttack, WrongLoginsDoNotOutlastTheLoginTimeout) {
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  served.Relisten([](auto& server) {
    server.SetLoginTimeout(10000);
    server.SetLoginFailureDelay(2000);
  });
  RawClient stranger(served.port);
  // The first is answered at once, the second after its pause of 2 s (on
  // the server's clock).
  ASSERT_EQ(stranger.Login("anna", "wrong"), -1);
  clock.Advance(2000);
  ASSERT_EQ(stranger.Login("anna", "wrong"), -1);
  // The third pauses 4 s; the deadline comes meanwhile, as soon as it is
  // sent (the pause is long enough for a test thread held up on a loaded
  // machine to move the clock within it).
  stranger.request.Clear();
  stranger.request.Pack_int(kCommandLogin);
  stranger.request.Pack_string("peer");
  stranger.request.Pack_string("anna");
  stranger.request.Pack_string("wrong");
  ASSERT_TRUE(stranger.Send());
  clock.Advance(10000);
  // What it hears, if anything, is why it is closed. Closed before its
  // thread read the login, the connection is reset instead: the read
  // fails, and the client's socket closes its handle.
  if (stranger.Reply()) {
    EXPECT_EQ(RefusalReason(stranger), "no login within LoginTimeout: the connection is closed");
  }
  const int handle = stranger.socket.GetHandle();
  EXPECT_TRUE(handle == -1 || ClosedByServer(handle, 30000));
  // A user still gets in. From the same address its check may wait out
  // that address's pause, which outlasts this test's short deadline: it is
  // given an ordinary one.
  served.Relisten([](auto& server) { server.SetLoginTimeout(30000); });
  RawClient user(served.port);
  EXPECT_GE(user.Login(), 0);
}

// Table T with one row (id 1) whose name is half a megabyte of random
// letters, which packs only to some 60%.
void AddLargeRow(ServedArchive& served) {
  std::mt19937 random(7);
  std::string big(460000, 'a');
  for (char& c : big) c = char('a' + random() % 26);
  served.Locked([&] {
    EXPECT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
    served.archive.SqlExecute(C("insert into T (id,name) values (1,'" + big + "')"));
  });
}

// The bytes waiting in fd's receive buffer.
int Unread(int fd) {
  int n = -1;
  ::ioctl(fd, FIONREAD, &n);
  return n;
}

// The server's end of the connection whose client end is fd: the server runs
// in this process, and one of its descriptors has fd's address for a peer.
int ServerEndOf(int fd) {
  sockaddr_storage mine{};
  socklen_t size = sizeof mine;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size) != 0) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int other = std::atoi(entry.path().filename().c_str());
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    if (other != fd && ::getpeername(other, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
        peerSize == size && std::memcmp(&peer, &mine, size) == 0)
      return other;
  }
  return -1;
}

// Whether the peer of fd has closed its receive window on what fd has to
// send: fd has begun to probe it (its probes back off while the window stays
// shut), so nothing more fd writes reaches the peer until it reads.
bool WindowShut(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_backoff > 0;
}

// A client that asks for large results and never reads them: another
// client's requests, whose changes notify every client, are answered while
// the stuck client's thread can write nothing (so it sends none of the
// notifications queued for it), and the stuck client is dropped when its
// notifications overflow.
TEST(ArchiveServerAttack, AClientThatNeverReadsStallsNobody) {
  ServedArchive served;
  served.Relisten([](auto& server) {
    server.SetNotifyQueueLimit(8);
    // a stays stuck for the whole slice of its write, however slow.
    server.SetSendMinRate(0);
  });
  AddLargeRow(served);

  test::RemoteClient b(served);
  ASSERT_TRUE(b.ok);
  // A small receive buffer: a's socket is soon full.
  RawClient a(served.port, nullptr, 4096);
  ASSERT_GE(a.Login(), 0);
  const int aHandle = a.socket.GetHandle();
  const std::string stuck = PeerOf(a);
  auto listed = [&] {
    qarnbase::clsStrings list;
    served.server.GetClientsList(list);
    for (int i = 0; i < list.Count(); ++i)
      if (qarnbase::test::S(list.GetString(i)).rfind(stuck + "+", 0) == 0) return true;
    return false;
  };
  // The server's end of a sends through a small buffer too: left to grow,
  // it could take in a whole reply after a's window shut, and a's thread
  // would go on to its next one instead of waiting in its write.
  const int aServerEnd = ServerEndOf(aHandle);
  ASSERT_GE(aServerEnd, 0);
  const int sendBuffer = 4096;
  ASSERT_EQ(::setsockopt(aServerEnd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer), 0);
  ASSERT_GT(test::CodeOf("QueryStr"), 0);
  // Forty replies of some 300 kB each: far more than both ends' buffers
  // hold, so a's thread comes to a write it cannot finish.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(a.AskQueryStr("select name from T"));
  // a is stuck once its thread holds a large reply and a's window is shut:
  // a has read nothing, so from then on nothing reaches it, and the
  // server's writes to it can only fill their buffer and wait.
  constexpr long long kLargeReply = 100000;
  ASSERT_TRUE(
      test::WaitUntil([&] { return served.server.RepliesHeld() >= kLargeReply && WindowShut(aServerEnd); },
                      std::chrono::seconds(60)))
      << "a's window never shut";
  const int before = Unread(aHandle);
  // Each request of b notifies a (fewer than a's queue holds). All are
  // answered while nothing reaches a: not one waited for a's thread. A
  // request that waited for a would wait out a's write, which gives up
  // after its slice (10 s) and drops a. That slice is the stall guard: this
  // whole test takes under 2.5 s in the checked build on a machine at load
  // 28, b's six requests a part of it.
  for (int i = 0; i < 6; ++i) try {
      EXPECT_GE(b.client.AddField("T", C("f" + std::to_string(i)), 'L', "0"), 0) << i;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "b's request " << i << " got no answer while a was stuck: " << e.what();
      break;
    }
  EXPECT_EQ(Unread(aHandle), before) << "a was sent something while b was served";
  EXPECT_GE(served.server.RepliesHeld(), kLargeReply);
  EXPECT_TRUE(listed()) << "a was dropped while b was served";
  // More notifications until a's queue overflows.
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        // Slow enough for b, which reads them only with its next reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        served.server.NotifyClients(NM_DATA_CHANGED, clsString());
        return !listed();
      },
      std::chrono::seconds(90)));
  EXPECT_EQ(b.client.QueryInt("select id from T", -1, false), 1);
}

// Peers that ask for large replies and never read each leave their thread
// writing one: all such replies together stay within ReplyBuffer, the
// requests past it are refused with the reason, a client that reads is
// still answered, and the bytes come back once the peers are gone.
TEST(ArchiveServerAttack, RepliesToPeersThatDoNotReadAreBoundedTogether) {
  ServedArchive served;
  constexpr long long kBound = 8 << 20;
  served.server.SetReplyBuffer(kBound);
  // The bound alone: slow peers make no room here.
  served.server.SetSendMinRate(0);
  // Each reply of the large row counts some 1.3 MB (its buffer and packed
  // copies).
  AddLargeRow(served);
  test::RemoteClient reader(served);
  ASSERT_TRUE(reader.ok);

  constexpr int kPeers = 12, kAsks = 16;
  std::vector<std::unique_ptr<RawClient>> peers;
  for (int i = 0; i < kPeers; ++i) {
    // A small receive buffer: the server's writes to the peer soon stop.
    peers.push_back(std::make_unique<RawClient>(served.port, nullptr, 4096));
    ASSERT_GE(peers.back()->Login(), 0) << i;
    for (int q = 0; q < kAsks; ++q) ASSERT_TRUE(peers.back()->AskQueryStr("select name from T"));
  }
  // Each peer's thread writes a reply it will never finish, or has
  // answered a refusal and reads the next request.
  EXPECT_TRUE(
      test::WaitUntil([&] { return served.server.RepliesHeld() >= kBound / 2; }, std::chrono::seconds(30)));
  EXPECT_LE(served.server.RepliesPeak(), kBound);

  // The reader is answered, and its own large reply refused once the bound
  // is full. Some of the peers' first replies may still go whole into their
  // socket buffers, holding nothing when done, so a reply of the reader's
  // may fit until the peers' buffers are full: it asks until refused, and
  // no reply it was given took the replies past the bound.
  EXPECT_EQ(reader.client.QueryInt("select id from T", -1, false), 1);
  std::string reason;
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        try {
          reader.client.QueryStr("select name from T", "", false);
          return false;
        } catch (const clsRefusedRequest& refused) {
          reason = refused.Reason();
          return true;
        }
      },
      std::chrono::seconds(30)))
      << "a reply past ReplyBuffer was kept";
  EXPECT_NE(reason.find("ReplyBuffer"), std::string::npos) << reason;
  EXPECT_LE(served.server.RepliesPeak(), kBound);

  // Gone, the peers give back what their replies held.
  peers.clear();
  EXPECT_TRUE(test::WaitUntil([&] { return served.server.RepliesHeld() == 0; }, std::chrono::seconds(30)))
      << served.server.RepliesHeld();
}

// Peers that read their replies slower than SendMinRate give way to a
// client whose reply would not fit: once their replies have gone on for a
// second, the good client's large reply is answered rather than refused,
// long before the slice (10 s) would drop the peers.
TEST(ArchiveServerAttack, SlowReadersMakeRoomForAGoodClient) {
  ServedArchive served;
  AddLargeRow(served);
  test::RemoteClient reader(served);
  ASSERT_TRUE(reader.ok);
  // What one reply of the large row counts; the bound holds two of them
  // beside each other (seven eighths of three), not a third.
  ASSERT_GT(reader.client.QueryStr("select name from T", "", false).Length(), 0);
  const long long cost = served.server.RepliesPeak();
  served.server.SetReplyBuffer(3 * cost);
  std::vector<std::unique_ptr<RawClient>> peers;
  for (int i = 0; i < 6; ++i) {
    peers.push_back(std::make_unique<RawClient>(served.port, nullptr, 4096));
    ASSERT_GE(peers.back()->Login(), 0) << i;
    for (int q = 0; q < 16; ++q) ASSERT_TRUE(peers.back()->AskQueryStr("select name from T"));
  }
  ASSERT_TRUE(test::WaitUntil([&] { return served.server.RepliesHeld() >= 2 * cost; }));
  // Their replies have gone on for a second, at no rate at all.
  const auto filled = Clock::now();
  test::WaitUntil([&] { return MsSince(filled) >= 1100; });
  // Answered within moments (a peer whose reply began less than a second
  // ago keeps it, and may take the room first): the slice alone would keep
  // the peers 10 s.
  const auto asked = Clock::now();
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        try {
          return reader.client.QueryStr("select name from T", "", false).Length() > 0;
        } catch (const clsRefusedRequest&) {
          return false;
        }
      },
      std::chrono::seconds(20)));
  EXPECT_LT(MsSince(asked), 3000);
  EXPECT_LE(served.server.RepliesPeak(), 3 * cost);
}

// A connection that closes ends its session at once, every time: nothing
// waits for a slice of the accepting thread.
TEST(ArchiveServerAttack, AClosedConnectionsSessionEndsAtOnce) {
  ServedArchive served;
  for (int round = 0; round < 8; ++round) {
    RawClient c(served.port);
    const int session = c.Login();
    ASSERT_GE(session, 0);
    const std::string peer = PeerOf(c);
    ASSERT_EQ(served.Locked([&] { return served.archive.GetPeerUserID(C(peer)); }), session);
    c.socket.Close();
    const auto start = Clock::now();
    // Nobody calls PopNewClients: the server notices by itself.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return served.Locked([&] { return served.archive.GetPeerUserID(C(peer)); }) == -1; },
        std::chrono::seconds(5)))
        << round;
    EXPECT_LT(MsSince(start), 2000) << round;
  }
}

// The refusal a raw client reads next (its reason), or what it read instead.
std::string RefusalRead(RawClient& c) {
  if (!c.Reply()) return "(no reply)";
  return RefusalReason(c);
}

// Whether the server's log holds line, once the lines said without the lock
// were written.
bool Logged(ServedArchive& served, const std::string& path, const std::string& line) {
  served.server.FlushLog();
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  return text.find("\t" + line + "\r\n") != std::string::npos;
}

// Every login the server does not let in hears why, and its log says it:
// a connection past MaxClients, one past the strangers of its address, one
// displaced by a newcomer and one that stayed past LoginTimeout; each
// peer's login is answered by a refusal with the reason.
TEST(ArchiveServerAttack, EveryLoginTurnedAwayHearsWhyAndIsLogged) {
  const struct Case {
    const char* what;
    const char* reason;
    void (*configure)(TOrvanteServer&);
    const char* waiting;  // the address of a stranger that comes first, or null
    const char* from;     // the address of the one that comes next
    bool firstTold;       // the one that came first is turned away (else the next, logging in)
  } cases[] = {
      {"past MaxClients", clsSocketServer::kServerFull, [](TOrvanteServer& s) { s.SetMaxClients(1); },
       "127.0.0.1", "127.0.0.1", false},
      {"past the strangers of one address", clsSocketServer::kNotAdmitted,
       [](TOrvanteServer& s) { s.SetMaxStrangersPerAddress(1); }, "127.0.0.2", "127.0.0.2", false},
      {"displaced by a newcomer",
       "too many connections wait to log in (MaxStrangers): the most suspect waiting one was closed",
       [](TOrvanteServer& s) { s.SetMaxStrangers(1); }, "127.0.0.3", "127.0.0.4", true},
      {"past LoginTimeout", "no login within LoginTimeout: the connection is closed",
       [](TOrvanteServer& s) { s.SetLoginTimeout(300); }, "127.0.0.5", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServedArchive served;
    const std::string log = served.dir.Path("server.log");
    served.Relisten([&](TOrvanteServer& server) {
      server.SetLogFile(vcl::AnsiString(log.c_str()));
      c.configure(server);
    });
    RawClient first(served.port, c.waiting);
    // Taken before the next comes.
    ASSERT_TRUE(test::WaitUntil([&] { return test::ClientCount(served.server) == 1; }));
    std::unique_ptr<RawClient> next;
    if (c.from) next = std::make_unique<RawClient>(served.port, c.from);
    RawClient& told = c.firstTold ? first : *next;
    if (!c.firstTold) {
      // A client sends its login at once.
      told.request.Clear();
      told.request.Pack_int(kCommandLogin);
      told.request.Pack_string("peer");
      told.request.Pack_string("anna");
      told.request.Pack_string("s3cret");
      told.Send();
    }
    EXPECT_EQ(RefusalRead(told), c.reason);
    const std::string peer = PeerOf(told);
    EXPECT_TRUE(test::WaitUntil([&] { return Logged(served, log, "refused\t" + peer + "\t" + c.reason); }))
        << peer;
  }
}

// The rows of table T, counted under the server's lock.
int RowsOfT(ServedArchive& served) {
  return served.Locked([&] {
    const int q = served.archive.SqlQuery("select * from T", "");
    const int n = served.archive.SqlGetRowCount(q);
    served.archive.SqlClose(q);
    return n;
  });
}

// A peer that sends a thousand requests ahead and closes its connection is
// owed no work: what it left waiting is dropped, as a stop drops it, and
// its connection ends.
TEST(ArchiveServerAttack, RequestsOfAPeerThatLeftDoNotRun) {
  ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id", "L")));
  RawClient peer(served.port);
  ASSERT_GE(peer.Login(), 0);
  const std::string peerText = PeerOf(peer);
  // The lock is held (a long request, as it were) while the peer sends its
  // requests and leaves: the first waits for the lock, the rest behind it.
  served.server.Lock();
  const int sqlExecute = test::CodeOf("SqlExecute");
  for (int i = 0; i < 1000; ++i) {
    peer.request.Clear();
    peer.request.Pack_int(sqlExecute);
    peer.request.Pack_string("insert into T (id) values (1)");
    ASSERT_TRUE(peer.Send()) << i;
  }
  const bool queued =
      test::WaitUntil([&] { return served.server.LockWaiting() >= 1; }, std::chrono::seconds(20));
  peer.socket.Close();
  served.server.UnLock();
  EXPECT_TRUE(queued);
  ASSERT_TRUE(test::WaitUntil(
      [&] { return served.Locked([&] { return served.archive.GetPeerUserID(C(peerText)); }) == -1; },
      std::chrono::seconds(60)));
  // The close reaches the server's side of loopback a moment later on a
  // loaded machine: the first request or two may still run, the rest not.
  EXPECT_LE(RowsOfT(served), 10) << "requests of a peer that had left ran";
}

// A peer that closes its connection while its statement runs stops the
// statement, as a stop of the server does: nobody is left to take its
// result. Alone, the statement would run its whole budget (60 s).
TEST(ArchiveServerAttack, TheStatementOfAPeerThatLeftStops) {
  ServedArchive served(/*open=*/true);
  served.Locked([&] {
    ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "Big", "id,name", "LT")));
    test::AddNumberedRows(served.archive, "Big", 20000);
  });
  RawClient peer(served.port);
  ASSERT_GE(peer.Login(), 0);
  ASSERT_TRUE(peer.AskQueryStr(test::ManyTermSelect("Big", 20000).c_str()));
  ASSERT_TRUE(test::WaitUntil([&] { return served.server.GetLocked(); }, std::chrono::seconds(20)));
  peer.socket.Close();
  // Bounded past the statement's own budget: only the reason tells.
  ASSERT_TRUE(test::WaitUntil([&] { return !served.server.GetLocked(); }, std::chrono::seconds(120)));
  const std::string why =
      served.Locked([&] { return std::string(served.archive.Engine()->BudgetExceeded().c_str()); });
  EXPECT_EQ(why, "Statement stopped: its client has gone");
}

// The open queries of every session together.
int OpenQueries(ServedArchive& served) {
  return served.Locked([&] {
    const orvante::clsArchivio* engine = served.archive.Engine();
    int open = 0;
    for (int u = 0; u < engine->GetUserCount(); ++u)
      if (const orvante::clsUser* user = engine->GetUser(u)) open += user->GetOpenQueries().Count();
    return open;
  });
}

// A session holds at most MaxOpenQueries open queries: past it a query is
// refused with the reason, and closing one makes room. A session that
// leaves gives its queries back on its own thread, a few at a time, while
// the others are served.
TEST(ArchiveServerAttack, QueryHoardingIsBoundedAndGivenBackWhenTheSessionLeaves) {
  ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id", "L")));
  const int idle = OpenQueries(served);
  served.server.SetMaxOpenQueries(5);
  {
    test::RemoteClient c(served);
    ASSERT_TRUE(c.ok);
    std::vector<int> open;
    for (int i = 0; i < 5; ++i) open.push_back(c.client.SqlQuery("select * from T", ""));
    for (int q : open) EXPECT_GE(q, 0);
    try {
      c.client.SqlQuery("select * from T", "");
      ADD_FAILURE() << "a sixth query was opened";
    } catch (const clsRefusedRequest& refused) {
      EXPECT_NE(refused.Reason().find("MaxOpenQueries"), std::string::npos);
    }
    EXPECT_TRUE(c.client.SqlClose(open[0]));
    EXPECT_GE(c.client.SqlQuery("select * from T", ""), 0);
  }
  served.server.SetMaxOpenQueries(0);
  // The first session gives its queries back on its own thread: the count
  // is taken once that is done.
  ASSERT_TRUE(test::WaitUntil([&] { return OpenQueries(served) == idle; }, std::chrono::seconds(10)));
  const int before = idle;
  test::RemoteClient good(served);
  ASSERT_TRUE(good.ok);
  {
    test::RemoteClient hoarder(served);
    ASSERT_TRUE(hoarder.ok);
    for (int i = 0; i < 3 * TOrvanteServer::kEndChunk; ++i)
      ASSERT_GE(hoarder.client.SqlQuery("select * from T", ""), 0);
    EXPECT_EQ(OpenQueries(served), before + 3 * TOrvanteServer::kEndChunk);
  }
  ASSERT_TRUE(test::WaitUntil([&] { return OpenQueries(served) == before; }, std::chrono::seconds(10)));
  EXPECT_GE(good.client.SqlQuery("select * from T", ""), 0);
}

// All sessions together hold at most MaxOpenQueriesTotal open queries: past
// it a query of any session is refused with the reason, and a query closed
// by one session makes room for another.
TEST(ArchiveServerAttack, OpenQueriesOfAllSessionsTogetherAreBounded) {
  ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id", "L")));
  test::RemoteClient a(served), b(served);
  ASSERT_TRUE(a.ok && b.ok);
  served.server.SetMaxOpenQueriesTotal(OpenQueries(served) + 4);
  std::vector<int> ofB;
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(a.client.SqlQuery("select * from T", ""), 0);
    ofB.push_back(b.client.SqlQuery("select * from T", ""));
    EXPECT_GE(ofB.back(), 0);
  }
  for (test::RemoteClient* c : {&a, &b}) try {
      c->client.SqlQuery("select * from T", "");
      ADD_FAILURE() << "a query past the bound of all sessions was opened";
    } catch (const clsRefusedRequest& refused) {
      EXPECT_NE(refused.Reason().find("MaxOpenQueriesTotal"), std::string::npos) << refused.Reason();
    }
  EXPECT_TRUE(b.client.SqlClose(ofB[0]));
  EXPECT_GE(a.client.SqlQuery("select * from T", ""), 0);
}

// The results of the queries all sessions hold open take at most
// QueryMemory together (here 8 MB, results of some 1.5 MB; the shipped bound
// in the slow set): past it a query of any session is refused with the
// reason, and a result closed makes room.
TEST(ArchiveServerAttack, TheMemoryOfOpenQueriesIsBoundedTogether) {
  ServedArchive served(/*open=*/true);
  served.server.SetQueryMemory(8 << 20);
  test::ExpectQueryMemoryBounded(served, 20000, 8 << 20);
}

// One session whose open results take all of QueryMemory (here 8 MB) does
// not starve the others: a session under its fair share (the bound shared
// by the sessions holding results) still opens its queries, and the one
// past its share is the one refused. Before, every session's query was
// refused until the first closed its results.
TEST(ArchiveServerAttack, OneSessionsLargeResultsStarveNoOtherSession) {
  ServedArchive served(/*open=*/true);
  constexpr long long kMost = 8 << 20;
  served.server.SetQueryMemory(kMost);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "Big", "id", "L")));
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "Small", "id,name", "LT")));
  {
    qarnbase::clsCStrings ids;
    for (int i = 0; i < 20000; ++i) ids.AddCopy(clsString(std::to_string(i).c_str()));
    served.archive.AddRecords("Big", "id", ids);
  }
  test::AddNumberedRows(served.archive, "Small", 3);
  test::RemoteClient hog(served), other(served);
  ASSERT_TRUE(hog.ok && other.ok);
  auto refusal = [](test::RemoteClient& c, const char* sql) {
    try {
      c.client.SqlQuery(sql, "");
    } catch (const clsRefusedRequest& refused) {
      return refused.Reason();
    }
    return std::string();
  };
  // The hog opens results until it is refused: it then holds the bound.
  std::string why;
  for (int i = 0; i < 100 && why.empty(); ++i) why = refusal(hog, "select * from Big");
  ASSERT_NE(why.find("QueryMemory"), std::string::npos) << why;
  ASSERT_GE(test::OpenQueryBytes(served), kMost);
  // The other session's small queries run, a few of them.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(refusal(other, "select * from Small"), "");
  EXPECT_NE(refusal(hog, "select * from Big").find("share"), std::string::npos);
  // Large ones too, up to its share of half the bound, passed by one.
  why.clear();
  int large = 0;
  for (; large < 100 && why.empty(); ++large) why = refusal(other, "select * from Big");
  EXPECT_NE(why.find("QueryMemory"), std::string::npos) << why;
  EXPECT_GE(large, 2);
  EXPECT_LT(test::OpenQueryBytes(served), 2 * kMost + (kMost / 2));
}

// Disconnecting everyone waits for none of the requests the peers left
// waiting for the server's lock: the connections stop first, and their
// requests, which could get no reply, do not run.
TEST(ArchiveServerAttack, DisconnectingEveryoneRunsNoRequestLeftWaiting) {
  ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id", "L")));
  constexpr int kPeers = 8;
  std::vector<std::unique_ptr<RawClient>> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<RawClient>(served.port));
    ASSERT_GE(peers.back()->Login(), 0);
  }
  // The lock is held (a long request, as it were) while every peer's
  // insert comes and waits for it.
  served.server.Lock();
  const int sqlExecute = test::CodeOf("SqlExecute");
  for (auto& peer : peers) {
    peer->request.Clear();
    peer->request.Pack_int(sqlExecute);
    peer->request.Pack_string("insert into T (id) values (1)");
    ASSERT_TRUE(peer->Send());
  }
  const bool queued =
      test::WaitUntil([&] { return served.server.LockWaiting() >= kPeers; }, std::chrono::seconds(10));
  std::thread owner([&] { served.server.Disconnect("*"); });
  // Every peer is stopped while their requests still wait.
  const bool stopped = test::WaitUntil(
      [&] { return std::all_of(peers.begin(), peers.end(), [](auto& peer) { return peer->Closed(0); }); },
      std::chrono::seconds(5));
  served.server.UnLock();
  owner.join();
  EXPECT_TRUE(queued);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(RowsOfT(served), 0) << "requests of stopped connections ran";
}

// Disconnecting everyone stops every connection at once: nothing waits for
// a connection's send lock, which a thread writing to a peer that does not
// read would hold (here a thread of the test holds each, as a stuck writer
// would: one that takes no other lock while it holds it).
TEST(ArchiveServerAttack, DisconnectingEveryoneWaitsForNoConnection) {
  ServedArchive served(/*open=*/true);
  constexpr int kPeers = 16;
  std::vector<std::unique_ptr<RawClient>> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<RawClient>(served.port));
    ASSERT_GE(peers.back()->Login(), 0);
  }
  auto* listening = dynamic_cast<clsSocketServer*>(served.server.Socket());
  ASSERT_NE(listening, nullptr);
  std::atomic<int> held{-1};
  std::atomic<bool> release{false};
  std::thread writer([&] {
    std::vector<clsSocket*> locked;
    if (listening->LockClients()) {
      for (int i = 0; i < listening->GetClientCount(); ++i)
        if (clsSocket* c = listening->GetClient(i); c && c->Lock()) locked.push_back(c);
      listening->UnlockClients();
    }
    held = static_cast<int>(locked.size());
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (clsSocket* c : locked) c->Unlock();
  });
  while (held < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(held, kPeers);
  const auto start = Clock::now();
  served.server.Disconnect("*");
  // A kick of each would wait 100 ms for every lock held.
  EXPECT_LT(MsSince(start), kPeers * 100 / 4);
  release = true;
  writer.join();
  for (auto& peer : peers) EXPECT_TRUE(peer->Closed(5000));
}

}  // namespace
}  // namespace qsockets
