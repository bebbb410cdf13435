// TQarnTcpBase: the component the TCP server and client components descend
// from. It owns one socket (made by the descendant), the connection settings,
// the traffic counters and the server lock under which a server evaluates
// requests, writes its log and drops clients.
//
// The component lives on the GUI thread. Lock/UnLock may be called from any
// thread (the server's client threads evaluate under it); the counters are
// written under the lock and may be read from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/vcl/classes.h"
#include "platform/vcl/threads.h"
#include "remote/socket.h"
#include "remote/tcp_packet.h"
#include "remote/turn_lock.h"

namespace qsockets {

// Results travel in batches of some thousands of texts, made and freed once
// per request on both sides: the allocator keeps up to 64 MiB free at an
// arena's end for the next batch, rather than giving it back to the system
// and faulting it in again (which cost five times the batch's own work).
// Set once by a client that reads results and by a server as it serves.
void KeepBatchMemory();

class TQarnTcpBase : public vcl::TComponent {
 public:
  explicit TQarnTcpBase(vcl::TComponent* owner);
  // Disconnects (this class's SetConnected: a descendant stops what uses the
  // socket in its own destructor first), then deletes the socket.
  ~TQarnTcpBase() override;

  bool Connected() const { return connected_; }
  // Closes any connection; with true (and a socket, outside design and
  // destruction) connects to Host:Port, or listens there for a server
  // socket, blocking, with BinaryLogFile as the packet log. Failures leave
  // Connected false.
  virtual void SetConnected(bool value);
  // One request/reply turn on a socket known to be readable, under the lock:
  // receive, evaluate, send the reply back. False when the socket or packet
  // is missing or unhealthy, or when an exception was raised (counted).
  virtual bool ReadFromSocket(clsSocket* socket, clsTcpPacket* packet);
  // packet->Send on the component's socket; with clear the packet is cleared
  // whether or not the send worked.
  virtual bool SendPacket(clsTcpPacket* packet, bool clear);
  // Receives a whole packet from the component's socket (blocks until it has
  // arrived or the connection fails) and rewinds it.
  virtual bool GetPacket(clsTcpPacket* packet);
  // False here. A server answers the request in packet by clearing it and
  // packing the reply; true when the reply is to be sent.
  virtual bool EvaluatePacket(clsTcpPacket* packet);
  // The text's bytes as they are (no framing); false for an empty text or
  // without a socket.
  virtual bool SendMessage(vcl::AnsiString text);
  // Whatever has arrived (up to 16 KB, possibly nothing), up to its first
  // zero byte; does not wait.
  virtual vcl::AnsiString GetMessage();
  // The server lock (re-entrant); always true.
  virtual bool Lock();
  virtual bool UnLock();
  // Lock, taken before every thread that waits in Lock (after those that
  // asked this way before): for a short hold that must not wait behind the
  // requests queued for the lock, each of which may run until it gives way.
  // Let go with UnLock.
  bool LockFirst();
  // Lock, for a hold that may change what a long request standing aside
  // (StepAside) has read: it waits until that request has ended.
  bool LockAlone();
  // LockAlone for a client's request, which may be refused instead: it
  // waits for a long request standing aside at most bound (on Now's clock)
  // from when it asked; false then, the lock not taken.
  bool LockAloneWithin(std::chrono::milliseconds bound);
  // Called by the holder whose turn has run while others wait: lets the
  // threads waiting now take the lock, then takes it back as deep as it
  // held it; its work then counts as under way (the alone holds wait) until
  // EndAside. False, still holding, when another's work is under way so.
  bool StepAside();
  void EndAside() { lock_.EndAside(); }
  // Whether a request that stood aside (StepAside) has not ended its work.
  bool AsideUnderWay() const { return lock_.AsideUnderWay(); }
  // Whether the socket can be written to right now; nothing is sent.
  virtual bool PingServer();
  // Gives the lock up entirely, however many times the calling thread holds
  // it, and returns that count for RetakeLock; 0 when the calling thread
  // does not hold it. For waiting on threads that take the lock themselves
  // (a request under way, a closed client removed): joining them while
  // holding it would never end.
  int ReleaseLock();
  void RetakeLock(int count);

  bool GetLocked() const { return locked_.load(); }
  // Whether the calling thread holds the lock.
  bool HoldsLock() const { return lockOwner_.load() == std::this_thread::get_id(); }
  // The clock the lock's waits (LockOldestWaitMilliseconds), and what a
  // descendant paces or times out by, are judged by: the steady clock
  // unless set, so that a test can move time itself rather than wait it
  // out. Set it before the component connects or serves. It may be read
  // with the lock's own bookkeeping held: it must take no lock of its own
  // that a thread waiting for the lock could hold.
  using clsClock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClock(clsClock clock) {
    clock_ = clock;
    lock_.SetClock(std::move(clock));
  }
  bool ClockSet() const { return static_cast<bool>(clock_); }
  // Called once a clock set with SetClock has moved on: the lock's bounded
  // waits (LockAloneWithin) judge it again.
  virtual void ClockMoved() { lock_.ClockMoved(); }
  std::chrono::steady_clock::time_point Now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
  }
  // The threads waiting for the lock.
  int LockWaiting() const { return lock_.Waiting(); }
  // The alone holds waiting for a long request standing aside to end.
  int LockWaitingAside() const { return lock_.TurnedBack(); }
  // How long the thread waiting longest for the lock has waited (ms), or -1
  // when none waits.
  long long LockOldestWaitMilliseconds() const {
    const auto waited = lock_.OldestWait();
    if (waited.count() < 0) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
  }
  const vcl::AnsiString& Host() const { return host_; }
  void SetHost(const vcl::AnsiString& host) { host_ = host; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  const vcl::AnsiString& BinaryLogFile() const { return binaryLogFile_; }
  void SetBinaryLogFile(const vcl::AnsiString& name) { binaryLogFile_ = name; }

  long long BytesRead() const { return bytesRead_.load(); }
  long long BytesWrite() const { return bytesWrite_.load(); }
  long long PacketsRead() const { return packetsRead_.load(); }
  long long PacketsWrite() const { return packetsWrite_.load(); }
  int ErrorCount() const { return errorCount_.load(); }

  clsSocket* Socket() const { return socket_; }

 protected:
  // Replaces (and deletes) the owned socket.
  void SetSocket(clsSocket* socket);
  // The traffic counters and the error count, for a descendant that serves
  // requests itself; called under the lock.
  void CountRead(long long bytes) {
    ++packetsRead_;
    bytesRead_ += bytes;
  }
  void CountReply() { ++packetsWrite_; }
  void CountWritten(long long bytes) { bytesWrite_ += bytes; }
  void CountError() { ++errorCount_; }

 private:
  // Taken in turn: a request waits only for those that asked before it.
  clsTurnLock lock_;
  clsClock clock_;
  std::atomic<bool> locked_{false};
  // The holder of the lock and how deep it holds it; the depth is changed
  // only by the holder.
  std::atomic<std::thread::id> lockOwner_{};
  int lockDepth_ = 0;
  // The calling thread has just taken lock_.
  void Took();
  vcl::AnsiString binaryLogFile_;
  clsSocket* socket_ = nullptr;
  bool connected_ = false;
  vcl::AnsiString host_;
  int port_ = 0;
  std::atomic<int> errorCount_{0};
  std::atomic<long long> bytesRead_{0};
  std::atomic<long long> bytesWrite_{0};
  std::atomic<long long> packetsRead_{0};
  std::atomic<long long> packetsWrite_{0};
};

// clsString <-> AnsiString by bytes.
inline clsString ToClsString(const vcl::AnsiString& text) {
  clsString s;
  s.SetBytes(text.c_str(), text.Length());
  return s;
}

inline vcl::AnsiString ToAnsi(const clsString& text) { return vcl::AnsiString(text.c_str(), text.Length()); }

}  // namespace qsockets
