// Numbers, dates and times as text under the user's separators and patterns.
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vcl {
namespace {

// Italian settings for the duration of a test.
class LocaleTest : public ::testing::Test {
 protected:
  // These separators are globals that the conversion functions read, so they must be set before a
  // test converts anything.
  void SetUp() override {
    DecimalSeparator = ',';
    ThousandSeparator = '.';
    DateSeparator = '/';
    TimeSeparator = ':';
  }
  // Puts back fixed values so that later tests in the same process do not inherit the Italian
  // ones. The date pattern is included because a test changes it, though SetUp does not set it.
  void TearDown() override {
    DecimalSeparator = '.';
    ThousandSeparator = ',';
    DateSeparator = '/';
    TimeSeparator = ':';
    ShortDateFormat = "dd/mm/yyyy";
  }
};

TEST_F(LocaleTest, NumbersFollowTheSeparators) {
  struct Case {
    double value;
    const char* general;
    const char* fixed2;
  };
  const Case cases[] = {
      {1234.5, "1234,5", "1.234,50"},
      {-1234567.25, "-1234567,25", "-1.234.567,25"},
      {0.1, "0,1", "0,10"},
      {100, "100", "100,00"},
      {1e20, "1E20", "100.000.000.000.000.000.000,00"},
      {1.5e-7, "1,5E-7", "0,00"},
      {123, "123", "123,00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value), c.general);
    EXPECT_EQ(FormatFixed(c.value, 2, /*thousands=*/true), c.fixed2);
    // Only the ungrouped form is read back: a thousand separator in the input is refused, as "1.5"
    // shows below.
    EXPECT_DOUBLE_EQ(StrToFloat(c.general), c.value);
  }
  double v = 0;
  for (const char* bad : {"", "-", "1.5", "1,2,3", "1e", "x1", "1 2", ",", "1,5x"})
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  EXPECT_TRUE(TryStrToFloat(" +2,5e3 ", v));
  EXPECT_EQ(v, 2500);
  EXPECT_THROW(StrToFloat("1.5"), EConvertError);
}

TEST_F(LocaleTest, DatesAreReadInThePatternsOrder) {
  EXPECT_EQ(StrToDate("01/02/2024"), EncodeDate(2024, 2, 1));
  EXPECT_EQ(StrToDate("1/2/24"), EncodeDate(2024, 2, 1));
  EXPECT_EQ(StrToDate("1/2/75"), EncodeDate(1975, 2, 1));
  EXPECT_EQ(StrToDate("1/2/0075"), EncodeDate(75, 2, 1));  // four digits: no century added
  // A date counts whole days and a time is a fraction of one, so adding them gives the moment:
  // 12:30 is 750 of 1440 minutes, about 0.52.
  EXPECT_EQ(StrToDateTime("01/02/2024 12:30"), EncodeDate(2024, 2, 1) + EncodeTime(12, 30, 0, 0));
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 1) + EncodeTime(12, 30, 5, 0)), "01/02/2024 12:30:05");
  // At midnight the time is left out.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 1)), "01/02/2024");
  ShortDateFormat = "yyyy-mm-dd";
  DateSeparator = '-';
  EXPECT_EQ(StrToDate("2024-02-01"), EncodeDate(2024, 2, 1));
  EXPECT_EQ(DateToStr(EncodeDate(2024, 2, 1)), "2024-02-01");
  TDateTime v = 0;
  // An impossible day, month 13, the wrong separator, no text, hour 25 and a missing month.
  for (const char* bad : {"31-02-2024", "2024-13-01", "2024/02/01", "", "2024-02-01 25:00", "2024--01"})
    EXPECT_FALSE(TryStrToDateTime(bad, v)) << bad;
  EXPECT_THROW(StrToDate("x"), EConvertError);
  // A value no date has (a number from a database file) shows as zeros.
  ShortDateFormat = "dd/mm/yyyy";
  DateSeparator = '/';
  for (double far : {9.1e223, -1e300, std::nan(""), 1e12}) EXPECT_EQ(DateTimeToStr(far), "00/00/0000") << far;
}

}  // namespace
}  // namespace vcl
