// clsStrangerLimits: what connections without a login may take of a
// server's slots, together and from one address. Both servers ask it about
// every newcomer, with the strangers they hold listed oldest first, and act
// on its verdict: admit, refuse, or admit once the named stranger has made
// room.
//
// A newcomer past its address's share is refused: one address cannot fill
// the strangers' share. Past the share of all strangers, an idle stranger is
// displaced rather than the newcomer refused, since the newcomer may be the
// user about to log in: the most suspect one (the highest standing, as the
// login gate ranks its address's failed logins; of equal standings, one of
// the network, the /24, with the most idle strangers, as a storm's are
// before any of them has failed), and of equals the oldest, since an
// attacker's older connections are the ones that have waited longest
// without a login. A newcomer more suspect than every idle stranger
// is refused instead, so that a storm never displaces an honest login
// waiting for its check. A stranger whose login is being checked is not
// idle and is never displaced.
//
// Plain value; the caller serialises its use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qsockets {

class clsStrangerLimits {
 public:
  static constexpr int kDefaultPerAddress = 16;
  // A quarter of a server's slots: a logged-in user, or one about to log
  // in, always finds one free.
  static constexpr int ShareOf(int slots) { return slots / 4; }

  clsStrangerLimits(int perAddress, int all) {
    SetPerAddress(perAddress);
    SetAll(all);
  }

  // 0: no limit.
  int PerAddress() const { return perAddress_; }
  void SetPerAddress(int n) { perAddress_ = n > 0 ? n : 0; }
  int All() const { return all_; }
  void SetAll(int n) { all_ = n > 0 ? n : 0; }
  // Whether either limit is set (without one, no list need be made).
  bool Any() const { return perAddress_ > 0 || all_ > 0; }

  struct clsStranger {
    uint32_t address;  // IPv4, in network order as the socket gives it
    bool busy;         // its login is being checked
    // The higher, the more suspect (clsLoginGate::Standing); 0 when none
    // is known.
    long long standing = 0;
  };
  enum enVerdict { kAdmit, kRefuse, kDisplace };
  // The verdict on a newcomer from address, of the standing given, with
  // strangers oldest first. With kDisplace, displaced is the index of the
  // stranger to close first.
  enVerdict Judge(const std::vector<clsStranger>& strangers, uint32_t address, size_t& displaced,
                  long long standing = 0) const;

 private:
  int perAddress_ = 0;
  int all_ = 0;
};

}  // namespace qsockets
