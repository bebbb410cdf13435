// The text-protocol file server and client: the byte stream cut into
// commands and bodies, logins, keep-alive, uploads and downloads over
// loopback.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "remote/qarn_server.h"
#include "remote/tests/loopback.h"

namespace qsockets {
namespace {

using qarnbase::test::S;
using test::ConnectFrom;
using test::RawWrite;

// What a stream makes of bytes arriving in the given pieces: one text per
// item ("cmd:A|B", "len:N", "body:...", "bad").
std::vector<std::string> Items(const std::vector<std::string>& pieces, int limit = 100) {
  clsTextStream stream(limit);
  std::vector<std::string> out;
  for (const std::string& piece : pieces) {
    stream.Append(piece.data(), int(piece.size()));
    for (;;) {
      const auto item = stream.Next();
      if (item == clsTextStream::itNone) break;
      if (item == clsTextStream::itBad) {
        out.push_back("bad");
        return out;
      }
      if (item == clsTextStream::itCommand) {
        std::string text = "cmd:";
        for (int i = 0; i < stream.Command().Count(); ++i)
          text += (i ? "|" : "") + S(stream.Command().GetString(i));
        out.push_back(text);
        if (stream.Is("UPLOAD")) stream.ExpectBody();
      } else if (item == clsTextStream::itLength) {
        out.push_back("len:" + std::to_string(stream.BodyLength()));
      } else {
        out.push_back("body:" + stream.Body());
      }
    }
  }
  return out;
}

std::string Length(int n) { return std::string(reinterpret_cast<const char*>(&n), 4); }
const std::string Z(1, '\0');

TEST(TextStream, CutsCommandsAndBodiesWhateverTheReads) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> items;
  } cases[] = {
      {"one command", {"PING" + Z}, {"cmd:PING"}},
      {"split over reads", {"PI", "NG", Z}, {"cmd:PING"}},
      {"two in one read", {"PING" + Z + "LOGOUT" + Z}, {"cmd:PING", "cmd:LOGOUT"}},
      {"words without their zero", {"pingPING"}, {"cmd:ping", "cmd:PING"}},
      {"fields", {"PING\tmore\tfields" + Z}, {"cmd:PING|more|fields"}},
      {"login split in its password", {"LOGIN\tanna\ts3", "cret" + Z}, {"cmd:LOGIN|anna|s3cret"}},
      {"login without tab", {"LOGIN" + Z}, {"cmd:LOGIN"}},
      {"login waits for its zero", {"LOGIN\tanna\tpass"}, {}},
      {"line end", {"PING\r\n"}, {"cmd:PING", "bad"}},
      {"no command", {"HELLO"}, {"bad"}},
      {"upload in pieces",
       {"UPLOAD", Length(10).substr(0, 2), Length(10).substr(2) + "0123", "456", "789"},
       {"cmd:UPLOAD", "len:10", "body:0123456789"}},
      // Its length's first byte is a tab, which after another word would
      // begin its fields.
      {"upload of 9 bytes",
       {"UPLOAD" + Length(9) + "012345678PING" + Z},
       {"cmd:UPLOAD", "len:9", "body:012345678", "cmd:PING"}},
      {"upload then a command",
       {"UPLOAD" + Length(3) + "abcPING" + Z},
       {"cmd:UPLOAD", "len:3", "body:abc", "cmd:PING"}},
      {"login without its zero", {"LOGINX"}, {"bad"}},
      {"length zero", {"UPLOAD" + Length(0)}, {"cmd:UPLOAD", "bad"}},
      {"negative length", {"UPLOAD" + Length(-5)}, {"cmd:UPLOAD", "bad"}},
      {"length at the limit", {"UPLOAD" + Length(100)}, {"cmd:UPLOAD", "len:100"}},
      {"length beyond the limit", {"UPLOAD" + Length(101)}, {"cmd:UPLOAD", "bad"}},
      {"endless command", {"PING\t" + std::string(5000, 'x')}, {"bad"}},
      {"the keep-alive's answer", {"PONG" + Z + "WHO?" + Z}, {"cmd:PONG", "cmd:WHO?"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Items(c.pieces), c.items) << c.name;
}

// A file server on loopback, pumped by the test, with a raw peer.
struct Served {
  Served() {
    server.SetPort(0);
    server.Open();
  }
  // Runs the socket events until done() holds; false after the bound.
  bool Pump(const std::function<bool()>& done, int boundMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      vcl::ProcessSocketEvents(5);
    }
    return true;
  }
  // A raw connection, not waiting for its prompt (-1 when it cannot be
  // made); closed with the fixture.
  int RawConnect() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(server.BoundPort()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    fds.push_back(fd);
    return fd;
  }
  // A raw connection, its prompt read.
  int Connect() {
    const int fd = RawConnect();
    if (fd < 0) return -1;
    std::string prompt;
    Pump([&] { return Received(fd, prompt) && prompt.size() >= 5; });
    EXPECT_EQ(prompt, "WHO?" + Z);
    return fd;
  }
  // Adds what fd has received to text; false when the peer closed.
  static bool Received(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        text.append(buffer, size_t(n));
        continue;
      }
      return n != 0;
    }
  }
  bool Closed(int fd) {
    std::string ignored;
    return Pump([&] { return !Received(fd, ignored); });
  }
  void Login(int fd) {
    server.OnIdentify = [](vcl::TObject*, const clsString& user, const clsString& password, bool& ok) {
      ok = S(user) == "anna" && S(password) == "s3cret";
    };
    RawWrite(fd, "LOGIN\tanna\ts3cret" + Z);
    ASSERT_TRUE(Pump([&] { return server.LoggedIn(server.Connections(server.ActiveConnections() - 1)); }));
  }
  // Each download gives length zero bytes.
  void Downloads(int length) {
    server.OnDownload = [length](vcl::TObject*, vcl::TCustomWinSocket*, const clsString&, char*& file,
                                 int& size) {
      size = length;
      file = new char[size_t(length)]();
    };
  }
  ~Served() {
    for (int fd : fds) ::close(fd);
  }
  // Puts the server on a clock that moves only when the test moves it
  // (now): its time-outs come when the test says, however slow the machine.
  void HoldClock() {
    server.SetClock([this] { return now; });
  }
  void Advance(int milliseconds) { now += std::chrono::milliseconds(milliseconds); }
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  TQarnServer server{nullptr};
  std::vector<int> fds;
};

TEST(TextServer, NothingIsServedBeforeAnAcceptedLogin) {
  Served s;
  // Without OnIdentify a login is refused; before a login nothing is served.
  for (const std::string& first : {"LOGIN\tanna\ts3cret" + Z, "PING" + Z, "DOWNLOAD" + Z}) {
    const int fd = s.Connect();
    RawWrite(fd, first);
    EXPECT_TRUE(s.Closed(fd)) << first;
  }
  const int fd = s.Connect();
  s.Login(fd);
  RawWrite(fd, "ping");
  std::string reply;
  ASSERT_TRUE(s.Pump([&] { return Served::Received(fd, reply) && reply.size() >= 5; }));
  EXPECT_EQ(reply, "PONG" + Z);
  RawWrite(fd, "LOGOUT" + Z);
  EXPECT_TRUE(s.Closed(fd));
}

TEST(TextServer, UploadsArriveWholeAndOneConnectionDoesNotDisturbAnother) {
  Served s;
  std::vector<std::string> bodies, names;
  std::vector<int> progress;
  s.server.OnUpLoad = [&](vcl::TObject*, const char* file, int length, clsString& name) {
    bodies.emplace_back(file, size_t(length));
    names.push_back(S(name));
    std::string onDisk;
    std::ifstream in(S(name), std::ios::binary);
    onDisk.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(onDisk, bodies.back());
  };
  s.server.OnProgress = [&](vcl::TObject*, int position, int) { progress.push_back(position); };
  const int a = s.Connect();
  s.Login(a);
  const int b = s.Connect();
  s.Login(b);
  // a's upload comes in pieces, with b's whole upload in between.
  RawWrite(a, "UPLOAD" + Length(10) + "0123");
  ASSERT_TRUE(s.Pump([&] { return !progress.empty() && progress.back() == 4; }));
  RawWrite(b, "upload" + Length(3) + "xyz");
  ASSERT_TRUE(s.Pump([&] { return bodies.size() == 1; }));
  RawWrite(a, "456");
  ASSERT_TRUE(s.Pump([&] { return progress.back() == 7; }));
  RawWrite(a, "789");
  ASSERT_TRUE(s.Pump([&] { return bodies.size() == 2; }));
  EXPECT_EQ(bodies, (std::vector<std::string>{"xyz", "0123456789"}));
  EXPECT_EQ(names[1].substr(names[1].size() - 4), ".dat");
  // The files were private and are gone once handed over.
  EXPECT_FALSE(std::filesystem::exists(names[0]));
  EXPECT_EQ(
      std::filesystem::status(s.server.TemporaryPath()).permissions() & std::filesystem::perms::others_all,
      std::filesystem::perms::none);
  EXPECT_EQ(s.server.SocketState(a == b ? nullptr : s.server.Connections(0)), TQarnServer::SCK_SERVER);
}

TEST(TextServer, BodyLengthBeyondTheLimitClosesWithoutEvent) {
  Served s;
  s.server.SetMaxBodyLength(1000);
  int uploads = 0;
  s.server.OnUpLoad = [&](vcl::TObject*, const char*, int, clsString&) { ++uploads; };
  for (int length : {1001, 0}) {
    const int fd = s.Connect();
    s.Login(fd);
    RawWrite(fd, "UPLOAD" + Length(length) + "abc");
    EXPECT_TRUE(s.Closed(fd)) << length;
  }
  EXPECT_EQ(uploads, 0);
}

TEST(TextClient, LogsInDownloadsAndUploads) {
  Served s;
  s.server.OnIdentify = [](vcl::TObject*, const clsString& user, const clsString&, bool& ok) {
    ok = S(user) == "anna";
  };
  std::vector<std::string> logins, uploaded;
  s.server.OnUserLogin = [&](vcl::TObject*, const clsString& user, const clsString&,
                             const clsString& address) {
    logins.push_back(S(user) + "@" + S(address).substr(0, 10));
  };
  s.server.OnDownload = [](vcl::TObject*, vcl::TCustomWinSocket*, const clsString&, char*& file,
                           int& length) {
    const std::string body(200000, 'd');
    file = new char[body.size()];
    std::copy(body.begin(), body.end(), file);
    length = int(body.size());
  };
  s.server.OnUpLoad = [&](vcl::TObject*, const char* file, int length, clsString&) {
    uploaded.emplace_back(file, size_t(length));
  };
  TQarnClient client(nullptr);
  std::string downloaded;
  client.OnDownLoad = [&](vcl::TObject*, const clsString& user, const char* file, int length, clsString&) {
    EXPECT_EQ(S(user), "anna");
    downloaded.assign(file, size_t(length));
  };
  std::string body = "upload body";
  client.OnUpLoad = [&](vcl::TObject*, vcl::TCustomWinSocket*, char*& file, int& length) {
    file = body.data();
    length = int(body.size());
  };
  ASSERT_TRUE(client.LogIn("anna", "pw", "127.0.0.1", s.server.BoundPort()));
  EXPECT_EQ(client.SocketState(), TQarnClient::SCK_LOGIN);
  ASSERT_TRUE(s.Pump([&] { return !logins.empty(); }));
  EXPECT_EQ(logins[0], "anna@127.0.0.1_");
  client.UpLoad();
  ASSERT_TRUE(s.Pump([&] { return !uploaded.empty(); }));
  EXPECT_EQ(uploaded[0], body);
  client.Download();
  EXPECT_EQ(client.SocketState(), TQarnClient::SCK_START_DOWNLOAD);
  ASSERT_TRUE(s.Pump([&] { return !downloaded.empty(); }));
  EXPECT_EQ(downloaded, std::string(200000, 'd'));
  EXPECT_EQ(client.SocketState(), TQarnClient::SCK_WAIT);
  // Out of SCK_LOGIN, transfers do nothing.
  client.Download();
  EXPECT_EQ(client.SocketState(), TQarnClient::SCK_WAIT);
  client.LogOut();
}

// A stranger sending "LOGIN" and a tab, then bytes without end: refused at
// the command's limit, not after all that came.
TEST(TextServer, EndlessCommandIsRefusedAsItArrives) {
  Served s;
  const int fd = s.Connect();
  const timeval slice{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
  std::atomic<long long> sent{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    const std::string chunk = "LOGIN\t" + std::string(65536, 'x');
    // 64 MB at most: far more than the server may take.
    while (sent < (64 << 20)) {
      const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    done = true;
  });
  EXPECT_TRUE(s.Pump([&] { return done.load(); }, 30000));
  writer.join();
  // What went before the refusal: the command's limit, one read piece, and
  // what the two ends' buffers held.
  EXPECT_LT(sent, 16 << 20);
  EXPECT_TRUE(s.Closed(fd));
}

// At most MaxConnections are open; strangers go at their login time, and
// the connections that waited are then served. A logged-in connection
// stays. On the test's clock.
TEST(TextServer, ConnectionLimitAndLoginTimeOut) {
  Served s;
  s.HoldClock();
  s.server.SetMaxConnections(3);
  s.server.SetLoginTimeout(600);
  const int user = s.Connect();
  s.Login(user);
  const int a = s.Connect(), b = s.Connect();
  const int waiting = s.RawConnect();
  ASSERT_GE(waiting, 0);
  std::string prompt;
  // A millisecond short of their time, the strangers stay and the third
  // waits.
  s.Advance(599);
  EXPECT_FALSE(s.Pump([&] { return Served::Received(waiting, prompt) && !prompt.empty(); }, 300));
  std::string ignored;
  EXPECT_TRUE(Served::Received(a, ignored));
  EXPECT_TRUE(Served::Received(b, ignored));
  s.Advance(1);
  EXPECT_TRUE(s.Closed(a));
  EXPECT_TRUE(s.Closed(b));
  EXPECT_TRUE(s.Pump([&] { return Served::Received(waiting, prompt) && prompt.size() >= 5; }));
  EXPECT_EQ(prompt, "WHO?" + Z);
  // It has its own login time from then on.
  s.Advance(599);
  s.Pump([] { return false; }, 50);
  EXPECT_TRUE(Served::Received(waiting, ignored));
  s.Advance(1);
  EXPECT_TRUE(s.Closed(waiting));
  RawWrite(user, "PING" + Z);
  std::string pong;
  EXPECT_TRUE(s.Pump([&] { return Served::Received(user, pong) && pong.size() >= 5; }));
}

// Out of file handles, a pending connection cannot be accepted: the server
// rests instead of trying again at once.
TEST(TextServer, OutOfHandlesTheServerDoesNotSpin) {
  Served s;
  const int fd = s.RawConnect();
  ASSERT_GE(fd, 0);
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  // The lowest free number: no handle can be made once the limit is there.
  const int next = ::dup(0);
  ::close(next);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(next);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  int rounds = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < end) {
    vcl::ProcessSocketEvents(5);
    ++rounds;
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  // A round that waits lasts 5 ms; a spinning one a few microseconds.
  EXPECT_LT(rounds, 1000);
  // With handles back, the connection is served.
  std::string prompt;
  EXPECT_TRUE(s.Pump([&] { return Served::Received(fd, prompt) && prompt.size() >= 5; }));
}

// A logged-in peer asks for many downloads and never reads: its commands
// wait while its answers do, it is closed once they stall, and another
// connection is answered meanwhile. The system holds little of an answer
// unsent: the peer gets one answer made, not as many as the system's
// buffers would take, and what waits is in the queue BufferLimit counts.
TEST(TextServer, DownloadsNobodyReadsCloseThePeer) {
  Served s;
  s.HoldClock();
  s.server.SetStallTimeout(500);
  int downloads = 0, size = 512 * 1024;
  s.server.OnDownload = [&](vcl::TObject*, vcl::TCustomWinSocket*, const clsString&, char*& file,
                            int& length) {
    ++downloads;
    length = size;
    file = new char[size_t(length)]();
  };
  const int greedy = s.Connect();
  s.Login(greedy);
  const int other = s.Connect();
  s.Login(other);
  std::string flood;
  for (int i = 0; i < 300; ++i) flood += "DOWNLOAD" + Z;
  RawWrite(greedy, flood);
  RawWrite(other, "PING" + Z);
  std::string pong;
  EXPECT_TRUE(s.Pump([&] { return Served::Received(other, pong) && pong.size() >= 5; }));
  EXPECT_EQ(downloads, 1);
  EXPECT_GT(s.server.Buffered(), size - vcl::TServerSocket::kDefaultUnsentLimit * 4);
  // It stalls and is closed: what it reads after that ends, short of all it
  // asked for.
  s.Advance(500);
  EXPECT_TRUE(s.Pump([&] { return s.server.ActiveConnections() == 1; }));
  EXPECT_TRUE(s.Closed(greedy));
  EXPECT_EQ(downloads, 1);

  // One that asks for several and reads them late gets them all: its
  // commands waited for its answers, not lost.
  downloads = 0;
  size = 8 << 20;
  s.server.SetStallTimeout(0);
  const int late = s.Connect();
  s.Login(late);
  RawWrite(late, "DOWNLOAD" + Z + "DOWNLOAD" + Z + "DOWNLOAD" + Z);
  s.Pump([] { return false; }, 200);
  EXPECT_LT(downloads, 3);
  std::string bodies;
  EXPECT_TRUE(
      s.Pump([&] { return Served::Received(late, bodies) && bodies.size() >= 3 * (size + 4u); }, 30000));
  EXPECT_EQ(downloads, 3);

  // A peer that asks and goes at once is served nothing.
  downloads = 0;
  const int gone = s.Connect();
  s.Login(gone);
  RawWrite(gone, flood.substr(0, 50 * 9));
  ::shutdown(gone, SHUT_RDWR);
  EXPECT_TRUE(s.Pump([&] { return s.server.ActiveConnections() == 2; }));
  EXPECT_EQ(downloads, 0);
}

// While an answer waits for its peer, the commands that follow wait too,
// up to kMaxWaitingCommands bytes: exactly that many keep the connection,
// one byte more closes it.
TEST(TextServer, WaitingCommandsAreBoundedAtTheirExactLimit) {
  Served s;
  s.Downloads(8 << 20);
  const int fd = s.Connect();
  s.Login(fd);
  // A word alone is taken without its zero byte, which then waits with
  // what follows.
  RawWrite(fd, "DOWNLOAD");
  ASSERT_TRUE(s.Pump([&] { return s.server.Buffered() > 0; }));
  constexpr size_t kLimit = TQarnServer::kMaxWaitingCommands;
  // PINGs, and one with a field that brings them to the limit.
  std::string waiting = Z;
  while (waiting.size() + 11 <= kLimit) waiting += "PING" + Z;
  waiting += "PING\t" + std::string(kLimit - waiting.size() - 6, '!') + Z;
  ASSERT_EQ(waiting.size(), kLimit);
  RawWrite(fd, waiting);
  // Read whole by the server (or closed), the connection stays.
  ASSERT_TRUE(s.Pump([&] {
    return s.server.ActiveConnections() == 0 || !s.server.Connections(0)->Connected() ||
           s.server.Connections(0)->ReceiveLength() == 0;
  }));
  s.Pump([] { return false; }, 100);
  ASSERT_EQ(s.server.ActiveConnections(), 1);
  EXPECT_TRUE(s.server.Connections(0)->Connected());
  // The answer still waits: nothing of what followed was served.
  ASSERT_GT(s.server.Connections(0)->Queued(), 0u);
  RawWrite(fd, "P");
  EXPECT_TRUE(s.Closed(fd));
}

// An answer its peer takes slower than SendMinRate is closed at the end of
// the stall time-out, though bytes keep leaving; and before a download is
// refused for BufferLimit, answers that went that slowly for a second make
// room for it. The rate is judged on the test's clock: the peer reads 64 KB
// for every 10 ms the test moves it (some 6 MB/s against 16 MB/s), however
// slowly the machine runs the reads.
TEST(TextServer, SlowReadersAreClosedAndMakeRoom) {
  Served s;
  s.HoldClock();
  s.server.SetStallTimeout(500);
  s.server.SetSendMinRate(16 << 20);
  s.Downloads((16 << 20) - 8);
  const int slow = s.Connect();
  s.Login(slow);
  RawWrite(slow, "DOWNLOAD" + Z);
  ASSERT_TRUE(s.Pump([&] { return s.server.Buffered() > 0; }));
  // Up to 3 s on the test's clock.
  std::string bytes(64 << 10, '\0');
  long long read = 0, readLate = 0;
  int elapsed = 0;
  for (; elapsed < 3000 && s.server.ActiveConnections() > 0; elapsed += 10) {
    const ssize_t n = ::recv(slow, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (n > 0) {
      read += n;
      if (elapsed >= 250) readLate += n;
    }
    s.Advance(10);
    // The server sends what the read made room for, or closes the peer.
    for (int i = 0; i < 3; ++i) vcl::ProcessSocketEvents(1);
  }
  // Closed at the stall time-out (and once more if the bytes that left
  // before counted as progress), not before, and not for a stop of bytes.
  EXPECT_EQ(s.server.ActiveConnections(), 0) << read << " bytes read in " << elapsed << " ms";
  EXPECT_GE(elapsed, 500) << read << " bytes read";
  EXPECT_LT(elapsed, 3000);
  EXPECT_GT(readLate, 0) << "no bytes left in the second half of the stall time-out";

  s.server.SetStallTimeout(30000);
  s.server.SetBufferLimit(16 << 20);
  s.Downloads(6 << 20);
  std::vector<int> hogs;
  for (int i = 0; i < 2; ++i) {
    hogs.push_back(s.Connect());
    s.Login(hogs.back());
    RawWrite(hogs.back(), "DOWNLOAD" + Z);
  }
  ASSERT_TRUE(s.Pump([&] { return s.server.Buffered() > (10 << 20); }));
  // Their answers have left slower than the rate for a second.
  s.Advance(1100);
  const int good = s.Connect();
  s.Login(good);
  RawWrite(good, "DOWNLOAD" + Z);
  std::string body;
  EXPECT_TRUE(s.Pump([&] { return Served::Received(good, body) && body.size() >= (6u << 20) + 4; }, 60000));
  for (int hog : hogs) EXPECT_TRUE(s.Closed(hog));
}

// Strangers from one address take at most their address's share, and all
// together at most theirs: a newcomer past it displaces the oldest.
TEST(TextServer, StrangersAreBoundedPerAddressAndTogether) {
  Served s;
  s.server.SetMaxStrangersPerAddress(2);
  s.server.SetMaxStrangers(3);
  std::vector<int> idle;
  for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    const int fd = ConnectFrom(from, s.server.BoundPort(), false);
    ASSERT_GE(fd, 0);
    s.fds.push_back(fd);
    idle.push_back(fd);
    // One at a time, in this order.
    ASSERT_TRUE(s.Pump([&] {
      std::string text;
      return !Served::Received(fd, text) || !text.empty();
    }));
  }
  // The third from 127.0.0.2 was refused; the last made room by closing the
  // first.
  std::string ignored;
  EXPECT_FALSE(Served::Received(idle[2], ignored));
  EXPECT_FALSE(Served::Received(idle[0], ignored));
  for (int i : {1, 3, 4}) EXPECT_TRUE(Served::Received(idle[size_t(i)], ignored)) << i;
  // A logged-in connection is no stranger: it neither counts nor is displaced.
  const int user = s.Connect();
  s.Login(user);
  for (const char* from : {"127.0.0.5", "127.0.0.6", "127.0.0.7"})
    s.fds.push_back(ConnectFrom(from, s.server.BoundPort(), false));
  s.Pump([] { return false; }, 300);
  RawWrite(user, "PING" + Z);
  std::string pong;
  EXPECT_TRUE(s.Pump([&] { return Served::Received(user, pong) && pong.size() >= 5; }));
  EXPECT_EQ(s.server.ActiveConnections(), 4);
}

// A stranger whose whole LOGIN waits to be read when a newcomer would
// displace it is served first: its login is read and checked, and it stays.
// The newcomer's accept comes first in the round that brings both.
TEST(TextServer, AWaitingLoginIsServedBeforeItsStrangerIsDisplaced) {
  Served s;
  s.server.SetMaxStrangers(1);
  s.server.OnIdentify = [](vcl::TObject*, const clsString& user, const clsString& password, bool& ok) {
    ok = S(user) == "anna" && S(password) == "s3cret";
  };
  const int user = s.Connect();
  RawWrite(user, "LOGIN\tanna\ts3cret" + Z);
  const int newcomer = s.RawConnect();
  ASSERT_GE(newcomer, 0);
  std::string prompt;
  ASSERT_TRUE(s.Pump([&] { return Served::Received(newcomer, prompt) && prompt.size() >= 5; }));
  RawWrite(user, "PING" + Z);
  std::string answers;
  EXPECT_TRUE(
      s.Pump([&] { return !Served::Received(user, answers) || answers.find("PONG") != std::string::npos; }));
  EXPECT_NE(answers.find("PONG" + Z), std::string::npos) << answers;
  EXPECT_EQ(s.server.ActiveConnections(), 2);
}

// Hundreds of idle strangers from a few addresses, with the default limits:
// a user who connects after them logs in and is answered at once, not when
// the strangers' time is up.
TEST(TextServer, IdleStrangersLeaveRoomForAUser) {
  Served s;
  const char* from[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  for (int i = 0; i < 300; ++i) {
    const int fd = ConnectFrom(from[i % 4], s.server.BoundPort(), false);
    ASSERT_GE(fd, 0);
    s.fds.push_back(fd);
    // Taken in and prompted, or refused; one that waits for a slot is left.
    pollfd p{fd, POLLIN, 0};
    s.Pump([&] { return ::poll(&p, 1, 0) == 1; }, 50);
  }
  // Answered within a few ms on a quiet machine; how soon is the
  // benchmarks' figure. The bound, half the strangers' login time-out (and
  // far more than ten times that figure), tells a user served among them
  // from one served only once they went.
  const auto bound = std::chrono::milliseconds(TQarnServer::kDefaultLoginTimeout / 2);
  const auto start = std::chrono::steady_clock::now();
  const int user = s.RawConnect();
  ASSERT_GE(user, 0);
  std::string prompt;
  ASSERT_TRUE(s.Pump([&] { return Served::Received(user, prompt) && prompt.size() >= 5; }, bound.count()));
  s.Login(user);
  RawWrite(user, "PING" + Z);
  std::string pong;
  ASSERT_TRUE(s.Pump([&] { return Served::Received(user, pong) && pong.size() >= 5; }, bound.count()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
  EXPECT_LE(s.server.ActiveConnections(), TQarnServer::kDefaultMaxStrangers + 1);
}

// A flood of strangers, each from its own address, with the default limits:
// a user whose whole LOGIN waits to be read when the next newcomer arrives
// is logged in, and an idle stranger makes the room. The user is the oldest
// stranger, so the one displaced were a waiting login counted idle.
TEST(TextServer, AWaitingLoginOutlivesAFloodOfStrangers) {
  Served s;
  s.HoldClock();  // no stranger's time runs out here
  s.server.OnIdentify = [](vcl::TObject*, const clsString& user, const clsString& password, bool& ok) {
    ok = S(user) == "anna" && S(password) == "s3cret";
  };
  int addresses = 0;
  // A stranger from the next address, taken in and prompted (or refused).
  auto stranger = [&](bool prompted) {
    const std::string from =
        "127.1." + std::to_string(addresses / 250) + "." + std::to_string(addresses % 250 + 1);
    ++addresses;
    const int fd = ConnectFrom(from.c_str(), s.server.BoundPort());
    ASSERT_GE(fd, 0) << from;
    s.fds.push_back(fd);
    if (!prompted) return;
    std::string prompt;
    ASSERT_TRUE(s.Pump([&] { return !Served::Received(fd, prompt) || prompt.size() >= 5; })) << from;
  };
  const int user = ConnectFrom("127.0.0.200", s.server.BoundPort());
  ASSERT_GE(user, 0);
  s.fds.push_back(user);
  std::string prompt;
  ASSERT_TRUE(s.Pump([&] { return Served::Received(user, prompt) && prompt.size() >= 5; }));
  while (addresses < TQarnServer::kDefaultMaxStrangers - 1) stranger(true);
  // The strangers' share is full. The next newcomer and the user's whole
  // LOGIN wait together: the newcomer is taken in first.
  const std::string login = "LOGIN\tanna\ts3cret" + Z;
  RawWrite(user, login);
  vcl::TCustomWinSocket* served = nullptr;
  for (int i = 0; i < s.server.ActiveConnections(); ++i)
    if (s.server.Connections(i)->RemoteAddress() == "127.0.0.200") served = s.server.Connections(i);
  ASSERT_NE(served, nullptr);
  // Waits until the LOGIN is readable at the server's end (one small write
  // on loopback arrives whole); the minute only guards against a stall.
  pollfd readable{served->SocketHandle(), POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 60000), 1) << "the LOGIN never reached the server";
  ASSERT_GE(served->ReceiveLength(), int(login.size())) << "the LOGIN never reached the server";
  stranger(false);
  // And the flood goes on, to 300 addresses.
  while (addresses < 300) stranger(true);
  ASSERT_TRUE(s.server.LoggedIn(served)) << "the user was closed before its LOGIN was read";
  RawWrite(user, "PING" + Z);
  std::string pong;
  ASSERT_TRUE(s.Pump([&] { return Served::Received(user, pong) && pong.size() >= 5; }));
  EXPECT_EQ(pong, "PONG" + Z);
  EXPECT_LE(s.server.ActiveConnections(), TQarnServer::kDefaultMaxStrangers + 1);
}

// A transfer that makes no progress for StallTimeout closes its connection:
// an upload stopped short, an answer nobody reads. One that moves slowly
// but steadily, and a logged-in connection with no transfer, stay.
TEST(TextServer, TransfersThatStallAreClosed) {
  Served s;
  s.HoldClock();
  s.server.SetStallTimeout(1000);
  // Any byte is progress here: the pace is another test's.
  s.server.SetSendMinRate(0);
  std::vector<std::string> bodies;
  s.server.OnUpLoad = [&](vcl::TObject*, const char* file, int length, clsString&) {
    bodies.emplace_back(file, size_t(length));
  };
  s.Downloads(8 << 20);
  const int stopped = s.Connect();
  s.Login(stopped);
  const int reader = s.Connect();
  s.Login(reader);
  const int slow = s.Connect();
  s.Login(slow);
  const int idle = s.Connect();
  s.Login(idle);
  RawWrite(stopped, "UPLOAD" + Length(1000) + "0123456789");
  RawWrite(reader, "DOWNLOAD" + Z);
  RawWrite(slow, "UPLOAD" + Length(100));
  // Ten bytes every 200 ms on the test's clock, each taken in before the
  // clock moves on; the others are closed once 1000 ms have passed on it,
  // not before.
  int arrived = 0;
  s.server.OnProgress = [&](vcl::TObject*, int position, int max) {
    if (max == 100) arrived = position;
  };
  std::string ignored;
  for (int i = 0; i < 10; ++i) {
    RawWrite(slow, "0123456789");
    ASSERT_TRUE(s.Pump([&] { return arrived == 10 * (i + 1); })) << i;
    if (i == 4) {
      EXPECT_TRUE(Served::Received(stopped, ignored));
      EXPECT_TRUE(Served::Received(reader, ignored));
    }
    s.Advance(200);
  }
  std::string slowBody;
  for (int i = 0; i < 10; ++i) slowBody += "0123456789";
  EXPECT_EQ(bodies, std::vector<std::string>{slowBody});
  EXPECT_TRUE(s.Closed(stopped));
  EXPECT_TRUE(s.Closed(reader));
  RawWrite(slow, "PING" + Z);
  RawWrite(idle, "PING" + Z);
  std::string pong, pong2;
  EXPECT_TRUE(s.Pump([&] { return Served::Received(slow, pong) && pong.size() >= 5; }));
  EXPECT_TRUE(s.Pump([&] { return Served::Received(idle, pong2) && pong2.size() >= 5; }));
}

// An upload's body makes progress at SendMinRate, as an answer does: one
// that brings a byte now and then is closed at its stall time-out all the
// same.
TEST(TextServer, AnUploadThatTricklesIsClosedAtItsStallTimeOut) {
  Served s;
  s.server.SetStallTimeout(500);
  const int fd = s.Connect();
  s.Login(fd);
  RawWrite(fd, "UPLOAD" + Length(1 << 20) + "x");
  bool open = true;
  // A byte every 20 ms, until the server closes it.
  EXPECT_TRUE(s.Pump(
      [&] {
        std::string ignored;
        open = Served::Received(fd, ignored);
        if (open) ::send(fd, "x", 1, MSG_NOSIGNAL);
        for (int i = 0; i < 4; ++i) vcl::ProcessSocketEvents(5);
        return !open;
      },
      60000));
}

// Peers that announce large uploads and trickle them hold only what has
// arrived of them, however fresh they are: sixteen that announce 64, 64, 64
// and 31.5 MiB each and send a byte, all within their first second (as
// peers made again as soon as they are closed are), leave room for a good
// upload of 1 MiB. With the shipped bounds, on a clock the test holds.
TEST(TextServer, TricklingUploadsHoldOnlyWhatHasArrived) {
  Served s;
  s.HoldClock();
  std::vector<std::string> refused;
  std::vector<int> uploaded;
  s.server.OnRefused = [&](vcl::TObject*, vcl::TCustomWinSocket*, const clsString& reason) {
    refused.push_back(S(reason));
  };
  s.server.OnUpLoad = [&](vcl::TObject*, const char*, int length, clsString&) { uploaded.push_back(length); };
  constexpr int kTricklers = 16;
  for (int i = 0; i < kTricklers; ++i) {
    const int fd = s.Connect();
    s.Login(fd);
    RawWrite(fd, "UPLOAD" + Length(i % 4 == 3 ? 63 << 19 : 64 << 20) + "t");
  }
  auto uploading = [&] {
    int n = 0;
    for (int i = 0; i < s.server.ActiveConnections(); ++i)
      n += s.server.SocketState(s.server.Connections(i)) == TQarnServer::SCK_UPLOAD;
    return n;
  };
  EXPECT_TRUE(s.Pump([&] { return uploading() + int(refused.size()) == kTricklers; }));
  EXPECT_EQ(uploading(), kTricklers);
  EXPECT_LT(s.server.Buffered(), kTricklers * 1024);
  const size_t refusedBefore = refused.size();
  const int good = s.Connect();
  s.Login(good);
  RawWrite(good, "UPLOAD" + Length(1 << 20) + std::string(1 << 20, 'g'));
  EXPECT_TRUE(s.Pump([&] { return !uploaded.empty() || refused.size() > refusedBefore; }));
  EXPECT_EQ(uploaded, std::vector<int>{1 << 20});
  EXPECT_EQ(refused, std::vector<std::string>{});
  EXPECT_EQ(uploading(), kTricklers);
}

// The bodies arriving and the answers waiting, of all connections together,
// stay under BufferLimit, a body counted by the room it holds for what has
// arrived (that room grows in powers of two up to its length, its old and
// new room both counted as it grows). A large transfer past seven eighths
// of it is refused with the reason, a small one still finds room, an
// upload that goes slower than SendMinRate gives its room up before one is
// refused, and once a body is handed over its room is free again.
TEST(TextServer, TransfersTogetherStayUnderTheBufferLimit) {
  Served s;
  s.HoldClock();
  s.server.SetBufferLimit(5 << 20);
  std::vector<std::string> refused;
  std::vector<int> uploaded;
  long long peak = 0;
  int position = 0;
  s.server.OnRefused = [&](vcl::TObject*, vcl::TCustomWinSocket*, const clsString& reason) {
    refused.push_back(S(reason));
  };
  s.server.OnUpLoad = [&](vcl::TObject*, const char*, int length, clsString&) { uploaded.push_back(length); };
  s.server.OnProgress = [&](vcl::TObject*, int at, int) {
    position = at;
    peak = std::max(peak, s.server.Buffered());
  };
  s.Downloads(3 << 20);
  // Half of 2 MiB and a byte have arrived: its room is 2 MiB.
  const int big = s.Connect();
  s.Login(big);
  RawWrite(big, "UPLOAD" + Length(2 << 20) + std::string((1 << 20) + 1, 'b'));
  ASSERT_TRUE(s.Pump([&] { return s.server.Buffered() == (2 << 20); }));
  // Another such grows to 1 MiB, not to 2: with the first's 2 MiB, its
  // 1 MiB and the 2 MiB it would move to pass seven eighths of 5 MiB
  // (though it would hold 4 MiB once moved). A download of 3 MiB does not
  // fit either.
  for (const std::string& ask :
       {"UPLOAD" + Length(2 << 20) + std::string((1 << 20) + 1, 'c'), "DOWNLOAD" + Z}) {
    const int fd = s.Connect();
    s.Login(fd);
    RawWrite(fd, ask);
    EXPECT_TRUE(s.Closed(fd)) << ask.substr(0, 8);
  }
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(
      refused[0],
      "an upload of 2097152 bytes refused: the connections hold 3145728 bytes of the BufferLimit of 5242880");
  EXPECT_EQ(refused[1].substr(0, 30), "a download of 3145732 bytes re");
  // A small one fits in the share kept for them.
  const int small = s.Connect();
  s.Login(small);
  RawWrite(small, "UPLOAD" + Length(1000) + std::string(1000, 's'));
  ASSERT_TRUE(s.Pump([&] { return uploaded.size() == 1; }));
  EXPECT_EQ(uploaded[0], 1000);
  // The large one arrives and gives its room back: a download now fits.
  RawWrite(big, std::string((1 << 20) - 1, 'b'));
  ASSERT_TRUE(s.Pump([&] { return uploaded.size() == 2; }));
  EXPECT_EQ(uploaded[1], 2 << 20);
  EXPECT_EQ(s.server.Buffered(), 0);
  RawWrite(big, "DOWNLOAD" + Z);
  std::string body;
  EXPECT_TRUE(s.Pump([&] { return Served::Received(big, body) && body.size() >= (3 << 20) + 4; }));
  EXPECT_EQ(refused.size(), 2u);
  EXPECT_LE(peak, 5 << 20);

  // An upload whose 1 MiB took 16 s has kept SendMinRate (64 KiB a second)
  // exactly: it keeps its room. A millisecond more, and it has not: it is
  // closed for a download that did not fit beside it.
  s.Downloads(4 << 20);
  const int slow = s.Connect();
  s.Login(slow);
  RawWrite(slow, "UPLOAD" + Length(2 << 20) + std::string(1 << 20, 'b'));
  ASSERT_TRUE(s.Pump([&] { return position == (1 << 20); }));
  EXPECT_EQ(s.server.Buffered(), 1 << 20);
  s.Advance(16000);
  for (const bool fits : {false, true}) {
    const int fd = s.Connect();
    s.Login(fd);
    RawWrite(fd, "DOWNLOAD" + Z);
    body.clear();
    if (fits)
      EXPECT_TRUE(s.Pump([&] { return Served::Received(fd, body) && body.size() >= (4 << 20) + 4; }));
    else
      EXPECT_TRUE(s.Closed(fd));
    s.Advance(1);
  }
  EXPECT_EQ(refused.size(), 3u);
  EXPECT_TRUE(s.Closed(slow));
}

// The keep-alive's answer is no command the client serves: it ignores it
// and stays logged in.
TEST(TextClient, PingIsAnsweredAndTheClientStays) {
  Served s;
  bool logged = false;
  s.server.OnIdentify = [](vcl::TObject*, const clsString&, const clsString&, bool& ok) { ok = true; };
  s.server.OnUserLogin = [&](vcl::TObject*, const clsString&, const clsString&, const clsString&) {
    logged = true;
  };
  std::string downloaded;
  s.server.OnDownload = [](vcl::TObject*, vcl::TCustomWinSocket*, const clsString&, char*& file,
                           int& length) {
    length = 3;
    file = new char[3]{'a', 'b', 'c'};
  };
  TQarnClient client(nullptr);
  client.OnDownLoad = [&](vcl::TObject*, const clsString&, const char* file, int length, clsString&) {
    downloaded.assign(file, size_t(length));
  };
  ASSERT_TRUE(client.LogIn("anna", "pw", "127.0.0.1", s.server.BoundPort()));
  ASSERT_TRUE(s.Pump([&] { return logged; }));
  for (int i = 0; i < 3; ++i) client.Ping();
  // Time for the answers to come back and be read.
  s.Pump([] { return false; }, 300);
  EXPECT_TRUE(client.Socket()->Connected());
  client.Download();
  ASSERT_TRUE(s.Pump([&] { return downloaded == "abc"; }));
  client.LogOut();
}

}  // namespace
}  // namespace qsockets
