// The lock a server's requests wait for, taken in the order they asked.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace qsockets {

// A recursive lock that is handed to its waiters in turn. A plain mutex
// lets the thread that releases it, or one that just arrived, take it again
// before a thread that has waited: a few peers whose requests each run to
// their statement budget then kept a logged-in client waiting for seconds.
// In turn, a request waits at most for the requests that asked before it.
//
// Some holds are short and must not wait behind long ones (a login opening
// its session behind statements that each run until they give way): those
// ask with first, and take it in their own turn before every request that
// asked without, as soon as the holder lets it go.
class clsTurnLock {
 public:
  void Acquire(bool first = false) {
    std::unique_lock<std::mutex> hold(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == me) {
      ++depth_;
      return;
    }
    clsLane& lane = first ? first_ : plain_;
    const uint64_t ticket = lane.next++;
    auto mine = [&] { return depth_ == 0 && lane.serving == ticket && (first || first_.Empty()); };
    if (!mine()) {
      ++waiting_;
      const auto since = waitStarts_.insert(Clock::now());
      // Each turn wakes only the waiters whose ticket falls on its slot.
      lane.slots[ticket % kSlots].wait(hold, mine);
      waitStarts_.erase(since);
      --waiting_;
    }
    ++lane.serving;
    owner_ = me;
    depth_ = 1;
  }
  void Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (--depth_ > 0) return;
    owner_ = std::thread::id();
    clsLane& next = first_.Empty() ? plain_ : first_;
    next.slots[next.serving % kSlots].notify_all();
  }
  // The threads waiting for their turn.
  int Waiting() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
  }
  // How long the thread that has waited longest for its turn has waited,
  // or a negative time when none waits. A holder that gives way once this
  // passes a bound keeps every waiter's wait near that bound, however many
  // holds were queued before it.
  std::chrono::steady_clock::duration OldestWait() const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (waitStarts_.empty()) return std::chrono::steady_clock::duration(-1);
    return Clock::now() - *waitStarts_.begin();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr uint64_t kSlots = 64;
  // Tickets handed out in order; serving is the next one to take the lock.
  struct clsLane {
    std::array<std::condition_variable, kSlots> slots;
    uint64_t next = 0;
    uint64_t serving = 0;
    bool Empty() const { return serving == next; }
  };
  mutable std::mutex mutex_;
  clsLane plain_, first_;
  std::thread::id owner_;
  int depth_ = 0;
  int waiting_ = 0;
  // When each waiting thread began to wait, the earliest first.
  std::multiset<Clock::time_point> waitStarts_;
};

}  // namespace qsockets
