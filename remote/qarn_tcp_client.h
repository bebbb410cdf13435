// TQarnTcpClient: the connection of the remote archive client. A client
// socket (whose worker never runs: the component reads and writes it
// itself) and one packet reused for every request.
//
// Used by one thread at a time; one call holds the connection from its send
// to its reply.
#pragma once

#include "remote/qarn_tcp_base.h"
#include "remote/socket_server.h"
#include "remote/tcp_packet.h"

namespace qsockets {

class TQarnTcpClient : public TQarnTcpBase {
 public:
  explicit TQarnTcpClient(vcl::TComponent* owner);
  ~TQarnTcpClient() override;

  // Not in keep-own-tag mode: the user id is learned from every reply.
  clsTcpPacket Packet;
};

}  // namespace qsockets
