// QARN_ADDRESS_CHECKER: defined when the program is built with the address
// checker (AddressSanitizer), whichever compiler built it: g++ says so with
// __SANITIZE_ADDRESS__, clang through __has_feature. Code that hands out
// memory of its own poisons what it keeps, so the checker still sees a block
// used after it went back. QARN_THREAD_CHECKER likewise for the thread
// checker (ThreadSanitizer), under which every memory access costs tens of
// times more: tests that read megabytes size their work by it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QARN_ADDRESS_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QARN_ADDRESS_CHECKER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QARN_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QARN_THREAD_CHECKER 1
#endif
#endif

namespace qarnbase {
#if defined(QARN_ADDRESS_CHECKER)
inline constexpr bool kAddressChecker = true;
#else
inline constexpr bool kAddressChecker = false;
#endif
#if defined(QARN_THREAD_CHECKER)
inline constexpr bool kThreadChecker = true;
#else
inline constexpr bool kThreadChecker = false;
#endif
}  // namespace qarnbase
