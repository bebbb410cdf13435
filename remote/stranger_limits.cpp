// The verdict on a connection that has not logged in yet.
#include "remote/stranger_limits.h"

#include <arpa/inet.h>

#include <unordered_map>
#include <utility>

namespace qsockets {

namespace {

// The IPv4 network (the /24) of an address in network order.
uint32_t NetworkOf(uint32_t address) { return address & htonl(0xFFFFFF00u); }

}  // namespace

clsStrangerLimits::enVerdict clsStrangerLimits::Judge(const std::vector<clsStranger>& strangers,
                                                      uint32_t address, size_t& displaced,
                                                      long long standing) const {
  // The idle strangers of each network: a network that holds many of them
  // at once is the more suspect of equals, before any of them has failed
  // (a storm's first moments), and an honest login waiting for its check
  // from a network of its own is not the one closed to make room for it.
  // The newcomer is judged by its standing alone: the users of one network
  // (an office's) may come many at once.
  std::unordered_map<uint32_t, int> idleOf;
  for (const clsStranger& s : strangers)
    if (!s.busy) ++idleOf[NetworkOf(s.address)];
  auto suspicion = [&](const clsStranger& s) {
    return std::make_pair(s.standing, idleOf[NetworkOf(s.address)]);
  };
  int fromAddress = 0;
  bool idle = false;
  for (size_t i = 0; i < strangers.size(); ++i) {
    if (strangers[i].address == address) ++fromAddress;
    if (!strangers[i].busy && (!idle || suspicion(strangers[i]) > suspicion(strangers[displaced]))) {
      idle = true;
      displaced = i;
    }
  }
  if (perAddress_ > 0 && fromAddress >= perAddress_) return kRefuse;
  if (all_ <= 0 || static_cast<int>(strangers.size()) < all_) return kAdmit;
  // With every stranger's login being checked, none makes room; nor does a
  // stranger less suspect than the newcomer.
  return idle && strangers[displaced].standing >= standing ? kDisplace : kRefuse;
}

}  // namespace qsockets
