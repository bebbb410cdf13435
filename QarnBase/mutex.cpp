// clsMutex over a re-entrant, robust pthread mutex that knows its holder.
#include "QarnBase/mutex.h"

#include <unistd.h>

#include <cerrno>

namespace qarnbase {

namespace {

// The calling thread's kernel id, asked of the system once per thread.
pid_t ThisThread() {
  thread_local const pid_t id = ::gettid();
  return id;
}

}  // namespace

clsMutex::clsMutex() {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutex_init(&mutex_, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  valid_ = ok;
}

clsMutex::~clsMutex() {
  if (!valid_) return;
  if (HeldHere()) {
    while (depth_ > 1) {
      --depth_;
      pthread_mutex_unlock(&mutex_);
    }
    Unlock();
  } else if (owner_.load(std::memory_order_acquire) != 0) {
    return;  // another thread holds it
  }
  pthread_mutex_destroy(&mutex_);
}

bool clsMutex::HeldHere() const { return owner_.load(std::memory_order_relaxed) == ThisThread(); }

// Turns the result of a lock call into the lock's answer. A holder that died
// leaves the mutex owned by us but marked inconsistent: we repair it and let
// it go at once, because a caller told "false" skips its guarded work and
// would never unlock, which would hang every other thread.
bool clsMutex::Acquired(int rc) {
  if (rc == 0) {
    if (HeldHere()) {
      ++depth_;
    } else {
      depth_ = 1;
      owner_.store(ThisThread(), std::memory_order_relaxed);
    }
    return true;
  }
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&mutex_);
    depth_ = 0;
    owner_.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex_);
  }
  return false;
}

bool clsMutex::Lock() {
  if (!valid_) return false;
  return Acquired(pthread_mutex_lock(&mutex_));
}

bool clsMutex::TryLock() {
  if (!valid_) return false;
  return Acquired(pthread_mutex_trylock(&mutex_));
}

bool clsMutex::Unlock() {
  // Only the holder releases: a thread that does not hold the mutex changes
  // nothing, and no release is ever asked of the system on its behalf.
  if (!valid_ || !HeldHere()) return true;
  if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(&mutex_);
  return true;
}

}  // namespace qarnbase
