#include "remote/turn_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace qsockets {
namespace {

using Clock = std::chrono::steady_clock;

// Whether condition came within a minute (it does at once unless the lock
// is at fault).
bool Eventually(const std::function<bool()>& condition) {
  const auto end = Clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// A lock's clock that moves only when the test moves it, counting its reads.
struct clsMovedClock {
  explicit clsMovedClock(clsTurnLock& lock) : lock(lock) {
    lock.SetClock([this] {
      ++reads;
      return origin + std::chrono::milliseconds(ms.load());
    });
  }
  // Moves the clock to at and waits until a waiter has looked at it.
  void MoveTo(long long at) {
    const int before = reads.load();
    ms = at;
    lock.ClockMoved();
    EXPECT_TRUE(Eventually([&] { return reads.load() != before; })) << "no waiter looked at the clock";
  }
  clsTurnLock& lock;
  const Clock::time_point origin = Clock::now();
  std::atomic<long long> ms{0};
  std::atomic<int> reads{0};
};

// A holder that releases the lock and asks again at once comes after every
// thread that was waiting, however often it asks; holding it again inside
// its own turn does not wait.
TEST(TurnLock, WaitersTakeItInTheOrderTheyAsked) {
  clsTurnLock lock;
  lock.Acquire();
  lock.Acquire();  // the holder's own nested hold
  lock.Release();
  constexpr int kWaiters = 3;
  std::vector<int> order;  // written under the lock only
  std::vector<std::thread> waiters;
  for (int w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&, w] {
      lock.Acquire();
      order.push_back(w);
      lock.Release();
    });
    while (lock.Waiting() != w + 1) std::this_thread::yield();
  }
  for (int round = 0; round < 3; ++round) {
    lock.Release();
    lock.Acquire();
    order.push_back(-1);
  }
  lock.Release();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, -1, -1, -1}));
}

// A hold asked first is taken before every plain one waiting, however long
// they have waited, and after the holds asked first before it; the plain
// ones then go on in their order.
TEST(TurnLock, AHoldAskedFirstComesBeforeThePlainOnesWaiting) {
  clsTurnLock lock;
  lock.Acquire();
  std::vector<int> order;  // written under the lock only
  std::vector<std::thread> waiters;
  // 0 and 1 plain, then 10 and 11 first, then 2 plain.
  for (const int w : {0, 1, 10, 11, 2}) {
    waiters.emplace_back([&, w] {
      lock.Acquire(/*first=*/w >= 10);
      order.push_back(w);
      lock.Release();
    });
    const int before = int(waiters.size());
    while (lock.Waiting() != before) std::this_thread::yield();
  }
  lock.Release();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{10, 11, 0, 1, 2}));
  // Free, a hold asked first is taken at once, and so is a plain one after.
  lock.Acquire(/*first=*/true);
  lock.Release();
  lock.Acquire();
  lock.Release();
}

// The oldest wait is that of the thread waiting longest, in either lane,
// and none once every waiter has had its turn.
TEST(TurnLock, TellsHowLongTheOldestWaiterHasWaited) {
  using Clock = std::chrono::steady_clock;
  clsTurnLock lock;
  EXPECT_LT(lock.OldestWait().count(), 0);
  lock.Acquire();
  EXPECT_LT(lock.OldestWait().count(), 0);
  std::vector<std::thread> waiters;
  Clock::time_point between;
  for (const bool first : {false, true}) {
    waiters.emplace_back([&, first] {
      lock.Acquire(first);
      lock.Release();
    });
    const int before = int(waiters.size());
    while (lock.Waiting() != before) std::this_thread::yield();
    if (!first) between = Clock::now();
  }
  const auto low = Clock::now();
  const auto oldest = lock.OldestWait();
  EXPECT_GE(oldest, low - between);  // the plain waiter's, not the later one's
  lock.Release();
  for (auto& t : waiters) t.join();
  EXPECT_LT(lock.OldestWait().count(), 0);
}

// A holder that stands aside lets the plain and first holds waiting in,
// then holds it again as deep as before; an alone hold whose turn came
// meanwhile waits until the holder's work has ended, and then goes before
// the plain holds that asked after it.
TEST(TurnLock, AHolderStandsAsideForTheWaitersAndTheAloneOnesWaitForItsEnd) {
  clsTurnLock lock;
  lock.Acquire();
  lock.Acquire();
  std::vector<int> order;  // written under the lock only
  std::vector<std::thread> waiters;
  auto wait = [&](int waiting) {
    while (lock.Waiting() != waiting) std::this_thread::yield();
  };
  // 1 plain, 2 alone, 3 first.
  for (const int w : {1, 2, 3}) {
    waiters.emplace_back([&, w] {
      if (w == 2)
        lock.AcquireAlone();
      else
        lock.Acquire(/*first=*/w == 3);
      order.push_back(w);
      lock.Release();
    });
    wait(w);
  }
  ASSERT_TRUE(lock.StepAside());
  order.push_back(-1);
  EXPECT_EQ(order, (std::vector<int>{3, 1, -1}));
  waiters.emplace_back([&] {
    lock.Acquire();
    order.push_back(4);
    lock.Release();
  });
  wait(1);  // 4; the alone hold waits for the end, uncounted
  lock.Release();
  lock.EndAside();
  wait(2);  // still held once: both wait their turn
  lock.Release();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{3, 1, -1, 2, 4}));
}

// One holder's work stands aside at a time: while it is under way another
// holder cannot stand aside (and keeps the lock), the one under way can
// again, and once it has ended the other can.
TEST(TurnLock, OneHolderAtATimeStandsAside) {
  clsTurnLock lock;
  std::atomic<int> step{0};
  std::thread first([&] {
    lock.Acquire();
    EXPECT_TRUE(lock.StepAside());
    lock.Release();
    step = 1;
    while (step != 2) std::this_thread::yield();
    lock.Acquire();
    EXPECT_TRUE(lock.StepAside());
    lock.EndAside();
    lock.Release();
  });
  while (step != 1) std::this_thread::yield();
  lock.Acquire();
  EXPECT_FALSE(lock.StepAside());
  lock.Release();
  step = 2;
  first.join();
  lock.Acquire();
  EXPECT_TRUE(lock.StepAside());
  lock.EndAside();
  lock.EndAside();  // ended already: nothing
  lock.Release();
  // Free and no work under way: an alone hold is taken at once.
  lock.AcquireAlone();
  lock.Release();
}

// An alone hold asked with a bound waits for a holder's work under way until
// the bound has passed on the lock's clock since it asked, not a moment
// less, and then gives up without the lock; the clock's moves wake it. One
// whose holder's work ends in time gets in, before the plain holds that
// asked after it, as an alone hold without a bound does, which waits
// however far the clock moves.
TEST(TurnLock, AnAloneHoldWithABoundGivesUpOnceItHasPassedOnTheLocksClock) {
  clsTurnLock lock;
  clsMovedClock clock(lock);
  const auto bound = std::chrono::milliseconds(800);
  lock.Acquire();
  ASSERT_TRUE(lock.StepAside());
  std::atomic<int> refused{-1};
  std::thread late([&] { refused = lock.AcquireAloneWithin(bound) ? 0 : 1; });
  while (lock.TurnedBack() != 1) std::this_thread::yield();
  clock.MoveTo(799);
  EXPECT_EQ(lock.TurnedBack(), 1);
  EXPECT_EQ(refused.load(), -1);
  clock.MoveTo(800);
  const bool gaveUp = Eventually([&] { return refused.load() != -1; });
  if (!gaveUp) {
    lock.EndAside();
    lock.Release();
  }
  late.join();
  ASSERT_TRUE(gaveUp) << "still waiting once its bound had passed";
  EXPECT_EQ(refused.load(), 1);
  EXPECT_EQ(lock.TurnedBack(), 0);

  std::vector<int> order;  // written under the lock only
  std::vector<std::thread> waiters;
  // 1 alone with the bound, 2 alone without one, 3 plain.
  for (const int w : {1, 2}) {
    waiters.emplace_back([&, w] {
      if (w == 2) {
        lock.AcquireAlone();
      } else if (!lock.AcquireAloneWithin(bound)) {
        ADD_FAILURE() << "gave up before its bound";
        return;
      }
      order.push_back(w);
      lock.Release();
    });
    while (lock.TurnedBack() != w) std::this_thread::yield();
  }
  waiters.emplace_back([&] {
    lock.Acquire();
    order.push_back(3);
    lock.Release();
  });
  while (lock.Waiting() != 1) std::this_thread::yield();
  clock.MoveTo(1599);
  lock.EndAside();
  while (lock.Waiting() != 3) std::this_thread::yield();  // still held: all wait their turn
  lock.Release();
  for (auto& t : waiters) t.join();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.back(), 3);
  // Past any bound, the one without a bound still waits for the end.
  lock.Acquire();
  ASSERT_TRUE(lock.StepAside());
  std::atomic<bool> in{false};
  std::thread unbounded([&] {
    lock.AcquireAlone();
    in = true;
    lock.Release();
  });
  while (lock.TurnedBack() != 1) std::this_thread::yield();
  clock.ms = 100000;
  lock.ClockMoved();
  EXPECT_FALSE(in.load());
  EXPECT_EQ(lock.TurnedBack(), 1);
  lock.EndAside();
  lock.Release();
  unbounded.join();
  EXPECT_TRUE(in.load());
}

// The bound holds wherever the alone hold waits, also for its turn: behind
// a holder that keeps the lock without standing aside (one that could not,
// taking back what it did), and behind the holder whose work ended but
// which still holds it. It gives up then, a moment no sooner, and its turn
// passes on: the holds that asked after it, plain or first, still get in.
TEST(TurnLock, AnAloneHoldWithABoundGivesUpWhileItWaitsForItsTurnToo) {
  for (const bool stoodAside : {false, true}) {
    SCOPED_TRACE(stoodAside ? "behind a holder whose work has ended" : "behind a holder that keeps the lock");
    clsTurnLock lock;
    clsMovedClock clock(lock);
    lock.Acquire();
    if (stoodAside) ASSERT_TRUE(lock.StepAside());
    std::atomic<int> refused{-1};
    std::thread late([&] { refused = lock.AcquireAloneWithin(std::chrono::milliseconds(800)) ? 0 : 1; });
    if (stoodAside) {
      while (lock.TurnedBack() != 1) std::this_thread::yield();
      lock.EndAside();
    }
    while (lock.Waiting() != 1) std::this_thread::yield();
    std::atomic<int> in{0};
    std::vector<std::thread> after;
    for (const bool first : {false, true}) {
      after.emplace_back([&, first] {
        lock.Acquire(first);
        ++in;
        lock.Release();
      });
      while (lock.Waiting() != 2 + int(first)) std::this_thread::yield();
    }
    clock.MoveTo(799);
    EXPECT_EQ(refused.load(), -1);
    clock.MoveTo(800);
    const bool gaveUp = Eventually([&] { return refused.load() != -1; });
    if (!gaveUp) lock.Release();
    late.join();
    EXPECT_TRUE(gaveUp) << "still waiting for its turn once its bound had passed";
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(lock.TurnedBack(), 0);
    if (gaveUp) lock.Release();
    for (auto& t : after) t.join();
    EXPECT_EQ(in.load(), 2);
    // Free again: taken at once.
    EXPECT_TRUE(lock.AcquireAloneWithin(std::chrono::milliseconds(1)));
    lock.Release();
  }
}

// On the steady clock (none set), the bound runs as time does.
TEST(TurnLock, AnAloneHoldWithABoundGivesUpOnTheSteadyClockToo) {
  clsTurnLock lock;
  lock.Acquire();
  ASSERT_TRUE(lock.StepAside());
  std::thread late([&] { EXPECT_FALSE(lock.AcquireAloneWithin(std::chrono::milliseconds(1))); });
  late.join();
  lock.EndAside();
  lock.Release();
  EXPECT_TRUE(lock.AcquireAloneWithin(std::chrono::milliseconds(1)));
  lock.Release();
}

}  // namespace
}  // namespace qsockets
