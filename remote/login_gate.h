// clsLoginGate: paces the password checks of a server's logins. A check is
// slow on purpose (a memory-hard hash), so a server runs at most
// CheckLimit checks of the shipped hash's size at once (a check of a hash
// stored with more memory counts for as many, up to all of them: the memory
// the checks fill together stays within the limit's).
//
// Failures are remembered per address and per network (the /24 of an IPv4
// address, the /64 of an IPv6 one), and fade: a record halves for every
// kPenaltyHalfLifeMs without a failure; a connection closed before its
// check counts against its network (Abandoned). An address whose logins failed
// waits before its next check, twice as long after each further failure
// (FailureDelay, then 2x, 4x ... up to kMaxFailureDelay).
//
// A free slot goes, in this order, to the login of an address whose login
// succeeded lately (within kKnownMs; its first login waiting only), then to
// the address with the fewest failures of its own, then to the one whose
// network has the fewest, then to the one whose network has the fewest
// logins waiting (a storm's crowd is one before any of it has failed),
// then to the address served longest ago (one with none under way or
// waiting counts as never served); an address's own logins in the order
// they came. So a storm of wrong logins from ever new
// addresses holds back a returning user by the checks under way at most,
// and a user who never failed from a network that never failed as much:
// the storm's addresses and networks pile up failures, and go last.
// Standing gives the same order as a number, so that a server that must
// close a waiting stranger closes the most suspect, not an honest login.
//
// Time is the clock set with SetClock (the server's), so that a test can
// move it. Thread-safe: the connections' threads share one gate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qsockets {

class clsLoginGate {
 public:
  // Three checks of 19 MiB fill less than the one 64 MiB check of the
  // hashes made before, and keep up with some sixty logins a second on an
  // idle machine (about twenty at a load of 28).
  static constexpr int kDefaultCheckLimit = 3;
  static constexpr int kDefaultFailureDelay = 500;  // ms
  static constexpr int kMaxFailureDelay = 16000;    // ms
  static constexpr int kPenaltyHalfLifeMs = 10 * 60 * 1000;
  // The most addresses (and networks) remembered; past it the quiet ones
  // are forgotten first, then the oldest.
  static constexpr size_t kMaxAddresses = 4096;

  using Clock = std::chrono::steady_clock;
  using clsClock = std::function<Clock::time_point()>;
  // The clock failures fade and delays run by; the steady clock unless set.
  // It is read under the gate's lock: it must take no lock a gate's caller
  // may hold.
  void SetClock(clsClock clock);

  // Read and written under the lock the checks and waits read them under.
  int CheckLimit() const;
  void SetCheckLimit(int n);
  int FailureDelay() const;
  void SetFailureDelay(int milliseconds);

  // How long a login from address must still wait before its check, in ms
  // of the gate's clock (0: none).
  int WaitFor(const std::string& address);
  // Where a login from address stands in the order of the checks: -1 for
  // an address that succeeded lately, else the higher the more suspect (its
  // own failures weigh before its network's); 0 for a clean record.
  long long Standing(const std::string& address);
  // The network an address belongs to for its penalties ("a.b.c" for an
  // IPv4 address, the first four groups of an IPv6 one).
  static std::string NetworkOf(const std::string& address);
  // Records a failed login from address.
  void Failed(const std::string& address);
  // Records a connection from address closed before its login was checked
  // (displaced, or past its time): a failure of its network alone. A storm
  // whose logins never reach a check is penalised so, and an honest user
  // closed among it keeps a clean address.
  void Abandoned(const std::string& address);
  // Records a login from address that succeeded: its failures are
  // forgiven, and its logins go first for kKnownMs.
  void Succeeded(const std::string& address);
  static constexpr int kKnownMs = 60 * 60 * 1000;

  // A seam for tests: hook runs on each login's own thread just before its
  // password is checked (its slot held), so a test can hold the checks
  // there and see what the server does meanwhile. None by default.
  void SetCheckHook(std::function<void()> hook);
  // Runs the hook, if any (the caller of a check, without the gate's lock).
  void BeforeCheck();

  // One running check of a login from address, filling weight checks'
  // room (1 for a hash of the shipped size; taken as CheckLimit when
  // larger). The constructor waits for the address's turn at free room,
  // asking abandoned() every 100 ms whether the login is still wanted (its
  // connection has gone); Held says whether the room was taken.
  class clsSlot {
   public:
    clsSlot(clsLoginGate& gate, const std::string& address, const std::function<bool()>& abandoned,
            int weight = 1);
    ~clsSlot();
    clsSlot(const clsSlot&) = delete;
    clsSlot& operator=(const clsSlot&) = delete;
    bool Held() const { return held_; }

   private:
    clsLoginGate& gate_;
    std::string address_;
    int weight_ = 1;
    bool held_ = false;
  };

  // The logins waiting for a slot.
  int Waiting() const;

 private:
  // Failures, halved for every kPenaltyHalfLifeMs since last.
  struct clsRecord {
    int failures = 0;
    Clock::time_point last;
    int At(Clock::time_point now) const;
  };
  using clsRecords = std::unordered_map<std::string, clsRecord>;
  static void Count(clsRecords& records, const std::string& key, Clock::time_point now);
  static int Failures(const clsRecords& records, const std::string& key, Clock::time_point now);
  // Standing without the address's success: its failures and its network's.
  long long Penalty(const std::string& address, Clock::time_point now) const;
  Clock::time_point Now() const { return clock_ ? clock_() : Clock::now(); }

  // An address with checks waiting or running: its turn is its last grant.
  struct clsTurns {
    int present = 0;
    long long lastGrant = -1;
  };
  // A login waiting for its slot, woken when it is given one. Its address's
  // turns stay in turns_ while it waits (their present counts it).
  struct clsWaiter {
    const std::string* address = nullptr;
    clsTurns* turns = nullptr;
    int weight = 1;
    // Its address succeeded lately (Succeeded).
    bool known = false;
    bool granted = false;
    std::condition_variable wake;
  };
  // Gives the free slots to the waiters whose turn it is.
  void GrantFree();
  void Leave(const std::string& address);

  mutable std::mutex lock_;
  // In the order they came.
  std::list<clsWaiter*> waiters_;
  std::unordered_map<std::string, clsTurns> turns_;
  long long grants_ = 0;
  int running_ = 0;
  int checkLimit_ = kDefaultCheckLimit;
  int failureDelay_ = kDefaultFailureDelay;
  clsRecords records_;
  clsRecords networks_;
  clsClock clock_;
  // The addresses whose logins succeeded, and when last; at most
  // kMaxAddresses, the one that succeeded longest ago forgotten first.
  std::unordered_map<std::string, Clock::time_point> known_;
  std::function<void()> checkHook_;
};

}  // namespace qsockets
