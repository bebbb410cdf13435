// clsMutex over a re-entrant, robust pthread mutex.
#include "QarnBase/mutex.h"

#include <cerrno>

namespace qarnbase {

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
  Unlock();
  pthread_mutex_destroy(&mutex_);
}

// Turns the result of a lock call into the lock's answer. A holder that died
// leaves the mutex owned by us but marked inconsistent: we repair it and let
// it go at once, because a caller told "false" skips its guarded work and
// would never unlock, which would hang every other thread.
bool clsMutex::Acquired(int rc) {
  if (rc == 0) return true;
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&mutex_);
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
  // A recursive mutex reports EPERM to a thread that does not hold it and
  // leaves it alone, which is what callers expect here.
  if (valid_) pthread_mutex_unlock(&mutex_);
  return true;
}

}  // namespace qarnbase
