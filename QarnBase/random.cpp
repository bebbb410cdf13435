// clsRandom: the process-wide xorshift128+ generator and the string's random filling.
#include "QarnBase/random.h"

#include <cstdlib>
#include <ctime>

#include "QarnBase/string.h"

namespace qarnbase {

clsRandom::clsRandom() { Randomize(); }

clsRandom& clsRandom::Shared() {
  static clsRandom shared;
  return shared;
}

uint64_t clsRandom::Randomize() {
  uint64_t t = static_cast<uint32_t>(std::time(nullptr));
  uint64_t r = static_cast<uint64_t>(std::rand());
  seed1_.store(t, std::memory_order_relaxed);
  seed2_.store(t + r, std::memory_order_relaxed);
  s0_.store(t, std::memory_order_relaxed);
  s1_.store(t + r, std::memory_order_relaxed);
  return t + r;
}

void clsRandom::Seed(uint64_t word0, uint64_t word1) {
  s0_.store(word0, std::memory_order_relaxed);
  s1_.store(word1, std::memory_order_relaxed);
}

uint64_t clsRandom::Next() {
  uint64_t s1 = s0_.load(std::memory_order_relaxed);
  const uint64_t s0 = s1_.load(std::memory_order_relaxed);
  s0_.store(s0, std::memory_order_relaxed);
  s1 ^= s1 << 23;
  s1 ^= s1 >> 17;
  s1 ^= s0 ^ (s0 >> 26);
  s1_.store(s1, std::memory_order_relaxed);
  return s1 + s0;
}

int clsRandom::Random(int low, int high) {
  if (low == high) return 0;
  // The magnitude of the low 32 bits, taken unsigned so that 0x80000000 is
  // 2^31 rather than a negative number that would land below low.
  int32_t x = static_cast<int32_t>(static_cast<uint32_t>(Next()));
  uint32_t m = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  uint32_t span = low < high ? static_cast<uint32_t>(high) - static_cast<uint32_t>(low)
                             : static_cast<uint32_t>(low) - static_cast<uint32_t>(high);
  return static_cast<int>(static_cast<uint32_t>(low) + m % span);
}

unsigned clsRandom::FillBytes(char* buffer, unsigned count, unsigned char low, unsigned char high) {
  if (!buffer) return 0;
  for (unsigned i = 0; i < count; ++i) buffer[i] = static_cast<char>(Random(low, high + 1));
  return count;
}

// ----- clsString: random filling -----

void clsString::FillRandom(int n, unsigned char low, unsigned char high, bool setLength) {
  const CheckOnExit checked(*this);
  if (n > 0) Reserve(n, /*keep=*/false, /*zero=*/false);
  if (!HasBuffer()) return;
  clsRandom::Shared().FillBytes(Data(), static_cast<unsigned>(Capacity()), low, high);
  // The text stays terminated: the byte at the length is NUL. A request of
  // 0 (or less) with setLength empties the text; the buffer holds n bytes
  // otherwise, as Reserve made room for them.
  if (setLength) {
    SetLength(n > 0 ? n : 0, /*keep=*/true);
  } else {
    Data()[Length()] = '\0';
  }
}

void clsString::Wipe() {
  const CheckOnExit checked(*this);
  if (HasBuffer()) {
    FillRandom(0, 0, 255, /*setLength=*/false);
    // Keeps the compiler from dropping the overwrite as a store to memory
    // that is about to be freed.
    asm volatile("" : : "r"(Data()) : "memory");
  }
  Clear(/*release=*/true, /*wipe=*/false);
}

}  // namespace qarnbase
