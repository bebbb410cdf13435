// TServerThread: the accepting thread of a TCP server. It waits on the
// listening socket, accepts each connection into a client socket, serves it
// with a TClientThread of its own, reaps the threads whose connections have
// ended (joining each before its socket goes), pushes notifications to every
// client, and answers the server component's questions about its clients.
//
// The idle time, packet deadline and notice queue limit its client threads
// keep are the listening socket's live bounds (clsSocketServer::Bounds),
// read where each is enforced.
//
// Waits are events, not sleeps: the thread sleeps in poll on the listening
// socket and a wake pipe, and a finishing client thread or a stop request
// wakes it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <vector>

#include "QarnBase/collection.h"
#include "QarnBase/mutex.h"
#include "QarnBase/strings.h"
#include "remote/base_thread.h"
#include "remote/client_thread.h"

namespace qsockets {

class clsSocketServer;

class TServerThread : public TBaseThread {
 public:
  // server: the listening socket (not owned).
  TServerThread(bool createSuspended, clsSocket* server);
  // Stops this thread and every client thread (all interrupted at once,
  // then joined), then closes the listening socket (CloseAll).
  ~TServerThread() override;

  // Queues integer 2, integer message, text for every client; each
  // connection's own thread sends it, one packet at a time. A connection
  // whose queue is full is closed. Never waits on a connection. 0 when the
  // socket is not a server socket, else 1.
  int NotifyClients(int message, const clsString& text);
  // Reaps ended clients, then whether the set of clients changed since the
  // last call. False when the socket is not a server socket.
  bool PopNewClients();
  // "peer+name" of each connected client; 0 and an empty list when the
  // socket is not a server socket.
  int GetClientsList(qarnbase::clsStrings& list);
  // Kicks and stops the client thread filed under peer; false when there is
  // none (or no server socket). The thread is reaped once it has ended.
  bool Disconnect(const clsString& peer);
  // Stops every client thread at once: each connection is shut down, with
  // no kick and no wait for any connection's send lock, so peers that do
  // not read hold up nobody. The threads are reaped once they have ended.
  // The number stopped.
  int DisconnectAll();
  // The StatusMessage of the client thread filed under peer, or "".
  vcl::AnsiString GetStatusMessage(const clsString& peer);
  using TBaseThread::GetStatusMessage;

  // Stops and joins every client thread, then this thread; the listening
  // socket stays as it is. Safe to call more than once.
  void StopAll();
  // Client threads that exist (running or ended, not yet reaped).
  int ClientThreadCount();
  // Wakes the accepting loop (a client thread ended, a stop request, or the
  // server's clock moved: the login deadlines are looked at again).
  void Wake();
  // How long the accepting loop rests when the process is out of handles.
  static constexpr int kAcceptRestMs = 100;

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  clsSocketServer* Server() const;
  // Joins and deletes the client threads that have ended, then lets the
  // server forget their sockets.
  void ReapFinished();
  // Gives the memory the ended connections' threads freed back to the
  // system, once a second at most: the allocator keeps what a thread freed
  // in an arena of that thread's, for threads that may never need as much,
  // so a crowd of connections that came and went left the server near its
  // peak. Run by the accepting loop only; the ms until it is due (-1: not
  // due).
  int GiveBackFreed();

  qarnbase::clsMutex threadsLock_;  // guards clients_
  // Set when client threads ended since the memory was last given back.
  std::atomic<bool> freedSince_{false};
  std::chrono::steady_clock::time_point lastGiveBack_{};
  qarnbase::clsCollection<TClientThread> clients_;
  int wake_[2] = {-1, -1};
};

}  // namespace qsockets
