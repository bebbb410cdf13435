// Tests of clsMutex: re-entrance, unlocking and abandoned owners.
#include "QarnBase/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace qarnbase {
namespace {

// Runs f on another thread and returns its result.
template <class F>
bool OnOtherThread(F f) {
  bool result = false;
  std::thread t([&] { result = f(); });
  t.join();
  return result;
}

TEST(Mutex, ReentrantLockNeedsOneUnlockPerLock) {
  clsMutex m;
  ASSERT_TRUE(m.Lock());
  ASSERT_TRUE(m.Lock());
  ASSERT_TRUE(m.TryLock());  // held by this thread: taken again
  EXPECT_FALSE(OnOtherThread([&] { return m.TryLock(); }));
  m.Unlock();
  m.Unlock();
  EXPECT_FALSE(OnOtherThread([&] { return m.TryLock(); }));
  m.Unlock();
  EXPECT_TRUE(OnOtherThread([&] {
    bool ok = m.TryLock();
    m.Unlock();
    return ok;
  }));
}

TEST(Mutex, UnlockWithoutHoldingIsHarmless) {
  clsMutex m;
  EXPECT_TRUE(m.Unlock());  // nobody holds it
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    ASSERT_TRUE(m.Lock());
    held = true;
    while (!release) std::this_thread::yield();
    m.Unlock();
  });
  while (!held) std::this_thread::yield();
  EXPECT_TRUE(m.Unlock());  // not ours: changes nothing
  EXPECT_FALSE(m.TryLock());
  release = true;
  holder.join();
  EXPECT_TRUE(m.TryLock());
  m.Unlock();
}

// The destructor releases only what the destroying thread holds: a free
// mutex is not unlocked, nested levels of this thread all go. (Under
// ThreadSanitizer an unlock of a mutex one does not hold is a report.)
TEST(Mutex, DestructionReleasesOnlyWhatThisThreadHolds) {
  for (int levels = 0; levels <= 2; ++levels) {
    auto m = std::make_unique<clsMutex>();
    for (int i = 0; i < levels; ++i) ASSERT_TRUE(m->Lock());
    const bool otherTook = OnOtherThread([&] {
      m->Unlock();  // not the holder: changes nothing
      const bool took = m->TryLock();
      if (took) m->Unlock();
      return took;
    });
    EXPECT_EQ(otherTook, levels == 0);
    m.reset();
  }
}

// A holder that ends without unlocking: the next Lock reports false and must
// leave the mutex free, or every later caller would hang.
TEST(Mutex, AbandonedMutexReportsFalseAndIsReleased) {
  clsMutex m;
  std::thread([&] { ASSERT_TRUE(m.Lock()); }).join();
  EXPECT_FALSE(m.Lock());
  EXPECT_TRUE(OnOtherThread([&] {
    bool ok = m.TryLock();
    m.Unlock();
    return ok;
  }));
  EXPECT_TRUE(m.Lock());
  m.Unlock();

  std::thread([&] { ASSERT_TRUE(m.Lock()); }).join();
  EXPECT_FALSE(m.TryLock());
  EXPECT_TRUE(m.TryLock());
  m.Unlock();
}

TEST(Mutex, ContendingThreadsWithReentryLoseNothing) {
  clsMutex m;
  long long counter = 0;
  constexpr int kThreads = 6, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        bool outer = (i + t) % 3 == 0 ? m.TryLock() || m.Lock() : m.Lock();
        ASSERT_TRUE(outer);
        ASSERT_TRUE(m.Lock());
        long long seen = counter;
        counter = seen + 1;
        m.Unlock();
        ++counter;
        m.Unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 2LL * kThreads * kRounds);
}

}  // namespace
}  // namespace qarnbase
