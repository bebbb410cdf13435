// The refusals of the archive server: a reply that says why a request was
// refused, and the log line that records it.
#include "remote/archive_commands.h"
#include "remote/orvante_server.h"

namespace qsockets {

bool TOrvanteServer::PackRefusal(clsOrvanteConnection* connection, clsTcpPacket& packet, const char* reason,
                                 bool oncePerPeer) {
  CountError();
  const bool logged = !oncePerPeer || !connection || connection->FirstUnserved();
  if (logged)
    Log(vcl::AnsiString("refused\t") + (connection ? connection->GetPeerText().c_str() : "") + "\t" + reason);
  packet.Clear();
  packet.Pack_int(kReplyRefused);
  packet.Pack_string(reason);
  return logged;
}

void TOrvanteServer::PackRefusalLater(const clsString& peer, clsTcpPacket& packet, const char* reason,
                                      bool log) {
  CountError();
  if (log) LogLater(vcl::AnsiString("refused\t") + peer.c_str() + "\t" + reason);
  packet.Clear();
  packet.Pack_int(kReplyRefused);
  packet.Pack_string(reason);
}

}  // namespace qsockets
