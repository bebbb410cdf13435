#include "remote/turn_lock.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace qsockets
