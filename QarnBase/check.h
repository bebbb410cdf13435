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

}  // namespace qarnbase

#if defined(QARN_CHECKS)
#define QARN_DCHECK(cond) ((cond) ? static_cast<void>(0) : ::qarnbase::CheckFailed(#cond, __FILE__, __LINE__))
#else
#define QARN_DCHECK(cond) static_cast<void>(sizeof(!(cond)))
#endif
