// The servers' attack round: every attack each server has met, one after
// another at four times the size it was first seen at, against each server
// in a process of its own; the attacks on the statements' turns and the
// uploads' pace then also all at once. Throughout, a client that logged in
// before is timed (the goal: each answer within a second), the later
// attacks also time a reading client and a login every 0.5 s, every
// request is answered, the server's peak resident memory stays under
// 512 MB, and what the client stored is all there once the server has
// stopped and its data is opened again. The figures of each attack are
// printed, with the machine's load; the times are figures, not verdicts
// (the turns themselves are judged on the server's clock by the tests of
// the archive server).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/address_checker.h"
#include "QarnBase/tests/test_support.h"
#include "remote/qarn_server.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/attack_support.h"

namespace qsockets {
namespace {

using qarnbase::test::C;
using qarnbase::test::S;
using namespace test;

constexpr int kPhaseSeconds = 6;
constexpr long kMemoryBoundKb = 512 * 1024;
// How far above its idle size a server may stay once the attackers have gone.
constexpr long kNearIdleKb = 100 * 1024;
// Under a sanitizer the process keeps freed memory aside and its shadow
// grows with it: its peak says nothing of the server's own.
constexpr bool kMemoryMeasured = !qarnbase::kAddressChecker && !qarnbase::kThreadChecker;

// A server in a child process: its port, its peak memory, and what it says
// when it stops.
struct ServerProcess {
  pid_t pid = -1;
  int to = -1, from = -1;
  int port = 0;
  bool Start(const std::function<void(int write, int read)>& serve) {
    pid = Child(serve, to, from);
    return pid > 0 && ::read(from, &port, sizeof port) == ssize_t(sizeof port);
  }
  long PeakKb() const { return ResidentKb(std::to_string(pid), "VmHWM:"); }
  // Asks the server for one thing ('D': disconnect everyone) and reads its
  // answer (a number).
  long long Ask(char what) {
    long long answer = -1;
    if (::write(to, &what, 1) != 1 || ::read(from, &answer, sizeof answer) != ssize_t(sizeof answer))
      return -1;
    return answer;
  }
  // Stops it: the number it reports last.
  long long Stop() {
    ::close(to);
    long long last = -1;
    if (::read(from, &last, sizeof last) != ssize_t(sizeof last)) last = -1;
    ::waitpid(pid, nullptr, 0);
    ::close(from);
    return last;
  }
};

// The CPU time a process has taken, in seconds (all its threads).
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis: state is the 3rd,
  // utime and stime the 14th and 15th.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stoll(field);
  return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// What a phase times beside its attack: a client's requests, one every
// period (a well-behaved client's, whose worst is held to the goal of a
// second, or a login's). The times are wall time, which the machine's load
// stretches: they are figures, printed, and one past the goal is named as
// such; no verdict stands on them. The verdicts are those no machine's
// speed changes: every request answered, the memory bound, the rows kept.
struct Timed {
  std::string name;
  std::function<bool()> ask;
  int periodMs = 20;
  bool judged = true;
  // Its answers that were refusals, counted by ask (none when null).
  const std::atomic<long long>* refused = nullptr;
};

// One attack: threads of f run until stop while what is timed asks.
struct Round {
  std::vector<std::string> lines;
  // What a server holds of the rows its clients stored and were told were
  // kept (kB): data, beside the bound on what serving them takes.
  std::function<long(const ServerProcess*)> storedKb = [](const ServerProcess*) { return 0L; };
  bool Phase(const char* name, ServerProcess& server, int threads,
             const std::function<void(int, std::atomic<bool>&)>& f, const std::function<bool()>& ask) {
    return Phase(name, {&server}, threads, f, {{"", ask}}, kPhaseSeconds);
  }
  bool Phase(const char* name, const std::vector<ServerProcess*>& servers, int threads,
             const std::function<void(int, std::atomic<bool>&)>& f, const std::vector<Timed>& timed,
             int seconds) {
    // The machine's load as the phase begins: other work may share it.
    std::string load, one, five, fifteen;
    if (std::ifstream("/proc/loadavg") >> one >> five >> fifteen) load = one + " " + five + " " + fifteen;
    std::vector<double> cpu;
    for (ServerProcess* server : servers) cpu.push_back(CpuSeconds(server->pid));
    std::atomic<bool> stop{false};
    std::vector<std::thread> attackers;
    for (int i = 0; i < threads; ++i) attackers.emplace_back([&, i] { f(i, stop); });
    std::vector<Figures> figures(servers.size() + timed.size());
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        for (size_t k = 0; k < servers.size(); ++k)
          figures[k].maxRss = std::max(figures[k].maxRss, ResidentKb(std::to_string(servers[k]->pid)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    // One old-form phase stops at its client's first failure; the others
    // time on, and count what failed.
    const bool stopAtFailure = servers.size() == 1 && timed.size() == 1;
    std::atomic<bool> ok{true};
    std::vector<int> failed(timed.size());
    std::vector<long long> refusedBefore;
    for (const Timed& t : timed) refusedBefore.push_back(t.refused ? t.refused->load() : 0);
    std::vector<std::thread> askers;
    for (size_t k = 0; k < timed.size(); ++k)
      askers.emplace_back([&, k] {
        Figures& mine = figures[servers.size() + k];
        const auto start = Clock::now();
        while ((ok || !stopAtFailure) && MsSince(start) < seconds * 1000) {
          const auto t = Clock::now();
          if (!timed[k].ask()) {
            ok = false;
            ++failed[k];
          }
          mine.times.push_back(MsSince(t));
          std::this_thread::sleep_until(t + std::chrono::milliseconds(timed[k].periodMs));
        }
      });
    for (auto& t : askers) t.join();
    stop = true;
    for (auto& t : attackers) t.join();
    sampling = false;
    sampler.join();
    // The old form of the line for a phase with one server and one client.
    if (servers.size() == 1 && timed.size() == 1) {
      figures[0].times = figures[1].times;
      lines.push_back(std::string(name) + ": " + figures[0].Text() + ", peak so far " +
                      std::to_string(servers[0]->PeakKb() / 1024) + " MB");
    } else {
      std::string line = std::string(name) + " (load " + load + "):";
      for (size_t k = 0; k < timed.size(); ++k) {
        Figures& mine = figures[servers.size() + k];
        const long long worst = mine.Worst();
        std::sort(mine.times.begin(), mine.times.end());
        const std::string refused =
            timed[k].refused ? ", " + std::to_string(timed[k].refused->load() - refusedBefore[k]) + " refused"
                             : "";
        line += " " + timed[k].name + " " + std::to_string(mine.times.size()) + " (" +
                std::to_string(failed[k]) + " failed" + refused + "), median " +
                std::to_string(mine.times.empty() ? -1 : mine.times[mine.times.size() / 2]) + " ms, worst " +
                std::to_string(worst) + " ms;";
      }
      for (size_t k = 0; k < servers.size(); ++k)
        line += " server " + std::to_string(k + 1) + " resident at most " +
                std::to_string(figures[k].maxRss / 1024) + " MB, peak so far " +
                std::to_string(servers[k]->PeakKb() / 1024) + " MB (rows stored " +
                std::to_string(storedKb(servers[k]) / 1024) + " MB), CPU " +
                std::to_string(int(CpuSeconds(servers[k]->pid) - cpu[k] + 0.5)) + " s;";
      lines.push_back(line);
    }
    std::printf("%s\n", lines.back().c_str());
    std::fflush(stdout);
    for (size_t k = 0; k < timed.size(); ++k) {
      EXPECT_EQ(failed[k], 0) << name << ": " << timed[k].name << " failed";
      if (timed[k].judged && figures[servers.size() + k].Worst() >= 1000)
        std::printf("  past the goal of 1 s: %s, worst %lld ms (load %s)\n", timed[k].name.c_str(),
                    figures[servers.size() + k].Worst(), load.c_str());
    }
    std::fflush(stdout);
    if (kMemoryMeasured) {
      for (ServerProcess* server : servers)
        EXPECT_LT(server->PeakKb(), kMemoryBoundKb + storedKb(server))
            << name << ", rows stored " << storedKb(server) / 1024 << " MB";
    }
    return ok;
  }
};

// ----- the archive server -----

constexpr int kBigRows = 800000;  // four times the 200,000 of the update
constexpr int kSortedRows = 1000000;
constexpr int kUndoneRows = 800000;  // the insert taken back partway

// Makes the archive in folder: the login user, the table the good client
// fills, the table the updates run over, and one wide row. Run in a process
// of its own, so that the server's peak memory is what serving took.
void MakeArchive(const std::string& folder, int write, int) {
  TOrvanteArchive archive(nullptr);
  archive.SetArchive(vcl::AnsiString((folder + "/shop.qrn").c_str()));
  archive.SetBlobFolder(vcl::AnsiString(folder.c_str()));
  archive.SetConnected(true);
  archive.SetLoginPassword("anna", "s3cret");
  archive.CreateTable(orvante::clsTableInfo(nullptr, "Kept", "id,name", "LT"));
  archive.CreateTable(orvante::clsTableInfo(nullptr, "Big", "id,name", "LT"));
  archive.CreateTable(orvante::clsTableInfo(nullptr, "Wide", "id,name", "LT"));
  qarnbase::clsCStrings values;
  for (int i = 0; i < kBigRows; ++i) {
    values.AddCopy(C(std::to_string(i)));
    values.AddCopy(clsString("n"));
  }
  archive.AddRecords("Big", "id,name", values);
  // A million rows with names of 12 letters, which the sorts order.
  archive.CreateTable(orvante::clsTableInfo(nullptr, "Sorted", "id,name", "LT"));
  qarnbase::clsCStrings names;
  std::mt19937 random(11);
  for (int i = 0; i < kSortedRows; ++i) {
    std::string name(12, 'a');
    for (char& c : name) c = char('a' + random() % 26);
    names.AddCopy(C(std::to_string(i)));
    names.AddCopy(C(name));
  }
  archive.AddRecords("Sorted", "id,name", names);
  // What inserts that are stopped and taken back would have filled.
  archive.CreateTable(orvante::clsTableInfo(nullptr, "Undone", "id,name", "LT"));
  qarnbase::clsCStrings wide;
  wide.AddCopy(clsString("1"));
  wide.AddCopy(C(std::string(460000, 'w')));
  archive.AddRecords("Wide", "id,name", wide);
  const int saved = archive.Save(false) ? 1 : 0;
  [[maybe_unused]] ssize_t n = ::write(write, &saved, sizeof saved);
}

// Serves the archive in folder until the parent closes the pipe, then saves
// it and reports whether that worked. 'D' on the pipe disconnects everyone
// and reports the ms it took.
void ServeArchive(const std::string& folder, int write, int read) {
  ServeShop(
      folder, write, read,
      // The shipped statement budget; room for the peers of the disconnection.
      [](TOrvanteServer& server) { server.SetMaxClients(1100); },
      [](char what, TOrvanteServer& server) {
        const auto start = Clock::now();
        if (what == 'D') server.Disconnect("*");
        return MsSince(start);
      },
      [](TOrvanteArchive& archive) -> long long { return archive.Save(false) ? 1 : 0; });
}

// A raw client logged in as anna, or null.
std::unique_ptr<RawClient> LoggedIn(int port) {
  try {
    auto c = std::make_unique<RawClient>(port);
    if (c->Login() >= 0) return c;
  } catch (const std::exception&) {
  }
  return nullptr;
}

// A login on a new connection from an address of its own, as a user's
// elsewhere: whether it was let in; why not is added to failures (no
// connection, no reply within the wait, closed unanswered, or the refusal's
// reason), with the time it took. From the attackers' address it shared
// their MaxStrangersPerAddress: seventeen attackers logging in at once as a
// phase began left it refused with that reason (4 of 14 in a phase).
bool ProbeLogin(int port, std::vector<std::string>& failures) {
  const auto start = Clock::now();
  std::string why;
  try {
    RawClient c(port, "127.0.8.1");
    c.request.Clear();
    c.request.Pack_int(kCommandLogin);
    c.request.Pack_string("peer");
    c.request.Pack_string("anna");
    c.request.Pack_string("s3cret");
    if (!c.Send()) {
      why = "the login could not be sent";
    } else if (!c.socket.WaitReadableFor(30000)) {
      why = "no reply within 30 s";
    } else if (!c.reply.Receive(&c.socket)) {
      why = "closed without a reply";
    } else if (c.reply.UnPack_int() != 0) {
      clsString reason;
      c.reply.UnPack_string(reason);
      why = "refused: " + S(reason);
    } else if (const int session = c.reply.UnPack_int(); session < 0) {
      why = "answered with no session (" + std::to_string(session) + ")";
    } else {
      return true;
    }
  } catch (const std::exception& e) {
    why = std::string("no connection: ") + e.what();
  }
  failures.push_back(why + " (" + std::to_string(MsSince(start)) + " ms)");
  return false;
}

void Pack(RawClient& c, int code, const std::vector<std::string>& texts) {
  c.request.Clear();
  c.request.Pack_int(code);
  for (const std::string& t : texts) c.request.Pack_string(C(t));
}

// Whether the connection is still answered ("is the archive connected").
bool Answered(RawClient& c) {
  Pack(c, kCommandConnected, {});
  return c.Send() && c.Reply(5000);
}

// The bytes on the wire of request, as Send writes them (packed when that
// is smaller): made once, sent again and again without packing anew.
std::string WireOf(clsTcpPacket& request) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
  std::string wire;
  std::thread reader([&] {
    char bytes[65536];
    for (ssize_t n; (n = ::recv(ends[1], bytes, sizeof bytes, 0)) > 0;) wire.append(bytes, size_t(n));
  });
  {
    clsSocket writer(nullptr, ends[0]);
    DefaultFilterContext.Attach(&writer, 0);
    request.Send(&writer, /*clear=*/false);
  }
  reader.join();
  ::close(ends[1]);
  return wire;
}

// Sends wire on a logged-in connection and waits for its reply; false when
// none came.
bool SendWire(RawClient& c, const std::string& wire) {
  return SendAll(c.socket.GetHandle(), wire) && c.Reply(30000);
}

TEST(AttackRound, EveryAttackAtFourTimesItsSize) {
  qarnbase::test::TempDir dir;
  ServerProcess archive, text;
  const std::string folder = dir.String();
  {
    ServerProcess maker;
    // What it reports first is whether the archive was saved.
    const bool made = maker.Start([&](int w, int r) { MakeArchive(folder, w, r); }) && maker.port == 1;
    maker.Stop();
    ASSERT_TRUE(made) << "the archive was not made";
  }
  ASSERT_TRUE(archive.Start([&](int w, int r) { ServeArchive(folder, w, r); }));
  const std::string kept = dir.String() + "/kept.txt";
  ASSERT_TRUE(text.Start([&](int write, int read) {
    TQarnServer server(nullptr);
    server.SetPort(0);
    server.Open();
    server.OnIdentify = [](vcl::TObject*, const clsString& user, const clsString& password, bool& ok) {
      ok = S(user) == "anna" && S(password) == "pw";
    };
    server.OnDownload = [](vcl::TObject*, vcl::TCustomWinSocket*, const clsString&, char*& file,
                           int& length) {
      length = 512 * 1024;
      file = new char[size_t(length)]();
    };
    std::ofstream out(kept, std::ios::binary);
    server.OnUpLoad = [&](vcl::TObject*, const char* file, int length, clsString&) {
      if (length < 100) out << std::string(file, size_t(length)) << '\n' << std::flush;
    };
    int port = server.BoundPort();
    [[maybe_unused]] ssize_t n = ::write(write, &port, sizeof port);
    while (!ParentGone(read)) vcl::ProcessSocketEvents(20);
    out.close();
    const long long done = 1;
    n = ::write(write, &done, sizeof done);
  }));

  // The good clients log in before the attacks begin.
  TQarnTcpClient tcp(nullptr);
  TOrvanteClient client(nullptr);
  ASSERT_TRUE(client.ImpostaClient(&tcp, C("127.0.0.1:" + std::to_string(archive.port)), "anna", "s3cret"));
  int stored = 0;
  // A write refused because another session's long statement keeps the
  // archive busy is answered (within its turn) and stores nothing: counted
  // apart, not as a failure; the same row is asked again next time.
  std::atomic<long long> busy{0};
  auto store = [&] {
    try {
      if (!client.SqlExecute(C("insert into Kept (id,name) values (" + std::to_string(stored) + ",'x')")))
        return false;
      ++stored;
      return true;
    } catch (const clsRefusedRequest& refusal) {
      if (refusal.Reason().find("busy with another session's long statement") == std::string::npos)
        return false;
      ++busy;
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  int textFd = RawConnect(text.port);
  ASSERT_GE(textFd, 0);
  {
    std::string prompt;
    ASSERT_TRUE(ReadUntil(textFd, std::string("WHO?") + '\0', prompt));
    ASSERT_TRUE(SendAll(textFd, std::string("LOGIN\tanna\tpw") + '\0'));
  }
  // A connection the text server closed (a refused upload) is made again
  // for the next upload.
  auto textAgain = [&] {
    pollfd p{textFd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    ::close(textFd);
    textFd = RawConnect(text.port);
    std::string prompt;
    if (textFd < 0 || !ReadUntil(textFd, std::string("WHO?") + '\0', prompt) ||
        !SendAll(textFd, std::string("LOGIN\tanna\tpw") + '\0'))
      ADD_FAILURE() << "the text client cannot log in again";
  };
  int uploaded = 0;
  auto upload = [&] {
    const std::string body = "body " + std::to_string(uploaded);
    const int length = int(body.size());
    std::string pong;
    if (!SendAll(textFd,
                 "UPLOAD" + std::string(reinterpret_cast<const char*>(&length), 4) + body + "PING" + '\0') ||
        !ReadUntil(textFd, std::string("PONG") + '\0', pong))
      return false;
    ++uploaded;
    return true;
  };

  Round round;
  const int ap = archive.port, tp = text.port;
  // What each server takes idle, its good client logged in: what it comes
  // back near once the attacks have gone.
  const long archiveIdleKb = ResidentKb(std::to_string(archive.pid)),
             textIdleKb = ResidentKb(std::to_string(text.pid));
  // Wrong logins in a loop: 8 peers then, 32 now.
  round.Phase(
      "archive, wrong logins from 32 peers", archive, 32,
      [&](int i, std::atomic<bool>& stop) {
        // From addresses of their own: the pause after their failures is
        // theirs.
        const std::string from = "127.0.6." + std::to_string(i + 1);
        while (!stop) try {
            RawClient bad(ap, from.c_str());
            while (!stop && bad.Login("anna", "wrong") == -1001) {
            }
          } catch (const std::exception&) {
          }
      },
      store);
  // Many logins at once, right ones.
  round.Phase(
      "archive, a flood of 256 logins", archive, 256,
      [&](int i, std::atomic<bool>& stop) {
        const std::string from = "127.0.7." + std::to_string(i % 64 + 1);
        while (!stop) try {
            RawClient(ap, from.c_str()).Login();
          } catch (const std::exception&) {
          }
      },
      store);
  // The list bomb: 8 connections then, 32 now, each sending bomb after bomb.
  round.Phase(
      "archive, list bombs on 32 connections", archive, 32,
      [&](int, std::atomic<bool>& stop) {
        auto c = LoggedIn(ap);
        if (!c) return;
        const int code = CodeOf("ListVariables");
        while (!stop) {
          c->request.Clear();
          c->request.Pack_int(code);
          c->request.PushByte(static_cast<unsigned char>(clsTcpPacket::TAG_STRINGS));
          // Four times the million entries of the first bomb.
          c->request.Pack_int(2 << 20);
          for (int i = 0; i < (4 << 20); ++i) c->request.PushByte(clsTcpPacket::TAG_EMPTY_STRING);
          if (!c->Send() || !Answered(*c)) return;
        }
      },
      store);
  // Requests packed small that unpack to 32 MiB: 32 connections first,
  // 128 now, each sending one after another. Those past RequestBuffer are
  // refused before they are unpacked.
  {
    RawClient packer(ap);
    packer.request.Clear();
    packer.request.Pack_int(kCommandConnected);
    packer.request.Pack_string(C(std::string((32 << 20) - 64, 'p')));
    const std::string inflating = WireOf(packer.request);
    std::printf("a request of %zu bytes that unpacks to 32 MiB\n", inflating.size());
    // Logged in beforehand: the phase times the requests, not 128 logins.
    std::vector<std::unique_ptr<RawClient>> senders(128);
    {
      std::vector<std::thread> logins;
      for (int t = 0; t < 8; ++t)
        logins.emplace_back([&, t] {
          for (int i = t; i < 128; i += 8) senders[size_t(i)] = LoggedIn(ap);
        });
      for (auto& t : logins) t.join();
    }
    std::atomic<long long> answers{0}, refused{0};
    round.Phase(
        "archive, 128 connections sending requests that unpack to 32 MiB", archive, 128,
        [&](int i, std::atomic<bool>& stop) {
          RawClient* c = senders[size_t(i)].get();
          if (!c) return;
          while (!stop && SendWire(*c, inflating)) {
            ++answers;
            if (c->reply.UnPack_int() == kReplyRefused) ++refused;
          }
        },
        store);
    senders.clear();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("  %lld answered, %lld of them refused; %ld MB resident a second after they left\n",
                answers.load(), refused.load(), ResidentKb(std::to_string(archive.pid)) / 1024);
    EXPECT_GT(answers, 0);
  }
  // AddRecords of 200,000 records first (over RequestMemory, unanswered),
  // 800,000 now from 4 sessions: each refused with its reason.
  {
    RawClient packer(ap);
    qarnbase::clsCStrings records;
    for (int i = 0; i < 800000; ++i) records.AddCopy(C(std::to_string(i)));
    packer.request.Clear();
    packer.request.Pack_int(CodeOf("AddRecords"));
    packer.request.Pack_string("Kept");
    packer.request.Pack_string("id");
    packer.request.Pack_cstrings(records);
    const std::string many = WireOf(packer.request);
    std::atomic<long long> refused{0}, unanswered{0};
    round.Phase(
        "archive, AddRecords of 800,000 records from 4 sessions", archive, 4,
        [&](int, std::atomic<bool>& stop) {
          auto c = LoggedIn(ap);
          if (!c) return;
          while (!stop) {
            if (!SendWire(*c, many)) {
              ++unanswered;
              return;
            }
            if (c->reply.UnPack_int() == kReplyRefused) ++refused;
          }
        },
        store);
    std::printf("  %lld refused with the reason, %lld unanswered\n", refused.load(), unanswered.load());
    EXPECT_GT(refused, 0);
    EXPECT_EQ(unanswered, 0);
  }
  // Peers that read a reply one byte every 4 s: 5 then, 20 now, each asking
  // for the wide row again and again; those slower than SendMinRate are
  // dropped and made again.
  round.Phase(
      "archive, 20 peers reading the wide row a byte every 4 s", archive, 20,
      [&](int, std::atomic<bool>& stop) {
        while (!stop) {
          auto c = LoggedIn(ap);
          if (!c) continue;
          for (int q = 0; q < 4; ++q) c->AskQueryStr("select name from Wide");
          char byte;
          for (int waited = 0; !stop; waited += 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (waited % 4000 == 0 && ::recv(c->socket.GetHandle(), &byte, 1, MSG_DONTWAIT) == 0) break;
          }
        }
      },
      store);

  // Query hoarding, then leaving: 40,000 queries then, 4 sessions of
  // 40,000 now (each past MaxOpenQueries or MaxOpenQueriesTotal refused),
  // each session then gone.
  round.Phase(
      "archive, 4 sessions hoarding 40,000 queries each, then leaving", archive, 4,
      [&](int, std::atomic<bool>& stop) {
        while (!stop) {
          TQarnTcpClient t(nullptr);
          TOrvanteClient hoarder(nullptr);
          if (!hoarder.ImpostaClient(&t, C("127.0.0.1:" + std::to_string(ap)), "anna", "s3cret")) continue;
          // Each session leaves within the phase, its queries given
          // back while the good client is timed.
          const auto since = Clock::now();
          for (int i = 0; i < 40000 && !stop && MsSince(since) < 2500; ++i) try {
              hoarder.SqlQuery("select * from Kept", "");
            } catch (const std::exception&) {
            }
        }
      },
      store);
  // Strangers from many addresses: 16 x 16 then, 64 x 16 now, made again
  // as they are dropped.
  round.Phase(
      "archive, 1024 idle strangers from 64 addresses", archive, 8,
      [&](int t, std::atomic<bool>& stop) {
        std::vector<int> idle;
        while (!stop) {
          for (auto it = idle.begin(); it != idle.end();) {
            char byte;
            const ssize_t n = ::recv(*it, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
              ::close(*it);
              it = idle.erase(it);
            } else {
              ++it;
            }
          }
          for (int i = int(idle.size()); i < 128 && !stop; ++i) {
            const std::string from = "127.0.2." + std::to_string(t * 8 + i % 8 + 1);
            const int fd = RawConnect(ap, from.c_str());
            if (fd >= 0) idle.push_back(fd);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int fd : idle) ::close(fd);
      },
      store);
  // Statements naming a refused table, each answered with its refusal.
  std::atomic<long long> refusals{0};
  round.Phase(
      "archive, refused statements from 4 sessions", archive, 4,
      [&](int, std::atomic<bool>& stop) {
        TQarnTcpClient t(nullptr);
        TOrvanteClient c(nullptr);
        if (!c.ImpostaClient(&t, C("127.0.0.1:" + std::to_string(ap)), "anna", "s3cret")) return;
        while (!stop) try {
            c.SqlQuery("select * from ZSYSUSERS", "");
          } catch (const clsRefusedRequest&) {
            ++refusals;
          } catch (const std::exception&) {
          }
      },
      store);
  EXPECT_GT(refusals, 0);
  // Updates over 800,000 rows from 4 sessions, on the shipped budget: each
  // stands aside once another request has waited its turn and goes on, or
  // stops having changed nothing when it cannot (another is under way).
  // Each names every row 'm' or every row 'n': one run partway would leave
  // both names.
  std::atomic<long long> updates{0};
  round.Phase(
      "archive, updates of 800,000 rows from 4 sessions", archive, 4,
      [&](int i, std::atomic<bool>& stop) {
        TQarnTcpClient t(nullptr);
        TOrvanteClient c(nullptr);
        if (!c.ImpostaClient(&t, C("127.0.0.1:" + std::to_string(ap)), "anna", "s3cret")) return;
        for (int n = i; !stop; ++n) try {
            if (c.SqlExecute(n % 2 ? "update Big set name='m'" : "update Big set name='n'")) ++updates;
          } catch (const std::exception&) {
          }
      },
      store);
  std::printf("  %lld updates ran to their end\n", updates.load());

  // The text server's attacks.
  // Idle strangers: 300 from one address then, 1200 from four now.
  round.Phase(
      "text, 1200 idle strangers from 4 addresses", text, 4,
      [&](int t, std::atomic<bool>& stop) {
        const std::string from = "127.0.3." + std::to_string(t + 1);
        std::vector<int> idle;
        while (!stop) {
          for (auto it = idle.begin(); it != idle.end();) {
            char byte[8];
            const ssize_t n = ::recv(*it, byte, sizeof byte, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
              ::close(*it);
              it = idle.erase(it);
            } else {
              ++it;
            }
          }
          for (int i = int(idle.size()); i < 300 && !stop; ++i) {
            const int fd = RawConnect(tp, from.c_str());
            if (fd >= 0) idle.push_back(fd);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int fd : idle) ::close(fd);
      },
      upload);
  auto textLogin = [&](const char* from) {
    const int fd = RawConnect(tp, from);
    std::string prompt;
    if (fd >= 0 && ReadUntil(fd, std::string("WHO?") + '\0', prompt) &&
        SendAll(fd, std::string("LOGIN\tanna\tpw") + '\0'))
      return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  };
  // Holds count connections made by open (-1: none made) until stop, making
  // one again for each the server closes.
  const auto holdOpen = [](std::atomic<bool>& stop, int count, const std::function<int()>& open) {
    std::vector<int> held;
    while (!stop) {
      for (auto it = held.begin(); it != held.end();) {
        pollfd p{*it, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0) {
          ::close(*it);
          it = held.erase(it);
        } else {
          ++it;
        }
      }
      for (int i = int(held.size()); i < count && !stop; ++i)
        if (const int fd = open(); fd >= 0) held.push_back(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : held) ::close(fd);
  };
  // Uploads stopped 1 MiB short: 16 then, 64 now (8 threads of 8), each
  // made again once closed.
  round.Phase(
      "text, 64 uploads of 64 MiB stopped 1 MiB short", text, 8,
      [&](int t, std::atomic<bool>& stop) {
        const std::string from = "127.0.4." + std::to_string(t + 1);
        const int length = 64 << 20;
        const std::string piece(1 << 20, 'u');
        holdOpen(stop, 8, [&] {
          const int fd = textLogin(from.c_str());
          if (fd < 0) return fd;
          bool sent = SendAll(fd, "UPLOAD" + std::string(reinterpret_cast<const char*>(&length), 4));
          for (int m = 0; sent && m < 63 && !stop; ++m) sent = SendAll(fd, piece);
          return fd;
        });
      },
      upload);
  // Downloads nobody reads: 32 clients then, 128 now, each asking 3000.
  round.Phase(
      "text, 128 clients asking downloads and never reading", text, 8,
      [&](int t, std::atomic<bool>& stop) {
        const std::string from = "127.0.5." + std::to_string(t + 1);
        std::string flood;
        for (int i = 0; i < 3000; ++i) flood += std::string("DOWNLOAD") + '\0';
        holdOpen(stop, 16, [&] {
          const int fd = textLogin(from.c_str());
          if (fd >= 0) SendAll(fd, flood);
          return fd;
        });
      },
      upload);

  // Peers taking 4 KB of their downloads every 10 s: 15 then, 60 now. Each
  // takes its first 4 KB at a time of its own within the 10 s (so that some
  // read while others wait), and one the server closes (its answer went
  // slower than SendMinRate) is made again at once.
  round.Phase(
      "text, 60 peers taking 4 KB of their downloads every 10 s", text, 6,
      [&](int t, std::atomic<bool>& stop) {
        const std::string from = "127.0.8." + std::to_string(t + 1);
        struct Slow {
          int fd;
          Clock::time_point next;
        };
        std::vector<Slow> slow;
        int made = 0;
        while (!stop) {
          const auto now = Clock::now();
          for (auto it = slow.begin(); it != slow.end();) {
            pollfd p{it->fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
              ::close(it->fd);
              it = slow.erase(it);
              continue;
            }
            if (now >= it->next) {
              char bytes[4096];
              [[maybe_unused]] const ssize_t n = ::recv(it->fd, bytes, sizeof bytes, MSG_DONTWAIT);
              it->next += std::chrono::seconds(10);
            }
            ++it;
          }
          for (int i = int(slow.size()); i < 10 && !stop; ++i) {
            const int fd = textLogin(from.c_str());
            if (fd >= 0 && SendAll(fd, std::string("DOWNLOAD") + '\0'))
              slow.push_back(
                  {fd, Clock::now() + std::chrono::milliseconds((made++ * 700 + t * 170) % 10000)});
            else if (fd >= 0)
              ::close(fd);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (const Slow& s : slow) ::close(s.fd);
      },
      upload);

  // The attacks met by the statements' turns and the text server's pace,
  // each at four times its size, then all at once: sorts of 10^6 rows in a
  // loop, statements of 32 MiB, inserts stopped partway and taken back,
  // peers that pipeline requests and leave, uploads that trickle. Beside
  // them the good clients (the one that stores, one that reads, the text
  // server's with an upload of 1 MiB) and a login every 0.5 s.
  TQarnTcpClient readerTcp(nullptr);
  TOrvanteClient reader(nullptr);
  ASSERT_TRUE(reader.ImpostaClient(&readerTcp, C("127.0.0.1:" + std::to_string(ap)), "anna", "s3cret"));
  auto read = [&] {
    try {
      return reader.QueryInt("select id from Wide", -1, false) == 1;
    } catch (const std::exception&) {
      return false;
    }
  };
  auto uploadLarge = [&] {
    textAgain();
    const std::string body(1 << 20, 'b');
    const int length = int(body.size());
    return SendAll(textFd, "UPLOAD" + std::string(reinterpret_cast<const char*>(&length), 4) + body) &&
           upload();
  };
  // Why each probe login failed, printed after the phases that time them.
  std::vector<std::string> loginFailures;
  auto printLoginFailures = [&] {
    for (const std::string& why : loginFailures) std::printf("  a login failed: %s\n", why.c_str());
    std::fflush(stdout);
    loginFailures.clear();
  };
  const Timed writer{"good writer", store, 20, true, &busy}, goodReader{"good reader", read},
      largeUploader{"text upload of 1 MiB", uploadLarge},
      login{"login", [&] { return ProbeLogin(ap, loginFailures); }, 500, false};
  const Timed textLoginProbe{"text login",
                             [&] {
                               const int fd = textLogin(nullptr);
                               std::string pong;
                               const bool ok = fd >= 0 && SendAll(fd, std::string("PING") + '\0') &&
                                               ReadUntil(fd, std::string("PONG") + '\0', pong);
                               if (fd >= 0) ::close(fd);
                               return ok;
                             },
                             500, false};
  // The reply to c's request, unless stop comes first.
  auto replyUnless = [](RawClient& c, const std::atomic<bool>& stop) {
    while (!stop)
      if (c.socket.WaitReadableFor(100)) return c.reply.Receive(&c.socket);
    return false;
  };
  RawClient packer(ap);
  auto wireOf = [&](int code, const std::vector<std::string>& texts) {
    Pack(packer, code, texts);
    return WireOf(packer.request);
  };
  // Sorts of 10^6 names: one session then, four now.
  std::atomic<long long> sorts{0};
  auto sorting = [&](std::atomic<bool>& stop) {
    auto c = LoggedIn(ap);
    while (c && !stop && c->AskQueryStr("select * from Sorted order by name") && replyUnless(*c, stop))
      ++sorts;
  };
  // Statements of 32 MiB in 32 KB or so on the wire: one then, four
  // sessions sending one after another now. 32 MiB of "x"; a select whose
  // literal, one whose terms, and one whose number is the 32 MiB; an insert
  // of 4.2 million tuples whose last is not closed.
  std::vector<std::string> large;
  {
    constexpr size_t kSize = (32u << 20) - 64;
    const int execute = CodeOf("SqlExecute");
    std::string text(kSize, 'x');
    large.push_back(wireOf(execute, {text}));
    text = "select * from Big where name='";
    text.append(kSize - text.size() - 1, 'y');
    large.push_back(wireOf(execute, {text + "'"}));
    text = "select * from Wide where id=-1";
    for (int i = 2; text.size() + 20 <= kSize; ++i) text += " or id=-" + std::to_string(i);
    large.push_back(wireOf(execute, {text}));
    text = "select * from Wide where id=";
    text.append(kSize - text.size(), '7');
    large.push_back(wireOf(execute, {text}));
    text = "insert into Undone (id,name) values (1,'a')";
    while (text.size() + 16 <= kSize) text += ",(1,'a')";
    large.push_back(wireOf(execute, {text + ",(1,'a'"}));
  }
  std::atomic<long long> largeAnswers{0}, largeRefused{0};
  auto largeStatements = [&](int i, std::atomic<bool>& stop) {
    auto c = LoggedIn(ap);
    for (size_t n = size_t(i); c && !stop; ++n) {
      if (!SendAll(c->socket.GetHandle(), large[n % large.size()]) || !replyUnless(*c, stop)) return;
      ++(c->reply.UnPack_int() == kReplyRefused ? largeRefused : largeAnswers);
    }
  };
  // Inserts of 800,000 rows stopped partway, beside a sort, which is under
  // way while they run: one that has run its turn while others wait cannot
  // stand aside then, and stops; the rows it added are taken back. Four
  // sessions now.
  const std::string undone = [&] {
    std::string text = "insert into Undone (id,name) values (0,'u')";
    for (int i = 1; i < kUndoneRows; ++i) text += ",(" + std::to_string(i) + ",'u')";
    return wireOf(CodeOf("SqlExecute"), {text});
  }();
  std::atomic<long long> insertsStopped{0}, insertsDone{0};
  // The rows of the inserts that ran to their end stay, each costing at
  // most what a row of the archive did when idle: the server holds them
  // beside what serving takes.
  auto keptKb = [&] {
    return long(double(archiveIdleKb) / (kBigRows + kSortedRows) * double(insertsDone.load() * kUndoneRows));
  };
  round.storedKb = [&](const ServerProcess* server) { return server == &archive ? keptKb() : 0L; };
  auto inserting = [&](int i, std::atomic<bool>& stop) {
    if (i == 0) return sorting(stop);
    auto c = LoggedIn(ap);
    while (c && !stop && SendAll(c->socket.GetHandle(), undone) && replyUnless(*c, stop)) {
      const bool answered = c->reply.UnPack_int() == 0;
      ++(answered && c->reply.UnPack_int() > 0 ? insertsDone : insertsStopped);
    }
  };
  // Peers that pipeline 1,000 many-term selects over Big and close at
  // once: one peer then, four in a loop now. Their requests are dropped,
  // and a statement of theirs under way stops at its next count.
  const std::string pipelined = [&] {
    const std::string one = wireOf(CodeOf("QueryStr"), {test::ManyTermSelect("Big", 200), ""});
    std::string all;
    for (int q = 0; q < 1000; ++q) all += one;
    return all;
  }();
  std::atomic<long long> departures{0};
  auto departing = [&](std::atomic<bool>& stop) {
    while (!stop) {
      auto c = LoggedIn(ap);
      if (!c) continue;
      SendAll(c->socket.GetHandle(), pipelined);
      ++departures;
    }
  };
  // Uploads announced at 64, 64, 64 and 31.5 MiB that send a byte every
  // 20 s: four peers then, sixteen now (four from each of four addresses),
  // each made again once the server closes it.
  std::atomic<long long> trickles{0};
  auto trickling = [&](int t, std::atomic<bool>& stop) {
    const std::string from = "127.0.9." + std::to_string(t + 1);
    struct Peer {
      int fd;
      Clock::time_point next;
    };
    std::vector<Peer> peers;
    const int lengths[] = {64 << 20, 64 << 20, 64 << 20, 63 << 19};
    while (!stop) {
      for (int i = int(peers.size()); i < 4 && !stop; ++i) {
        const int fd = textLogin(from.c_str());
        if (fd < 0) break;
        const int length = lengths[i];
        SendAll(fd, "UPLOAD" + std::string(reinterpret_cast<const char*>(&length), 4) + "t");
        peers.push_back({fd, Clock::now() + std::chrono::seconds(20)});
        ++trickles;
      }
      // Waits for the server to close a peer (made again at once) or for
      // the next byte due; the phase's end is seen within 100 ms.
      std::vector<pollfd> waits;
      auto due = Clock::now() + std::chrono::milliseconds(100);
      for (const Peer& peer : peers) {
        waits.push_back({peer.fd, POLLRDHUP, 0});
        due = std::min(due, peer.next);
      }
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
      ::poll(waits.data(), waits.size(), static_cast<int>(std::max<long long>(wait, 0)));
      const auto now = Clock::now();
      for (size_t k = waits.size(); k-- > 0;) {
        if (waits[k].revents != 0) {
          ::close(peers[k].fd);
          peers.erase(peers.begin() + static_cast<long>(k));
        } else if (now >= peers[k].next) {
          SendAll(peers[k].fd, "t");
          peers[k].next += std::chrono::seconds(20);
        }
      }
    }
    for (const Peer& peer : peers) ::close(peer.fd);
  };
  constexpr int kLongPhase = 2 * kPhaseSeconds;
  round.Phase(
      "archive, 4 sessions sorting 10^6 rows in a loop", {&archive}, 4,
      [&](int, std::atomic<bool>& stop) { sorting(stop); }, {writer, goodReader, login}, kLongPhase);
  printLoginFailures();
  round.Phase("archive, 4 sessions sending statements of 32 MiB", {&archive}, 4, largeStatements,
              {writer, goodReader, login}, kLongPhase);
  printLoginFailures();
  round.Phase("archive, 4 sessions inserting 800,000 rows beside a sort", {&archive}, 5, inserting,
              {writer, goodReader, login}, kLongPhase);
  printLoginFailures();
  round.Phase(
      "archive, 4 peers pipelining 1,000 many-term selects and leaving", {&archive}, 4,
      [&](int, std::atomic<bool>& stop) { departing(stop); }, {writer, goodReader, login}, kLongPhase);
  printLoginFailures();
  round.Phase("text, 16 uploads trickling a byte every 20 s", {&text}, 4, trickling,
              {largeUploader, textLoginProbe}, kLongPhase);
  round.Phase(
      "all of the five at once", {&archive, &text}, 21,
      [&](int i, std::atomic<bool>& stop) {
        if (i < 4) return sorting(stop);
        if (i < 8) return largeStatements(i, stop);
        if (i < 13) return inserting(i - 8, stop);
        if (i < 17) return departing(stop);
        trickling(i - 17, stop);
      },
      {writer, goodReader, largeUploader, login, textLoginProbe}, 2 * kLongPhase);
  printLoginFailures();
  std::printf(
      "  %lld sorts; statements of 32 MiB: %lld run, %lld refused with the reason; inserts of 800,000 rows: "
      "%lld done, %lld stopped; %lld departures; %lld trickling uploads\n",
      sorts.load(), largeAnswers.load(), largeRefused.load(), insertsDone.load(), insertsStopped.load(),
      departures.load(), trickles.load());
  EXPECT_GT(sorts, 0);
  EXPECT_GT(insertsStopped, 0);

  // Disconnecting everyone with 256 logged-in peers that ask for large
  // results and never read: the server's owner is not held up.
  {
    std::vector<std::unique_ptr<RawClient>> stuck;
    std::vector<std::thread> logins;
    std::mutex guard;
    for (int t = 0; t < 8; ++t)
      logins.emplace_back([&] {
        for (int i = 0; i < 32; ++i) {
          auto c = LoggedIn(ap);
          if (!c) continue;
          for (int q = 0; q < 20; ++q) c->AskQueryStr("select name from Wide");
          std::lock_guard<std::mutex> hold(guard);
          stuck.push_back(std::move(c));
        }
      });
    for (auto& t : logins) t.join();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long long took = archive.Ask('D');
    std::printf(
        "archive, disconnecting everyone with %zu peers that do not read: %lld ms, peak so far %ld MB\n",
        stuck.size(), took, archive.PeakKb() / 1024);
    EXPECT_GE(stuck.size(), 200u);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 1000);
    // The replies their threads are writing are bounded together
    // (ReplyBuffer), and their connections' packers go with each reply.
    if (kMemoryMeasured) EXPECT_LT(archive.PeakKb(), kMemoryBoundKb + keptKb());
  }

  // Everyone gone, a second later: each server's memory, beside its idle
  // size.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long archiveAfterKb = ResidentKb(std::to_string(archive.pid)),
             textAfterKb = ResidentKb(std::to_string(text.pid));
  std::printf("resident memory idle and after: archive server %ld and %ld MB, text server %ld and %ld MB\n",
              archiveIdleKb / 1024, archiveAfterKb / 1024, textIdleKb / 1024, textAfterKb / 1024);
  // Back near their idle size: what the attacks made them take was given
  // back, not kept by the allocator for threads that have gone.
  if (kMemoryMeasured) {
    EXPECT_LT(archiveAfterKb, archiveIdleKb + kNearIdleKb + keptKb());
    EXPECT_LT(textAfterKb, textIdleKb + kNearIdleKb);
  }

  // Stopped and opened again, each server's data is whole.
  ::close(textFd);
  const long archivePeak = archive.PeakKb(), textPeak = text.PeakKb();
  // The text server first: it holds a copy of the archive server's pipe,
  // which ends only once both have let it go.
  EXPECT_EQ(text.Stop(), 1);
  EXPECT_EQ(archive.Stop(), 1) << "the archive was not saved";
  std::printf("peak resident memory: archive server %ld MB, text server %ld MB\n", archivePeak / 1024,
              textPeak / 1024);
  TOrvanteArchive reopened(nullptr);
  reopened.SetArchive(vcl::AnsiString((folder + "/shop.qrn").c_str()));
  reopened.SetConnected(true);
  ASSERT_TRUE(reopened.Connected());
  const int q = reopened.SqlQuery("select * from Kept", "");
  // As for the bodies below: one more row when the last insert's answer
  // was waited for in vain.
  const int rows = reopened.SqlGetRowCount(q);
  EXPECT_GE(rows, stored);
  EXPECT_LE(rows, stored + 1);
  reopened.SqlClose(q);
  // Each insert of Undone added all its rows or none.
  const int undoneQuery = reopened.SqlQuery("select * from Undone", "");
  const int undoneRows = reopened.SqlGetRowCount(undoneQuery);
  reopened.SqlClose(undoneQuery);
  std::printf("Undone holds %d rows\n", undoneRows);
  EXPECT_EQ(undoneRows, insertsDone * kUndoneRows);
  const int named = reopened.SqlQuery("select * from Big where name='n'", "");
  const int bigN = reopened.SqlGetRowCount(named);
  reopened.SqlClose(named);
  EXPECT_TRUE(bigN == 0 || bigN == kBigRows) << bigN << " rows named 'n': an update changed only some";
  const int renamed = reopened.SqlQuery("select * from Big where name='m'", "");
  EXPECT_EQ(reopened.SqlGetRowCount(renamed) + bigN, kBigRows) << "an update changed only some rows";
  reopened.SqlClose(renamed);
  std::ifstream in(kept);
  std::vector<std::string> bodies;
  for (std::string line; std::getline(in, line);) bodies.push_back(line);
  // Every body the client saw answered, in order; one more when its last
  // answer was waited for in vain (the body may have been stored first).
  ASSERT_GE(int(bodies.size()), uploaded);
  ASSERT_LE(int(bodies.size()), uploaded + 1);
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], "body " + std::to_string(i));
  EXPECT_GT(stored, 0);
  EXPECT_GT(uploaded, 0);
}

}  // namespace
}  // namespace qsockets
