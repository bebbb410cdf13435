// Small shared helpers: powers of ten, a sleep, null-safe text comparisons,
// a floor search over an ascending int array and a vowel test.
//
// They hold no state and are safe to call from any thread.
#pragma once

#include <cstdint>

#include "QarnBase/ascii.h"

namespace qarnbase {

// 10^0 .. 10^11 as doubles and 10^0 .. 10^18 as signed 64-bit integers.
inline constexpr double kPow10Table[12] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
inline constexpr long long kPow10Int64Table[19] = {1LL,
                                                   10LL,
                                                   100LL,
                                                   1000LL,
                                                   10000LL,
                                                   100000LL,
                                                   1000000LL,
                                                   10000000LL,
                                                   100000000LL,
                                                   1000000000LL,
                                                   10000000000LL,
                                                   100000000000LL,
                                                   1000000000000LL,
                                                   10000000000000LL,
                                                   100000000000000LL,
                                                   1000000000000000LL,
                                                   10000000000000000LL,
                                                   100000000000000000LL,
                                                   1000000000000000000LL};

// 10^n for n in 0..11; throws clsException for any other n.
double Pow10(int n);
// 10^n for n in 0..18; throws clsException for any other n.
long long Pow10Int64(int n);

// Suspends the calling thread for ms milliseconds (nothing for ms <= 0).
void SleepMs(int ms);

// Three-way comparison of two C strings, bytes as unsigned values. n = 0
// gives 0; n > 0 compares at most n bytes; n < 0 whole strings. A null first
// string is smaller than a present second one (two nulls are equal); a null
// second string is smaller than a present first one.
int CompareText(const char* a, const char* b, int n);
// The same with ASCII letters folded to upper case.
int CompareTextNoCase(const char* a, const char* b, int n);

// Over values[lo..hi] (ascending), the index of the last element not greater
// than value: -1 when value < values[lo]; hi when value >= values[hi].
int FindFloorIndex(int value, const int* values, int lo, int hi);

// True when the byte is in the vowel table: the ASCII vowels "iuoaeIUOAE",
// "yjYJ", the bytes 0xEF, 0xBF, 0xBD (an undecoded UTF-8 replacement mark),
// and 0 (the end of a word counts as a vowel).
bool IsVowel(char c);

}  // namespace qarnbase
