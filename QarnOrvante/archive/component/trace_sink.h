// clsTraceSink: where the archive component sends its one-line trace of
// operations. The remote layer's TCP client is one; the component knows no
// more of it than these three calls, so the engine does not stand on the
// remote service that stands on it.
//
// Called on the component's thread; an implementation serialises its own
// connection.
#pragma once

#include "QarnBase/string.h"

struct sockaddr_in;

namespace orvante {

class clsTraceSink {
 public:
  virtual ~clsTraceSink() = default;
  // Whether a connection is open to send on.
  virtual bool TraceConnected() const = 0;
  // The address of the far end; false when there is none. The component
  // sends only to a listener on this machine.
  virtual bool TracePeer(sockaddr_in& out) const = 0;
  // Sends the line's bytes as they are.
  virtual void SendTrace(const qarnbase::clsString& line) = 0;
};

}  // namespace orvante
