// Tests of clsCurrency: rounding, comparison, arithmetic and text.
#include "QarnBase/currency.h"

#include <gtest/gtest.h>

#include "QarnBase/datetime.h"

namespace qarnbase {
namespace {

TEST(Currency, ConstructionRoundsHalfAwayFromZeroOnTheDoubleProduct) {
  const struct {
    double value;
    int requested;
    int64_t mantissa;
    int decimals;
  } kCases[] = {
      {2.675, 2, 268, 2},  // the product is exactly 267.5
      {1.005, 2, 100, 2},  // the product lies just below 100.5
      {-0.125, 2, -13, 2},
      {0.125, 2, 13, 2},
      {0.0, 2, 0, 2},
      {1.5, -1, 150, 2},
      {1.5, 25, 1500000000000000000LL, 18},
      {123.456, 0, 123, 0},
      {-2.5, 0, -3, 0},
      {1e300, 2, INT64_MAX, 2},  // outside the range: saturates
  };
  for (const auto& c : kCases) {
    clsCurrency amount(c.value, c.requested);
    EXPECT_EQ(amount.GetMantissa(), c.mantissa) << c.value;
    EXPECT_EQ(amount.GetDecimals(), c.decimals) << c.value;
  }
  EXPECT_DOUBLE_EQ(clsCurrency(12.34, 2).GetDouble(), 12.34);
}

// Scales are levelled before comparing: -5 against -4.9 becomes -50 against -49. Raising INT64_MAX
// to 18 decimals needs about 9.2e36, so a plain 64-bit product would overflow and could turn the
// answer round.
TEST(Currency, CompareRescalesExactly) {
  const struct {
    int64_t a;
    int da;
    int64_t b;
    int db;
    int result;
  } kCases[] = {
      {15, 1, 150, 2, 0}, {151, 2, 15, 1, 1},       {15, 1, 151, 2, -1},        {-5, 0, -49, 1, -1},
      {7, 3, 7, 3, 0},    {INT64_MAX, 0, 1, 18, 1}, {-INT64_MAX, 0, 1, 18, -1},
  };
  for (const auto& c : kCases) {
    clsCurrency a = clsCurrency::FromMantissa(c.a, c.da), b = clsCurrency::FromMantissa(c.b, c.db);
    EXPECT_EQ(a.Compare(b), c.result) << c.a << "/" << c.da << " vs " << c.b << "/" << c.db;
    // Swapping the operands puts the smaller scale on the other side; negating works as a check
    // because the results are exactly -1, 0 or 1.
    EXPECT_EQ(b.Compare(a), -c.result);
  }
}

// The sign cannot come from the whole part: -5 with 2 decimals has whole part 0 yet prints
// "-0.05". With 0 decimals the separator still stands at the end, and INT64_MIN has no positive
// counterpart in 64 bits.
TEST(Currency, TextKeepsEveryDecimalAndGroups) {
  const struct {
    int64_t mantissa;
    int decimals;
    bool comma, group;
    const char* text;
  } kCases[] = {
      {12345, 2, false, false, "123.45"},
      {5, 2, false, false, "0.05"},
      {0, 2, false, false, "0.00"},
      {-5, 2, false, false, "-0.05"},
      {100000, 2, false, true, "1,000.00"},
      {-123456789, 2, false, true, "-1,234,567.89"},
      {-123456789, 2, true, true, "-1.234.567,89"},
      {123456, 0, false, true, "123,456."},
      {5, 0, false, false, "5."},
      {0, 0, false, false, "0."},
      {1234, 3, true, false, "1,234"},
      {INT64_MIN, 0, false, false, "-9223372036854775808."},
  };
  for (const auto& c : kCases) {
    EXPECT_STREQ(clsCurrency::FromMantissa(c.mantissa, c.decimals).GetText(c.comma, c.group).c_str(), c.text);
  }
}

TEST(Currency, AssignmentFromTextAndDate) {
  clsCurrency amount(0.0, 4);
  // Assigning text replaces the 4 decimals with 2.
  amount = clsString("12.5");
  EXPECT_EQ(amount.GetMantissa(), 1250);
  EXPECT_EQ(amount.GetDecimals(), 2);
  EXPECT_EQ(clsCurrency(clsString("1,5")).GetMantissa(), 1500);  // ',' is a thousands separator

  // The day number 738352 is stored at 2 decimals and the time is dropped; with 10:00 kept the
  // mantissa would end in 42.
  amount = clsDateTime(2021, 7, 17, 10, 0, 0);
  EXPECT_EQ(amount.GetMantissa(), 73835200);
  // The empty date has day number -1, hence -1.00.
  amount = clsDateTime();
  EXPECT_EQ(amount.GetMantissa(), -100);

  // The general text of an amount is the number formatter's.
  EXPECT_STREQ(clsString(clsCurrency::FromMantissa(1250, 2)).c_str(), "12.5");
  EXPECT_STREQ(clsString(clsCurrency::FromMantissa(-100, 2)).c_str(), "-1");
  clsCurrency read(0.0, 5);
  // GetValue also resets the decimals to 2, so the digits after 3.14 are lost.
  clsString("3.14159").GetValue(read);
  EXPECT_EQ(read.GetMantissa(), 314);
  EXPECT_EQ(read.GetDecimals(), 2);

  clsCurrency three(0.0, 3);
  three = clsDateTime(2021, 7, 17);
  EXPECT_EQ(three.GetDecimals(), 3);  // a date keeps the decimals
  EXPECT_EQ(three.GetMantissa(), 738352000);
}

}  // namespace
}  // namespace qarnbase
