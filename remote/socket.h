// The socket layer of the remote archive service: IPv4 stream sockets with
// waits, whole-buffer reads and writes, and the framing hooks that the packet
// codec and the servers build on.
//
// - clsSocketEngine: the process-wide start-up of the socket library
//   (SocketEngine).
// - clsSocketFilter / clsSocketFilterContext: the hook every read and write
//   of a connection goes through; the plain filter passes bytes through.
// - clsSocket: one connection (or, in clsSocketServer, a listening socket).
//
// Every wait is a poll() on the handle, so Interrupt() from another thread
// (a shutdown of the connection) ends a wait at once instead of after its
// time slice.
//
// Transfers report failure as false and never throw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>

#include "QarnBase/file.h"
#include "QarnBase/mutex.h"
#include "QarnBase/string.h"

namespace qsockets {

using qarnbase::clsString;

class clsSocket;
class clsTcpPacket;

// Start-up of the socket library. POSIX sockets need none, so this only keeps
// the flag; every socket still calls Startup before it makes a handle.
class clsSocketEngine {
 public:
  clsSocketEngine() = default;
  virtual ~clsSocketEngine();
  // Idempotent; returns the started flag.
  bool Startup();
  // Not started afterwards; always true.
  bool Cleanup();
  bool IsStarted() const { return started_; }

 private:
  std::atomic<bool> started_{false};
};

// The one engine of the process.
extern clsSocketEngine SocketEngine;

class clsSocketFilterContext;

// The hook between a socket and its handle. The plain filter reads with recv
// and writes with send; each returns the byte count, 0 (read: the peer
// closed) or -1 (socket error; errno tells which). Neither call blocks: the
// socket waits with poll before it calls them.
class clsSocketFilter {
 public:
  explicit clsSocketFilter(clsSocketFilterContext* context) : context_(context) {}
  virtual ~clsSocketFilter() = default;
  clsSocketFilter(const clsSocketFilter&) = delete;
  clsSocketFilter& operator=(const clsSocketFilter&) = delete;

  virtual int Read(int handle, char* buffer, int size);
  virtual int Write(int handle, const char* data, int length);

  clsSocketFilterContext* Context() const { return context_; }

 private:
  clsSocketFilterContext* context_;
};

// Makes filters for sockets. mode is 0 for a connect, 1 for an accept; the
// plain context ignores it.
class clsSocketFilterContext {
 public:
  clsSocketFilterContext() = default;
  virtual ~clsSocketFilterContext() = default;
  // A new filter bound to this context, handed to socket->SetFilter.
  virtual bool Attach(clsSocket* socket, int mode);
};

// The context used when a caller gives none.
extern clsSocketFilterContext DefaultFilterContext;

// One IPv4 TCP socket.
//
// Threads: one thread reads and one thread writes at a time; the layer takes
// no lock on transfers. Lock/Unlock are the socket's own mutex for callers
// that share a socket between threads (a server takes it around every packet
// it sends on a connection). Interrupt and Close may be called from any
// thread: the handle is changed and shut down under a lock of its own, so an
// interrupt never reaches a handle number that was closed and reused.
class clsSocket {
 public:
  // The receive buffer of ReadChunk.
  static constexpr int kChunkSize = 16384;
  // The largest piece one write hands to the filter.
  static constexpr int kWritePiece = 1 << 20;
  // The default wait slice, in milliseconds.
  static constexpr int kWaitSliceMs = 10000;

  // owner: the listening socket for a socket a server accepted, else null.
  // handle: the accepted handle, or -1.
  clsSocket(clsSocket* owner, int handle);
  virtual ~clsSocket();
  clsSocket(const clsSocket&) = delete;
  clsSocket& operator=(const clsSocket&) = delete;

  virtual bool Lock();
  virtual bool Unlock();
  // Takes the socket's mutex only when nobody holds it; whether it did.
  bool TryLock() { return mutex_.TryLock(); }
  // A live handle, and the owner (when there is one) is connected too.
  virtual bool IsConnected();
  // Opens the handle (blocking or not), connects to host:port (dotted
  // decimal only, no name lookup) and attaches a filter from filterContext,
  // or from DefaultFilterContext when none is given and the socket has none.
  // On a socket that is already connected only reports IsHealthy(). A
  // failed connect leaves the socket closed.
  virtual bool Connect(const clsString& host, int port, bool blocking, const clsString& logFile,
                       clsSocketFilterContext* filterContext);
  // Closes the handle (it becomes -1) and the binary log file.
  virtual bool Close();
  // False here; a listening socket evaluates a packet one of its connections
  // received and says whether the packet now holds a reply to send.
  virtual bool OnPacket(clsTcpPacket* packet);
  // The server side of one exchange: waits one slice for data, receives a
  // packet into packet, records it in the owner's binary log and lets the
  // owner evaluate it (OnPacketFrom). True when packet holds a reply to send
  // back. False at once without a packet or an owner.
  virtual bool ReceivePacket(clsTcpPacket* packet);
  // A packet that connection (one of this listening socket's clients)
  // received; OnPacket here. A server that keeps state per connection (who
  // logged in on it) overrides this one.
  virtual bool OnPacketFrom(clsSocket* connection, clsTcpPacket* packet);
  // The largest plain payload this socket takes in a packet; 0 leaves the
  // codec's own limit. A server connection lowers it while its peer has not
  // logged in, so a stranger cannot make the server hold a large buffer.
  virtual int PacketLimit();
  // What the objects decoded from one packet this socket received may take
  // in memory, in bytes; 0 leaves the codec's own (a multiple of the
  // payload limit).
  virtual long long DecodeLimit();
  // Holds bytes for the packet being received on this socket and the
  // objects read from it, in place of what it held before; false when the
  // server has no room for them (the packet is then read past and refused,
  // or its reading stops). 0 gives everything back; ReceivePacket does so
  // once the packet was evaluated. True here: only a server's connection
  // counts.
  virtual bool HoldReceipt(long long bytes);
  // Told, on the connection's thread, that the send of a reply on
  // connection is over: its GetWireSize is what went out (0 when the send
  // failed); nothing here.
  virtual void OnPacketSent(clsSocket* connection, clsTcpPacket* packet);
  // Told, on the connection's own thread, that its serving ended because
  // the connection did (not because the server stops it): what the
  // connection held can be given back there, off the accepting thread.
  // Nothing here.
  virtual void OnConnectionEnded(clsSocket* connection);
  // Deletes the current filter and keeps filter (null allowed); true.
  virtual bool SetFilter(clsSocketFilter* filter);
  virtual clsSocketFilter* GetFilter();

  // Makes the handle (when not connected yet) and opens the binary log when
  // logFile is not empty. The result is IsConnected().
  bool Open(bool blocking, const clsString& logFile);
  // name = host:port (the host alone for port 0); address = host as dotted
  // decimal and the port. A host that is empty or not dotted decimal leaves
  // the address without family, so nothing can connect to it.
  void SetAddress(const clsString& host, int port);
  // Kept for the callers that reset the waits; poll needs no sets.
  void ResetSets() {}
  // Whether data (or the end of the connection) can be read: now (wait
  // false) or within one wait slice.
  bool WaitReadable(bool wait);
  // Whether data (or the end of the connection) can be read within
  // milliseconds.
  bool WaitReadableFor(int milliseconds);
  // Whether bytes can be written now or within one wait slice.
  bool WaitWritable(bool wait);
  // Connected, and nothing exceptional (urgent data, a pending error) waits.
  bool IsHealthy();
  // Reads exactly length bytes. A wait that finds nothing before the first
  // byte starts the next slice, so a reader waits as long as the connection
  // stays up; once bytes have arrived (or with midMessage from the start) a
  // slice without a byte means the peer stalled: the socket is closed and
  // the result is false. With a packet deadline the message must moreover
  // be whole within it, counted from its first byte across every ReadAll
  // that continues it (midMessage): a peer that trickles a byte now and then
  // is dropped all the same. A socket error closes the socket; the peer
  // closing its side gives false and leaves the socket open.
  bool ReadAll(void* buffer, int length, bool wait, bool midMessage = false);
  // Bytes read from the connection ahead of what a reader asked for: one
  // read takes what has arrived (a packet's header brings its payload
  // along), and every later read is served from them first.
  int Pending() const { return aheadEnd_ - aheadStart_; }
  // Waits for data, one wait slice (wait) or not at all; true when bytes are
  // pending or the peer has closed (the next read finds out). On a blocking
  // handle the wait is the read itself, so no poll is spent on it.
  bool FillAhead(bool wait);
  // One read of up to kChunkSize bytes into the receive buffer, after one
  // wait; count gets the bytes read (0 for none). The bytes stay valid until
  // the next read.
  const char* ReadChunk(int& count, bool wait);
  // ReadChunk as a text (empty for none).
  clsString ReadString(bool wait);
  // Writes all length bytes in pieces of at most kWritePiece. Without a
  // filter true and nothing is sent. False when the socket closes or fails,
  // or when the peer takes nothing for a whole wait slice (wait true) or
  // right now (wait false), or, with a minimum send rate, takes less than
  // that rate over a whole slice (a peer that reads a byte now and then
  // would otherwise hold the write, and what it holds, for hours).
  bool WriteAll(const void* data, int length, bool wait);
  // The least a peer must take of a write, in bytes a second over each
  // wait slice (0, the default: no bound).
  int GetSendMinRate() const { return sendMinRate_.load(); }
  void SetSendMinRate(int bytesPerSecond) { sendMinRate_ = bytesPerSecond > 0 ? bytesPerSecond : 0; }
  // Whether a write under way for at least graceMs has moved less than
  // bytesPerSecond on average: its peer reads too slowly to be waited for.
  // Any thread.
  bool WritingSlowerThan(int bytesPerSecond, int graceMs) const;
  // The address as dotted decimal, ":" and the decimal port: for an accepted
  // socket the peer's, for a connecting one the server's.
  clsString GetPeerText() const;

  // Shuts the connection down without closing the handle: every wait on it,
  // in any thread, ends at once. Safe from any thread.
  void Interrupt();
  // Whether Interrupt shut the present handle down: nothing more can be
  // read from it or written to it.
  bool Interrupted() const { return interrupted_.load(); }

  const clsString& GetName() const { return name_; }
  int GetHandle() const { return handle_.load(); }
  bool IsBlocking() const { return blocking_; }
  clsSocket* GetOwner() const { return owner_; }
  qarnbase::clsFile& GetLogFile() { return logFile_; }
  // Serialises the records that the connections of one server append to its
  // binary log.
  qarnbase::clsMutex& LogLock() { return logLock_; }
  // Packets ReceivePacket has received on this socket.
  long long ReceivedCount() const { return receivedCount_.load(); }
  // The length of one wait slice (the ten-second wait), in milliseconds.
  int GetWaitSlice() const { return waitSliceMs_; }
  void SetWaitSlice(int milliseconds);
  // The time a message (a packet: header and payload) may take from its
  // first byte to its last, in milliseconds; 0 (the default) sets none.
  int GetPacketDeadline() const { return packetDeadlineMs_; }
  void SetPacketDeadline(int milliseconds);
  // Whether the last message read was dropped for its deadline.
  bool MissedDeadline() const { return missedDeadline_; }
  // The peer address (accepted sockets) or the address to connect to.
  const sockaddr_in& GetAddress() const { return address_; }
  // Whether the peer (or the address to connect to) is on this machine: an
  // IPv4 loopback address (127.0.0.0/8).
  bool PeerOnThisMachine() const { return IsLoopback(address_); }
  static bool IsLoopback(const sockaddr_in& address) {
    return address.sin_family == AF_INET && (ntohl(address.sin_addr.s_addr) >> 24) == 127;
  }
  void SetPeerAddress(const sockaddr_in& address) { address_ = address; }

 protected:
  // poll for events with the slice (wait) or no wait; > 0 when ready.
  int PollFor(short events, bool wait);
  // poll for events for at most milliseconds; > 0 when ready.
  int PollForMs(short events, int milliseconds);
  // Closes the handle under the handle lock; the handle becomes -1.
  void CloseHandle();
  // Closes the number of a handle that was shut down by CloseHandle.
  void ReleaseParked();
  // Learns whether the handle blocks and bounds its blocking reads and
  // writes by the wait slice.
  void PrepareHandle();
  // Closes the socket of a peer that stopped mid-message; false.
  bool Stalled();

  char* receiveBuffer_;
  // Read ahead: kChunkSize bytes, the pending ones from aheadStart_ to
  // aheadEnd_. Used by the one thread that reads the socket.
  char* ahead_;
  int aheadStart_ = 0;
  int aheadEnd_ = 0;
  // Moves up to n pending bytes to out; the number moved.
  int TakeAhead(char* out, int n);
  qarnbase::clsMutex mutex_;
  clsString name_;
  bool blocking_ = false;
  // The handle itself blocks (not O_NONBLOCK). Atomic: a writer on another
  // thread (a kick) may read it while the serving thread sets the handle up.
  std::atomic<bool> blockingHandle_{false};
  std::atomic<int> handle_;
  std::atomic<bool> interrupted_{false};
  int parkedHandle_ = -1;          // shut down, its number not yet given back
  qarnbase::clsMutex handleLock_;  // guards closing and shutting down the handle
  clsSocket* owner_;
  qarnbase::clsFile logFile_;
  qarnbase::clsMutex logLock_;
  clsSocketFilter* filter_ = nullptr;
  sockaddr_in address_;
  int waitSliceMs_ = kWaitSliceMs;
  int packetDeadlineMs_ = 0;
  // Set by the serving thread while a kick may write.
  std::atomic<int> sendMinRate_{0};
  // The write under way, for WritingSlowerThan: when it began (steady clock
  // ticks, 0 for none) and what it has moved.
  std::atomic<long long> writeStart_{0};
  std::atomic<long long> writeSent_{0};
  // The end of the message being read, set at its first byte.
  std::chrono::steady_clock::time_point messageEnd_;
  bool messageOpen_ = false;
  bool missedDeadline_ = false;
  std::atomic<long long> receivedCount_{0};
};

}  // namespace qsockets
