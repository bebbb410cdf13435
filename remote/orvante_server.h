// TOrvanteServer: serves one archive component to remote clients over TCP.
// Each request of the remote command set (archive_commands.h) is evaluated
// by EvaluatePacket under the server lock, one at a time whatever the
// number of connections, and answered on the same packet. A logged-in
// connection's request has its parameters read before the lock is taken
// (DecodeRequest), and freed after it is left.
//
// What a peer may take, each bounded where it is taken:
// - one request: its payload (32 MiB; kLoginPacketLimit before a login) and
//   what it decodes to (RequestMemory, every object counted before it is
//   made), and the statements it runs (StatementRows, StatementBytes,
//   StatementSeconds);
// - one session: MaxOpenQueries open queries, NotifyQueueLimit notices;
// - strangers: LoginTimeout each, MaxStrangersPerAddress from one address,
//   MaxStrangers from all together, LoginCheckLimit password checks at once.
//
// Who may do what:
// - A connection starts without a session. Until a Login on that very
//   connection succeeds, only Login is answered, and a packet above
//   kLoginPacketLimit closes the connection, so a stranger can neither use
//   the archive nor make the server hold a large buffer. Strangers are
//   bounded per address and dropped after LoginTimeout; a login's password
//   check runs outside the server lock, paced by the login gate, so wrong
//   logins in a loop never hold up the requests of logged-in clients.
// - The session of a request is the one its connection's login opened; the
//   tag in a request's header is never trusted to choose one. A login is
//   recorded under the connection's peer text, and the connection's end
//   ends its session.
// - A session reaches only the queries it opened: any other query index
//   (another session's, the server owner's) is taken for one that names no
//   query, and the operation answers as it does for such an index.
// - Remote sessions run formulas with the engine's untrusted capabilities,
//   may end only their own session, may name server files (export, text
//   import and export, sheet import) only inside DataFolder, and cannot link
//   ODBC sources, store archive-wide options or switch on the engine's
//   debug log (which would take every session's statements).
// - What the server sends never holds the password of an ODBC link
//   (ZSYSODBC) or the hash of a login user (ZSYSUSERS): such values are
//   blanked, and whole-result exports of them are refused. A statement,
//   formula, search or lookup that names either table, in any letter case
//   or parted by quotes and operators, is refused whole and never runs.
// A request that is refused gets a reply of status kReplyRefused and the
// reason, which the server's log also records ("refused", the peer, the
// reason); nothing of it runs. A damaged request, or one that fails, gets no
// reply; the client gives up on it after its reply time-out.
//
// The served archive is not owned: stop the server (or clear the property)
// before the archive goes. The component lives on the GUI thread; requests
// are evaluated on the connections' threads.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "QarnBase/strings.h"
#include "remote/login_gate.h"
#include "remote/qarn_tcp_server.h"
#include "remote/stranger_limits.h"

class TOrvanteArchive;

namespace qsockets {

class TOrvanteServer;
struct clsRequestGuard;

// A request whose parameters have been read into objects of their own, ready
// to run on the served archive.
class clsPreparedRequest {
 public:
  virtual ~clsPreparedRequest() = default;
  // Under the server lock: screens, runs the operation and writes the reply
  // into p.
  virtual void Run(clsRequestGuard& guard, clsTcpPacket& p) = 0;
};

// A request read before the server lock is taken: its parameters, or the
// damage met reading them.
struct clsDecodedRequest {
  std::unique_ptr<clsPreparedRequest> call;
  bool damaged = false;
};

// One accepted connection of an archive server: the session its login
// opened. Read by its own client thread only; the session is written under
// the server lock by the evaluation of that thread's requests.
class clsOrvanteConnection : public clsSocketClient {
 public:
  clsOrvanteConnection(clsSocket* owner, int handle);
  // Until its login, a connection takes only small packets.
  int PacketLimit() override;
  // What one request may decode to: the owner's RequestMemory once logged
  // in, a small multiple of the login packet limit before.
  long long DecodeLimit() override;
  void SetRequestMemory(long long bytes) { requestMemory_ = bytes; }

  bool LoggedIn() const { return loggedIn_.load(); }
  int Session() const { return session_; }
  void SetSession(int session) {
    session_ = session;
    loggedIn_ = session >= 0;
  }
  // The moment by which the connection must have logged in.
  void SetLoginDeadline(std::chrono::steady_clock::time_point when) { loginDeadline_ = when; }
  std::chrono::steady_clock::time_point LoginDeadline() const { return loginDeadline_; }
  // Marked once it was dropped for overstaying, so that it is dropped once.
  bool Expired() const { return expired_.load(); }
  void Expire() { expired_ = true; }
  // Set while the password check of a login of the connection runs (and
  // the session is opened): a check that began in time is not cut off
  // because the server is slow. The failure pause before it does not count.
  bool LoggingIn() const { return loggingIn_.load(); }
  void SetLoggingIn(bool on) { loggingIn_ = on; }

 private:
  std::atomic<bool> loggedIn_{false};
  std::atomic<bool> expired_{false};
  std::atomic<bool> loggingIn_{false};
  int session_ = -1;
  long long requestMemory_ = 0;
  std::chrono::steady_clock::time_point loginDeadline_ = std::chrono::steady_clock::time_point::max();
};

// The listening socket of an archive server: it makes clsOrvanteConnection
// clients, hands every packet they receive to the component under its lock,
// and ends the login of a connection that closed.
class clsOrvanteServer : public clsSocketServer {
 public:
  explicit clsOrvanteServer(TOrvanteServer* owner);
  // The component's EvaluatePacket under its lock, for a packet that came
  // through no connection of this server (no session).
  bool OnPacket(clsTcpPacket* packet) override;
  // The component's evaluation under its lock, with the connection's session.
  bool OnPacketFrom(clsSocket* connection, clsTcpPacket* packet) override;
  // Counts the bytes of a reply that left (under the component's lock).
  void OnPacketSent(clsSocket* connection, clsTcpPacket* packet) override;
  // Under the component's lock: the component's Disconnect(peer), then the
  // client socket goes.
  void RemoveClient(const clsString& peer) override;
  clsSocketClient* CreateClient(int handle) override;
  // RemoveClient with the socket's peer text; true.
  bool OnClientClosed(clsSocket* socket) override;
  // The owner's EndSession, on the connection's own thread.
  void OnConnectionEnded(clsSocket* connection) override;
  // Refuses a connection from an address that already holds the owner's
  // MaxStrangersPerAddress connections without a login, and any connection
  // while MaxStrangers connections without a login are open.
  bool Admit(const sockaddr_in& peer) override;
  // Drops the connections that did not log in within the owner's
  // LoginTimeout.
  int SweepOverdue() override;

 private:
  TOrvanteServer* owner_;
};

class TOrvanteServer : public TQarnTcpServer {
 public:
  // Packets a connection may send before its login (64 KB).
  static constexpr int kLoginPacketLimit = 0x10000;

  // Settings that keep strangers from taking the server. A connection that
  // has not logged in within LoginTimeout ms is closed (0: never); an
  // address holds at most MaxStrangersPerAddress connections without a
  // login (0: no limit), and a further one is closed at once. Password
  // checks run outside the server lock, at most LoginCheckLimit at once, and
  // an address whose logins failed waits LoginFailureDelay ms before its
  // next check, twice as long after every further failure (0: no wait).
  // Set before Connected.
  static constexpr int kDefaultLoginTimeout = 10000;
  static constexpr int kDefaultMaxStrangersPerAddress = clsStrangerLimits::kDefaultPerAddress;
  // All addresses together hold at most MaxStrangers connections without a
  // login (0: no limit): a quarter of the default MaxClients, so that a
  // logged-in user, or one about to log in, always finds a free slot.
  static constexpr int kDefaultMaxStrangers = clsStrangerLimits::ShareOf(kDefaultMaxClients);
  int MaxStrangers() const { return strangers_.All(); }
  void SetMaxStrangers(int n) { strangers_.SetAll(n); }
  int LoginTimeout() const { return loginTimeoutMs_; }
  void SetLoginTimeout(int milliseconds) { loginTimeoutMs_ = milliseconds > 0 ? milliseconds : 0; }
  int MaxStrangersPerAddress() const { return strangers_.PerAddress(); }
  void SetMaxStrangersPerAddress(int n) { strangers_.SetPerAddress(n); }
  const clsStrangerLimits& StrangerLimits() const { return strangers_; }
  int LoginCheckLimit() const { return gate_.CheckLimit(); }
  void SetLoginCheckLimit(int n) { gate_.SetCheckLimit(n); }
  int LoginFailureDelay() const { return gate_.FailureDelay(); }
  void SetLoginFailureDelay(int milliseconds) { gate_.SetFailureDelay(milliseconds); }

  explicit TOrvanteServer(vcl::TComponent* owner);
  ~TOrvanteServer() override;

  TOrvanteArchive* GetOrvanteArchive() const { return archive_; }
  // Stores the pointer when it differs; nothing else.
  void SetOrvanteArchive(TOrvanteArchive* archive);
  // Always 0.
  int GetState() const { return state_; }
  // What the statements of one remote request may make and take before
  // they fail (the request then answers as on any failed statement, and the
  // engine log says which limit was passed): rows, an estimate of their
  // bytes, and seconds. 0 is no limit. Safe to change while serving.
  static constexpr long long kDefaultStatementRows = 10000000;
  static constexpr long long kDefaultStatementBytes = 1LL << 30;
  static constexpr double kDefaultStatementSeconds = 60;
  long long StatementRows() const { return statementRows_; }
  void SetStatementRows(long long rows) { statementRows_ = rows > 0 ? rows : 0; }
  long long StatementBytes() const { return statementBytes_; }
  void SetStatementBytes(long long bytes) { statementBytes_ = bytes > 0 ? bytes : 0; }
  double StatementSeconds() const { return static_cast<double>(statementMilliseconds_) / 1000; }
  void SetStatementSeconds(double seconds) {
    statementMilliseconds_ = seconds > 0 ? static_cast<long long>(seconds * 1000 + 0.5) : 0;
  }
  // What the objects decoded from one request may take in memory, counted
  // at their real cost before each is made (a packet of 32 KB may claim
  // millions of empty list entries). A request past it is refused as
  // damaged. Set before Connected.
  static constexpr long long kDefaultRequestMemory = 64LL << 20;
  long long RequestMemory() const { return requestMemory_; }
  void SetRequestMemory(long long bytes) { requestMemory_ = bytes > 0 ? bytes : kDefaultRequestMemory; }
  // The most queries one session may hold open; past it SqlQuery and
  // SqlJoin are refused with the reason (0: no limit). Safe to change while
  // serving.
  static constexpr int kDefaultMaxOpenQueries = 1000;
  int MaxOpenQueries() const { return maxOpenQueries_; }
  void SetMaxOpenQueries(int n) { maxOpenQueries_ = n > 0 ? n : 0; }
  // The folder inside which remote sessions may name server files; empty
  // (the default) lets them name none.
  const vcl::AnsiString& DataFolder() const { return dataFolder_; }
  void SetDataFolder(const vcl::AnsiString& folder) { dataFolder_ = folder; }

  // true: a new socket server and thread, listening on Host:Port, the
  // thread running, the archive's data and structure changes forwarded to
  // every client, serving. false: every peer's login ended and its thread
  // stopped, not serving, the socket closed. A call made while another runs
  // returns at once.
  void SetConnected(bool value) override;
  // Closes the previous server, makes a clsOrvanteServer and its accepting
  // thread (suspended); false when the socket server cannot be made.
  bool CreateSocketServer() override;
  // Evaluates the request in packet as one made through no connection (so
  // only Login is answered); true when packet holds the reply.
  bool EvaluatePacket(clsTcpPacket* packet) override;
  // Evaluates the request in packet for connection (null: none). Called
  // under the lock. decoded, when given, holds the request's parameters
  // read beforehand by DecodeRequest.
  bool EvaluateRequest(clsOrvanteConnection* connection, clsTcpPacket* packet,
                       clsDecodedRequest* decoded = nullptr);
  // Without the lock: reads the parameters of a logged-in connection's
  // request, so that the server lock is held only while it runs (and the
  // decoded objects go after the lock is left). Nothing for a login or a
  // code with no operation. The packet is rewound.
  clsDecodedRequest DecodeRequest(clsOrvanteConnection* connection, clsTcpPacket* packet);
  // Evaluates a login that came on connection. Called without the lock: it
  // takes it only to read the user's hash and to open the session, and
  // checks the password between the two, paced by the login gate.
  bool EvaluateLogin(clsOrvanteConnection* connection, clsTcpPacket* packet);
  // Ends the archive login of peer ("*": every remote login), then stops the
  // peer's client thread. True.
  bool Disconnect(const clsString& peer) override;
  // The hook of command 2: 0, both lists unchanged.
  virtual int VirtualFunction(qarnbase::clsIntegers& values, qarnbase::clsStrings& texts);

  // Closes the queries of connection's session, kEndChunk at a time under
  // the lock, so that requests of others are served in between; called
  // without the lock on the connection's own thread once it ended. The
  // session itself ends when the server reaps the connection.
  void EndSession(clsOrvanteConnection* connection);
  static constexpr int kEndChunk = 64;

  // Counts a reply's bytes once it left; under the lock.
  void ReplySent(long long bytes);

 private:
  class clsRelay;
  // Under the lock, after a login that gave session (-1: refused): binds the
  // session to connection (null: none) in place of any it had, and writes
  // the reply into packet. True.
  bool ReplyLogin(clsOrvanteConnection* connection, clsTcpPacket* packet, int session);
  // Whether path, as the engine would open it, lies inside DataFolder.
  bool InsideDataFolder(const clsString& path) const;
  friend struct clsRequestGuard;

  TOrvanteArchive* archive_ = nullptr;
  std::atomic<bool> serving_{false};
  int state_ = 0;
  vcl::AnsiString dataFolder_;
  std::atomic<long long> statementRows_{kDefaultStatementRows};
  std::atomic<long long> statementBytes_{kDefaultStatementBytes};
  std::atomic<long long> statementMilliseconds_{static_cast<long long>(kDefaultStatementSeconds * 1000)};
  std::unique_ptr<clsRelay> relay_;
  int loginTimeoutMs_ = kDefaultLoginTimeout;
  clsStrangerLimits strangers_{kDefaultMaxStrangersPerAddress, kDefaultMaxStrangers};
  long long requestMemory_ = kDefaultRequestMemory;
  std::atomic<int> maxOpenQueries_{kDefaultMaxOpenQueries};
  clsLoginGate gate_;
};

}  // namespace qsockets
