// Test helpers for the archive server and the remote client: an archive in a
// private folder served on an ephemeral loopback port, a raw client that
// speaks packets, and remote clients connected and logged in.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"
#include "remote/remote.h"
#include "remote/tests/attack_support.h"

namespace qsockets::test {

using qarnbase::clsString;

// An archive file of its own, opened by a component.
struct ArchiveFile {
  explicit ArchiveFile(const char* name = "served.qrn") {
    archive.SetArchive(vcl::AnsiString(dir.LibPath(name).c_str()));
    archive.SetBlobFolder(vcl::AnsiString(dir.LibPath("").c_str()));
    archive.SetConnected(true);
    if (!archive.Connected()) throw std::runtime_error("archive does not open");
  }
  qarnbase::test::TempDir dir;
  TOrvanteArchive archive{nullptr};
};

// A clock for a server that moves only when the test moves it: what the
// server paces, times out or lets wait by it takes no time however slow the
// machine is, and as much as the test says.
struct TestClock {
  using Clock = std::chrono::steady_clock;
  // Now, counting the reads of the thread that holds server's lock.
  Clock::time_point Now() {
    if (server && server->HoldsLock()) ++holderReads;
    return origin + std::chrono::milliseconds(ms.load());
  }
  TQarnTcpBase::clsClock Get() {
    return [this] { return Now(); };
  }
  // Moves the clock on by step, then waits until the thread holding the
  // lock has read it twice (it has seen the new time and acted on what it
  // read before), or until done holds: a holder that a loaded machine slows
  // down misses no time. False when neither came within a minute: the
  // server stalled.
  bool Step(long long step, const std::function<bool()>& done) {
    const long long reads = holderReads.load();
    ms += step;
    if (server) server->ClockMoved();
    const auto end = Clock::now() + std::chrono::minutes(1);
    while (holderReads.load() < reads + 2 && !done()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // Moves the clock on by milliseconds and has the server look at once at
  // what waits for a time.
  void Advance(long long milliseconds) {
    ms += milliseconds;
    if (server) server->ClockMoved();
  }

  const Clock::time_point origin = Clock::now();
  std::atomic<long long> ms{0};
  std::atomic<long long> holderReads{0};
  // The server whose lock holder's reads are counted (ServedArchive sets it).
  TQarnTcpServer* server = nullptr;
};

// An archive served on 127.0.0.1 and a port the system chose. The user
// "anna" with password "s3cret" may log in, unless open is set (then anyone
// may, and the archive has no login users). clock, when given, is the
// server's clock.
struct ServedArchive : ArchiveFile {
  explicit ServedArchive(bool open = false, TestClock* clock = nullptr) {
    if (open)
      archive.SetAllowLoginWithoutUsers(true);
    else if (!archive.SetLoginPassword("anna", "s3cret"))
      throw std::runtime_error("no login user");
    if (clock) {
      clock->server = &server;
      server.SetClock(clock->Get());
    }
    server.SetOrvanteArchive(&archive);
    server.SetHost("127.0.0.1");
    server.SetPort(0);
    server.SetConnected(true);
    if (!server.Connected()) throw std::runtime_error("server does not listen");
    port = server.ListeningPort();
  }
  ~ServedArchive() { server.SetConnected(false); }
  // Stops listening, lets configure change the server's settings (most
  // take effect only on connecting), and listens again on a new port.
  template <class F>
  void Relisten(F&& configure) {
    server.SetConnected(false);
    configure(server);
    server.SetConnected(true);
    port = server.ListeningPort();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
  // Runs f on the archive as the server's threads do, under the server's
  // lock: the test's own use of the archive never races a request.
  template <class F>
  decltype(auto) Locked(F&& f) {
    struct Unlock {
      TOrvanteServer& server;
      ~Unlock() { server.UnLock(); }
    };
    server.Lock();
    Unlock unlock{server};
    return f();
  }

  TOrvanteServer server{nullptr};
  int port = 0;
};

// Serves the archive folder/shop.qrn on loopback with the shipped defaults
// (configure may change them) in a server process of a test: reports the
// port on the pipe write, answers each byte read from the pipe read with the
// number on gives, and once the pipe is closed stops serving and reports the
// number last gives.
inline void ServeShop(const std::string& folder, int write, int read,
                      const std::function<void(TOrvanteServer&)>& configure,
                      const std::function<long long(char, TOrvanteServer&)>& on,
                      const std::function<long long(TOrvanteArchive&)>& last) {
  TOrvanteArchive archive(nullptr);
  archive.SetArchive(vcl::AnsiString((folder + "/shop.qrn").c_str()));
  archive.SetBlobFolder(vcl::AnsiString(folder.c_str()));
  archive.SetConnected(true);
  TOrvanteServer server(nullptr);
  server.SetOrvanteArchive(&archive);
  server.SetHost("127.0.0.1");
  server.SetPort(0);
  if (configure) configure(server);
  server.SetConnected(true);
  int port = server.ListeningPort();
  [[maybe_unused]] ssize_t n = ::write(write, &port, sizeof port);
  for (char what; ::read(read, &what, 1) == 1;) {
    const long long answer = on ? on(what, server) : 0;
    n = ::write(write, &answer, sizeof answer);
  }
  server.SetConnected(false);
  const long long final = last ? last(archive) : 0;
  n = ::write(write, &final, sizeof final);
}

// What an operation threw: its text, or "" when it threw nothing.
template <class F>
std::string Thrown(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The command code of the archive operation called name; -1 for none.
inline int CodeOf(const char* name) {
  for (int no = 1; no <= kArchiveOperationCount; ++no)
    if (std::strcmp(TOrvanteArchive::OperationName(no), name) == 0) return RemoteCommandCode(no);
  return -1;
}

// A connection that sends and reads packets as they are.
struct RawClient {
  explicit RawClient(int port) {
    if (!socket.Connect("127.0.0.1", port, /*blocking=*/true, "", /*filterContext=*/nullptr))
      throw std::runtime_error("cannot connect");
  }
  // From the loopback address from (127.0.0.x): another peer address. Its
  // connect, sends and reads give up after 2 s. receiveBuffer: as RawConnect.
  RawClient(int port, const char* from, int receiveBuffer = 0)
      : socket(nullptr, RawConnect(port, from, receiveBuffer)) {
    if (socket.GetHandle() < 0) throw std::runtime_error("cannot connect");
    DefaultFilterContext.Attach(&socket, 0);
  }
  // Sends the packet as packed so far.
  bool Send(int tag = 0) {
    request.UserId = tag;
    return request.Send(&socket, /*clear=*/true);
  }
  // The next packet within the wait; false when none came (or the
  // connection ended). The wait is long: a login's password hash costs
  // seconds on a loaded machine, and a test that expects no reply says so.
  bool Reply(int milliseconds = 30000) {
    return socket.WaitReadableFor(milliseconds) && reply.Receive(&socket);
  }
  // Sends a QueryStr of statement (no filter, nothing stored); its reply is
  // not read.
  bool AskQueryStr(const char* statement) {
    static const int queryStr = CodeOf("QueryStr");
    request.Clear();
    request.Pack_int(queryStr);
    request.Pack_string(statement);
    request.Pack_string("");
    request.Pack_bool(false);
    return Send();
  }
  // Logs in and returns the session the reply gives.
  int Login(const char* user = "anna", const char* password = "s3cret") {
    request.Clear();
    request.Pack_int(kCommandLogin);
    request.Pack_string("peer");
    request.Pack_string(user);
    request.Pack_string(password);
    if (!Send() || !Reply()) return -1000;
    if (reply.UnPack_int() != 0) return -1001;
    return reply.UnPack_int();
  }
  // Whether the server closed the connection (within the wait).
  bool Closed(int milliseconds = 5000) {
    if (!socket.WaitReadableFor(milliseconds)) return false;
    char byte;
    return ::recv(socket.GetHandle(), &byte, 1, MSG_PEEK) == 0;
  }

  clsSocket socket{/*owner=*/nullptr, -1};
  clsTcpPacket request, reply;
};

// The resident memory of a process ("self", or a process id), in kB; 0
// when it cannot be read. field "VmHWM:" gives its peak.
inline long ResidentKb(const std::string& process = "self", const char* field = "VmRSS:") {
  std::ifstream status("/proc/" + process + "/status");
  std::string word;
  while (status >> word)
    if (word == field) {
      long kb = 0;
      status >> kb;
      return kb;
    }
  return 0;
}

// A small statement that runs long: "select * from TABLE where id=-1 or
// id=-2 ..." with terms terms, none of which any row matches, so that every
// row is tested against every term.
inline std::string ManyTermSelect(const char* table, int terms) {
  std::string sql = std::string("select * from ") + table + " where id=-1";
  for (int i = 2; i <= terms; ++i) sql += " or id=-" + std::to_string(i);
  return sql;
}

// Adds rows rows to table (fields "id,name", ids from 0, every name "n").
inline void AddNumberedRows(TOrvanteArchive& archive, const char* table, int rows) {
  qarnbase::clsCStrings values;
  for (int i = 0; i < rows; ++i) {
    values.AddCopy(qarnbase::clsString(std::to_string(i).c_str()));
    values.AddCopy(qarnbase::clsString("n"));
  }
  archive.AddRecords(table, "id,name", values);
}

// How long ask (a login, a request) waits, on the server's clock (served
// made with clock), while other connections' statements run: each of
// sessions connections asks each statements times at once (its next waits
// for the lock as soon as one gave way), and ask is made once the first
// holds the server lock and the others wait for it. The clock stands still
// until ask waits for the lock too, then moves on 10 ms at a time
// (TestClock::Step) until ask has returned: the wait measured is what the
// statements' turns and the lock's waits make it, however slowly the
// machine runs them. A statement must have said in the log that it stood
// aside. The server is stopped afterwards.
inline std::chrono::milliseconds WaitBehind(ServedArchive& served, TestClock& clock,
                                            const std::string& statement, int sessions, int each,
                                            const std::function<void()>& ask) {
  std::vector<std::unique_ptr<RawClient>> busy;
  for (int s = 0; s < sessions; ++s) {
    busy.push_back(std::make_unique<RawClient>(served.port));
    if (busy.back()->Login() < 0) ADD_FAILURE() << "a busy session was refused";
  }
  for (int i = 0; i < each; ++i)
    for (auto& c : busy)
      if (!c->AskQueryStr(statement.c_str())) ADD_FAILURE() << "the statement was not asked";
  // The clock stands still: the statement that holds the lock does not
  // give way meanwhile, and the others wait.
  const auto waiting = [&](int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!served.server.GetLocked() || served.server.LockWaiting() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  if (!waiting(sessions - 1)) ADD_FAILURE() << "the statements do not wait for the lock";
  std::atomic<bool> done{false};
  std::thread asking([&] {
    ask();
    done = true;
  });
  // The time from when ask waits for the lock behind the statements.
  if (!waiting(sessions)) ADD_FAILURE() << "ask does not wait for the lock";
  const long long start = clock.ms.load();
  while (!done)
    if (!clock.Step(10, [&] { return done.load(); })) {
      ADD_FAILURE() << "the server stalled";
      break;
    }
  const long long waited = clock.ms.load() - start;
  // The statements still asked, and the one standing aside, stop with the
  // server.
  served.server.SetConnected(false);
  asking.join();
  const bool gaveWay = served.Locked([&] {
    const qarnbase::clsCStrings& log = served.archive.Engine()->GetLogLines();
    for (int i = 0; i < log.Count(); ++i)
      if (const clsString* line = log.GetItem(i);
          line && std::strstr(line->c_str(), "Statement stood aside while others waited"))
        return true;
    return false;
  });
  if (!gaveWay) ADD_FAILURE() << "no statement stood aside";
  return std::chrono::milliseconds(waited);
}

// WaitBehind for a login.
inline std::chrono::milliseconds LoginWaitBehind(ServedArchive& served, TestClock& clock,
                                                 const std::string& statement, int sessions = 1,
                                                 int each = 1) {
  return WaitBehind(served, clock, statement, sessions, each, [&] {
    RawClient c(served.port);
    if (c.Login() < 0) ADD_FAILURE() << "the login was refused";
  });
}

// WaitBehind for a small request (QueryStr of request) of a session logged
// in before the others.
inline std::chrono::milliseconds RequestWaitBehind(ServedArchive& served, TestClock& clock,
                                                   const std::string& statement, const char* request,
                                                   int sessions, int each = 1) {
  RawClient good(served.port);
  if (good.Login() < 0) ADD_FAILURE() << "the good session was refused";
  return WaitBehind(served, clock, statement, sessions, each, [&] {
    if (!good.AskQueryStr(request) || !good.Reply()) ADD_FAILURE() << "the request was not answered";
  });
}

// A remote client logged in to a served archive.
struct RemoteClient {
  RemoteClient(const ServedArchive& served, const char* user = "anna", const char* password = "s3cret") {
    ok = client.ImpostaClient(&tcp, clsString(served.Address().c_str()), user, password);
  }
  TQarnTcpClient tcp{nullptr};
  TOrvanteClient client{nullptr};
  bool ok = false;
};

// What the results of every session's open queries take in memory, as the
// server counts them.
inline long long OpenQueryBytes(ServedArchive& served) {
  return served.Locked([&] {
    const orvante::clsArchivio* engine = served.archive.Engine();
    long long bytes = 0;
    for (int u = 0; u < engine->GetUserCount(); ++u)
      if (const orvante::clsUser* user = engine->GetUser(u))
        for (int i = 0; i < user->GetOpenQueries().Count(); ++i)
          if (const orvante::clsRowSet* set = engine->GetQuery(user->GetOpenQueries().GetValue(i)))
            bytes += set->MemoryBytes();
    return bytes;
  });
}

// Two sessions open "select * from T" (a table of rows rows made here) in
// turn: the queries of both are refused for QueryMemory once their results
// take most, and not before (passed by one result at most); a result closed
// makes room. A count of queries does not bound them: a result grows with
// its table.
inline void ExpectQueryMemoryBounded(ServedArchive& served, int rows, long long most) {
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id", "L")));
  {
    qarnbase::clsCStrings ids;
    for (int i = 0; i < rows; ++i) ids.AddCopy(clsString(std::to_string(i).c_str()));
    served.archive.AddRecords("T", "id", ids);
  }
  RemoteClient a(served), b(served);
  ASSERT_TRUE(a.ok && b.ok);
  std::vector<int> ofB;
  long long before = 0;
  int opened = 0;
  bool refused = false;
  // Up to about twice what the bound lets through.
  for (long long taken = 0; taken < 2 * most && !refused;) {
    RemoteClient& c = opened % 2 ? b : a;
    before = OpenQueryBytes(served);
    try {
      const int q = c.client.SqlQuery("select * from T", "");
      ASSERT_GE(q, 0);
      if (&c == &b) ofB.push_back(q);
      ++opened;
      taken = OpenQueryBytes(served);
    } catch (const clsRefusedRequest& refusal) {
      refused = true;
      EXPECT_NE(refusal.Reason().find("QueryMemory"), std::string::npos) << refusal.Reason();
    }
  }
  ASSERT_TRUE(refused) << "the results took " << OpenQueryBytes(served) << " bytes";
  ASSERT_GT(opened, 2);
  // Refused only once the results took the bound, passed by one at most.
  EXPECT_GE(before, most);
  EXPECT_LT(before - most, before / opened);
  for (RemoteClient* c : {&a, &b}) try {
      c->client.SqlQuery("select * from T", "");
      ADD_FAILURE() << "a query past the memory of all sessions was opened";
    } catch (const clsRefusedRequest& refusal) {
      EXPECT_NE(refusal.Reason().find("QueryMemory"), std::string::npos) << refusal.Reason();
    }
  EXPECT_TRUE(b.client.SqlClose(ofB[0]));
  EXPECT_GE(a.client.SqlQuery("select * from T", ""), 0);
}

// "insert into T (id,name) values (...),..." of rows rows from id first,
// every row 26 bytes ("(1000123,'Caff\xE8 1000123'),").
inline std::string InsertOf(int first, int rows) {
  std::string sql = "insert into T (id,name) values ";
  sql.reserve(sql.size() + size_t(rows) * 24);
  for (int i = first; i < first + rows; ++i)
    sql += "(" + std::to_string(1000000 + i) + ",'Caff\xE8 " + std::to_string(1000000 + i) + "'),";
  sql.pop_back();
  return sql;
}

// Runs sql through SqlExecute on c; its result, and in why the reason the
// engine gave when it failed.
inline int Execute(RawClient& c, ServedArchive& served, const std::string& sql, std::string* why = nullptr) {
  c.request.Clear();
  c.request.Pack_int(test::CodeOf("SqlExecute"));
  c.request.Pack_string(qarnbase::test::C(sql));
  // Only against a stall.
  if (!c.Send() || !c.Reply(600000)) return -1000;
  if (const int status = c.reply.UnPack_int(); status != 0) {
    clsString reason;
    if (status == kReplyRefused) c.reply.UnPack_string(reason);
    if (why) *why = qarnbase::test::S(reason);
    return -1001;
  }
  const int result = c.reply.UnPack_int();
  if (why) *why = qarnbase::test::S(served.Locked([&] { return served.archive.Engine()->GetLastFailure(); }));
  return result;
}

inline int RowsOf(ServedArchive& served, const char* table) {
  return served.Locked([&] {
    const int q = served.archive.SqlQuery(clsString("select * from ") + table, "");
    const int rows = served.archive.SqlGetRowCount(q);
    served.archive.SqlClose(q);
    return rows;
  });
}

}  // namespace qsockets::test
