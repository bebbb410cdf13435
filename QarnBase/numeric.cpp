// Powers of ten, the sleep, null-safe text comparisons and the floor search.
#include "QarnBase/numeric.h"

#include <cerrno>
#include <ctime>
#include <string>

#include "QarnBase/exception.h"

namespace qarnbase {

double Pow10(int n) {
  if (n < 0 || n > 11) throw clsException("Pow10: exponent out of range: " + std::to_string(n));
  return kPow10Table[n];
}

long long Pow10Int64(int n) {
  // 10^18 is the largest power of ten that fits a signed 64-bit integer.
  if (n < 0 || n > 18) throw clsException("Pow10Int64: exponent out of range: " + std::to_string(n));
  return kPow10Int64Table[n];
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  // nanosleep wants the nanoseconds below one second, hence the split: 1500 ms becomes 1 s and
  // 500000000 ns.
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // A signal cuts nanosleep short; sleep on for what is left.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {

template <bool kFold>
int CompareTextImpl(const char* a, const char* b, int n) {
  // This test precedes the null checks, so zero bytes compare equal even when one string is null.
  if (n == 0) return 0;
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  for (int i = 0; n < 0 || i < n; ++i) {
    int x = kFold ? AsciiFold(a[i]) : static_cast<unsigned char>(a[i]);
    int y = kFold ? AsciiFold(b[i]) : static_cast<unsigned char>(b[i]);
    // A shorter string differs at its terminator, so neither is read past its end: "ab" against
    // "abc" gives 0 - 'c', a negative result.
    if (x != y) return x - y;
    if (x == 0) break;
  }
  return 0;
}

}  // namespace

int CompareText(const char* a, const char* b, int n) { return CompareTextImpl<false>(a, b, n); }

int CompareTextNoCase(const char* a, const char* b, int n) { return CompareTextImpl<true>(a, b, n); }

// Checking both ends first sets up the invariant the halving keeps. For 35 in {10, 20, 30, 40,
// 50}, mid 2 holds 30, so lo becomes 2; then 40 is too large and 2 is returned.
int FindFloorIndex(int value, const int* values, int lo, int hi) {
  if (!values || lo > hi) return -1;
  if (value < values[lo]) return -1;
  if (value == values[lo]) return lo;
  if (value >= values[hi]) return hi;
  // Invariant: values[lo] < value < values[hi].
  while (hi - lo > 2) {
    int mid = lo + (hi - lo) / 2;
    if (values[mid] == value) return mid;
    if (values[mid] < value)
      lo = mid;
    else
      hi = mid;
  }
  // Two or three elements remain; values[hi] is greater than value.
  for (int i = hi - 1; i > lo; --i)
    if (values[i] <= value) return i;
  return lo;
}

bool IsVowel(char c) {
  // Without the cast, a platform with signed char would give negative values that never match the
  // cases from 0x80 up.
  switch (static_cast<unsigned char>(c)) {
    case 0:
    case 'i':
    case 'u':
    case 'o':
    case 'a':
    case 'e':
    case 'I':
    case 'U':
    case 'O':
    case 'A':
    case 'E':
    case 'y':
    case 'j':
    case 'Y':
    case 'J':
    case 0xEF:
    case 0xBF:
    case 0xBD: return true;
    default: return false;
  }
}

}  // namespace qarnbase
