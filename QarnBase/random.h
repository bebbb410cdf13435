// clsRandom: a xorshift128+ generator with range and byte-fill helpers.
//
// Not for secrets: it is seeded from the clock in seconds and its output is
// predictable. One process-wide instance (Shared) serves the whole program;
// it takes no lock, and callers on different threads may interleave its
// steps (every value still lies in its range).
#pragma once

#include <atomic>
#include <cstdint>

namespace qarnbase {

class clsRandom {
 public:
  // Seeds from the clock (Randomize).
  clsRandom();
  clsRandom(const clsRandom&) = delete;
  clsRandom& operator=(const clsRandom&) = delete;

  // The process-wide generator, created and seeded on first use.
  static clsRandom& Shared();

  // Seeds from the current calendar time in seconds and the C runtime's
  // rand(): state word 0 = t, state word 1 = t + rand(). Returns word 1.
  uint64_t Randomize();
  // Sets the two state words directly (repeatable sequences, tests).
  void Seed(uint64_t word0, uint64_t word1);
  uint64_t State0() const { return s0_.load(std::memory_order_relaxed); }
  uint64_t State1() const { return s1_.load(std::memory_order_relaxed); }

  // One xorshift128+ step with the shifts 23, 17 and 26.
  uint64_t Next();
  // A value in low..high-1; 0 (not low) when low == high. With low > high
  // the value lies in low..low+(low-high)-1.
  int Random(int low, int high);
  // Random(0, n).
  int Random(int n) { return Random(0, n); }
  // Fills count bytes with values in low..high, both included. Returns count.
  unsigned FillBytes(char* buffer, unsigned count, unsigned char low, unsigned char high);

 private:
  // Relaxed atomics: the shared instance is used from several threads
  // without a lock; this keeps that free of data races at no cost.
  std::atomic<uint64_t> seed1_{0};
  std::atomic<uint64_t> seed2_{0};
  std::atomic<uint64_t> s0_{0};
  std::atomic<uint64_t> s1_{0};
};

}  // namespace qarnbase
