// TClientThread: serves the requests of one accepted connection.
#include "remote/client_thread.h"

#include <malloc.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "remote/socket_server.h"
#include "remote/tcp_packet.h"

namespace qsockets {

namespace {
// How long a kick waits for a connection's send lock.
constexpr int kKickLockWaitMs = 100;

// A request or reply of this many bytes leaves free memory worth giving
// back to the system.
constexpr long long kLargeExchange = 4 << 20;

// Brings the packet back to its small buffer between requests. After a
// large exchange the freed memory also goes back to the system: the
// allocator keeps freed blocks for reuse (and raises its threshold for
// mapping large ones after each is freed), so without it a burst of large
// requests would leave the server at its peak for good.
// arrived: a request was received since the last call (what its receipt
// held is then its own, not an earlier one's).
void ReleaseExchange(clsTcpPacket& packet, bool arrived) {
  const bool large =
      packet.GetCapacity() >= kLargeExchange || (arrived && packet.ReceiptHeld() >= kLargeExchange);
  packet.ReleaseLarge(clsTcpPacket::kServerCapacity);
  if (large) ::malloc_trim(0);
}
}  // namespace

TClientThread::TClientThread(bool createSuspended, clsSocket* server, clsSocket* client)
    : TBaseThread(createSuspended, client), server_(server) {
  if (!createSuspended) Start();
}

TClientThread::~TClientThread() {
  status_ = TH_CLOSING;
  Terminate();
  WaitFor();
}

void TClientThread::TerminatedSet() {
  if (clsSocket* client = socket_.load()) client->Interrupt();
}

void TClientThread::Kick() {
  clsSocket* client = socket_.load();
  if (!client || !client->IsConnected()) return;
  static const char kZeros[512] = {};
  try {
    // Never wait long for the connection's thread (it may be stuck writing
    // to a peer that does not read, and the caller holds the server lock):
    // the stop request that follows a kick interrupts it anyway. A thread
    // that has just sent a reply lets go of the lock within moments.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKickLockWaitMs);
    while (!client->TryLock()) {
      if (std::chrono::steady_clock::now() >= giveUp) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client->WriteAll(kZeros, sizeof kZeros, /*wait=*/false);
    client->Unlock();
  } catch (const std::exception&) {
  }
}

void TClientThread::CloseClient(clsSocket* client) {
  try {
    client->Lock();
    client->Close();
    client->Unlock();
  } catch (const std::exception&) {
  }
}

bool TClientThread::SendNotices(clsSocketClient& client, std::unique_ptr<clsTcpPacket>& notice) {
  // Each taken notification stays counted against the queue's limit until
  // it has left, so that those taken and those waiting stay within it.
  struct clsSentOne {
    clsSocketClient& c;
    ~clsSentOne() { c.NoticeSent(); }
  };
  std::vector<std::pair<int, clsString>> taken = client.TakeNotices();
  for (size_t i = 0; i < taken.size(); ++i) {
    clsSentOne sentOne{client};
    const auto& [message, text] = taken[i];
    if (!notice) notice = std::make_unique<clsTcpPacket>();
    notice->Clear();
    notice->Pack_int(2);
    notice->Pack_int(message);
    notice->Pack_string(text);
    client.Lock();
    const bool sent = notice->Send(&client, /*clear=*/true);
    client.Unlock();
    // A notification that cannot go out in a whole slice leaves the framing
    // broken and the peer not reading: the connection ends (the ones not
    // sent are no longer held).
    if (!sent) {
      for (size_t rest = i + 1; rest < taken.size(); ++rest) client.NoticeSent();
      return false;
    }
  }
  return true;
}

bool TClientThread::WaitForRequest(clsSocket& client, clsSocketClient* notified) {
  if (client.Pending() > 0) return true;
  const int handle = client.GetHandle();
  if (handle == -1) return false;
  pollfd waits[2] = {{handle, POLLIN, 0}, {notified ? notified->NoticeHandle() : -1, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(waits, 2, client.GetWaitSlice());
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && waits[0].revents != 0;
}

void TClientThread::Execute() {
  began_ = true;
  executeCompleted_ = false;
  using Clock = std::chrono::steady_clock;
  clsSocket* client = socket_.load();
  auto* notified = dynamic_cast<clsSocketClient*>(client);
  std::unique_ptr<clsTcpPacket> notice;
  try {
    // Keep-own-tag: the user id is the one this connection's login gave.
    // The buffer starts small and grows only with what arrives.
    auto packet = std::make_unique<clsTcpPacket>(true, clsTcpPacket::kServerCapacity);
    // Packing a reply pays for the bytes it saves on a network. To a peer on
    // this machine those bytes cost a copy, and packing them costs both
    // sides more than sending them (a quarter of the server's time on a
    // large select, and the client's unpacking): its replies go as they are,
    // which every receiver reads.
    if (client && client->PeerOnThisMachine()) packet->SetPacking(false);
    const int slice = client ? client->GetWaitSlice() : 0;
    Clock::time_point lastRequest = Clock::now();
    if (server_ && server_->IsConnected() && client) {
      while (!Terminated()) {
        if (!client->IsConnected()) break;
        // The bounds as they are now: one changed while serving applies
        // from this wait on.
        const int idleMs = bounds_->idleTimeoutMs.load();
        const int waitMs = idleMs > 0 && idleMs < slice ? idleMs : slice;
        if (client->GetWaitSlice() != waitMs) client->SetWaitSlice(waitMs);
        if (const int deadline = bounds_->packetDeadlineMs.load(); client->GetPacketDeadline() != deadline)
          client->SetPacketDeadline(deadline);
        client->SetSendMinRate(bounds_->sendMinRate.load());
        if (notified && !SendNotices(*notified, notice)) break;
        status_ = TH_READ_WAIT;
        // The wait for a request ends early for a notification to send.
        const long long before = client->ReceivedCount();
        const bool reply = WaitForRequest(*client, notified) && client->ReceivePacket(packet.get());
        if (client->ReceivedCount() != before) lastRequest = Clock::now();
        if (!reply) {
          // A large request that got no reply must not keep its memory.
          ReleaseExchange(*packet, client->ReceivedCount() != before);
          if (idleMs > 0 && Clock::now() - lastRequest >= std::chrono::milliseconds(idleMs)) break;
          continue;
        }
        if (!client->IsConnected()) break;
        status_ = TH_WRITE_WAIT;
        // What the request's evaluation announced goes before its reply, so
        // the requester learns of its own changes with the answer.
        if (notified && !SendNotices(*notified, notice)) break;
        // One packet at a time on a connection: a kick takes the same lock.
        client->Lock();
        packet->Send(client, /*clear=*/true);
        client->Unlock();
        // Sent or not, the reply is no longer being written.
        if (server_) server_->OnPacketSent(client, packet.get());
        // A connection holds a small buffer between requests, whatever the
        // size of the last one.
        ReleaseExchange(*packet, /*arrived=*/true);
        status_ = TH_IDLE;
        ++actions_;
      }
    }
  } catch (const std::exception&) {
    Terminate();
    status_ = TH_EXCEPTION;
    ++errorCount_;
  }
  // A thread that ends serves the connection no more: leaving it open would
  // leave the peer waiting for a reply that never comes.
  // Before the close, while its peer text is still its own alone; so that
  // the reap, on the thread that accepts connections, finds the session
  // ended and never waits for the server lock. A connection stopped on its
  // own (a failure, a disconnect of its peer) is ended so too; a server
  // that stops all its threads ends every session itself.
  if (client && server_ && !stoppedWithServer_) {
    try {
      server_->OnConnectionEnded(client);
    } catch (const std::exception&) {
    }
  }
  if (client) CloseClient(client);
  if (Terminated()) {
    socket_ = nullptr;
    status_ = TH_UNDEFINED;
  }
  executeCompleted_ = true;
}

}  // namespace qsockets
