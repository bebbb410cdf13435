// clsLoginGate: paces the password checks of a server's logins. A check is
// slow on purpose (a memory-hard hash), so a server lets at most CheckLimit
// of them run at once, and an address whose logins failed waits before its
// next check, twice as long after each further failure (FailureDelay, then
// 2x, 4x ... up to kMaxFailureDelay). An address that fails no more for
// kForgetMs starts afresh.
//
// The addresses take turns at the checks: a free slot goes to the login of
// the address served longest ago (one with none under way or waiting counts
// as never served), an address's own logins in the order they came. So a
// flood of logins from one address, right ones too, holds back a login from
// elsewhere by one check at most, not by the whole flood. An address whose
// login succeeded lately (within kKnownMs) goes before every other: a storm
// of wrong logins from ever new addresses, each never served, holds back a
// returning user by the check under way at most.
//
// Thread-safe: the connections' threads share one gate.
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
  static constexpr int kDefaultCheckLimit = 1;
  static constexpr int kDefaultFailureDelay = 500;  // ms
  static constexpr int kMaxFailureDelay = 16000;    // ms
  static constexpr int kForgetMs = 10 * 60 * 1000;
  // The most addresses remembered; past it the quiet ones are forgotten
  // first, then the oldest.
  static constexpr size_t kMaxAddresses = 4096;

  // Read and written under the lock the checks and waits read them under.
  int CheckLimit() const;
  void SetCheckLimit(int n);
  int FailureDelay() const;
  void SetFailureDelay(int milliseconds);

  // How long a login from address must still wait before its check, in ms
  // (0: none).
  int WaitFor(const std::string& address);
  // Records a failed login from address.
  void Failed(const std::string& address);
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

  // One running check of a login from address. The constructor waits for
  // the address's turn at a free slot, asking abandoned() every 100 ms
  // whether the login is still wanted (its connection has gone); Held says
  // whether a slot was taken.
  class clsSlot {
   public:
    clsSlot(clsLoginGate& gate, const std::string& address, const std::function<bool()>& abandoned);
    ~clsSlot();
    clsSlot(const clsSlot&) = delete;
    clsSlot& operator=(const clsSlot&) = delete;
    bool Held() const { return held_; }

   private:
    clsLoginGate& gate_;
    std::string address_;
    bool held_ = false;
  };

  // The logins waiting for a slot.
  int Waiting() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct clsRecord {
    int failures = 0;
    Clock::time_point last;
  };
  void Forget(Clock::time_point now);

  // An address with checks waiting or running: its turn is its last grant.
  struct clsTurns {
    int present = 0;
    long long lastGrant = -1;
  };
  // A login waiting for its slot, woken when it is given one. Its address's
  // turns stay in turns_ while it waits (their present counts it).
  struct clsWaiter {
    clsTurns* turns = nullptr;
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
  std::unordered_map<std::string, clsRecord> records_;
  // The addresses whose logins succeeded, and when last; at most
  // kMaxAddresses, the one that succeeded longest ago forgotten first.
  std::unordered_map<std::string, Clock::time_point> known_;
  std::function<void()> checkHook_;
};

}  // namespace qsockets
