// The remote archive client's connection, and the archive trace it carries.
#include "remote/qarn_tcp_client.h"

namespace qsockets {

TQarnTcpClient::TQarnTcpClient(vcl::TComponent* owner) : TQarnTcpBase(owner), Packet(/*keepOwnTag=*/false) {
  SetSocket(new clsSocketClient(/*owner=*/nullptr, -1));
}

TQarnTcpClient::~TQarnTcpClient() = default;

bool TQarnTcpClient::TracePeer(sockaddr_in& out) const {
  const clsSocket* socket = Socket();
  if (!socket) return false;
  out = socket->GetAddress();
  return true;
}

}  // namespace qsockets
