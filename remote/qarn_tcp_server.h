// TQarnTcpServer: the base of every TCP server component. It owns the
// accepting thread, publishes the traffic counters, writes a tab-separated
// log file under the server lock, and answers questions about its clients.
// A descendant makes its listening socket in CreateSocketServer (MakeSocket
// Server does the common part) and answers requests in EvaluatePacket.
//
// clsTcpServerSocket is the listening socket such a descendant can use: its
// connections are served by client threads, and every packet they receive
// is evaluated by the component under its lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QarnBase/strings.h"
#include "remote/qarn_tcp_base.h"
#include "remote/server_thread.h"
#include "remote/socket_server.h"

namespace qsockets {

class TQarnTcpServer : public TQarnTcpBase {
 public:
  explicit TQarnTcpServer(vcl::TComponent* owner);
  // Stops the threads (clients first), closes the listening socket.
  ~TQarnTcpServer() override;

  // Listening applies the settings below to the server socket and starts the
  // accepting thread; false stops every thread before the socket closes.
  void SetConnected(bool value) override;

  // Deletes the server thread, then the socket; true.
  virtual bool CloseSocketServer();
  // This class makes no server: CloseSocketServer() and false.
  virtual bool CreateSocketServer();
  // integer 2, integer message, text to every client; 0 without a thread.
  virtual int NotifyClients(int message, const clsString& text);
  // Under the lock, kicks and stops the client of peer; for "*" stops every
  // client at once, without the lock and without a kick. Always true.
  virtual bool Disconnect(const clsString& peer);
  // Whether peer is "*", the name Disconnect takes for every client.
  static bool EveryPeer(const clsString& peer) { return peer.Length() == 1 && peer[0] == '*'; }

  // Appends date and time, a tab, text and CR LF to LogFile under the lock;
  // nothing (and no lock) when LogFile is empty. Past LogLimit bytes the
  // log moves to "<LogFile>.1" (replacing an older one) and starts anew.
  void Log(vcl::AnsiString text);
  // A line for the log from a thread that must not wait for the server lock
  // (the accepting thread, which holds the client lock; a login refused
  // while a statement runs): kept with the time it was said, and written
  // ahead of the next Log, or by FlushLog. At most kLogLaterLimit lines
  // wait; the ones past it are counted, and the count is logged in their
  // place. From any thread.
  void LogLater(vcl::AnsiString text);
  static constexpr int kLogLaterLimit = 4096;
  // Under the lock (taken when the caller does not hold it): writes the
  // lines LogLater kept; nothing when none wait.
  void FlushLog();
  static constexpr long long kDefaultLogLimit = 64LL << 20;
  long long LogLimit() const { return logLimit_; }
  void SetLogLimit(long long bytes) { logLimit_ = bytes > 0 ? bytes : 0; }
  vcl::AnsiString GetLogFile() const { return logFile_; }
  void SetLogFile(vcl::AnsiString name) {
    if (!(name == logFile_)) logFile_ = name;
  }
  // Under the lock: reaps ended clients, then whether the clients changed.
  bool PopNewClients();
  // "peer+name" per connected client; 0 (list untouched) without a thread.
  int GetClientsList(qarnbase::clsStrings& list);
  // The status text of peer's client thread, or "".
  vcl::AnsiString StatusMessage(const clsString& peer);

  // Settings, each with a default that keeps one peer from taking the
  // server's threads or memory: the most clients served at once (0: no
  // limit), the idle time after which a silent client is dropped (ms, 0:
  // never), the time a request may take from its first byte to its last
  // (ms, 0: no limit), and whether an empty Host listens on loopback alone
  // (the default) instead of every address. A server meant for other
  // machines names the address to listen on, or "0.0.0.0" for all.
  static constexpr int kDefaultMaxClients = 256;
  static constexpr int kDefaultIdleTimeout = 10 * 60 * 1000;
  static constexpr int kDefaultPacketDeadline = 30 * 1000;
  // These four are the live bounds its threads read (clsLiveBounds): set
  // while serving, each applies from the next accept, wait or notice.
  int MaxClients() const { return bounds_->maxClients.load(); }
  void SetMaxClients(int n) { bounds_->maxClients = clsLiveBounds::AtLeastZero(n); }
  int IdleTimeout() const { return bounds_->idleTimeoutMs.load(); }
  void SetIdleTimeout(int milliseconds) { bounds_->idleTimeoutMs = clsLiveBounds::AtLeastZero(milliseconds); }
  int PacketDeadline() const { return bounds_->packetDeadlineMs.load(); }
  void SetPacketDeadline(int milliseconds) {
    bounds_->packetDeadlineMs = clsLiveBounds::AtLeastZero(milliseconds);
  }
  bool LoopbackOnly() const { return loopbackOnly_; }
  void SetLoopbackOnly(bool on) { loopbackOnly_ = on; }
  // The most notifications that may wait for one client (each client's own
  // thread sends them); a client with more waiting is not reading and is
  // dropped. 0: no limit.
  static constexpr int kDefaultNotifyQueueLimit = 256;
  int NotifyQueueLimit() const { return bounds_->notifyQueueLimit.load(); }
  void SetNotifyQueueLimit(int n) { bounds_->notifyQueueLimit = clsLiveBounds::AtLeastZero(n); }
  // The least a client must take of a reply, in bytes a second over each
  // wait slice (the idle time when shorter than 10 s); a client that reads
  // slower is dropped, so that it holds its reply's memory only so long
  // (0: no bound). 64 KB/s by default.
  static constexpr int kDefaultSendMinRate = 64 << 10;
  int SendMinRate() const { return bounds_->sendMinRate.load(); }
  void SetSendMinRate(int bytesPerSecond) {
    bounds_->sendMinRate = clsLiveBounds::AtLeastZero(bytesPerSecond);
  }

  TServerThread* ServerThread() const { return serverThread_; }
  // Called once a clock set with SetClock has moved on: what waits for a
  // time on it (the login deadlines' sweep, the lock's bounded waits)
  // looks again at once, rather than when the wait it began on the old time
  // ends.
  void ClockMoved() override {
    TQarnTcpBase::ClockMoved();
    if (serverThread_) serverThread_->Wake();
  }
  // The port the server listens on (after listening on port 0: the one the
  // system chose); 0 when not listening.
  int ListeningPort() const;

 protected:
  // The common part of CreateSocketServer: closes the previous server,
  // keeps server as the component's socket and makes its thread, suspended.
  bool MakeSocketServer(clsSocketServer* server);

 private:
  // Stops (or deletes, with destroy) the server thread and its clients'
  // threads with the server lock let go meanwhile.
  void StopThreads(bool destroy);

  // Writes the kept lines; under the lock.
  void WriteLaterLines();

  vcl::AnsiString logFile_;
  // The lines LogLater kept, each with its time, and those past the bound.
  std::mutex laterMutex_;
  std::vector<std::string> later_;
  long long laterDropped_ = 0;
  std::atomic<bool> laterWaiting_{false};
  TServerThread* serverThread_ = nullptr;
  // Shared with the listening socket and its threads.
  std::shared_ptr<clsLiveBounds> bounds_ = DefaultBounds();
  static std::shared_ptr<clsLiveBounds> DefaultBounds();
  bool loopbackOnly_ = true;
  std::atomic<long long> logLimit_{kDefaultLogLimit};
};

// A listening socket whose connections are read by client threads and
// whose packets the owning component evaluates under its server lock.
class clsTcpServerSocket : public clsSocketServer {
 public:
  explicit clsTcpServerSocket(TQarnTcpBase* component) : component_(component) {}
  // A client socket owned by this server, read by its client thread only.
  clsSocketClient* CreateClient(int handle) override;
  // component->EvaluatePacket under the component's lock.
  bool OnPacket(clsTcpPacket* packet) override;

 private:
  TQarnTcpBase* component_;
};

}  // namespace qsockets
