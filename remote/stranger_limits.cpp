// The verdict on a connection that has not logged in yet.
#include "remote/stranger_limits.h"

namespace qsockets {

clsStrangerLimits::enVerdict clsStrangerLimits::Judge(const std::vector<clsStranger>& strangers,
                                                      uint32_t address, size_t& displaced,
                                                      long long standing) const {
  int fromAddress = 0;
  bool idle = false;
  for (size_t i = 0; i < strangers.size(); ++i) {
    if (strangers[i].address == address) ++fromAddress;
    if (!strangers[i].busy && (!idle || strangers[i].standing > strangers[displaced].standing)) {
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
