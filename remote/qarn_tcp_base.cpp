// TQarnTcpBase: the socket, settings, counters and lock the TCP components share.
#include "remote/qarn_tcp_base.h"

#include <malloc.h>

#include <cstring>
#include <exception>

namespace qsockets {

// Wraps one owned socket in the connection, traffic and locking steps that TCP components build
// on. A request turn runs in ReadFromSocket: it receives a packet, hands it to the virtual
// EvaluatePacket and sends the reply, updating the counters, all in one hold of lock_. Every way
// of taking that lock ends in Took, which keeps lockOwner_, lockDepth_ and locked_ in step with
// it; UnLock undoes one level. SendPacket, GetPacket and the message calls use socket_ without
// taking the lock.
void KeepBatchMemory() {
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  ::mallopt(M_TOP_PAD, 16 << 20);
}

TQarnTcpBase::TQarnTcpBase(vcl::TComponent* owner) : vcl::TComponent(owner) {}

TQarnTcpBase::~TQarnTcpBase() {
  TQarnTcpBase::SetConnected(false);
  delete socket_;
}

void TQarnTcpBase::SetSocket(clsSocket* socket) {
  // Setting the same pointer again must not delete the socket that is about to be kept.
  if (socket != socket_) delete socket_;
  socket_ = socket;
}

void TQarnTcpBase::SetConnected(bool value) {
  try {
    // An open connection is closed even when value is true, so setting true twice reconnects.
    if (socket_) {
      connected_ = false;
      socket_->Close();
    }
    if (value && socket_ && !ComponentState().Contains(vcl::csDestroying) &&
        !ComponentState().Contains(vcl::csDesigning))
      connected_ = socket_->Connect(ToClsString(host_), port_, /*blocking=*/true, ToClsString(binaryLogFile_),
                                    /*filterContext=*/nullptr);
  } catch (const std::exception&) {
    connected_ = false;
  }
}

bool TQarnTcpBase::ReadFromSocket(clsSocket* socket, clsTcpPacket* packet) {
  // Tested before Lock, so this early return has nothing to release.
  if (!socket || !packet || !socket->IsHealthy()) return false;
  Lock();
  try {
    if (socket->IsConnected() && packet->Receive(socket)) {
      ++packetsRead_;
      bytesRead_ += packet->GetWireSize();
      packet->Rewind();
      if (EvaluatePacket(packet) && packet->Send(socket, /*clear=*/true)) {
        ++packetsWrite_;
        // Send(clear) has reset the packet; the bytes that went out were
        // counted in its wire size before the clear.
        bytesWrite_ += packet->GetWireSize();
      }
    }
  } catch (const std::exception&) {
    ++errorCount_;
    UnLock();
    return false;
  }
  UnLock();
  // Also true when nothing was received or EvaluatePacket declined to reply.
  return true;
}

bool TQarnTcpBase::SendPacket(clsTcpPacket* packet, bool clear) {
  if (!packet) return false;
  const bool sent = packet->Send(socket_, clear);
  if (clear) packet->Clear();
  return sent;
}

bool TQarnTcpBase::GetPacket(clsTcpPacket* packet) {
  if (!packet) return false;
  const bool received = packet->Receive(socket_);
  packet->Rewind();
  return received;
}

bool TQarnTcpBase::EvaluatePacket(clsTcpPacket*) { return false; }

bool TQarnTcpBase::SendMessage(vcl::AnsiString text) {
  if (!socket_ || text.IsEmpty()) return false;
  return socket_->WriteAll(text.c_str(), text.Length(), /*wait=*/true);
}

vcl::AnsiString TQarnTcpBase::GetMessage() {
  if (!socket_) return vcl::AnsiString();
  int count = 0;
  const char* bytes = socket_->ReadChunk(count, /*wait=*/false);
  const void* zero = count > 0 ? std::memchr(bytes, 0, size_t(count)) : nullptr;
  // With the five bytes "ab", zero, "cd", count drops from 5 to 2 and the rest is discarded.
  if (zero) count = int(static_cast<const char*>(zero) - bytes);
  return vcl::AnsiString(bytes, count);
}

bool TQarnTcpBase::Lock() {
  lock_.Acquire();
  Took();
  return true;
}

bool TQarnTcpBase::LockFirst() {
  lock_.Acquire(/*first=*/true);
  Took();
  return true;
}

bool TQarnTcpBase::LockAlone() {
  lock_.AcquireAlone();
  Took();
  return true;
}

bool TQarnTcpBase::LockAloneWithin(std::chrono::milliseconds bound) {
  if (!lock_.AcquireAloneWithin(bound)) return false;
  Took();
  return true;
}

bool TQarnTcpBase::StepAside() {
  if (lockOwner_.load() != std::this_thread::get_id()) return false;
  // The others who take the lock meanwhile count their own holds from 0.
  const int depth = lockDepth_;
  // Cleared before the lock is let go, since the next holder's Took records its owner only when it
  // finds depth 0.
  lockDepth_ = 0;
  lockOwner_ = std::thread::id();
  locked_ = false;
  const bool stood = lock_.StepAside();
  lockDepth_ = depth;
  lockOwner_ = std::this_thread::get_id();
  locked_ = true;
  return stood;
}

void TQarnTcpBase::Took() {
  if (lockDepth_++ == 0) lockOwner_ = std::this_thread::get_id();
  locked_ = true;
}

bool TQarnTcpBase::UnLock() {
  if (--lockDepth_ == 0) {
    // The owner is cleared before Release: afterwards another thread may already have stored its
    // own id here.
    lockOwner_ = std::thread::id();
    locked_ = false;
  }
  lock_.Release();
  return true;
}

int TQarnTcpBase::ReleaseLock() {
  // Only the holder can see its own id here: another thread never returns
  // a count it does not hold.
  if (lockOwner_.load() != std::this_thread::get_id()) return 0;
  // Copied first because each UnLock lowers lockDepth_: at depth 3 the loop runs three times and 3
  // is returned.
  const int count = lockDepth_;
  for (int i = 0; i < count; ++i) UnLock();
  return count;
}

void TQarnTcpBase::RetakeLock(int count) {
  for (int i = 0; i < count; ++i) Lock();
}

bool TQarnTcpBase::PingServer() { return socket_ && socket_->WaitWritable(false); }

}  // namespace qsockets
