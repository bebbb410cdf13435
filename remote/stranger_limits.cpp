// The verdict on a connection that has not logged in yet.
#include "remote/stranger_limits.h"

namespace qsockets {

clsStrangerLimits::enVerdict clsStrangerLimits::Judge(const std::vector<clsStranger>& strangers,
                                                      uint32_t address, size_t& displaced) const {
  int fromAddress = 0;
  bool idle = false;
  for (size_t i = 0; i < strangers.size(); ++i) {
    if (strangers[i].address == address) ++fromAddress;
    if (!idle && !strangers[i].busy) {
      idle = true;
      displaced = i;
    }
  }
  if (perAddress_ > 0 && fromAddress >= perAddress_) return kRefuse;
  if (all_ <= 0 || static_cast<int>(strangers.size()) < all_) return kAdmit;
  // With every stranger's login being checked, none makes room.
  return idle ? kDisplace : kRefuse;
}

}  // namespace qsockets
