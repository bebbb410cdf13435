// TClientThread: serves one accepted connection of a TCP server. It waits for
// a request packet, has the server's listening socket evaluate it (under the
// server component's lock), and sends the reply back on the same packet.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "remote/base_thread.h"
#include "remote/live_bounds.h"

namespace qsockets {

class clsSocketClient;
class clsTcpPacket;

class TClientThread : public TBaseThread {
 public:
  // client: the accepted connection (not owned; the listening socket owns
  // it and must not delete it before this thread has ended).
  TClientThread(bool createSuspended, clsSocket* server, clsSocket* client);
  ~TClientThread() override;

  // Writes 512 zero bytes to a connected socket without waiting for the
  // peer: the peer's next receipt refuses them (magic 0) and drops the
  // connection. The connection's send lock is waited for 100 ms at most.
  void Kick();

  // False while Execute runs.
  bool ExecuteCompleted() const { return executeCompleted_.load(); }
  // Whether the thread ever began to serve: a thread that the system could
  // not make is finished without having begun.
  bool Began() const { return began_.load(); }
  // The server's live bounds, set before the thread starts: a connection
  // that sends no request for idleTimeoutMs is closed, and a request must
  // arrive whole within packetDeadlineMs of its first byte, and its peer
  // must take each reply at sendMinRate at least. All are read again
  // before every wait for a request.
  void SetBounds(std::shared_ptr<const clsLiveBounds> bounds) { bounds_ = std::move(bounds); }
  // Stops the thread as the whole server stops: its connection's end is
  // then left to the server (which ends every session itself), where any
  // other stop still has the thread end it (OnConnectionEnded).
  void StopWithServer() {
    stoppedWithServer_ = true;
    Terminate();
  }

 protected:
  void Execute() override;
  // Ends the wait for the next request at once.
  void TerminatedSet() override;

 private:
  // Closes the connection under its send lock: a kick never writes to a
  // connection that is being closed.
  void CloseClient(clsSocket* client);
  // Sends the notifications queued for the connection; false when one could
  // not go out.
  bool SendNotices(clsSocketClient& client, std::unique_ptr<clsTcpPacket>& notice);
  // Waits one slice for a request; false when none came (or a notification
  // to send ended the wait early).
  bool WaitForRequest(clsSocket& client, clsSocketClient* notified);

  std::atomic<bool> executeCompleted_{true};
  std::atomic<bool> began_{false};
  std::atomic<bool> stoppedWithServer_{false};
  clsSocket* server_;
  std::shared_ptr<const clsLiveBounds> bounds_ = std::make_shared<clsLiveBounds>();
};

}  // namespace qsockets
