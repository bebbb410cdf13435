// QARN_DCHECK: invariants that run.
//
// A header states what must always hold (a NUL after the text, one type letter
// per field, parents without cycles); QARN_DCHECK(cond) checks it. Builds with
// QARN_CHECKS defined (the test build of ./test.sh) stop the process with the
// failed condition and its place; other builds compile the check away without
// evaluating it, so checks may be as thorough as the invariant needs.
#pragma once

namespace qarnbase {

// Prints "check failed: <condition> at <file>:<line>" to standard error and aborts.
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

// True when this build evaluates QARN_DCHECK.
constexpr bool kChecksOn =
#if defined(QARN_CHECKS)
    true;
#else
    false;
#endif

// Runs the object's CheckInvariants() when the scope ends, so that one line at
// the top of a mutating operation covers every way out of it. Builds without
// checks keep nothing of it.
template <class T>
class CheckOnExit {
 public:
  explicit CheckOnExit(const T& object) : object_(object) {}
  CheckOnExit(const CheckOnExit&) = delete;
  CheckOnExit& operator=(const CheckOnExit&) = delete;
  ~CheckOnExit() {
    if constexpr (kChecksOn) object_.CheckInvariants();
  }

 private:
  const T& object_;
};

}  // namespace qarnbase

#if defined(QARN_CHECKS)
#define QARN_DCHECK(cond) ((cond) ? static_cast<void>(0) : ::qarnbase::CheckFailed(#cond, __FILE__, __LINE__))
#else
#define QARN_DCHECK(cond) static_cast<void>(sizeof(!(cond)))
#endif
