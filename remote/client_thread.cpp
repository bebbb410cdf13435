// TClientThread: serves the requests of one accepted connection.
#include "remote/client_thread.h"

#include <chrono>
#include <exception>
#include <memory>

#include "remote/tcp_packet.h"

namespace qsockets {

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
    client->Lock();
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

void TClientThread::Execute() {
  executeCompleted_ = false;
  using Clock = std::chrono::steady_clock;
  clsSocket* client = socket_.load();
  try {
    // Keep-own-tag: the user id is the one this connection's login gave.
    // The buffer starts small and grows only with what arrives.
    auto packet = std::make_unique<clsTcpPacket>(true, clsTcpPacket::kServerCapacity);
    if (idleTimeoutMs_ > 0 && client && client->GetWaitSlice() > idleTimeoutMs_)
      client->SetWaitSlice(idleTimeoutMs_);
    if (client) client->SetPacketDeadline(packetDeadlineMs_);
    Clock::time_point lastRequest = Clock::now();
    if (server_ && server_->IsConnected() && client) {
      while (!Terminated()) {
        if (!client->IsConnected()) break;
        status_ = TH_READ_WAIT;
        const long long before = client->ReceivedCount();
        const bool reply = client->ReceivePacket(packet.get());
        if (client->ReceivedCount() != before) lastRequest = Clock::now();
        if (!reply) {
          // A large request that got no reply must not keep its memory.
          packet->ReleaseLarge(clsTcpPacket::kServerCapacity);
          if (idleTimeoutMs_ > 0 && Clock::now() - lastRequest >= std::chrono::milliseconds(idleTimeoutMs_))
            break;
          continue;
        }
        if (!client->IsConnected()) break;
        status_ = TH_WRITE_WAIT;
        // One packet at a time on a connection: notifications take the same
        // lock.
        client->Lock();
        const bool sent = packet->Send(client, /*clear=*/true);
        client->Unlock();
        if (sent && server_) server_->OnPacketSent(client, packet.get());
        // A connection holds a small buffer between requests, whatever the
        // size of the last one.
        packet->ReleaseLarge(clsTcpPacket::kServerCapacity);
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
  if (client) CloseClient(client);
  if (Terminated()) {
    socket_ = nullptr;
    status_ = TH_UNDEFINED;
  }
  executeCompleted_ = true;
}

}  // namespace qsockets
