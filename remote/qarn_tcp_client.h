// TQarnTcpClient: the connection of the remote archive client. A client
// socket (whose worker never runs: the component reads and writes it
// itself) and one packet reused for every request. It also carries an
// archive component's trace (SetTcpLog), as plain bytes without framing.
//
// Used by one thread at a time; one call holds the connection from its send
// to its reply.
#pragma once

#include "QarnOrvante/archive/component/trace_sink.h"
#include "remote/qarn_tcp_base.h"
#include "remote/socket_server.h"
#include "remote/tcp_packet.h"

namespace qsockets {

class TQarnTcpClient : public TQarnTcpBase, public orvante::clsTraceSink {
 public:
  explicit TQarnTcpClient(vcl::TComponent* owner);
  ~TQarnTcpClient() override;

  bool TraceConnected() const override { return Connected(); }
  bool TracePeer(sockaddr_in& out) const override;
  void SendTrace(const clsString& line) override { SendMessage(ToAnsi(line)); }

  // Not in keep-own-tag mode: the user id is learned from every reply.
  clsTcpPacket Packet;
};

}  // namespace qsockets
