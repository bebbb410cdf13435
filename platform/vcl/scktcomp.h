// Event-driven TCP sockets: a listening TServerSocket and a connecting
// TClientSocket whose connections (TCustomWinSocket) raise events when a
// peer connects, sends data or goes.
//
// Every open socket of the process is watched by one small poll reactor.
// ProcessSocketEvents runs the events that are due, on the calling thread;
// while an application's event loop runs, an active socket component has the
// loop call it every few milliseconds, so the events run on the GUI thread
// as the loop's other events do. A program without that loop (a server in a
// terminal) calls ProcessSocketEvents itself.
//
// Sends never block: what the peer cannot take yet waits in the
// connection's queue and leaves when the socket is writable. A buffer the
// connection takes over waits there as it is, not copied.
//
// GUI thread only: neither the reactor nor the components take locks,
// except TCustomWinSocket::Lock, which callers may use to bracket their own
// handling of one connection.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"

namespace vcl {

class TServerSocket;
class TClientSocket;

// Runs the socket events that are due, waiting up to timeoutMs (0: none,
// -1: without limit) for the first one. Returns the number of events run.
int ProcessSocketEvents(int timeoutMs);

// One connection: accepted by a server, or a client's own.
class TCustomWinSocket {
 public:
  TCustomWinSocket(const TCustomWinSocket&) = delete;
  TCustomWinSocket& operator=(const TCustomWinSocket&) = delete;
  virtual ~TCustomWinSocket();

  // Whether the connection is open (a client's: also once it has connected).
  bool Connected() const { return handle_ != -1 && connected_; }
  int SocketHandle() const { return handle_; }
  // The peer's dotted address and port; "" and 0 when not connected.
  AnsiString RemoteAddress() const;
  int RemotePort() const;

  // Queues count bytes for the peer; what the connection takes now leaves
  // at once. The number of bytes accepted: count, or -1 when not connected.
  // A send that would make the queue hold more than SendLimit bytes closes
  // the connection instead (a peer that does not read must not make the
  // process hold without end what it asks for); one send on an empty queue
  // is always taken.
  int SendBuf(const void* buffer, int count);
  // As SendBuf, for count bytes the connection takes over (allocated with
  // new[]): what waits is sent from the buffer itself, which goes once sent
  // or dropped.
  int SendBuf(std::unique_ptr<char[]> buffer, int count);
  // The bound of the send queue in bytes (0: none). A server's connections
  // take their server's SendQueueLimit.
  size_t SendLimit() const { return sendLimit_; }
  void SetSendLimit(size_t bytes) { sendLimit_ = bytes; }
  // Bytes waiting in the send queue.
  size_t Queued() const { return queued_; }
  // A queue from which no byte has left for this long closes the
  // connection, as Close does (0: never): a peer that stops reading holds
  // what it asked for only so long. A server's connections take their
  // server's SendStallTimeout.
  int SendStallTimeout() const { return sendStallMs_; }
  void SetSendStallTimeout(int milliseconds) { sendStallMs_ = milliseconds > 0 ? milliseconds : 0; }
  // With a send stall time-out, the least the peer must take, in bytes a
  // second: a queue counts as making progress only once SendMinRate times
  // the time-out has left it since it last did, so a peer that takes a few
  // bytes now and then is closed all the same (0: any byte is progress).
  int SendMinRate() const { return sendMinRate_; }
  void SetSendMinRate(int bytesPerSecond) { sendMinRate_ = bytesPerSecond > 0 ? bytesPerSecond : 0; }
  // Whether bytes wait, and have left for at least graceMs at less than
  // bytesPerSecond on average since the queue last made progress.
  bool SendingSlowerThan(int bytesPerSecond, int graceMs) const;
  // Whether the peer has closed (or shut down its sending side, or the
  // connection failed); what it sent before may still wait to be read.
  bool PeerClosed() const;
  // Closes the connection by itself, as Close does, unless it is cleared
  // first: the reactor watches the time. A server gives its strangers this
  // long to log in.
  void SetDeadline(int milliseconds);
  void ClearDeadline() { deadline_ = {}; }
  int SendText(const AnsiString& text) { return SendBuf(text.c_str(), text.Length()); }
  // Bytes waiting to be read.
  int ReceiveLength() const;
  // Reads up to count bytes that have arrived, without waiting; the number
  // read (0 when none).
  int ReceiveBuf(void* buffer, int count);
  // What has arrived when it is called (ReceiveLength bytes at most): a
  // peer that keeps sending cannot make one call read without end.
  AnsiString ReceiveText();
  // Closes the connection: the owner's disconnect event follows. Bytes still
  // queued are dropped.
  void Close();
  // The caller's own bracket around its handling of this connection
  // (re-entrant); the reactor never takes it.
  void Lock() { ++locks_; }
  void Unlock() {
    if (locks_ > 0) --locks_;
  }

  // Free for the owner's use.
  void* Data = nullptr;

 protected:
  TCustomWinSocket();
  friend class TServerSocket;
  friend class TClientSocket;
  friend struct SocketReactor;

  // Sends what the queue holds, as far as the peer takes it.
  void Flush();
  // Sends from bytes what the peer takes now; the number sent. A failed
  // connection is closed.
  size_t SendNow(const char* bytes, size_t count);
  // Whether count bytes more may be queued; a peer that would pass
  // SendLimit is closed.
  bool MayQueue(int count);

  int handle_ = -1;
  bool connected_ = false;
  bool connecting_ = false;
  sockaddr_in peer_{};
  // One piece of the send queue: bytes copied in (small sends append to
  // the last such piece), or a buffer taken over.
  struct clsPiece {
    std::string copied;
    std::unique_ptr<char[]> owned;
    size_t size = 0;  // of owned
    const char* Data() const { return owned ? owned.get() : copied.data(); }
    size_t Size() const { return owned ? size : copied.size(); }
  };
  // The send queue: of the first piece, the bytes from outStart_ on still
  // wait; queued_ counts all that waits. A piece goes once sent whole, so
  // an idle connection holds no room.
  std::deque<clsPiece> out_;
  size_t outStart_ = 0;
  size_t queued_ = 0;
  size_t sendLimit_ = 0;
  int sendStallMs_ = 0;
  int sendMinRate_ = 0;
  // When the queue last made progress (see SendMinRate), or last began to
  // fill, and the bytes that left it since.
  std::chrono::steady_clock::time_point lastSent_{};
  size_t sentSinceProgress_ = 0;
  // Counts sent bytes toward the next progress.
  void Sent(size_t bytes);
  std::chrono::steady_clock::time_point deadline_{};  // none when zero
  int locks_ = 0;
  // The clock of the server that accepted it (none: the steady clock): its
  // deadline, stall and pace are judged by it.
  std::shared_ptr<const std::function<std::chrono::steady_clock::time_point()>> clock_;
  std::chrono::steady_clock::time_point Now() const;
};

// The listening side. The connections it accepted are its own; each lives
// until it closes.
class TServerSocket : public TComponent {
 public:
  using TSocketNotifyEvent = std::function<void(TObject* sender, TCustomWinSocket* socket)>;

  explicit TServerSocket(TComponent* owner);
  ~TServerSocket() override;

  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // The address to listen on; empty (the default) is loopback alone, so a
  // server reaches other machines only when it names an address ("0.0.0.0"
  // for every one).
  const AnsiString& Address() const { return address_; }
  void SetAddress(const AnsiString& address) { address_ = address; }
  bool Active() const { return listen_ != -1; }
  // Opens or closes the listening socket; opening failures throw
  // vcl::Exception.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // The port actually bound (after listening on port 0: the system's choice).
  int BoundPort() const;
  // The most connections open at once (0: no limit). At the limit no
  // connection is accepted: new ones wait in the system's queue until one
  // closes.
  int MaxConnections() const { return maxConnections_; }
  void SetMaxConnections(int n) { maxConnections_ = n > 0 ? n : 0; }
  // The send queue bound given to every connection accepted afterwards
  // (0: none).
  size_t SendQueueLimit() const { return sendQueueLimit_; }
  void SetSendQueueLimit(size_t bytes) { sendQueueLimit_ = bytes; }
  // The send stall time-out given to every connection accepted afterwards,
  // in ms (0: none).
  int SendStallTimeout() const { return sendStallMs_; }
  void SetSendStallTimeout(int milliseconds) { sendStallMs_ = milliseconds > 0 ? milliseconds : 0; }
  // The least a peer must take, given to every connection accepted
  // afterwards (bytes a second, 0: none).
  int SendMinRate() const { return sendMinRate_; }
  void SetSendMinRate(int bytesPerSecond) { sendMinRate_ = bytesPerSecond > 0 ? bytesPerSecond : 0; }
  // The most bytes the system holds unsent for each connection accepted
  // afterwards (0: as many as it likes, several MiB). What the peer has not
  // taken beyond it waits in the connection's own queue, where
  // SendQueueLimit, SendStallTimeout and the owner see it: a peer that asks
  // and does not read is seen after one answer, not after the system's
  // buffers have taken several, each made for it in one go.
  static constexpr int kDefaultUnsentLimit = 64 << 10;
  int UnsentLimit() const { return unsentLimit_; }
  void SetUnsentLimit(int bytes) { unsentLimit_ = bytes > 0 ? bytes : 0; }
  // How long accepting rests when the process has no handle left for a new
  // connection (the pending one stays, and trying again at once would spin).
  static constexpr int kAcceptRestMs = 100;
  // The clock the connections' deadlines, send stalls and paces are judged
  // by, for those accepted already too: the steady clock unless set, so
  // that a test can move time itself rather than wait it out. The accept
  // rest keeps the steady clock: it paces the reactor's own work.
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClock(TClock clock) { *clock_ = std::move(clock); }
  std::chrono::steady_clock::time_point Now() const {
    return *clock_ ? (*clock_)() : std::chrono::steady_clock::now();
  }

  int ActiveConnections() const;
  TCustomWinSocket* Connections(int index) const;

  TSocketNotifyEvent OnClientConnect;
  TSocketNotifyEvent OnClientRead;
  TSocketNotifyEvent OnClientDisconnect;
  // A connection's send queue has emptied: its peer has taken every answer
  // queued for it (a server that holds back work while answers wait goes
  // on here).
  TSocketNotifyEvent OnClientWrite;

 private:
  friend struct SocketReactor;
  // Whether a new connection may be accepted now.
  bool Accepting() const;
  int listen_ = -1;
  int port_ = 0;
  int maxConnections_ = 0;
  size_t sendQueueLimit_ = 0;
  int sendStallMs_ = 0;
  int sendMinRate_ = 0;
  int unsentLimit_ = kDefaultUnsentLimit;
  std::chrono::steady_clock::time_point restUntil_{};
  std::shared_ptr<TClock> clock_ = std::make_shared<TClock>();
  AnsiString address_;
  std::vector<std::unique_ptr<TCustomWinSocket>> connections_;
};

// The connecting side: one connection to Host:Port.
class TClientSocket : public TComponent {
 public:
  using TSocketNotifyEvent = std::function<void(TObject* sender, TCustomWinSocket* socket)>;

  explicit TClientSocket(TComponent* owner);
  ~TClientSocket() override;

  const AnsiString& Host() const { return host_; }
  void SetHost(const AnsiString& host) { host_ = host; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // Connecting or connected.
  bool Active() const { return socket_->handle_ != -1; }
  // Starts connecting (OnConnect follows) or closes; a host that is not a
  // dotted address or "localhost" throws vcl::Exception.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TCustomWinSocket* Socket() const { return socket_.get(); }

  TSocketNotifyEvent OnConnect;
  TSocketNotifyEvent OnRead;
  TSocketNotifyEvent OnDisconnect;

 private:
  friend struct SocketReactor;
  AnsiString host_;
  int port_ = 0;
  std::unique_ptr<TCustomWinSocket> socket_;
};

}  // namespace vcl
