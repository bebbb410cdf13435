// TOrvanteServer: serves one archive component to remote clients over TCP.
// Each request of the remote command set (archive_commands.h) is evaluated
// by EvaluatePacket under the server lock, one at a time whatever the
// number of connections, and answered on the same packet. A logged-in
// connection's request has its parameters read before the lock is taken
// (DecodeRequest), and freed after it is left.
//
// What a peer may take is bounded in one place, clsServerLimits, read from
// the settings once (TOrvoVornel) and read by every check from there: what
// one request may decode and run, what one session may hold, what strangers
// may take together, and what the served archive may write to disk. A batch
// of a result's rows (SqlGetRows) counts against the request's statement
// bounds and also ends at the engine's kRowsBatchBytes.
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
//   import and export, sheet import) only inside DataFolder, reached
//   without following links and never one of the server's own, and cannot link
//   ODBC sources, store archive-wide options or switch on the engine's
//   debug log (which would take every session's statements).
// - What the server sends never holds the password of an ODBC link
//   (ZSYSODBC) or the hash of a login user (ZSYSUSERS): such values are
//   blanked, and whole-result exports of them are refused. An argument
//   that names either table, in any letter case or parted by quotes and
//   operators, refuses the request whole, and nothing of it runs, when its
//   role in the operations table is a statement, formula, search, value
//   written into rows, link definition, result name, table name or table
//   description: every check on an argument follows from its role there.
// A request that is refused gets a reply of status kReplyRefused and the
// reason, which the server's log also records ("refused", the peer, the
// reason); nothing of it runs. So does a request whose reply would pass
// ReplyBuffer, the bound of all replies being written together, one whose
// objects would pass RequestMemory, and a connection that no thread could
// be made for (before it is closed). Every request is answered: one whose
// code names no remote operation, that comes before a login, that cannot
// be read, or that fails is refused with its reason too (logged once per
// connection, so that a peer repeating it cannot fill the log), and so is
// one whose reply would pass the largest packet: a reply is charged to
// ReplyBuffer and to its request's statement budget as it grows, and given
// up as soon as it passes either.
//
// The served archive is not owned: stop the server (or clear the property)
// before the archive goes. The component lives on the GUI thread; requests
// are evaluated on the connections' threads.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QarnBase/strings.h"
#include "remote/login_gate.h"
#include "remote/qarn_tcp_server.h"
#include "remote/server_limits.h"
#include "remote/stranger_limits.h"
#include "remote/transfer_limit.h"

class TOrvanteArchive;
namespace orvante {
class clsArchivio;
class clsLoginUsers;
}  // namespace orvante

namespace qsockets {

class TOrvanteServer;
struct clsRequestGuard;

// The bytes the requests of a server's connections hold while they are
// received and read, and the bound they are held to (RequestBuffer, read
// at every step). Shared with the connections, which may outlive the server.
struct clsRequestBudget {
  clsTransferBudget held;
  std::atomic<long long> limit{0};
};

// A request whose parameters have been read into objects of their own, ready
// to run on the served archive.
class clsPreparedRequest {
 public:
  virtual ~clsPreparedRequest() = default;
  // Without the lock: whether its text names a table that remote sessions
  // may not reach; the reason of the refusal, or null. Run then does not
  // look again.
  virtual const char* ScreenNames() = 0;
  // Under the server lock: screens, runs the operation and writes the reply
  // into p.
  virtual void Run(clsRequestGuard& guard, clsTcpPacket& p) = 0;
  // Whether it only reads the archive: a select through the single-value
  // queries (not stored) or opening a result, and the steps through a
  // result the session opened (its counts, field names, rows, close). Such a request may run while another's
  // long statement stands aside, and writes nothing then; every other waits until it has ended (a turn at
  // most, then is refused unrun).
  virtual bool ReadsOnly() const = 0;
};

// A request read before the server lock is taken: its parameters, or the
// damage met reading them.
struct clsDecodedRequest {
  std::unique_ptr<clsPreparedRequest> call;
  bool damaged = false;
  // Whether it may run while another request's long statement stands aside
  // (clsPreparedRequest::ReadsOnly, the ping of Connected, and what a
  // connection not logged in asks, which runs nothing).
  bool readsOnly = false;
  // The check that the archive is connected, which a client makes right
  // after its login: answered without the lock (TOrvanteServer::
  // ReplyConnected).
  bool connectedCheck = false;
  // Set when reading it would pass a bound: the request is refused with
  // this reason, and nothing of it runs.
  const char* refused = nullptr;
  // Why it could not be read (damaged): its sender is told.
  std::string damage;
  // In place of refused, a reason made for this request.
  std::string refusedText;
  // Its command code and its size as it arrived, kept once its payload is
  // dropped (-1 and 0 while it is still in the packet).
  int code = -1;
  long long wireSize = 0;
};

// One accepted connection of an archive server: the session its login
// opened. Read by its own client thread only; the session is written under
// the server lock by the evaluation of that thread's requests.
class clsOrvanteConnection : public clsSocketClient {
 public:
  clsOrvanteConnection(clsSocket* owner, int handle);
  ~clsOrvanteConnection() override;
  // Until its login, a connection takes only small packets.
  int PacketLimit() override;
  // What one request may decode to: the owner's RequestMemory once logged
  // in, a small multiple of the login packet limit before.
  long long DecodeLimit() override;
  // Holds what the request being received takes against the owner's
  // RequestBuffer (0: gives back all the request held, its statements' too).
  bool HoldReceipt(long long bytes) override;
  // Holds, beside the request, what its statements have made so far
  // against the same RequestBuffer: a request's memory is its objects and
  // its statements' work alike, and one bound holds them all. Empty when
  // held; else why not: the others' requests hold the room ("send it again
  // later"), or the request with its statements would pass the bound alone,
  // which names the bound and the largest request of its kind that fits.
  std::string HoldStatements(long long bytes);
  // The size of the request being run, as it arrived unpacked.
  void SetRequestBytes(long long bytes) { requestBytes_ = bytes; }
  // The bounds the connection holds to, taken when it was made.
  void SetLimits(const clsServerLimits& limits) {
    loginPacketBytes_ = limits.LoginPacketBytes;
    requestMemory_ = limits.RequestMemory;
  }

  bool LoggedIn() const { return loggedIn_.load(); }
  int Session() const { return session_; }
  void SetSession(int session) {
    session_ = session;
    loggedIn_ = session >= 0;
  }
  // Whether its own thread, at its end, ended its session (EndSession).
  bool SessionEnded() const { return sessionEnded_.load(); }
  void SetSessionEnded(bool ended) { sessionEnded_ = ended; }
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
  // True the first time it is asked: a connection's requests that name no
  // operation, cannot be read or fail are logged once.
  bool FirstUnserved() { return !unservedLogged_.exchange(true); }

 private:
  std::atomic<bool> loggedIn_{false};
  std::atomic<bool> expired_{false};
  std::atomic<bool> loggingIn_{false};
  std::atomic<bool> sessionEnded_{false};
  std::atomic<bool> unservedLogged_{false};
  int session_ = -1;
  // The bytes its reply being written holds against the server's
  // ReplyBuffer, given back once the reply went (or failed to) and when
  // the connection goes.
  friend class TOrvanteServer;
  friend class clsOrvanteServer;
  std::shared_ptr<clsTransferBudget> replies_;
  long long replyHeld_ = 0;
  // Alike, what the request being received and read holds against the
  // server's RequestBuffer, given back once it was evaluated.
  std::shared_ptr<clsRequestBudget> requests_;
  long long requestHeld_ = 0;
  // The parts of requestHeld_: the request's receipt, its statements' work.
  long long receiptHeld_ = 0;
  long long statementsHeld_ = 0;
  long long requestBytes_ = 0;
  int loginPacketBytes_ = clsServerLimits{}.LoginPacketBytes;
  long long requestMemory_ = clsServerLimits{}.RequestMemory;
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
  // After a reply's send, whether it left or not: gives back what it held
  // of the ReplyBuffer, and counts the bytes that left.
  void OnPacketSent(clsSocket* connection, clsTcpPacket* packet) override;
  // Under the component's lock (alone): the component's Disconnect(peer),
  // then the client socket goes. A connection whose session has ended, or
  // that never had one (SessionEnded), goes without the lock.
  void RemoveClient(const clsString& peer) override;
  // Whether the connection filed under peer needs no session ended: its
  // own thread ended it, or it never logged in.
  bool SessionEnded(const clsString& peer);
  clsSocketClient* CreateClient(int handle) override;
  // RemoveClient with the socket's peer text; true.
  bool OnClientClosed(clsSocket* socket) override;
  // The owner's EndSession, on the connection's own thread.
  void OnConnectionEnded(clsSocket* connection) override;
  // Refuses a connection from an address that already holds the owner's
  // MaxStrangersPerAddress connections without a login, and any connection
  // while MaxStrangers connections without a login are open.
  bool Admit(const sockaddr_in& peer) override;
  // Answers the login the turned-away peer is about to send with a refusal
  // and its reason, logged (without the server lock), then closes handle.
  void TurnAway(int handle, const sockaddr_in& peer, const char* why) override;
  // Alike for a connection that stayed past LoginTimeout or was displaced:
  // marked expired, told why (unless its thread is writing to it), logged,
  // and shut down.
  void TurnAway(clsOrvanteConnection& connection, const char* why);
  // A connection displaced or timed out (expired) is leaving.
  bool Leaving(clsSocketClient* client) override;
  // Drops the connections that did not log in within the owner's
  // LoginTimeout.
  int SweepOverdue() override;
  // Answers the peer's first request before it is asked: a refusal saying
  // that the server could not take the connection now.
  void Unserved(clsSocketClient* client) override;
  // Closes the connection whose reply holds the most of the ReplyBuffer
  // (its thread, stuck writing to a peer that does not read, then lets it
  // go); false when none holds any.
  bool CloseLargestReply();
  // Closes the connections whose replies have been written for a second
  // or more at less than bytesPerSecond on average: peers too slow to be
  // waited for when a reply needs their room. The number closed.
  int CloseSlowReplies(int bytesPerSecond);
  static constexpr int kSlowReplyGraceMs = 1000;

 private:
  TOrvanteServer* owner_;
};

class TOrvanteServer : public TQarnTcpServer {
 public:
  // Packets a connection may send before its login (64 KB).
  static constexpr int kLoginPacketLimit = clsServerLimits{}.LoginPacketBytes;

  // Every bound, as one structure (see clsServerLimits). Limits reads them,
  // SetLimits sets them all; each takes effect for what starts after it
  // (a connection keeps the request and stranger bounds it was made with;
  // MaxClients, IdleTimeout, PacketDeadline and NotifyQueueLimit apply from
  // the next accept, wait or notice of every connection). Safe to call
  // while serving, from any thread.
  clsServerLimits Limits() const;
  void SetLimits(const clsServerLimits& limits);
  // Sets one bound, clamped as its row of kServerLimits says.
  template <class T, class V>
  void SetLimit(T clsServerLimits::*field, V value) {
    ChangeLimits([field, value](clsServerLimits& l) { l.*field = static_cast<T>(value); });
  }

  // Single bounds, for settings made one at a time.
  static constexpr int kDefaultLoginTimeout = clsServerLimits{}.LoginTimeout;
  static constexpr int kDefaultMaxStrangersPerAddress = clsServerLimits{}.MaxStrangersPerAddress;
  static constexpr int kDefaultMaxStrangers = clsServerLimits{}.MaxStrangers;
  int MaxStrangers() const { return Limits().MaxStrangers; }
  void SetMaxStrangers(int n) { SetLimit(&clsServerLimits::MaxStrangers, n); }
  int LoginTimeout() const { return Limits().LoginTimeout; }
  void SetLoginTimeout(int milliseconds) { SetLimit(&clsServerLimits::LoginTimeout, milliseconds); }
  int MaxStrangersPerAddress() const { return Limits().MaxStrangersPerAddress; }
  void SetMaxStrangersPerAddress(int n) { SetLimit(&clsServerLimits::MaxStrangersPerAddress, n); }
  int LoginCheckLimit() const { return gate_.CheckLimit(); }
  void SetLoginCheckLimit(int n) { SetLimit(&clsServerLimits::LoginCheckLimit, n); }
  int LoginFailureDelay() const { return gate_.FailureDelay(); }
  void SetLoginFailureDelay(int milliseconds) { SetLimit(&clsServerLimits::LoginFailureDelay, milliseconds); }
  // How suspect a login from peer is (clsLoginGate::Standing): the
  // strangers' admission closes the most suspect first.
  long long LoginStanding(const sockaddr_in& peer);
  // Counts a stranger from peer closed without a login (displaced, or past
  // LoginTimeout) against its network (clsLoginGate::Abandoned).
  void LoginAbandoned(const sockaddr_in& peer);
  // The logins waiting for a free password check.
  int LoginsWaiting() const { return gate_.Waiting(); }
  // A seam for tests: hook runs on a login's thread just before its
  // password check, without the server's lock (clsLoginGate::SetCheckHook).
  void SetLoginCheckHook(std::function<void()> hook) { gate_.SetCheckHook(std::move(hook)); }

  explicit TOrvanteServer(vcl::TComponent* owner);
  ~TOrvanteServer() override;

  TOrvanteArchive* GetOrvanteArchive() const { return archive_; }
  // Stores the pointer when it differs; nothing else.
  void SetOrvanteArchive(TOrvanteArchive* archive);
  // Always 0.
  int GetState() const { return state_; }
  // What the statements of one remote request may make and take before
  // they fail (the request then answers as on any failed statement, and the
  // engine log says which limit was passed). 0 is no limit.
  static constexpr long long kDefaultStatementRows = clsServerLimits{}.StatementRows;
  static constexpr long long kDefaultStatementBytes = clsServerLimits{}.StatementBytes;
  static constexpr double kDefaultStatementSeconds =
      static_cast<double>(clsServerLimits{}.StatementMilliseconds) / 1000;
  long long StatementRows() const { return Limits().StatementRows; }
  void SetStatementRows(long long rows) { SetLimit(&clsServerLimits::StatementRows, rows); }
  long long StatementBytes() const { return Limits().StatementBytes; }
  void SetStatementBytes(long long bytes) { SetLimit(&clsServerLimits::StatementBytes, bytes); }
  double StatementSeconds() const { return static_cast<double>(Limits().StatementMilliseconds) / 1000; }
  void SetStatementSeconds(double seconds) {
    ChangeLimits([seconds](clsServerLimits& l) {
      l.StatementMilliseconds = seconds > 0 ? static_cast<long long>(seconds * 1000 + 0.5) : 0;
    });
  }
  static constexpr long long kDefaultRequestMemory = clsServerLimits{}.RequestMemory;
  long long RequestMemory() const { return Limits().RequestMemory; }
  void SetRequestMemory(long long bytes) { SetLimit(&clsServerLimits::RequestMemory, bytes); }
  static constexpr int kDefaultMaxOpenQueries = clsServerLimits{}.MaxOpenQueries;
  int MaxOpenQueries() const { return Limits().MaxOpenQueries; }
  void SetMaxOpenQueries(int n) { SetLimit(&clsServerLimits::MaxOpenQueries, n); }
  static constexpr int kDefaultMaxOpenQueriesTotal = clsServerLimits{}.MaxOpenQueriesTotal;
  int MaxOpenQueriesTotal() const { return Limits().MaxOpenQueriesTotal; }
  void SetMaxOpenQueriesTotal(int n) { SetLimit(&clsServerLimits::MaxOpenQueriesTotal, n); }
  static constexpr int kDefaultSaveInterval = clsServerLimits{}.SaveInterval;
  int SaveInterval() const { return Limits().SaveInterval; }
  void SetSaveInterval(int milliseconds) { SetLimit(&clsServerLimits::SaveInterval, milliseconds); }
  // The clock (ms) of the statements' budgets alone, their
  // StatementMilliseconds and their turns, ahead of the server's clock
  // (SetClock), which the lock's waits and the logins read as well: a test
  // can stop a statement at a step of its own without stopping the rest.
  // Set it before the server serves.
  void SetStatementClock(std::function<long long()> clock) { statementClock_ = std::move(clock); }
  static constexpr long long kDefaultDataFolderQuota = clsServerLimits{}.DataFolderQuota;
  static constexpr int kDefaultDataFolderFiles = clsServerLimits{}.DataFolderFiles;
  long long DataFolderQuota() const { return Limits().DataFolderQuota; }
  int DataFolderFiles() const { return Limits().DataFolderFiles; }
  void SetDataFolderQuota(long long bytes, int files) {
    ChangeLimits([bytes, files](clsServerLimits& l) {
      l.DataFolderQuota = bytes;
      l.DataFolderFiles = files;
    });
  }
  static constexpr long long kDefaultQueryMemory = clsServerLimits{}.QueryMemory;
  long long QueryMemory() const { return Limits().QueryMemory; }
  void SetQueryMemory(long long bytes) { SetLimit(&clsServerLimits::QueryMemory, bytes); }
  // The folder inside which remote sessions may name server files; empty
  // (the default) lets them name none. A session's file is opened beneath
  // it without following any link (clsDataFolderFile), and is never one of
  // the server's own files or in their folders (OwnFiles).
  const vcl::AnsiString& DataFolder() const { return dataFolder_; }
  void SetDataFolder(const vcl::AnsiString& folder) { dataFolder_ = folder; }
  // The server's own files (OS paths) no remote session may reach, nor any
  // file in their folders: the served archive (its copies, ledger,
  // temporaries and claim lie beside it), the log and the packet log; and
  // its own folders: the archive's blobs. A derived server adds its own.
  virtual void OwnFiles(std::vector<std::string>& files, std::vector<std::string>& folders) const;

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
  // checks the password against the hash the login users read last give
  // (LoginUsers), paced by the login gate, and takes the lock once, before
  // the requests waiting for it, to open the session. Only when the users
  // have changed since they were read is the lock taken again: they are read
  // anew and the password checked against them.
  bool EvaluateLogin(clsOrvanteConnection* connection, clsTcpPacket* packet);
  // The login users as last read under the lock; read first when none were.
  std::shared_ptr<const orvante::clsLoginUsers> LoginUsers();
  // Ends the archive login of peer, then stops the peer's client thread.
  // "*" stops every client thread first (the requests they left waiting for
  // the lock then do not run), then ends every remote login. True.
  bool Disconnect(const clsString& peer) override;
  // Ends the statement a request is running at its next count, as a passed
  // budget does, and every statement after it until serving stops: a stop
  // then waits for no long statement. Only an atomic store, so that a
  // signal handler may call it; switching serving off clears it again.
  void StopStatements() { stopStatements_.store(true); }
  // The hook of command 2: 0, both lists unchanged.
  virtual int VirtualFunction(qarnbase::clsIntegers& values, qarnbase::clsStrings& texts);

  // Closes the queries of connection's session, kEndChunk at a time under
  // the lock (alone), so that requests of others are served in between,
  // then ends the session; called without the lock on the connection's own
  // thread once it ended, so that the reap of the connection does not wait
  // for the lock.
  void EndSession(clsOrvanteConnection* connection);
  static constexpr int kEndChunk = 64;

  // Counts a reply's bytes once it left; from any thread.
  void ReplySent(long long bytes);
  // Counts and logs a refused request of connection (null: none) and puts
  // its refusal, with the reason, in packet; under the lock. oncePerPeer:
  // logged only for the connection's first such request. Whether it was
  // logged.
  bool PackRefusal(clsOrvanteConnection* connection, clsTcpPacket& packet, const char* reason,
                   bool oncePerPeer = false);
  // Alike without the lock, for peer: the log line, unless log is false,
  // is kept for the next write under the lock (LogLater).
  void PackRefusalLater(const clsString& peer, clsTcpPacket& packet, const char* reason, bool log = true);
  // The served archive's own bounds, from limits.
  void ApplyEngineLimits(orvante::clsArchivio& engine, const clsServerLimits& limits);
  // Without the lock, once the reply of connection's request is in packet
  // and before it is written: the one place a reply's bytes are taken
  // against ReplyBuffer. A reply that does not fit, once the replies of
  // peers slower than SendMinRate made what room they could, is dropped
  // for the refusal reply; false when even that does not fit (the request then
  // gets no reply, and the connection whose reply holds the most is closed).
  bool KeepReply(clsOrvanteConnection& connection, clsTcpPacket& packet);
  // How long a reply waits for the room that closing slow peers makes;
  // while it is built, under the lock, less.
  static constexpr int kMakeRoomMs = 500;
  static constexpr int kMakeRoomUnderLockMs = 100;
  // What the replies being written hold together now, and the most they
  // held at once since the server was made.
  long long RepliesHeld() const { return replies_->Held(); }
  long long RepliesPeak() const { return replies_->Peak(); }
  // What the requests being received and read hold together now, and the
  // most they held at once.
  long long RequestsHeld() const { return requests_->held.Held(); }
  long long RequestsPeak() const { return requests_->held.Peak(); }
  static constexpr long long kDefaultRequestBuffer = clsServerLimits{}.RequestBuffer;
  long long RequestBuffer() const { return Limits().RequestBuffer; }
  void SetRequestBuffer(long long bytes) { SetLimit(&clsServerLimits::RequestBuffer, bytes); }
  static constexpr long long kDefaultReplyBuffer = clsServerLimits{}.ReplyBuffer;
  long long ReplyBuffer() const { return Limits().ReplyBuffer; }
  void SetReplyBuffer(long long bytes) { SetLimit(&clsServerLimits::ReplyBuffer, bytes); }

 private:
  class clsRelay;
  class clsReplyCharge;
  // Under the lock, as the reply of connection's request grows to capacity
  // bytes holding payload: takes it against ReplyBuffer (limit), and counts
  // it against the request's statement budget when budgeted. Throws the
  // refusal when either is passed.
  void ChargeReply(clsOrvanteConnection& connection, long long capacity, long long payload, long long limit,
                   bool budgeted);
  // Under the lock, after a login that gave session (-1: refused): binds the
  // session to connection (null: none) in place of any it had, and writes
  // the reply into packet. True.
  bool ReplyLogin(clsOrvanteConnection* connection, clsTcpPacket* packet, int session);
  // Writes the reply to the check that the archive is connected into
  // packet: the archive's own state, which it keeps for readers without
  // the lock wherever it opens or closes (a swap, a reload, a switch of the
  // server alike). It reads no table, so a client's check right after its
  // login is answered without the lock: a login beside a long statement
  // waits for one of its turns, not two. True.
  bool ReplyConnected(clsTcpPacket& packet);
  // Changes some bounds: change(limits) on a copy, then sets them all, as
  // one step against every other change (two settings made at once from
  // two threads both hold).
  template <class F>
  void ChangeLimits(F change) {
    {
      std::lock_guard<std::mutex> hold(changing_);
      clsServerLimits limits = Limits();
      change(limits);
      ApplyLimits(limits);
    }
    FollowLimits();
  }
  // Stores limits; under changing_.
  void ApplyLimits(const clsServerLimits& limits);
  // The served archive's bounds from the present limits, under the server
  // lock.
  void FollowLimits();
  // Whether the data folder holds less than bytes and fewer than files
  // files (0: no bound), its subfolders included; counted only as far as
  // needed.
  bool DataFolderHasRoom(long long bytes, int files) const;
  // The clock a statement budget reads (ms): none (the budget's own steady
  // clock) unless the server's clock was set, so that a test that moves
  // the server's time moves the budgets' and the lock's waits alike.
  std::function<long long()> BudgetClock() const;
  // Under the lock: when the last remote write of the whole archive ended
  // and how long it took (SaveInterval).
  std::chrono::steady_clock::time_point lastWriteEnd_{};
  std::chrono::steady_clock::duration lastWriteTook_{};
  std::function<long long()> statementClock_;
  friend struct clsRequestGuard;
  friend class clsOrvanteServer;

  TOrvanteArchive* archive_ = nullptr;
  std::atomic<bool> serving_{false};
  std::atomic<bool> stopStatements_{false};
  int state_ = 0;
  vcl::AnsiString dataFolder_;
  std::unique_ptr<clsRelay> relay_;
  // The server's own bounds; those its base keeps (clients, idle time,
  // packet deadline, notices, log) are read from it.
  mutable std::mutex limitsMutex_;
  // Serialises the changes of the bounds (SetLimits, ChangeLimits): each
  // reads, changes and writes the bounds of three places.
  std::mutex changing_;
  clsServerLimits limits_;
  clsLoginGate gate_;
  // The archive's login users, read under the lock and replaced when a
  // login finds them changed; the password checks look them up without it.
  std::mutex loginUsersMutex_;
  std::shared_ptr<const orvante::clsLoginUsers> loginUsers_;
  // Shared with the connections, which give back what they hold when they
  // go, even after the server.
  std::shared_ptr<clsTransferBudget> replies_ = std::make_shared<clsTransferBudget>();
  std::shared_ptr<clsRequestBudget> requests_ = std::make_shared<clsRequestBudget>();
};

}  // namespace qsockets
