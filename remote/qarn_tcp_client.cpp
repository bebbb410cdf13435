#include "remote/qarn_tcp_client.h"

namespace qsockets {

TQarnTcpClient::TQarnTcpClient(vcl::TComponent* owner) : TQarnTcpBase(owner), Packet(false) {
  SetSocket(new clsSocketClient(nullptr, -1));
}

TQarnTcpClient::~TQarnTcpClient() = default;

}  // namespace qsockets
