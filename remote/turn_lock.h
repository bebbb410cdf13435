// The lock a server's requests wait for, taken in the order they asked.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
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
//
// A long hold steps aside when its turn has run (StepAside): the threads
// waiting take the lock in turn, then it goes on. What it has read must not
// change meanwhile: holds that could change it ask alone, and wait until
// its work has ended (EndAside). A client's write must not wait for another
// session's whole statement (tens of seconds): it asks alone within a
// bound, and past it gives up, so that its client can be told at once;
// the bound holds wherever it waits: for the work to end, or for its turn
// behind a holder that could not stand aside and is taking back what it
// did.
class clsTurnLock {
 public:
  // The clock the waits are timed by (OldestWait): the steady clock unless
  // set, so that a test can move time itself rather than wait it out. Set
  // it before any thread uses the lock; it is read with the lock's own
  // mutex held, so it must take no lock a waiter could hold.
  using clsClock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClock(clsClock clock) { clock_ = std::move(clock); }
  void Acquire(bool first = false) { AcquireAs(first ? kFirst : kPlain, std::nullopt); }
  // Acquire, for a hold that may change what a holder standing aside
  // (StepAside) has read: it waits until that holder's work has ended, then
  // comes before the plain holds that wait.
  void AcquireAlone() { AcquireAs(kAlone, std::nullopt); }
  // AcquireAlone, waiting at most until bound has passed, on the lock's
  // clock, since this was asked (for a holder's work under way to end and
  // for its turn): then false, and the lock is not taken (its turn passes
  // to the next). A clock set by SetClock is looked at again whenever
  // ClockMoved says it moved.
  bool AcquireAloneWithin(std::chrono::steady_clock::duration bound) { return AcquireAs(kAlone, bound); }
  // A clock set by SetClock has moved on: the bounded waits judge it again.
  void ClockMoved() {
    std::lock_guard<std::mutex> hold(mutex_);
    asideEnded_.notify_all();
    for (clsLane* lane : {&plain_, &first_})
      for (std::condition_variable& slot : lane->slots) slot.notify_all();
  }
  void Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (--depth_ > 0) return;
    owner_ = std::thread::id();
    Handover();
  }
  // Called by the holder whose turn has run while others wait: lets every
  // thread waiting now take the lock in its turn, then takes it back (as
  // deep as it held it) and returns true. From then until EndAside the
  // holder's work counts as under way: only plain and first holds are taken
  // meanwhile, the alone ones wait for EndAside. False (the lock still
  // held) when another holder's work is under way so, or when holds that
  // waited for one wait for their turn: one at a time, or an alone hold
  // could wait for ever.
  bool StepAside() {
    std::unique_lock<std::mutex> hold(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    if (depth_ == 0 || owner_ != me) return false;
    if (aside_ != std::thread::id() ? aside_ != me : turnedBack_ > 0) return false;
    aside_ = me;
    const int depth = depth_;
    depth_ = 0;
    owner_ = std::thread::id();
    Handover();
    WaitTurn(hold, plain_, /*early=*/false, std::nullopt);
    owner_ = me;
    depth_ = depth;
    return true;
  }
  // The work of the holder that stood aside has ended: the alone holds may
  // go. Nothing for a thread that did not stand aside.
  void EndAside() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (aside_ != std::this_thread::get_id()) return;
    aside_ = std::thread::id();
    asideEnded_.notify_all();
  }
  // Whether a holder that stood aside has not ended its work yet: what it
  // read must not change meanwhile.
  bool AsideUnderWay() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return aside_ != std::thread::id();
  }
  // The threads waiting for their turn.
  int Waiting() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
  }
  // The alone holds that a holder's work under way turned back, and that
  // have not taken the lock (nor given up) yet.
  int TurnedBack() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return turnedBack_;
  }
  // How long the thread that has waited longest for its turn has waited,
  // or a negative time when none waits. A holder that gives way once this
  // passes a bound keeps every waiter's wait near that bound, however many
  // holds were queued before it. An alone hold waiting for a holder's work
  // to end is not counted: giving way would not let it in.
  std::chrono::steady_clock::duration OldestWait() const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (waitStarts_.empty()) return std::chrono::steady_clock::duration(-1);
    return Now() - *waitStarts_.begin();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr uint64_t kSlots = 64;
  enum enHold { kPlain, kFirst, kAlone };
  Clock::time_point Now() const { return clock_ ? clock_() : Clock::now(); }
  // Tickets handed out in order; serving is the next one to take the lock.
  // A ticket given up before its turn (a bound passed) is passed over.
  struct clsLane {
    std::array<std::condition_variable, kSlots> slots;
    uint64_t next = 0;
    uint64_t serving = 0;
    std::set<uint64_t> givenUp;
    bool Empty() const { return serving == next; }
    // The next ticket served is one still waiting (or the next handed out).
    void PassGivenUp() {
      while (!givenUp.empty() && *givenUp.begin() == serving) {
        givenUp.erase(givenUp.begin());
        ++serving;
      }
    }
  };
  // Takes the lock as kind; false, without it, when an alone hold with a
  // bound has waited that long.
  bool AcquireAs(enHold kind, std::optional<Clock::duration> bound) {
    std::unique_lock<std::mutex> hold(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == me) {
      ++depth_;
      return true;
    }
    // From when it asked: its wait for its turn before it was turned back
    // counts too.
    const std::optional<Clock::time_point> deadline =
        bound ? std::optional<Clock::time_point>(Now() + *bound) : std::nullopt;
    bool turnedBack = false;
    for (;;) {
      if (kind == kAlone && aside_ != std::thread::id()) {
        if (!turnedBack) ++turnedBack_;
        turnedBack = true;
        if (!WaitAsideEnded(hold, deadline)) {
          --turnedBack_;
          return false;
        }
      }
      // Turned back once, it has waited long enough: it goes first.
      const bool early = kind == kFirst || turnedBack;
      if (!WaitTurn(hold, early ? first_ : plain_, early, deadline)) {
        if (turnedBack) --turnedBack_;
        return false;
      }
      if (kind != kAlone || aside_ == std::thread::id()) break;
      // A holder stood aside while this waited: the turn passes on.
      Handover();
    }
    if (turnedBack) --turnedBack_;
    owner_ = me;
    depth_ = 1;
    return true;
  }
  // Waits on ready until done, or until deadline (when given) on the lock's
  // clock: whether done. Another clock than the steady one moves when its
  // owner says (ClockMoved), not as the steady clock runs.
  template <class Done>
  bool WaitFor(std::condition_variable& ready, std::unique_lock<std::mutex>& hold,
               const std::optional<Clock::time_point>& deadline, Done done) {
    if (!deadline)
      ready.wait(hold, done);
    else if (clock_)
      ready.wait(hold, [&] { return done() || Now() >= *deadline; });
    else
      ready.wait_until(hold, *deadline, done);
    return done();
  }
  // Waits until no holder's work is under way, or until deadline: whether
  // it ended.
  bool WaitAsideEnded(std::unique_lock<std::mutex>& hold, const std::optional<Clock::time_point>& deadline) {
    return WaitFor(asideEnded_, hold, deadline, [&] { return aside_ == std::thread::id(); });
  }
  // Waits (counted as waiting) until the lock is free and a ticket of lane
  // taken now is served, and takes the ticket; early lanes come first.
  // Past deadline, when given, on the lock's clock, it gives the ticket up
  // instead: false.
  bool WaitTurn(std::unique_lock<std::mutex>& hold, clsLane& lane, bool early,
                const std::optional<Clock::time_point>& deadline) {
    const uint64_t ticket = lane.next++;
    auto mine = [&] { return depth_ == 0 && lane.serving == ticket && (early || first_.Empty()); };
    if (!mine()) {
      ++waiting_;
      const auto since = waitStarts_.insert(Now());
      // Each turn wakes only the waiters whose ticket falls on its slot.
      const bool served = WaitFor(lane.slots[ticket % kSlots], hold, deadline, mine);
      waitStarts_.erase(since);
      --waiting_;
      if (!served) {
        lane.givenUp.insert(ticket);
        lane.PassGivenUp();
        if (depth_ == 0) Handover();
        return false;
      }
    }
    ++lane.serving;
    lane.PassGivenUp();
    return true;
  }
  // Wakes the waiter whose turn is next, with mutex_ held and the lock free.
  void Handover() {
    clsLane& next = first_.Empty() ? plain_ : first_;
    next.slots[next.serving % kSlots].notify_all();
  }
  clsClock clock_;
  mutable std::mutex mutex_;
  clsLane plain_, first_;
  std::thread::id owner_;
  int depth_ = 0;
  int waiting_ = 0;
  // When each waiting thread began to wait, the earliest first.
  std::multiset<Clock::time_point> waitStarts_;
  // The holder that stood aside and whose work is under way; the alone
  // holds turned back by one, which no new one may keep waiting; notified
  // when its work ends and when the clock moves (ClockMoved).
  std::thread::id aside_;
  int turnedBack_ = 0;
  std::condition_variable asideEnded_;
};

}  // namespace qsockets
