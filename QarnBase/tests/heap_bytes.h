// The heap bytes a test holds, for tests that bound what a piece of work
// keeps: the address checker's allocator tells; other builds answer 0, and
// such a bound then holds trivially (the checked build is the one that
// measures).
#pragma once

#include <atomic>
#include <cstddef>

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

// What a piece of work holds at its peak between marks: the most the heap
// held above what it held at the last mark, what the work made and freed
// again before the next mark included (a list cut whole into tokens, then
// dropped). Counted by the allocator's hooks while a clsHeapPeak lives (one
// at a time; every thread's allocations count); 0 where the allocator does
// not tell.
class clsHeapPeak {
 public:
  clsHeapPeak() {
#if QARN_HAS_ALLOCATOR_INTERFACE
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
#endif
    held_ = 0;
    peak_ = 0;
    counting_ = true;
  }
  ~clsHeapPeak() { counting_ = false; }
  clsHeapPeak(const clsHeapPeak&) = delete;
  clsHeapPeak& operator=(const clsHeapPeak&) = delete;

  // The most held above the last mark (or the start) since then; the mark
  // moves to what is held now.
  long long Mark() {
    const long long held = held_.load();
    const long long most = peak_.exchange(held) - mark_;
    mark_ = held;
    return most;
  }

 private:
#if QARN_HAS_ALLOCATOR_INTERFACE
  static void OnMalloc(const volatile void*, size_t size) {
    if (!counting_.load(std::memory_order_relaxed)) return;
    const long long held = held_.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) +
                           static_cast<long long>(size);
    long long peak = peak_.load(std::memory_order_relaxed);
    while (held > peak && !peak_.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
  }
  static void OnFree(const volatile void* p) {
    if (!p || !counting_.load(std::memory_order_relaxed)) return;
    held_.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
  }
#endif
  static inline std::atomic<bool> counting_{false};
  static inline std::atomic<long long> held_{0};
  static inline std::atomic<long long> peak_{0};
  long long mark_ = 0;
};

}  // namespace qarnbase::test
