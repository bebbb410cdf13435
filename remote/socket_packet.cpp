// A socket receiving a packet: where the socket meets the packet codec.
//
// The socket's destructor lives here too: it is the class's first virtual
// function, so the vtable, which names ReceivePacket, is emitted in this
// file, above both the socket and the packet.
#include <exception>

#include "QarnBase/mutex.h"
#include "remote/socket.h"
#include "remote/tcp_packet.h"

namespace qsockets {

clsSocket::~clsSocket() {
  // Not the virtual Close: a derived class is already gone here.
  clsSocket::Close();
  ReleaseParked();
  delete filter_;
  delete[] receiveBuffer_;
  delete[] ahead_;
}

bool clsSocket::HoldReceipt(long long) { return true; }

bool clsSocket::ReceivePacket(clsTcpPacket* packet) {
  if (!packet || !owner_) return false;
  // What the request held while it was received and read goes back once it
  // was evaluated (its objects are gone by then), whatever the outcome.
  struct clsGiveBack {
    clsSocket& socket;
    ~clsGiveBack() { socket.HoldReceipt(0); }
  } giveBack{*this};
  try {
    if (!IsConnected() || !FillAhead(true)) return false;
    bool received = packet->Receive(this);
    // Only packets that arrived are recorded: a record after a wait that
    // found nothing would repeat an old packet as if it had come again.
    if (received) {
      ++receivedCount_;
      qarnbase::clsLock hold(owner_->LogLock());
      packet->LogTo(owner_->GetLogFile());
    }
    return received && owner_->OnPacketFrom(this, packet);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qsockets
