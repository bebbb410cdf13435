// clsLock: holds a clsMutex for one scope, so that no return or exception
// leaves it taken.
#pragma once

#include "QarnBase/mutex.h"

namespace qsockets {

class clsLock {
 public:
  explicit clsLock(qarnbase::clsMutex& mutex) : mutex_(mutex), held_(mutex.Lock()) {}
  ~clsLock() {
    if (held_) mutex_.Unlock();
  }
  clsLock(const clsLock&) = delete;
  clsLock& operator=(const clsLock&) = delete;
  // False when the mutex could not be taken (see clsMutex::Lock).
  bool Held() const { return held_; }

 private:
  qarnbase::clsMutex& mutex_;
  bool held_;
};

}  // namespace qsockets
