// TClientThread: serves one accepted connection of a TCP server. It waits for
// a request packet, has the server's listening socket evaluate it (under the
// server component's lock), and sends the reply back on the same packet.
#pragma once

#include <atomic>
#include <memory>

#include "remote/base_thread.h"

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
  // A connection that sends no request for this long is closed (0: never).
  // Set before the thread starts.
  void SetIdleTimeout(int milliseconds) { idleTimeoutMs_ = milliseconds > 0 ? milliseconds : 0; }
  // The time a request may take from its first byte to its last (0: no
  // limit). Set before the thread starts.
  void SetPacketDeadline(int milliseconds) { packetDeadlineMs_ = milliseconds > 0 ? milliseconds : 0; }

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
  clsSocket* server_;
  int idleTimeoutMs_ = 0;
  int packetDeadlineMs_ = 0;
};

}  // namespace qsockets
