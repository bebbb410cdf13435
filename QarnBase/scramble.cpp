// The keyed byte scrambler and its inverse.
#include "QarnBase/scramble.h"

namespace qarnbase {
namespace {

// The index tests of the state update, kept as running remainders: the
// update is a serial chain per byte, and three divisions a byte would
// dominate it.
struct IndexPhases {
  int subtract = 0, add = 0, mask = 0;
  void Advance() {
    if (++subtract == scramble::kSubtractModulus) subtract = 0;
    if (++add == scramble::kAddModulus) add = 0;
    if (++mask == scramble::kMaskModulus) mask = 0;
  }
};

// The next running state from the state, the key, the scrambled byte (as a
// signed 8-bit value) and the byte's index (through its phases). Both
// directions feed it the scrambled byte, so they walk the same states.
inline uint32_t NextState(uint32_t state, uint32_t key, int8_t scrambled, const IndexPhases& phase) {
  uint32_t t = state ^ (key + static_cast<uint32_t>(static_cast<int32_t>(scrambled)));
  t ^= static_cast<uint32_t>(static_cast<int32_t>(t + static_cast<uint32_t>(scramble::kAddend)) >> 1);
  t -= phase.subtract == 0;
  t += phase.add == 0;
  if (phase.mask != 0) t ^= scramble::kStateMask;
  return t;
}

// Each byte is XORed with the state's low byte; the scrambled byte is the
// output when scrambling and the input when unscrambling.
template <bool kScrambling>
void Walk(long long key, char* bytes, int n) {
  if (!bytes || n <= 0 || key == 0) return;
  const uint32_t k = static_cast<uint32_t>(key);
  uint32_t state = k;
  IndexPhases phase;
  for (int i = 0; i < n; ++i) {
    const char in = bytes[i];
    const char out = static_cast<char>(in ^ static_cast<char>(state));
    bytes[i] = out;
    state = NextState(state, k, static_cast<int8_t>(kScrambling ? out : in), phase);
    phase.Advance();
  }
}

}  // namespace

void ScrambleBytes(long long key, char* bytes, int n) { Walk<true>(key, bytes, n); }

void UnscrambleBytes(long long key, char* bytes, int n) { Walk<false>(key, bytes, n); }

}  // namespace qarnbase
