// The threads of a TCP server: what the accepting thread and the client
// threads share (a socket, a status with its text, an action counter).
#pragma once

#include <atomic>

#include "platform/vcl/threads.h"
#include "remote/socket.h"

namespace qsockets {

enum enStatus {
  TH_UNDEFINED = 0,
  TH_IDLE = 1,
  TH_EXCEPTION = 2,
  TH_ACCEPT = 3,
  TH_READ_WAIT = 4,
  TH_WRITE_WAIT = 5,
  TH_CLOSING = 6,
  TH_LAST = 7,
};

// "undefined", "idle", "exception", "accept", "waiting for read",
// "waiting for write"; "unknow" for any other value.
const char* StatusText(int status);

class TBaseThread : public vcl::TThread {
 public:
  // The socket is not owned. The thread is started by the most derived
  // class's constructor when createSuspended is false, else by Start.
  TBaseThread(bool createSuspended, clsSocket* socket);
  // Status TH_CLOSING, stop and wait, drop the socket, TH_UNDEFINED.
  ~TBaseThread() override;

  enStatus Status() const { return status_.load(); }
  int Actions() const { return actions_.load(); }
  int ErrorCount() const { return errorCount_.load(); }
  // The status text, " (", the actions, ")": "idle (12)".
  vcl::AnsiString GetStatusMessage() const;
  // The socket's peer text; empty without a socket.
  vcl::AnsiString GetPeerID() const;
  clsSocket* Socket() const { return socket_.load(); }

 protected:
  void Execute() override {}
  void SetStatus(enStatus status) { status_ = status; }

  std::atomic<int> actions_{0};
  std::atomic<int> errorCount_{0};
  std::atomic<clsSocket*> socket_;
  std::atomic<enStatus> status_{TH_UNDEFINED};
};

}  // namespace qsockets
