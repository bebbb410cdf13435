// The archive server's bounds as a person running it meets them: set while
// serving they apply, each refusal is answered with its reason, and each
// holds at its exact value.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/loopback.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using qarnbase::test::C;
using test::RawClient;
using test::ServedArchive;
using test::Thrown;

// A logged-in connection's "is the archive connected" request; whether it
// was answered.
bool ConnectedAnswered(RawClient& c) {
  c.request.Clear();
  c.request.Pack_int(kCommandConnected);
  return c.Send() && c.Reply() && c.reply.UnPack_int() == 0;
}

// The connection limit, the idle time and the packet deadline, set while
// the server runs, hold for the connections and waits that follow, with no
// new listening.
TEST(ServerBounds, BoundsSetWhileServingApply) {
  ServedArchive served;
  RawClient first(served.port);
  ASSERT_GE(first.Login(), 0);
  clsServerLimits limits = served.server.Limits();
  limits.MaxClients = 1;
  limits.IdleTimeout = 300;
  limits.PacketDeadline = 300;
  served.server.SetLimits(limits);

  // One client is served already: a second is not taken, and is told why.
  {
    RawClient second(served.port);
    ASSERT_TRUE(second.Reply());
    EXPECT_EQ(second.reply.UnPack_int(), kReplyRefused);
    EXPECT_TRUE(second.Closed());
  }
  // The first one's next wait is bounded by the new idle time. Each wait
  // below is dropped some 300 ms in; the bounds are far longer, and shorter
  // than the defaults (10 min of idle time, 30 s of packet deadline).
  ASSERT_TRUE(ConnectedAnswered(first));
  EXPECT_TRUE(first.Closed(30000));
  ASSERT_TRUE(test::WaitForClientThreads(served.server, 0));

  // A request that stops half-way is dropped at the new deadline (the idle
  // time back at its default, whose slice would drop it only much later).
  served.server.SetIdleTimeout(TQarnTcpServer::kDefaultIdleTimeout);
  RawClient third(served.port);
  ASSERT_GE(third.Login(), 0);
  test::RawWrite(third.socket.GetHandle(), test::Hex("5f000000 00010000 00010000 00000000 0000000000000000"));
  EXPECT_TRUE(third.Closed(20000));
}

// Two bounds changed at once from two threads both hold: neither change
// writes back the other's old value.
TEST(ServerBounds, BoundsChangedFromTwoThreadsAtOnceBothHold) {
  TOrvanteServer server{nullptr};
  for (int round = 1; round <= 200; ++round) {
    std::latch go(2);
    std::thread strangers([&] {
      go.arrive_and_wait();
      server.SetMaxStrangers(round);
    });
    std::thread delay([&] {
      go.arrive_and_wait();
      server.SetLoginFailureDelay(round);
    });
    strangers.join();
    delay.join();
    ASSERT_EQ(server.MaxStrangers(), round);
    ASSERT_EQ(server.LoginFailureDelay(), round);
  }
}

// A request whose records would take more memory than RequestMemory is
// refused with the reason, at once: the client does not wait out its
// reply time-out.
TEST(ServerBounds, ARequestPastRequestMemoryIsRefusedWithTheReason) {
  ServedArchive served;
  served.server.SetRequestMemory(1 << 20);
  RawClient c(served.port);
  ASSERT_GE(c.Login(), 0);
  qarnbase::clsCStrings records;
  for (int i = 0; i < 20000; ++i) records.AddCopy(C("record " + std::to_string(i)));
  c.request.Clear();
  c.request.Pack_int(test::CodeOf("AddRecords"));
  c.request.Pack_string("T");
  c.request.Pack_string("name");
  c.request.Pack_cstrings(records);
  ASSERT_TRUE(c.Send());
  ASSERT_TRUE(c.Reply(5000));
  EXPECT_EQ(c.reply.UnPack_int(), kReplyRefused);
  clsString reason;
  c.reply.UnPack_string(reason);
  EXPECT_NE(qarnbase::test::S(reason).find("RequestMemory"), std::string::npos) << qarnbase::test::S(reason);
  // The connection goes on.
  EXPECT_TRUE(ConnectedAnswered(c));
}

// The header of a plain packet of length payload bytes.
std::string Header(size_t length) {
  std::string header(clsTcpPacket::kHeaderSize, '\0');
  header[0] = char(clsTcpPacket::kMagic);
  for (int i = 0; i < 4; ++i) header[4 + i] = header[8 + i] = char((length >> (8 * i)) & 0xFF);
  return header;
}

// A served archive whose RequestBuffer (16 MB: large requests fill 14 MB)
// holds most of slow's request, a connectivity check carrying megabytes of
// text that has arrived all but its last byte (SendLastByte sends it);
// other is a second session beside it.
struct HeldRequest {
  static constexpr long long kBound = 16 << 20;
  ServedArchive served;
  RawClient slow{served.port}, other{served.port};
  std::string payload;
  explicit HeldRequest(int megabytes) {
    served.server.SetRequestBuffer(kBound);
    EXPECT_GE(slow.Login(), 0);
    EXPECT_GE(other.Login(), 0);
    slow.request.Clear();
    slow.request.Pack_int(kCommandConnected);
    slow.request.Pack_string(C(std::string(size_t(megabytes) << 20, 'x')));
    payload.assign(slow.request.Buffer() + clsTcpPacket::kHeaderSize, size_t(slow.request.GetCursor()));
    test::RawWrite(slow.socket.GetHandle(), Header(payload.size()) + payload.substr(0, payload.size() - 1));
    EXPECT_TRUE(test::WaitUntil([&] { return served.server.RequestsHeld() >= (megabytes << 20); }));
  }
  void SendLastByte() { test::RawWrite(slow.socket.GetHandle(), payload.substr(payload.size() - 1)); }
};

// The requests being received and read on all connections together stay
// within RequestBuffer: one that would pass it is read past, before it is
// unpacked, and refused with the reason; the connections go on, and what
// the requests held comes back.
TEST(ServerBounds, RequestsBeingReceivedAreBoundedTogether) {
  // 11 MB arrive on one connection, all but the last byte.
  HeldRequest held(11);
  ASSERT_FALSE(HasFailure());
  ServedArchive& served = held.served;
  RawClient& slow = held.slow;
  RawClient& packed = held.other;
  constexpr long long kBound = HeldRequest::kBound;

  // A small packet that unpacks to 2 MB would take 4 MB more to unpack.
  auto askPacked = [&] {
    packed.request.Clear();
    packed.request.Pack_int(kCommandConnected);
    packed.request.Pack_string(C(std::string(2 << 20, 'y')));
    return packed.Send() && packed.Reply(5000);
  };
  ASSERT_TRUE(askPacked());
  EXPECT_LT(packed.reply.GetWireSize(), 4096);
  ASSERT_EQ(packed.reply.UnPack_int(), kReplyRefused);
  clsString reason;
  packed.reply.UnPack_string(reason);
  EXPECT_NE(qarnbase::test::S(reason).find("RequestBuffer"), std::string::npos) << qarnbase::test::S(reason);
  EXPECT_LE(served.server.RequestsPeak(), kBound);

  // The last byte: the slow request is answered, and gives back its room.
  held.SendLastByte();
  ASSERT_TRUE(slow.Reply(5000));
  EXPECT_EQ(slow.reply.UnPack_int(), 0);
  EXPECT_TRUE(test::WaitUntil([&] { return served.server.RequestsHeld() == 0; }));
  ASSERT_TRUE(askPacked());
  EXPECT_EQ(packed.reply.UnPack_int(), 0);
  EXPECT_TRUE(test::WaitUntil([&] { return served.server.RequestsHeld() == 0; }));
  EXPECT_LE(served.server.RequestsPeak(), kBound);
}

// What a request's statements make is held in RequestBuffer beside the
// request, as it is made: with a large request holding most of it, a
// statement whose work would pass it (a condition of 64 KiB of terms keeps
// over a MB) stops with the reason and changes nothing, a small one still
// runs in the last eighth (held a MiB ahead, it was refused), and what
// they held comes back.
TEST(ServerBounds, AStatementsWorkIsHeldInTheRequestBuffer) {
  // 13 MB arrive on one connection, all but the last byte.
  HeldRequest held(13);
  ASSERT_FALSE(HasFailure());
  ServedArchive& served = held.served;
  RawClient& slow = held.slow;
  RawClient& c = held.other;
  constexpr long long kBound = HeldRequest::kBound;
  ASSERT_TRUE(served.Locked(
      [&] { return served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")); }));
  served.Locked([&] {
    test::AddNumberedRows(served.archive, "T", 3);
    return 0;
  });
  // The statements' time does not pass: only their memory can stop them,
  // however slowly the machine reads their terms.
  served.server.SetStatementClock([] { return 0LL; });

  const int execute = test::CodeOf("SqlExecute");
  auto run = [&](const std::string& sql) {
    c.request.Clear();
    c.request.Pack_int(execute);
    c.request.Pack_string(C(sql));
    // Only against a stall.
    EXPECT_TRUE(c.Send() && c.Reply(600000));
    EXPECT_EQ(c.reply.UnPack_int(), 0);
    return c.reply.UnPack_int();
  };
  std::string terms = "delete from T where id=-1";
  for (int i = 2; terms.size() < (64u << 10); ++i) terms += " or id=" + std::to_string(i % 3 == 0 ? -i : i);
  EXPECT_LE(run(terms), 0) << "the delete stops";
  const std::string why =
      qarnbase::test::S(served.Locked([&] { return served.archive.Engine()->GetLastFailure(); }));
  EXPECT_NE(why.find("Statement over its budget"), std::string::npos) << why;
  EXPECT_NE(why.find("RequestBuffer"), std::string::npos) << why;
  EXPECT_EQ(run("insert into T (id,name) values (7,'s')"), 1) << "a small statement runs beside them";
  EXPECT_LE(served.server.RequestsPeak(), kBound);

  // The last byte: the slow request is answered; everything comes back.
  held.SendLastByte();
  ASSERT_TRUE(slow.Reply(60000));  // only against a stall
  EXPECT_TRUE(test::WaitUntil([&] { return served.server.RequestsHeld() == 0; }));
  EXPECT_EQ(served.Locked([&] {
    const int q = served.archive.SqlQuery("select * from T", "");
    const int rows = served.archive.SqlGetRowCount(q);
    served.archive.SqlClose(q);
    return rows;
  }),
            4)
      << "the delete changed nothing";
}

// A table of rows rows whose text t is bytes long, served open.
void AddLongRows(ServedArchive& served, int rows, size_t bytes) {
  ASSERT_TRUE(served.Locked(
      [&] { return served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,t", "LT")); }));
  // Short rows first, their texts then set in place (a statement would
  // quote a megabyte a character at a time).
  qarnbase::clsCStrings values;
  for (int i = 0; i < rows; ++i) {
    values.AddCopy(C(std::to_string(i)));
    values.AddCopy(C("x"));
  }
  const qarnbase::clsString text = C(std::string(bytes, 'x'));
  served.Locked([&] {
    served.archive.AddRecords("T", "id,t", values);
    orvante::clsArchivio& engine = *served.archive.Engine();
    const int q = engine.SqlQuery("select * from T", 0, qarnbase::clsString());
    for (int row = 0; row < rows; ++row) engine.SqlSetTextFieldByColumnRow(q, row, 1, text, -1);
    engine.SqlClose(q);
    return 0;
  });
}

// Every reply that would pass the largest packet (32 MiB) is refused with
// the reason as it grows past it, whichever operation makes it; one that
// fits goes, and a result of any size goes a batch at a time.
TEST(ServerBounds, AReplyPastTheLargestPacketIsRefusedWithTheReason) {
  // The statements' time is judged on a clock that stands still: 34 MB of
  // rows made on a slow, busy machine must not run out of the statement's
  // time, which is not what is tested here.
  test::TestClock clock;
  ServedArchive served(/*open=*/true, &clock);
  constexpr int kRows = 34;
  AddLongRows(served, kRows, 1 << 20);
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  const int q = c.client.SqlQuery("select * from T", "");
  ASSERT_GE(q, 0);
  const std::string tooLarge = "refused: the reply would pass the largest packet a peer takes (32 MiB)";
  qarnbase::clsStrings lines;
  EXPECT_EQ(Thrown([&] {
              c.client.SqlSaveToList(q, lines, false, 0, false, qarnbase::clsCInts(), false);
            }).substr(0, tooLarge.size()),
            tooLarge);
  qarnbase::clsCollection<qarnbase::clsStrings> records;
  EXPECT_EQ(Thrown([&] { c.client.SqlGetRecords(q, C("id,t"), records); }).substr(0, tooLarge.size()),
            tooLarge);
  EXPECT_TRUE(c.tcp.Connected());
  // A few of the rows fit.
  qarnbase::clsCInts some;
  for (int i = 0; i < 3; ++i) some.AddCopy(i);
  EXPECT_TRUE(c.client.SqlSaveToList(q, lines, false, 0, true, some, false));
  EXPECT_EQ(lines.Count(), 3);
  // The rows a batch at a time, all of them.
  int rows = 0;
  qarnbase::clsCStrings values;
  for (int at = 0; (at = c.client.SqlGetRows(q, at, 1000, values)) > 0 && values.Count() > 0;)
    rows += values.Count() / 2;
  EXPECT_EQ(rows, kRows);
  EXPECT_LE(served.server.RepliesPeak(), served.server.ReplyBuffer());
}

// Building a reply counts against its request's statement budget as the
// reply grows: its time too, so that a reply made slowly gives way or stops
// as a statement does. The budget's clock here runs a second at each look.
TEST(ServerBounds, AReplyCountsAgainstItsRequestsBudgetAsItGrows) {
  ServedArchive served(/*open=*/true);
  AddLongRows(served, 1, 1 << 20);
  auto step = std::make_shared<std::atomic<long long>>(0);
  served.server.SetStatementClock(
      [step, now = std::make_shared<std::atomic<long long>>(0)] { return *now += step->load(); });
  served.server.SetStatementSeconds(0.5);
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  const int q = c.client.SqlQuery("select * from T", "");
  ASSERT_GE(q, 0);
  EXPECT_EQ(c.client.SqlGetTextFieldByName(q, C("t"), -1).Length(), 1 << 20);
  *step = 1000;
  EXPECT_EQ(Thrown([&] { c.client.SqlGetTextFieldByName(q, C("t"), -1); }),
            "refused: Statement over its budget: more than 500 ms");
  // A short reply does not grow: nothing counts its time.
  EXPECT_EQ(c.client.SqlGetIntFieldByName(q, C("id"), -1), 0);
}

// The lists a query hands out row by row count against the statement
// budget as they are made, as a statement's rows do.
TEST(ServerBounds, ListsOfAResultsRowsCountAgainstTheStatementBudget) {
  ServedArchive served(/*open=*/true);
  AddLongRows(served, 10, 10);
  test::RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  const int q = c.client.SqlQuery("select * from T", "");
  ASSERT_GE(q, 0);
  served.server.SetStatementRows(5);
  const std::string overBudget = "refused: Statement over its budget: more than 5 rows";
  qarnbase::clsStrings lines;
  EXPECT_EQ(Thrown([&] { c.client.SqlSaveToList(q, lines, false, 0, false, qarnbase::clsCInts(), false); }),
            overBudget);
  qarnbase::clsCollection<qarnbase::clsStrings> records;
  EXPECT_EQ(Thrown([&] { c.client.SqlGetRecords(q, C("id,t"), records); }), overBudget);
  served.server.SetStatementRows(10);
  EXPECT_TRUE(c.client.SqlSaveToList(q, lines, false, 0, false, qarnbase::clsCInts(), false));
  EXPECT_EQ(lines.Count(), 10);
  EXPECT_EQ(c.client.SqlGetRecords(q, C("id,t"), records), 10);
}

// A request that could not fit in RequestBuffer even alone is refused as
// soon as that is known, never told to come again: the reason names the
// bound and the largest request of its kind that fits. A statement's work
// that could never fit stops before it is made, and one of the size named
// does run; a request whose receipt alone could never fit is told so too.
TEST(ServerBounds, ARequestThatCanNeverFitSaysWhatFits) {
  // The largest insert that fits must run whatever the machine's speed: its
  // time is judged on a clock that stands still.
  test::TestClock clock;
  ServedArchive served(/*open=*/false, &clock);
  served.server.SetRequestBuffer(24 << 20);
  RawClient c{served.port};
  ASSERT_GE(c.Login(), 0);
  ASSERT_TRUE(served.Locked(
      [&] { return served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")); }));
  const std::string sql = test::InsertOf(0, 300000);
  std::string why;
  EXPECT_EQ(test::Execute(c, served, sql, &why), 0);
  EXPECT_NE(why.find("RequestBuffer"), std::string::npos) << why;
  EXPECT_NE(why.find("never fits"), std::string::npos) << why;
  EXPECT_EQ(why.find("later"), std::string::npos) << why;
  EXPECT_EQ(test::RowsOf(served, "T"), 0) << "nothing was changed";
  auto named = [](const std::string& reason) {
    const size_t at = reason.find(" bytes");
    return at == std::string::npos ? 0LL : std::stoll(reason.substr(reason.rfind(' ', at - 1) + 1));
  };
  const long long fits = named(why);
  EXPECT_GT(fits, 1 << 20) << why;
  EXPECT_LT(fits, static_cast<long long>(sql.size())) << why;
  const int rows = static_cast<int>(fits / 26);
  EXPECT_EQ(test::Execute(c, served, test::InsertOf(0, rows), &why), 1) << why;
  EXPECT_EQ(test::RowsOf(served, "T"), rows);

  // 20 MB that would take 40 MB to unpack, past the 21 MB one request may
  // hold.
  c.request.Clear();
  c.request.Pack_int(kCommandConnected);
  c.request.Pack_string(C(std::string(20 << 20, 'x')));
  ASSERT_TRUE(c.Send() && c.Reply());
  ASSERT_EQ(c.reply.UnPack_int(), kReplyRefused);
  clsString reason;
  c.reply.UnPack_string(reason);
  why = qarnbase::test::S(reason);
  EXPECT_NE(why.find("never fits"), std::string::npos) << why;
  EXPECT_GT(named(why), 1 << 20) << why;
  EXPECT_LT(named(why), 20 << 20) << why;
}

// Makes every thread the process starts from now until it goes fail for
// want of memory (the stack asked for cannot be had).
class NoNewThreads {
 public:
  NoNewThreads() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t(1) << 46);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~NoNewThreads() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }

 private:
  pthread_attr_t saved_;
};

// A connection for which no thread can be made is told so before it is
// closed, and the server serves the next one once threads can be made.
TEST(ServerBounds, AConnectionNoThreadCanServeIsToldWhy) {
  ServedArchive served;
  {
    std::unique_ptr<RawClient> refused;
    {
      NoNewThreads none;
      refused = std::make_unique<RawClient>(served.port);
      ASSERT_TRUE(refused->Reply(5000));
    }
    EXPECT_EQ(refused->reply.UnPack_int(), kReplyRefused);
    clsString reason;
    refused->reply.UnPack_string(reason);
    EXPECT_NE(qarnbase::test::S(reason).find("no thread"), std::string::npos) << qarnbase::test::S(reason);
    EXPECT_TRUE(refused->Closed());
  }
  RawClient next(served.port);
  EXPECT_GE(next.Login(), 0);
}

// Past the strangers' share a newcomer displaces the oldest stranger that
// is idle: one whose password is being checked is never the one, however
// old, and with every stranger busy the newcomer is refused.
TEST(ServerBounds, TheStrangerDisplacedIsTheOldestIdleOne) {
  const clsStrangerLimits limits(/*perAddress=*/0, /*all=*/3);
  constexpr uint32_t kA = 1, kB = 2, kNew = 9;
  size_t displaced = 99;
  EXPECT_EQ(limits.Judge({{kA, true}, {kB, false}}, kNew, displaced), clsStrangerLimits::kAdmit);
  EXPECT_EQ(limits.Judge({{kA, true}, {kB, false}, {kA, false}}, kNew, displaced),
            clsStrangerLimits::kDisplace);
  EXPECT_EQ(displaced, 1u);
  EXPECT_EQ(limits.Judge({{kA, false}, {kB, false}, {kA, false}}, kNew, displaced),
            clsStrangerLimits::kDisplace);
  EXPECT_EQ(displaced, 0u);
  EXPECT_EQ(limits.Judge({{kA, true}, {kB, true}, {kA, true}}, kNew, displaced), clsStrangerLimits::kRefuse);
  // Of the idle ones the most suspect goes (the oldest of equals); a
  // newcomer more suspect than every idle one is refused instead, so that
  // a storm never closes an honest login waiting for its check.
  const std::vector<clsStrangerLimits::clsStranger> ranked = {
      {kA, false, 0}, {kB, false, 7}, {kA, true, 9}, {kB, false, 7}};
  const clsStrangerLimits four(/*perAddress=*/0, /*all=*/4);
  for (long long standing : {-1LL, 0LL, 7LL}) {
    EXPECT_EQ(four.Judge(ranked, kNew, displaced, standing), clsStrangerLimits::kDisplace) << standing;
    EXPECT_EQ(displaced, 1u) << standing;
  }
  EXPECT_EQ(four.Judge(ranked, kNew, displaced, 8), clsStrangerLimits::kRefuse);
  // Per address: the share is the count at which the next one is refused.
  const clsStrangerLimits perAddress(/*perAddress=*/2, /*all=*/0);
  EXPECT_EQ(perAddress.Judge({{kA, false}}, kA, displaced), clsStrangerLimits::kAdmit);
  EXPECT_EQ(perAddress.Judge({{kA, false}, {kA, true}}, kA, displaced), clsStrangerLimits::kRefuse);
}

// Of equally suspect idle strangers, one of the network holding the most
// of them goes, as a storm's do before any of them has failed: an honest
// login waiting for its check from a network of its own, though the
// oldest, stays, whichever network the newcomer comes from. The text
// server's and the archive server's alike.
TEST(ServerBounds, TheStrangerDisplacedIsOfTheMostCrowdedNetwork) {
  auto at = [](const char* text) { return ::inet_addr(text); };
  const std::vector<clsStrangerLimits::clsStranger> strangers = {
      {at("10.2.2.2"), false}, {at("10.1.1.1"), false}, {at("10.1.1.2"), false},
      {at("10.3.3.3"), true},  {at("10.1.1.3"), false}, {at("10.4.4.4"), false}};
  const clsStrangerLimits limits(/*perAddress=*/0, /*all=*/6);
  struct Case {
    const char* newcomer;
    clsStrangerLimits::enVerdict verdict;
    size_t displaced;
  };
  for (const Case& c :
       {Case{"10.5.5.5", clsStrangerLimits::kDisplace, 1}, Case{"10.2.2.9", clsStrangerLimits::kDisplace, 1},
        Case{"10.1.1.9", clsStrangerLimits::kDisplace, 1}}) {
    size_t displaced = 99;
    EXPECT_EQ(limits.Judge(strangers, at(c.newcomer), displaced), c.verdict) << c.newcomer;
    if (c.verdict == clsStrangerLimits::kDisplace) EXPECT_EQ(displaced, c.displaced) << c.newcomer;
  }
}

// The bounds that always hold come back to their defaults when set to
// nothing; the others are lifted by 0.
TEST(ServerBounds, BoundsThatAlwaysHoldComeBackToTheirDefaults) {
  TOrvanteServer server{nullptr};
  for (int nothing : {0, -1}) {
    clsServerLimits limits;
    limits.LoginPacketBytes = nothing;
    limits.RequestMemory = nothing;
    limits.ReplyBuffer = nothing;
    server.SetLimits(limits);
    EXPECT_EQ(server.Limits().LoginPacketBytes, clsServerLimits{}.LoginPacketBytes) << nothing;
    EXPECT_EQ(server.Limits().RequestMemory, clsServerLimits{}.RequestMemory) << nothing;
    EXPECT_EQ(server.Limits().ReplyBuffer, 0) << nothing;
  }
  clsServerLimits limits;
  limits.LoginPacketBytes = 1;
  server.SetLimits(limits);
  EXPECT_EQ(server.Limits().LoginPacketBytes, 1);
}

// A reply is counted against ReplyBuffer at what sending it takes beyond
// the buffer every connection keeps: its grown payload area and two packed
// copies (header and payload each), and given back once it was sent.
TEST(ServerBounds, AReplyCountsItsGrownBufferAndTwoCopies) {
  TOrvanteServer server{nullptr};
  clsOrvanteServer listening(&server);
  std::unique_ptr<clsSocketClient> made(listening.CreateClient(-1));
  auto& connection = dynamic_cast<clsOrvanteConnection&>(*made);
  struct Case {
    int capacity, payload;
    long long held;
  };
  constexpr int kKept = clsTcpPacket::kServerCapacity, kHeader = clsTcpPacket::kHeaderSize;
  for (const Case& c : {Case{kKept, 1000, 2 * (kHeader + 1000)},
                        Case{4 * kKept, 3 * kKept, 3 * kKept + 2 * (kHeader + 3 * kKept)}}) {
    clsTcpPacket reply(/*keepOwnTag=*/true, c.capacity);
    reply.Clear();
    reply.Pack_string(C(std::string(size_t(c.payload - 6), 'r')));
    ASSERT_EQ(reply.GetCursor(), c.payload);
    ASSERT_TRUE(server.KeepReply(connection, reply));
    EXPECT_EQ(server.RepliesHeld(), c.held) << c.payload;
    listening.OnPacketSent(&connection, &reply);
    EXPECT_EQ(server.RepliesHeld(), 0);
  }
}

}  // namespace
}  // namespace qsockets
