// clsMutex: the library's one lock primitive.
//
// A re-entrant lock: the thread that holds it may lock it again, and each
// Lock then needs its Unlock. It is also robust: when a thread ends while
// holding it, the next Lock or TryLock reports false and leaves the mutex
// free and usable, so one dead thread never hangs the others.
//
// Safe for use from any number of threads; not copyable.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>

namespace qarnbase {

class clsMutex {
 public:
  // An unnamed mutex that nobody holds. A failure to create it is not thrown:
  // every Lock and TryLock then returns false.
  clsMutex();
  // Releases the levels the destroying thread holds, then destroys. A mutex
  // held by another thread is left alone (destroying it would pull it from
  // under its holder). Errors are ignored.
  virtual ~clsMutex();

  clsMutex(const clsMutex&) = delete;
  clsMutex& operator=(const clsMutex&) = delete;

  // Waits without time limit. True when the lock was taken. False when the
  // mutex could not be created, when the wait fails, and when the previous
  // holder ended while holding it; in that last case the mutex is made
  // consistent and released again, so the caller does NOT hold it.
  bool Lock();
  // As Lock with a zero wait: true only when the mutex was free or is already
  // held by this thread.
  bool TryLock();
  // Releases one level of the lock. Always true; unlocking a mutex this
  // thread does not hold changes nothing.
  bool Unlock();

 private:
  bool Acquired(int rc);
  bool HeldHere() const;

  pthread_mutex_t mutex_;
  bool valid_ = false;
  // The kernel thread id of the holder, 0 when free: unlocking is only ever
  // asked of the mutex by its holder, so nobody releases a lock it does not
  // hold. Thread ids, unlike pthread_t values, are not reused while the
  // process lives on in practice, so a dead holder is never taken for a
  // live thread.
  std::atomic<pid_t> owner_{0};
  int depth_ = 0;  // levels held; touched only by the holder
};

// clsLock: holds a clsMutex for one scope, so that no return, exception or
// thread cancellation (pthread_join is a cancellation point) leaves it
// taken.
class clsLock {
 public:
  explicit clsLock(clsMutex& mutex) : mutex_(mutex), held_(mutex.Lock()) {}
  ~clsLock() {
    if (held_) mutex_.Unlock();
  }
  clsLock(const clsLock&) = delete;
  clsLock& operator=(const clsLock&) = delete;
  // False when the mutex could not be taken (see clsMutex::Lock).
  bool Held() const { return held_; }

 private:
  clsMutex& mutex_;
  bool held_;
};

}  // namespace qarnbase
