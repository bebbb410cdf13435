// The heap bytes a test holds, for tests that bound what a piece of work
// keeps: the address checker's allocator tells; other builds answer 0, and
// such a bound then holds trivially (the checked build is the one that
// measures).
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QARN_HAS_ALLOCATOR_INTERFACE 1
#endif
#endif
#if !defined(QARN_HAS_ALLOCATOR_INTERFACE) && defined(__SANITIZE_ADDRESS__)
#define QARN_HAS_ALLOCATOR_INTERFACE 1
#endif
#if QARN_HAS_ALLOCATOR_INTERFACE
#include <sanitizer/allocator_interface.h>
#else
#define QARN_HAS_ALLOCATOR_INTERFACE 0
#endif

namespace qarnbase::test {

// The heap bytes in use; 0 where the allocator does not tell.
inline long long HeapBytes() {
#if QARN_HAS_ALLOCATOR_INTERFACE
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  return 0;
#endif
}

}  // namespace qarnbase::test
