// Tests of the small numeric and text helpers.
#include "QarnBase/numeric.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <string>

using namespace qarnbase;

// Pow10 takes exponents 0 to 11 and Pow10Int64 0 to 18, since 10^19 no longer fits a signed 64-bit
// integer; an exponent outside throws.
TEST(Numeric, PowersOfTen) {
  EXPECT_EQ(Pow10(0), 1.0);
  EXPECT_EQ(Pow10(11), 1e11);
  EXPECT_EQ(Pow10Int64(0), 1);
  EXPECT_EQ(Pow10Int64(18), 1000000000000000000LL);
  EXPECT_THROW(Pow10Int64(19), std::exception);
  EXPECT_THROW(Pow10Int64(-1), std::exception);
  EXPECT_THROW(Pow10(12), std::exception);
  EXPECT_THROW(Pow10(-1), std::exception);
  // Each power is tied to the one below, so with 10^0 checked above the whole range is exact.
  for (int i = 1; i <= 18; ++i) EXPECT_EQ(Pow10Int64(i), Pow10Int64(i - 1) * 10);
}

TEST(Numeric, CompareText) {
  // A negative n compares whole texts, otherwise at most n characters count: "abc" and "ABD" with
  // n = 2 are equal when folded. Null sorts before text.
  struct Case {
    const char* a;
    const char* b;
    int n;
    int sensitive;  // sign
    int folded;     // sign
  } cases[] = {
      {"abc", "ABD", 2, 1, 0}, {"abc", "ABD", -1, 1, -1}, {"abc", "ABC", -1, 1, 0},
      {"abc", "abd", 0, 0, 0}, {nullptr, "a", 3, -1, -1}, {nullptr, nullptr, 3, 0, 0},
      {"a", nullptr, 3, 1, 1}, {"ab", "abc", -1, -1, -1}, {"ab", "abc", 2, 0, 0},
      {"\xE9", "z", -1, 1, 1},  // bytes compare unsigned
      {"[", "a", -1, -1, 1},    // '[' lies between 'Z' and 'a'
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(CompareText(c.a, c.b, c.n)), c.sensitive)
        << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null") << " " << c.n;
    // Folding goes to upper case: 'a' (97) becomes 'A' (65), so '[' (91) turns from smaller to
    // greater.
    EXPECT_EQ(sign(CompareTextNoCase(c.a, c.b, c.n)), c.folded)
        << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null") << " " << c.n;
  }
}

// The result is the index of the last value not above the key, with both bounds inclusive: 5 in
// {1, 3, 7} gives 1.
TEST(Numeric, FindFloorIndex) {
  const int three[] = {1, 3, 7};
  EXPECT_EQ(FindFloorIndex(5, three, 0, 2), 1);
  EXPECT_EQ(FindFloorIndex(0, three, 0, 2), -1);
  EXPECT_EQ(FindFloorIndex(9, three, 0, 2), 2);
  EXPECT_EQ(FindFloorIndex(1, three, 0, 2), 0);
  EXPECT_EQ(FindFloorIndex(3, three, 0, 2), 1);
  EXPECT_EQ(FindFloorIndex(2, three, 1, 2), -1);  // below values[lo]

  // Against a linear scan over a longer table (month starts of a year).
  const int starts[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The days run past both ends, so -1 and the last index 11 are expected too.
  for (int day = -1; day < 370; ++day) {
    int expected = -1;
    for (int i = 0; i < 12; ++i)
      if (starts[i] <= day) expected = i;
    EXPECT_EQ(FindFloorIndex(day, starts, 0, 11), expected) << day;
  }
}

TEST(Numeric, IsVowel) {
  for (char c : std::string("iuoaeIUOAEyjYJ\xEF\xBF\xBD")) EXPECT_TRUE(IsVowel(c)) << c;
  // Tested apart, because a std::string made from a literal ends before the null byte.
  EXPECT_TRUE(IsVowel('\0'));
  for (char c : std::string("bcdzBZ1 \xE9")) EXPECT_FALSE(IsVowel(c)) << c;
}

TEST(Numeric, SleepMsWaitsAtLeastThatLong) {
  auto t0 = std::chrono::steady_clock::now();
  SleepMs(20);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
  // Zero and negative times must simply return.
  SleepMs(0);
  SleepMs(-5);
}
