// A long statement beside the requests of others, over loopback with the
// shipped server settings: a 10^6-row update ("update Big set
// Price=Price+1") and a 10^6-row order by ("select name from Big order by
// name", names of 12 letters) run to their end while a login arrives every
// 0.5 s and another session asks a one-row query every 0.5 s. Counters: the
// statement's seconds and whether it ran (1) or failed (0), and the worst
// wait of a login and of the small query (seconds). Beside them, one
// request whose statement unpacks to 32 MiB (see LargeStatement). For
// each, look_gap_cpu_s: the most CPU time a server thread spent between two
// looks at a statement's budget (two reads of its clock) during the run;
// resident_MB, what the process (the server with Big loaded, and its
// clients) holds before the statement, and peak_MB, what it added at its
// peak while the statement ran (the client's copies of the statement
// included).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/peak_memory.h"
#include "remote/remote.h"

namespace {

using qarnbase::clsString;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 1000000;

// The most CPU time a thread spent between two reads of the statements'
// clock since the last reset (ns): what a statement ran between looks at
// its budget, whatever else shares the machine.
std::atomic<long long> longestLookGap{0};

long long ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The statements' clock as the server's own (steady ms), noting the gaps.
long long StatementClock() {
  thread_local long long last = -1;
  const long long now = ThreadCpuNanoseconds();
  if (last >= 0) {
    const long long gap = now - last;
    long long most = longestLookGap.load();
    while (gap > most && !longestLookGap.compare_exchange_weak(most, gap)) {
    }
  }
  last = now;
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

struct Served {
  Served() {
    char pattern[] = "/tmp/qarn-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no folder");
    folder = pattern;
    archive.SetArchive(vcl::AnsiString((folder + "/bench.qrn").c_str()));
    archive.SetConnected(true);
    archive.SetAllowLoginWithoutUsers(true);
    archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id", "L"));
    archive.SqlExecute("insert into T (id) values (1)");
    archive.CreateTable(orvante::clsTableInfo(nullptr, "I", "id,name", "LT"));
    archive.CreateTable(orvante::clsTableInfo(nullptr, "Big", "id,name,Price", "LTL"));
    qarnbase::clsCStrings values;
    uint32_t x = 2463534242u;
    for (int i = 0; i < kRows; ++i) {
      std::string name(12, 'a');
      for (char& c : name) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char('a' + x % 26);
      }
      values.AddCopy(clsString(std::to_string(i).c_str()));
      values.AddCopy(clsString(name.c_str()));
      values.AddCopy(clsString("10"));
    }
    archive.AddRecords("Big", "id,name,Price", values);
    // Two rows, for the lists' statements: an ordering sorts from two.
    archive.CreateTable(orvante::clsTableInfo(nullptr, "L", "id", "L"));
    archive.SqlExecute("insert into L (id) values (1),(2)");
    server.SetStatementClock(StatementClock);
    server.SetOrvanteArchive(&archive);
    server.SetHost("127.0.0.1");
    server.SetPort(0);
    server.SetConnected(true);
    if (!server.Connected()) throw std::runtime_error("no server");
    address = "127.0.0.1:" + std::to_string(server.ListeningPort());
  }
  ~Served() {
    server.SetConnected(false);
    std::filesystem::remove_all(folder);
  }
  std::string folder, address;
  TOrvanteArchive archive{nullptr};
  qsockets::TOrvanteServer server{nullptr};
};

struct Client {
  explicit Client(const Served& served) {
    ok = client.ImpostaClient(&tcp, clsString(served.address.c_str()), "bench", "bench");
  }
  qsockets::TQarnTcpClient tcp{nullptr};
  qsockets::TOrvanteClient client{nullptr};
  bool ok = false;
};

// One served archive for every benchmark of the file: building Big takes a while.
Served& Shared() {
  static Served served;
  return served;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs statement (true when it ran) on a session of its own while another
// thread logs in and asks a one-row query every period, and sets the
// counters: the statement's seconds, whether it ran, and the worst waits.
template <class F>
void RunBesideOthers(benchmark::State& state, const Served& served, F statement,
                     std::chrono::milliseconds period) {
  std::atomic<bool> done{false};
  double loginWorst = 0, queryWorst = 0;
  int logins = 0, queries = 0, failed = 0;
  std::thread others([&] {
    Client good(served);
    if (!good.ok) ++failed;
    while (!done) {
      const auto start = Clock::now();
      Client login(served);
      loginWorst = std::max(loginWorst, Seconds(Clock::now() - start));
      failed += login.ok ? 0 : 1;
      ++logins;
      const auto asked = Clock::now();
      try {
        failed += good.client.QueryInt("select id from T", -1, false) == 1 ? 0 : 1;
      } catch (const std::exception&) {
        ++failed;
      }
      queryWorst = std::max(queryWorst, Seconds(Clock::now() - asked));
      ++queries;
      std::this_thread::sleep_until(start + period);
    }
  });
  Client runner(served);
  // The statement may run its whole budget, standing aside for the others
  // meanwhile: its answer is waited for past that (the client's own 30 s
  // ended the 32 MiB insert's wait on a loaded machine, "no connection").
  runner.client.SetReplyTimeout(static_cast<int>(served.server.StatementSeconds() * 1000) + 60000);
  const double resident = qarnbench::ResetPeak();
  const auto start = Clock::now();
  longestLookGap = 0;
  bool ran = false;
  try {
    ran = statement(runner.client);
  } catch (const std::exception& e) {
    state.SetLabel(e.what());
  }
  state.counters["seconds"] = Seconds(Clock::now() - start);
  state.counters["look_gap_cpu_s"] = static_cast<double>(longestLookGap.load()) / 1e9;
  state.counters["resident_MB"] = resident;
  state.counters["peak_MB"] = qarnbench::PeakGrowthMB(resident);
  done = true;
  others.join();
  state.counters["ran"] = ran ? 1 : 0;
  state.counters["login_worst_s"] = loginWorst;
  state.counters["query_worst_s"] = queryWorst;
  state.counters["logins"] = logins;
  state.counters["queries"] = queries;
  state.counters["failed"] = failed;
}

void BM_LongStatementBesideOthers(benchmark::State& state) {
  const Served& served = Shared();
  const bool update = state.range(0) == 0;
  for (auto _ : state)
    RunBesideOthers(
        state, served,
        [update](qsockets::TOrvanteClient& client) {
          if (update) return client.SqlExecute("update Big set Price=Price+1") > 0;
          return !client.QueryStr("select name from Big order by name", "", false).IsEmpty();
        },
        std::chrono::milliseconds(500));
}
BENCHMARK(BM_LongStatementBesideOthers)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// One request of 32 KB on the wire whose statement unpacks to 32 MiB: an
// insert of 4.2 million tuples (0), 32 MiB of "x", which is no statement
// (1), a select over Big whose condition holds a 32 MiB text (2), a select
// over T whose condition is 32 MiB of unquoted terms, "id=-1 or id=-2 ..."
// (3), one whose condition compares id with one unquoted number of 32 MiB
// of digits (4), and lists of 32 MiB over the two rows of L: a select list
// "id,id,..." (5), an update's assignments "id=id+1,..." (6), an ordering
// (7), an insert's names and values, 16 MiB each (8), and a join's keys
// "L.id=T.id ..." (9). A login and a one-row query are asked every 0.1 s
// meanwhile.
std::string LargeStatement(int kind) {
  constexpr size_t kSize = (32u << 20) - 64;
  std::string text;
  text.reserve(kSize);
  if (kind == 0) {
    text = "insert into I (id,name) values (1,'a')";
    while (text.size() + 8 <= kSize) text += ",(1,'a')";
  } else if (kind == 1) {
    text.assign(kSize, 'x');
  } else if (kind == 2) {
    text = "select * from Big where name='";
    text.append(kSize - text.size() - 1, 'y');
    text += "'";
  } else if (kind == 3) {
    text = "select * from T where id=-1";
    for (int i = 2; text.size() + 20 <= kSize; ++i) text += " or id=-" + std::to_string(i);
  } else if (kind == 4) {
    text = "select * from T where id=";
    text.append(kSize - text.size(), '7');
  } else if (kind == 5) {
    text = "select id";
    while (text.size() + 12 <= kSize) text += ",id";
    text += " from L";
  } else if (kind == 6) {
    text = "update L set id=id+1";
    while (text.size() + 8 <= kSize) text += ",id=id+1";
  } else if (kind == 7) {
    text = "select * from L order by id";
    while (text.size() + 3 <= kSize) text += ",id";
  } else if (kind == 8) {
    std::string names = "id", values = "1";
    while (names.size() + 3 <= kSize / 2 - 32) {
      names += ",id";
      values += ",1";
    }
    text = "insert into L(" + names + ") values(" + values + ")";
  } else {
    text = "select id from L inner join T on L.id=T.id";
    while (text.size() + 10 <= kSize) text += " L.id=T.id";
  }
  return text;
}

void BM_LargeStatementBesideOthers(benchmark::State& state) {
  const Served& served = Shared();
  const clsString statement(LargeStatement(static_cast<int>(state.range(0))).c_str());
  for (auto _ : state)
    RunBesideOthers(
        state, served,
        [&statement](qsockets::TOrvanteClient& client) { return client.SqlExecute(statement) > 0; },
        std::chrono::milliseconds(100));
}
BENCHMARK(BM_LargeStatementBesideOthers)->DenseRange(0, 9)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
