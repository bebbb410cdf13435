// A full disk at one chosen write: the safe replacement's seam with every
// call the system's own, except that the n-th write (counted from 1 since
// the object was made) fails with ENOSPC. With n = 0 nothing fails and the
// writes are only counted, so a test can learn how many writes a real save
// makes and then fail each one in turn.
#pragma once

#include <cerrno>

#include "platform/text/file_replace.h"

namespace qarntext::test {

class FailingWrite {
 public:
  explicit FailingWrite(int n) {
    failAt_ = n;
    count_ = 0;
    calls_ = SystemFileCalls();
    calls_.Write = [](int fd, const void* data, size_t size) -> ssize_t {
      if (++count_ == failAt_) {
        errno = ENOSPC;
        return -1;
      }
      return SystemFileCalls().Write(fd, data, size);
    };
    previous_ = SetFileCalls(&calls_);
  }
  ~FailingWrite() { SetFileCalls(previous_); }
  FailingWrite(const FailingWrite&) = delete;
  FailingWrite& operator=(const FailingWrite&) = delete;

  // The writes made so far.
  static int Count() { return count_; }

 private:
  static inline int failAt_ = 0;
  static inline int count_ = 0;
  clsFileCalls calls_{};
  const clsFileCalls* previous_ = nullptr;
};

}  // namespace qarntext::test
