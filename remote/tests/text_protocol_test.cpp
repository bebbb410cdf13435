// The text-protocol file server and client: the byte stream cut into
// commands and bodies, logins, keep-alive, uploads and downloads over
// loopback.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "remote/qarn_server.h"
#include "remote/tests/loopback.h"

namespace qsockets {
namespace {

using qarnbase::test::S;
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
      {"upload then a command",
       {"UPLOAD" + Length(3) + "abcPING" + Z},
       {"cmd:UPLOAD", "len:3", "body:abc", "cmd:PING"}},
      {"login without its zero", {"LOGINX"}, {"bad"}},
      {"length zero", {"UPLOAD" + Length(0)}, {"cmd:UPLOAD", "bad"}},
      {"negative length", {"UPLOAD" + Length(-5)}, {"cmd:UPLOAD", "bad"}},
      {"length at the limit", {"UPLOAD" + Length(100)}, {"cmd:UPLOAD", "len:100"}},
      {"length beyond the limit", {"UPLOAD" + Length(101)}, {"cmd:UPLOAD", "bad"}},
      {"endless command", {"PING\t" + std::string(5000, 'x')}, {"bad"}},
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
  // A raw connection, its prompt read.
  int Connect() {
    test::Listener unused;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(server.BoundPort()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    std::string prompt;
    Pump([&] { return Received(fd, prompt) && prompt.size() >= 5; });
    EXPECT_EQ(prompt, "WHO?" + Z);
    fds.push_back(fd);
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
  ~Served() {
    for (int fd : fds) ::close(fd);
  }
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

}  // namespace
}  // namespace qsockets
