// Both servers under every attack at once, each beside one well-behaved
// client: the archive server (wrong logins in a loop, idle strangers, a
// client that asks for large results and never reads) and the text file
// server (a command without end, idle connections past the limit,
// downloads nobody reads). Each server runs in a process of its own, so
// that its resident memory is its own; the well-behaved clients' request
// times, the servers' memory and what was stored are printed and checked.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "remote/qarn_server.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/attack_support.h"
#include "remote/tests/loopback.h"

namespace qsockets {
namespace {

using qarnbase::test::C;
using test::Child;
using test::Clock;
using test::Figures;
using test::MsSince;
using test::ParentGone;
using test::RawConnect;
using test::ReadUntil;
using test::SendAll;

constexpr int kAttackSeconds = 20;

// With the shipped settings, the results of the queries all sessions hold
// open take at most QueryMemory together: here 60,000 rows a table, some
// 4 MB a result, far below what MaxOpenQueries and MaxOpenQueriesTotal let
// a session and all of them open.
TEST(HostilePeers, TheMemoryOfOpenQueriesIsBoundedByDefault) {
  test::ServedArchive served(/*open=*/true);
  test::ExpectQueryMemoryBounded(served, 60000, TOrvanteServer::kDefaultQueryMemory);
}

TEST(HostilePeers, BothServersUnderEveryAttackAtOnce) {
  // The archive server's process.
  int toArchive = -1, fromArchive = -1;
  const pid_t archivePid = Child(
      [](int write, int read) {
        test::ServedArchive served;
        int port = served.port;
        [[maybe_unused]] ssize_t n = ::write(write, &port, sizeof port);
        while (!ParentGone(read)) ::usleep(20000);
        // What the well-behaved client stored: its rows.
        const int rows = served.Locked([&] {
          const int q = served.archive.SqlQuery("select * from Kept", "");
          const int count = served.archive.SqlGetRowCount(q);
          served.archive.SqlClose(q);
          return count;
        });
        n = ::write(write, &rows, sizeof rows);
      },
      toArchive, fromArchive);
  // The text server's process.
  int toText = -1, fromText = -1;
  const pid_t textPid = Child(
      [](int write, int read) {
        TQarnServer server(nullptr);
        server.SetPort(0);
        server.Open();
        server.OnIdentify = [](vcl::TObject*, const clsString& user, const clsString& password, bool& ok) {
          ok = qarnbase::test::S(user) == "anna" && qarnbase::test::S(password) == "pw";
        };
        server.OnDownload = [](vcl::TObject*, vcl::TCustomWinSocket*, const clsString&, char*& file,
                               int& length) {
          length = 512 * 1024;
          file = new char[size_t(length)];
          for (int i = 0; i < length; ++i) file[i] = char(unsigned(i) * 7919u >> 3);
        };
        int stored = 0;
        server.OnUpLoad = [&](vcl::TObject*, const char* file, int length, clsString&) {
          if (std::string(file, size_t(length)) == "body " + std::to_string(stored)) ++stored;
        };
        int port = server.BoundPort();
        [[maybe_unused]] ssize_t n = ::write(write, &port, sizeof port);
        while (!ParentGone(read)) vcl::ProcessSocketEvents(20);
        n = ::write(write, &stored, sizeof stored);
      },
      toText, fromText);
  ASSERT_GT(archivePid, 0);
  ASSERT_GT(textPid, 0);
  int archivePort = 0, textPort = 0;
  ASSERT_EQ(::read(fromArchive, &archivePort, sizeof archivePort), ssize_t(sizeof archivePort));
  ASSERT_EQ(::read(fromText, &textPort, sizeof textPort), ssize_t(sizeof textPort));

  // The well-behaved clients log in before the attacks begin: the large
  // row the stuck client asks for, and the table of what is kept.
  TQarnTcpClient tcp(nullptr);
  TOrvanteClient client(nullptr);
  ASSERT_TRUE(client.ImpostaClient(&tcp, C("127.0.0.1:" + std::to_string(archivePort)), "anna", "s3cret"));
  ASSERT_TRUE(client.CreateTable(orvante::clsTableInfo(nullptr, "Kept", "id,name", "LT")));
  ASSERT_TRUE(client.CreateTable(orvante::clsTableInfo(nullptr, "Big", "id,name", "LT")));
  std::mt19937 random(7);
  std::string big(460000, 'a');
  for (char& c : big) c = char('a' + random() % 26);
  ASSERT_EQ(client.SqlExecute(C("insert into Big (id,name) values (1,'" + big + "')")), 1);
  const int textFd = RawConnect(textPort);
  {
    std::string prompt;
    ASSERT_TRUE(ReadUntil(textFd, std::string("WHO?") + '\0', prompt));
    ASSERT_TRUE(SendAll(textFd, std::string("LOGIN\tanna\tpw") + '\0'));
  }

  std::atomic<bool> stop{false};
  std::vector<std::thread> attacks;
  // Archive: wrong logins in a loop from 8 peers.
  for (int i = 0; i < 8; ++i)
    attacks.emplace_back([&] {
      while (!stop) {
        test::RawClient bad(archivePort);
        while (!stop && bad.Login("anna", "wrong") == -1) {
        }
      }
    });
  // Archive and text server: idle strangers, made again when dropped.
  attacks.emplace_back([&] {
    std::vector<int> archiveIdle, textIdle;
    while (!stop) {
      for (auto* list : {&archiveIdle, &textIdle}) {
        for (auto it = list->begin(); it != list->end();) {
          char byte;
          const ssize_t n = ::recv(*it, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
          if (n == 0 || (n < 0 && errno != EAGAIN)) {
            ::close(*it);
            it = list->erase(it);
          } else {
            ++it;
          }
        }
      }
      while (!stop && archiveIdle.size() < 64) {
        const int fd = RawConnect(archivePort, "127.0.0.2");
        if (fd < 0) break;
        archiveIdle.push_back(fd);
      }
      while (!stop && textIdle.size() < 300) {
        const int fd = RawConnect(textPort, "127.0.0.3");
        if (fd < 0) break;
        textIdle.push_back(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (int fd : archiveIdle) ::close(fd);
    for (int fd : textIdle) ::close(fd);
  });
  // Archive: a logged-in client asking for large results and never reading.
  attacks.emplace_back([&] {
    while (!stop) {
      test::RawClient stuck(archivePort);
      if (stuck.Login() < 0) continue;
      for (int i = 0; i < 40 && !stop; ++i)
        if (!stuck.AskQueryStr("select name from Big")) break;
      while (!stop && !stuck.Closed(200)) {
      }
    }
  });
  // Text server: "LOGIN" and a tab, then bytes without end.
  attacks.emplace_back([&] {
    const std::string chunk = "LOGIN\t" + std::string(65536, 'x');
    while (!stop) {
      const int fd = RawConnect(textPort, "127.0.0.4");
      if (fd < 0) continue;
      while (!stop && SendAll(fd, chunk)) {
      }
      ::close(fd);
    }
  });
  // Text server: a logged-in peer asking for 3000 downloads, never reading.
  attacks.emplace_back([&] {
    std::string flood;
    for (int i = 0; i < 3000; ++i) flood += std::string("DOWNLOAD") + '\0';
    while (!stop) {
      const int fd = RawConnect(textPort, "127.0.0.5");
      if (fd < 0) continue;
      std::string prompt;
      if (ReadUntil(fd, std::string("WHO?") + '\0', prompt) &&
          SendAll(fd, std::string("LOGIN\tanna\tpw") + '\0'))
        SendAll(fd, flood);
      pollfd p{fd, POLLRDHUP, 0};
      while (!stop && ::poll(&p, 1, 200) == 0) {
      }
      ::close(fd);
    }
  });

  // The well-behaved clients, and the servers' memory, for the attack's time.
  Figures archive, text;
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      archive.maxRss = std::max(archive.maxRss, test::ResidentKb(std::to_string(archivePid)));
      text.maxRss = std::max(text.maxRss, test::ResidentKb(std::to_string(textPid)));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  int archiveStored = 0, textStored = 0;
  std::thread textUser([&] {
    const int fd = textFd;
    const auto start = Clock::now();
    while (MsSince(start) < kAttackSeconds * 1000) {
      const auto t = Clock::now();
      const std::string body = "body " + std::to_string(textStored);
      const int length = int(body.size());
      std::string upload = "UPLOAD" + std::string(reinterpret_cast<const char*>(&length), 4) + body;
      std::string pong;
      if (!SendAll(fd, upload + "PING" + '\0') || !ReadUntil(fd, std::string("PONG") + '\0', pong)) break;
      text.times.push_back(MsSince(t));
      ++textStored;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
  });
  const auto start = Clock::now();
  while (MsSince(start) < kAttackSeconds * 1000) {
    const auto t = Clock::now();
    try {
      if (archive.times.size() % 10 == 9)
        client.AddField("Big", C("f" + std::to_string(archive.times.size())), 'L', "0");
      else if (client.SqlExecute(
                   C("insert into Kept (id,name) values (" + std::to_string(archiveStored) + ",'x')")) == 1)
        ++archiveStored;
    } catch (const std::exception&) {
      ADD_FAILURE() << "the well-behaved archive client was refused";
      break;
    }
    archive.times.push_back(MsSince(t));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  textUser.join();
  stop = true;
  for (auto& t : attacks) t.join();
  sampling = false;
  sampler.join();

  ::close(toArchive);
  ::close(toText);
  int archiveRows = -1, textBodies = -1;
  EXPECT_EQ(::read(fromArchive, &archiveRows, sizeof archiveRows), ssize_t(sizeof archiveRows));
  EXPECT_EQ(::read(fromText, &textBodies, sizeof textBodies), ssize_t(sizeof textBodies));
  ::waitpid(archivePid, nullptr, 0);
  ::waitpid(textPid, nullptr, 0);
  std::printf("archive server: %s; rows stored %d, kept %d\n", archive.Text().c_str(), archiveStored,
              archiveRows);
  std::printf("text server: %s; bodies uploaded %d, kept %d\n", text.Text().c_str(), textStored, textBodies);
  EXPECT_EQ(archiveRows, archiveStored);
  EXPECT_EQ(textBodies, textStored);
  EXPECT_GT(archiveStored, 0);
  EXPECT_GT(textStored, 0);
}

}  // namespace
}  // namespace qsockets
