// clsLiveBounds: the bounds of a TCP server that its running threads read at
// the moment each is enforced: the accepting thread the connection limit,
// each connection's thread its idle time and packet deadline, the notifier
// the queue limit. The component, its listening socket and every thread
// share one object, so a bound set while serving applies to the next
// accept, the next wait and the next notice, not only after listening anew.
//
// Thread-safe: every field is atomic.
#pragma once

#include <atomic>

namespace qsockets {

struct clsLiveBounds {
  // The most connections served at once (0: no limit).
  std::atomic<int> maxClients{0};
  // A connection silent this long is closed (ms, 0: never).
  std::atomic<int> idleTimeoutMs{0};
  // The time a request may take from its first byte to its last (ms, 0:
  // no limit).
  std::atomic<int> packetDeadlineMs{0};
  // The most notifications waiting for one connection (0: no limit).
  std::atomic<int> notifyQueueLimit{0};
  // The least a peer must take of a reply being written to it, in bytes a
  // second over each wait slice (0: no bound).
  std::atomic<int> sendMinRate{0};

  // Values below 0 are taken as 0.
  static int AtLeastZero(int n) { return n > 0 ? n : 0; }
};

}  // namespace qsockets
