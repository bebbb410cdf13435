// The lock a server's requests wait for, taken in the order they asked.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace qsockets {

// A recursive lock that is handed to its waiters in turn. A plain mutex
// lets the thread that releases it, or one that just arrived, take it again
// before a thread that has waited: a few peers whose requests each run to
// their statement budget then kept a logged-in client waiting for seconds.
// In turn, a request waits at most for the requests that asked before it.
class clsTurnLock {
 public:
  void Acquire() {
    std::unique_lock<std::mutex> hold(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == me) {
      ++depth_;
      return;
    }
    const uint64_t ticket = next_++;
    if (serving_ != ticket) {
      ++waiting_;
      // Each turn wakes only the waiters whose ticket falls on its slot.
      std::condition_variable& slot = slots_[ticket % kSlots];
      slot.wait(hold, [&] { return serving_ == ticket; });
      --waiting_;
    }
    owner_ = me;
    depth_ = 1;
  }
  void Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (--depth_ > 0) return;
    owner_ = std::thread::id();
    ++serving_;
    slots_[serving_ % kSlots].notify_all();
  }
  // The threads waiting for their turn.
  int Waiting() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
  }

 private:
  static constexpr uint64_t kSlots = 64;
  mutable std::mutex mutex_;
  std::array<std::condition_variable, kSlots> slots_;
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
  std::thread::id owner_;
  int depth_ = 0;
  int waiting_ = 0;
};

}  // namespace qsockets
