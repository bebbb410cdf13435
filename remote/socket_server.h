// The two refinements of clsSocket: a client socket with a worker thread of
// its own, and the listening socket of a TCP server that keeps the client
// sockets it accepted, filed under their peer text.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "QarnBase/collection.h"
#include "QarnBase/strings.h"
#include "QarnBase/thread.h"
#include "remote/live_bounds.h"
#include "remote/socket.h"

namespace qsockets {

// A socket with a worker that hands queued texts, or else whatever arrived
// on the connection, to OnData; it sleeps 1 ms (or until stopped) after a
// round that handled nothing.
//
// A connection that a server serves with a packet-reading thread (the server
// threads) must not be read by this worker as well: such a client says so
// with ServedByPacketThread, and then its worker is never started.
class clsSocketClient : public clsSocket, public qarnbase::clsThread {
 public:
  clsSocketClient(clsSocket* owner, int handle);
  // Empties the queue, stops and joins the worker, then closes.
  ~clsSocketClient() override;

  // The worker's body: Poll until asked to stop. Returns true; an exception
  // ends the loop and returns false.
  virtual bool Execute();
  // False here; descendants consume posted texts and received data.
  virtual bool OnData(const clsString& data);
  // One round: the first queued text, or else what can be read right now.
  // OnData's result for a non-empty text, otherwise false.
  virtual bool Poll();
  // Appends a copy of text to the queue; true.
  virtual bool Enqueue(const clsString& text);
  // Deletes every queued text; true.
  virtual bool ClearQueue();
  // Starts the worker (the accept step calls this). True when it runs, or
  // when this client has no worker to run.
  virtual bool StartWorker();

  // True when the connection is read by a packet-serving thread: then the
  // worker is not started, since two readers would tear the packets apart.
  bool ServedByPacketThread() const { return servedByPacketThread_; }
  void SetServedByPacketThread(bool served) { servedByPacketThread_ = served; }

  // Notifications of a connection served by a packet thread. Only that
  // thread writes to the connection, between requests, so a peer that never
  // reads stalls nobody but its own thread. PostNotice queues one without
  // waiting (any thread); false when limit of them are held already, and
  // the caller then closes the connection. Held counts the waiting ones and
  // the ones taken and not yet sent.
  bool PostNotice(int message, const clsString& text, int limit);
  // Takes every waiting notification, oldest first (the serving thread);
  // each stays held until NoticeSent.
  std::vector<std::pair<int, clsString>> TakeNotices();
  // One notification taken has left (or was dropped).
  void NoticeSent();
  // Readable while notifications wait: the serving thread polls it beside
  // the connection. -1 when it could not be made (notices are then sent
  // after the next request or wait slice).
  int NoticeHandle() const { return noticeFd_; }

  bool IsBusy() const { return busy_.load(); }
  // The socket's name (host:port); the thread's name is clsThread::GetName.
  using clsSocket::GetName;

  // clsThread: the thread body is Execute; posting a message is Enqueue.
  bool Run() override { return Execute(); }
  bool PostMessage(const clsString& text) override { return Enqueue(text); }

 private:
  std::atomic<bool> busy_{false};
  qarnbase::clsProtectedStrings queue_;
  bool servedByPacketThread_ = false;
  std::mutex noticeLock_;  // guards notices_
  std::deque<std::pair<int, clsString>> notices_;
  size_t noticesTaken_ = 0;  // taken and not yet sent; guarded by noticeLock_
  int noticeFd_ = -1;
};

// The listening socket of a TCP server. Accept is one step of the server
// thread's loop; the bookkeeping runs under the client lock, which is taken
// after the server component's lock where both are needed.
class clsSocketServer : public clsSocket {
 public:
  explicit clsSocketServer(int handle = -1);
  ~clsSocketServer() override;

  // In the place of Connect: Listen with the same arguments.
  bool Connect(const clsString& host, int port, bool blocking, const clsString& logFile,
               clsSocketFilterContext* filterContext) override;
  // In the place of Close: CloseAll.
  bool Close() override;

  // Writes "# connecting to host:port" (+ " (not encrypted)" on port 443,
  // where a reader might expect encryption, + " blocking" when the socket is
  // already blocking), opens the handle and the binary log, then
  // BindListen. The filter context is not used.
  virtual bool Listen(const clsString& host, int port, bool blocking, const clsString& logFile,
                      clsSocketFilterContext* filterContext);
  // Stops and joins every client's worker, closes the log, deletes every
  // client socket, closes the listening handle. The caller stops the threads
  // that serve the clients first.
  virtual bool CloseAll();
  // Deletes the client filed under peer. The caller makes sure no thread
  // serves it any more.
  virtual void RemoveClient(const clsString& peer);
  // The client socket for an accepted handle, owned by this server; null
  // refuses the connection. No default: every concrete server decides.
  virtual clsSocketClient* CreateClient(int handle) = 0;
  // bind (with SO_REUSEADDR) and listen. An empty host listens on every
  // address, or on loopback alone when LoopbackOnly is set. A failure closes
  // the server.
  virtual bool BindListen();
  // Told of a client that is no longer connected; false here. True: it
  // took the client off the list itself, and RemoveClient is not asked.
  virtual bool OnClientClosed(clsSocket* client);
  // Whether a connection from peer is taken, asked under the client lock
  // before CreateClient; true here. A refused connection is closed at once.
  virtual bool Admit(const sockaddr_in& peer);
  // Takes a connection the accept step turned away (past MaxClients, or
  // not admitted), before it is closed: a server whose protocol can say so
  // tells the peer why, and logs it. Closes handle; nothing more here.
  virtual void TurnAway(int handle, const sockaddr_in& peer, const char* why);
  static constexpr const char* kServerFull =
      "the server serves as many connections as it may (MaxClients): try again later";
  static constexpr const char* kNotAdmitted =
      "too many connections from this address, or from all, wait to log in (MaxStrangersPerAddress, "
      "MaxStrangers): try again later";
  // Whether a client is on its way out (told to close, its thread not yet
  // ended): it holds no slot of MaxClients, so that a connection that took
  // its place is not refused for it. False here.
  virtual bool Leaving(clsSocketClient* client);
  // Told of an accepted client that no thread could be made to serve (it
  // is closed and removed afterwards): a server whose protocol can say so
  // tells the peer why. Nothing here.
  virtual void Unserved(clsSocketClient* client);
  // Closes (interrupts) the clients that stayed longer than they may, and
  // says in how many ms the next one will be due; -1 when none waits. The
  // accepting thread calls it between its waits. Nothing here.
  virtual int SweepOverdue();

  // One accept step: a pending connection becomes a client socket, filed
  // under its peer text; null when none is pending, when the connection
  // limit is reached, when Admit or CreateClient refuses, or when the
  // process is out of handles (TakeAcceptStalled then says so).
  clsSocketClient* Accept();
  int GetClientCount();
  // No lock: for a caller that holds the client lock (LockClients).
  clsSocket* GetClient(int index);
  // The client filed under peer, or null; no lock, as GetClient.
  clsSocketClient* FindClient(const clsString& peer);
  // Returns and clears the changed flag.
  bool TakeChanged();
  // Whether an accept failed for want of handles since the last call (the
  // accepting loop then rests a moment instead of spinning on the pending
  // connection).
  bool TakeAcceptStalled();
  // "peer+name" of every connected client; the count.
  int GetClientsList(qarnbase::clsStrings& list);
  // OnClientClosed for every client that is no longer connected; true.
  bool ReapClosedClients();

  // The client lock, for callers that walk the clients (GetClient).
  bool LockClients() { return clientLock_.Lock(); }
  void UnlockClients() { clientLock_.Unlock(); }

  // Settings. The most connections served at once (0: no limit); a further
  // connection is accepted and closed at once. Read at every accept.
  int GetMaxClients() const { return bounds_->maxClients.load(); }
  void SetMaxClients(int n) { bounds_->maxClients = clsLiveBounds::AtLeastZero(n); }
  // The bounds this server and the threads serving it read while they run;
  // a component shares its own, before the accepting thread starts, so that
  // what it sets applies at once.
  const std::shared_ptr<clsLiveBounds>& Bounds() const { return bounds_; }
  void ShareBounds(std::shared_ptr<clsLiveBounds> bounds) {
    if (bounds) bounds_ = std::move(bounds);
  }
  // An empty host listens on 127.0.0.1 only.
  bool GetLoopbackOnly() const { return loopbackOnly_; }
  void SetLoopbackOnly(bool on) { loopbackOnly_ = on; }
  bool IsSecurePort() const { return securePort_; }
  // The port actually bound (useful after listening on port 0).
  int GetBoundPort() const;

  clsSocketFilterContext* GetFilterContext() const { return filterContext_; }
  // Takes ownership.
  void SetFilterContext(clsSocketFilterContext* context);

 private:
  bool securePort_ = false;
  qarnbase::clsMutex clientLock_;
  qarnbase::clsCollection<clsSocketClient> clients_;
  clsSocketFilterContext* filterContext_ = nullptr;
  bool changed_ = false;
  std::shared_ptr<clsLiveBounds> bounds_ = std::make_shared<clsLiveBounds>();
  bool loopbackOnly_ = false;
  std::atomic<bool> acceptStalled_{false};
};

}  // namespace qsockets
