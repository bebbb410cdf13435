#include "remote/turn_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qsockets {
namespace {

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

}  // namespace
}  // namespace qsockets
