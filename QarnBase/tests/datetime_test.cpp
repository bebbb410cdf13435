// Tests of clsDateTime: packing, validity, day numbers, arithmetic and text.
#include "QarnBase/datetime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QarnBase/currency.h"

namespace qarnbase {
namespace {

// The returned string copies the characters before the temporary clsString is destroyed at the end
// of the statement. The empty date comes out as "0000-00-00", so failures can be compared as text
// too.
std::string Iso(const clsDateTime& d) { return d.GetIsoText(false).c_str(); }

// The bytes are the year high byte first (0x07E5 = 2021), month, day, hour, minute, then the ms
// within the minute, high byte first (0x7724 = 30500, that is 30.5 s). Putting the larger units
// and higher bytes first is what lets a byte compare order dates.
TEST(DateTime, PackedBytesSortByTimeAndRawIsLittleEndian) {
  clsDateTime d(2021, 7, 17, 10, 20, 30500);
  const uint8_t expected[8] = {0x07, 0xE5, 0x07, 0x11, 0x0A, 0x14, 0x77, 0x24};
  EXPECT_EQ(0, std::memcmp(d.Bytes(), expected, 8));
  // The raw number takes the first byte as its lowest, so the year ends up at the bottom as E507.
  // Raw values therefore do not order by time; only the bytes do.
  EXPECT_EQ(static_cast<unsigned long long>(d.GetRaw()), 0x2477140A1107E507ull);
  EXPECT_EQ(clsDateTime(static_cast<long long>(0x2477140A1107E507ll)), d);

  clsString bytes = d.ToBytes();
  ASSERT_EQ(bytes.Length(), 8);
  EXPECT_EQ(0, std::memcmp(bytes.Data(), expected, 8));
  clsDateTime back;
  EXPECT_TRUE(back.FromBytes(bytes));
  EXPECT_EQ(back, d);
  // The empty date is written as no bytes at all. Reading no bytes returns false and also clears
  // the target, which held a real date until then.
  EXPECT_EQ(clsDateTime().ToBytes().Length(), 0);
  EXPECT_FALSE(back.FromBytes(clsString()));
  EXPECT_EQ(back.GetRaw(), 0);
  EXPECT_FALSE(back.FromBytes(clsString("\x07\xE5\x02\x1E")));  // 30 February

  // Byte order is time order; the empty date sorts first.
  const clsDateTime ordered[] = {clsDateTime(),
                                 clsDateTime(1, 1, 1),
                                 clsDateTime(2020, 12, 31, 23, 59, 59999),
                                 clsDateTime(2021, 1, 1),
                                 clsDateTime(2021, 1, 1, 0, 0, 1),
                                 clsDateTime(2021, 7, 17, 10, 20, 30500)};
  // Checking neighbours is enough for a sorted list. The pairs cover a year change from the last
  // ms of December and a step of a single ms.
  for (size_t i = 1; i < std::size(ordered); ++i) {
    EXPECT_LT(ordered[i - 1], ordered[i]) << i;
    EXPECT_GT(ordered[i], ordered[i - 1]) << i;
  }
}

// The last argument counts ms within the minute, seconds included, so 59999 is the highest valid
// value. The month 7 + 256 = 263 is cut to its low 8 bits, 7, before the check, while year 10000
// is refused.
TEST(DateTime, ValidityAndLeapYears) {
  const struct {
    int y, mo, d, h, mi, ms;
    bool valid;
  } kCases[] = {
      {2021, 2, 29, 0, 0, 0, false},       {2020, 2, 29, 0, 0, 0, true},
      {2000, 2, 29, 0, 0, 0, true},        {1900, 2, 29, 0, 0, 0, false},
      {2021, 7, 17, 10, 20, 60000, false}, {2021, 7, 17, 23, 59, 59999, true},
      {2021, 7, 17, 24, 0, 0, false},      {2021, 13, 1, 0, 0, 0, false},
      {0, 1, 1, 0, 0, 0, false},           {9999, 12, 31, 0, 0, 0, true},
      {10000, 1, 1, 0, 0, 0, false},       {2021, 4, 31, 0, 0, 0, false},
      {2021, 7 + 256, 17, 0, 0, 0, true},  // stored in its 8-bit width
  };
  for (const auto& c : kCases) {
    clsDateTime d;
    EXPECT_EQ(d.Set(c.y, c.mo, c.d, c.h, c.mi, c.ms), c.valid) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(d.IsValid(), c.valid);
    if (!c.valid) {
      // A refused Set leaves the empty date, not a mixture of old and new fields.
      EXPECT_EQ(d.GetRaw(), 0);
    }
  }
  // Year 0 would pass the usual divisible-by-400 rule, but it is no valid year here and counts as
  // a common year.
  EXPECT_FALSE(clsDateTime::IsLeapYear(0));
  EXPECT_EQ(clsDateTime::DaysInMonth(2024, 2), 29);
}

// Day 365 is 0001-01-01, so year 0 takes the numbers 0 to 364. Both directions are checked against
// the same table, since the double form builds on these numbers.
TEST(DateTime, DayNumbersAndDayFractions) {
  const struct {
    int y, mo, d, number;
  } kCases[] = {
      {1, 1, 1, 365},        {1900, 1, 1, 693960},    {2000, 1, 1, 730484},
      {2021, 7, 17, 738352}, {2737, 11, 29, 1000000}, {9999, 12, 31, 3652423},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(clsDateTime(c.y, c.mo, c.d).GetDayNumber(), c.number);
    clsDateTime d;
    EXPECT_TRUE(d.SetDayNumber(c.number));
    EXPECT_EQ(d, clsDateTime(c.y, c.mo, c.d));
  }
  clsDateTime d;
  // Year 0, negative numbers and days past 9999-12-31 give the empty date;
  // 3652665 would be day 273 of December 9999, whose low 8 bits read 17.
  for (int n : {364, -1, 3652424, 3652665, 2147483647}) {
    // A real date is put back before each call, so that the empty result shows the call cleared it
    // rather than an earlier round.
    d = clsDateTime(2021, 7, 17);
    EXPECT_FALSE(d.SetDayNumber(n)) << n;
    EXPECT_EQ(d.GetRaw(), 0) << n;
  }
  // -1 is itself refused by SetDayNumber, so the empty date cannot turn into a real one by way of
  // its number.
  EXPECT_EQ(clsDateTime().GetDayNumber(), -1);
  EXPECT_EQ(clsDateTime().GetDouble(), -1.0);
  // The count starts at 0: the 365th day of 2021 is 364.
  EXPECT_EQ(clsDateTime(2021, 12, 31).GetDayOfYear(), 364);

  clsDateTime t(2021, 7, 17, 10, 20, 30500);
  // The fraction is the ms of the day over 86,400,000: 10:20:30.5 is 37,230,500 ms, or
  // 0.4309085648.
  EXPECT_DOUBLE_EQ(t.GetDouble(), 738352.4309085648);
  // Exact equality holds because the fraction is rounded to the nearest ms. Doubles of this size
  // lie about 0.01 ms apart, far finer than the ms to be restored.
  EXPECT_EQ(clsDateTime(t.GetDouble()), t);
  EXPECT_EQ(clsDateTime(738352.5), clsDateTime(2021, 7, 17, 12, 0, 0));
  EXPECT_EQ(clsDateTime(clsCurrency(738352.5, 2)), clsDateTime(2021, 7, 17, 12, 0, 0));
  // A fraction within half a ms of the day's end rounds to the next day.
  const struct {
    double x;
    const char* iso;
  } kFractions[] = {
      {738353.0 - 0.4 / 86400000, "2021-07-18 00:00:00"},
      {738353.0 - 0.6 / 86400000, "2021-07-17 23:59:59.999"},
      {738352.0, "2021-07-17 00:00:00"},
  };
  // 0.4 ms before midnight rounds to 86,400,000 ms, which must carry into the next day instead of
  // giving hour 24. At 0.6 ms before, it rounds to 86,399,999 and the day stays.
  for (const auto& c : kFractions) EXPECT_EQ(Iso(clsDateTime(c.x)), c.iso) << c.iso;
  EXPECT_FALSE(d.SetDouble(1e300));
  // This is NaN, which compares false with every bound, so a range check has to be written so that
  // it fails too.
  EXPECT_FALSE(d.SetDouble(0.0 / 0.0));
  // Every ms of a day survives the round trip through the double form.
  clsDateTime base(2021, 7, 17);
  // The step is 17,287 ms, giving 4,998 times spread over the day. Being no multiple of a second
  // or minute, it varies the hours, minutes and ms together.
  for (int ms = 0; ms < 86400000; ms += 86400000 / 5000 + 7) {
    clsDateTime x(2021, 7, 17, ms / 3600000, ms / 60000 % 60, ms % 60000);
    ASSERT_EQ(Iso(clsDateTime(x.GetDouble())), Iso(x));
  }
}

// Six digits alone read as day, month and two-digit year, so "738352" fails on day 73; seven read
// as a day number; eight as day, month and full year. In the ISO form ".5" is a fraction, 500 ms.
// Seconds of 66 make 66000 ms, which in 16 bits leaves 66000 - 65536 = 464.
TEST(DateTime, ParseReadsEveryForm) {
  const struct {
    const char* text;
    const char* iso;  // "0000-00-00" for the empty date
  } kCases[] = {
      {"2021-07-17T10:20:30", "2021-07-17 10:20:30"},
      {"2021-07-17", "2021-07-17 00:00:00"},
      {"2021-07-17 10:20:30", "2021-07-17 10:20:30"},          // a blank between date and time
      {"2021-07-17 10:20:30.500", "2021-07-17 10:20:30.500"},  // as GetIsoText writes it
      {"2021-07-17 10:20:30.5", "2021-07-17 10:20:30.500"},
      {"0065-07-17 10:20:30.025", "0065-07-17 10:20:30.025"},
      {"17/07/2021", "2021-07-17 00:00:00"},
      {"17-07-2021", "2021-07-17 00:00:00"},
      {"17/07/2021 10:20:30", "2021-07-17 10:20:30"},
      {"17/07/2021 10.20.30", "2021-07-17 10:20:30"},
      {"17/07/2021 10:20:30 250", "2021-07-17 10:20:30.250"},
      {"17/07/2021 10:20:30.250", "2021-07-17 10:20:30"},
      {"17/07/21", "2021-07-17 00:00:00"},
      {"17072021", "2021-07-17 00:00:00"},
      {"170721", "2021-07-17 00:00:00"},
      {"17/07/85", "1985-07-17 00:00:00"},
      {"17/07/39", "2039-07-17 00:00:00"},  // two-digit years pivot at 40
      {"17/07/40", "1940-07-17 00:00:00"},
      {"17/07/99", "1999-07-17 00:00:00"},
      {"17/07/100", "0100-07-17 00:00:00"},
      {"17.07.2021", "0000-00-00"},
      {"1000000", "2737-11-29 00:00:00"},
      {"738352", "0000-00-00"},
      {"2021/07/17", "0000-00-00"},
      {"31/02/2021", "0000-00-00"},
      {"17/07/99999999999999", "0000-00-00"},
      {"17/07/2021 10:20:66", "2021-07-17 10:20:00.464"},  // 66000 kept in 16 bits
      {"17/07/2021 10:20:99999999999", "0000-00-00"},      // no int overflow on the way
      {"garbage", "0000-00-00"},
      {"", "0000-00-00"},
  };
  for (const auto& c : kCases) {
    // Starting from a real date proves that a failed parse clears the object.
    clsDateTime d(clsDateTime(2000, 1, 1));
    bool ok = d.Parse(clsString(c.text));
    EXPECT_EQ(Iso(d), c.iso) << c.text;
    EXPECT_EQ(ok, std::string(c.iso) != "0000-00-00") << c.text;
  }
}

TEST(DateTime, TextFormsAndReadingThemBack) {
  clsDateTime d(2021, 7, 17, 10, 20, 30500);
  EXPECT_STREQ(d.GetText().c_str(), "17/07/2021 10:20:30.500");
  EXPECT_STREQ(d.GetDateText(false).c_str(), "17/07/2021");
  EXPECT_STREQ(d.GetDateText(true).c_str(), "17/07/21");
  EXPECT_STREQ(d.GetTimeText().c_str(), "10:20:30.500");
  EXPECT_STREQ(d.GetIsoText(false).c_str(), "2021-07-17 10:20:30.500");
  EXPECT_STREQ(d.GetIsoText(true).c_str(), "20210717102030500");
  EXPECT_STREQ(d.GetCompactText().c_str(), "20210717102030");

  // Every field keeps its width, small values included.
  clsDateTime early(5, 1, 2, 3, 4, 5006);
  EXPECT_STREQ(early.GetText().c_str(), "02/01/0005 03:04:05.006");
  EXPECT_STREQ(early.GetDateText(true).c_str(), "02/01/05");
  EXPECT_STREQ(early.GetIsoText(false).c_str(), "0005-01-02 03:04:05.006");
  EXPECT_STREQ(early.GetIsoText(true).c_str(), "00050102030405006");
  EXPECT_STREQ(early.GetCompactText().c_str(), "00050102030405");

  clsDateTime midnight(2021, 7, 17);
  EXPECT_STREQ(midnight.GetText().c_str(), "17/07/2021");
  EXPECT_STREQ(midnight.GetTimeText().c_str(), "00:00:00");
  EXPECT_STREQ(midnight.GetIsoText(false).c_str(), "2021-07-17 00:00:00");
  // The closed ISO form drops its three ms digits here, giving 14 digits instead of 17. GetText
  // goes further and leaves out a midnight time altogether, while GetTimeText still writes it.
  EXPECT_STREQ(midnight.GetIsoText(true).c_str(), "20210717000000");

  clsDateTime empty;
  EXPECT_STREQ(empty.GetText().c_str(), "");
  EXPECT_STREQ(empty.GetTimeText().c_str(), "");
  // The empty date has no text in the display forms but zeros in both ISO forms, so callers cannot
  // test every form for an empty string.
  EXPECT_STREQ(empty.GetIsoText(false).c_str(), "0000-00-00");
  EXPECT_STREQ(empty.GetIsoText(true).c_str(), "00000000");
  EXPECT_STREQ(empty.GetCompactText().c_str(), "");

  // What the library writes it reads back: the ISO form whole, the text
  // form less the ms (its '.' reads as a ':').
  clsDateTime whole(2021, 7, 17, 10, 20, 30000);
  EXPECT_EQ(clsDateTime(d.GetText()), whole);
  EXPECT_EQ(clsDateTime(d.GetIsoText(false)), d);
  EXPECT_EQ(clsDateTime(midnight.GetText()), midnight);
  EXPECT_STREQ(clsString(d).c_str(), "17/07/2021 10:20:30.500");
  clsDateTime read;
  // With a blank before them the ms survive, unlike the '.' that GetText writes.
  clsString("17/07/2021 10:20:30 500").GetValue(read);
  EXPECT_EQ(read, d);
}

TEST(DateTime, CopiesValidateAndBrokenDownTime) {
  clsDateTime d(2021, 7, 17);
  d.SetDay(40);  // no validation on the field setter
  // Copying validates: day 40 fits its byte and stays in d, but the copy becomes the empty date.
  clsDateTime copy(d);
  EXPECT_EQ(copy.GetRaw(), 0);
  EXPECT_EQ(clsDateTime(0).GetRaw(), 0);

  struct tm t = {};
  // A struct tm counts years from 1900 and months from 0, so 121 and 6 mean July 2021. The 30
  // seconds become 30000 ms of the minute.
  t.tm_year = 121;
  t.tm_mon = 6;
  t.tm_mday = 17;
  t.tm_hour = 10;
  t.tm_min = 20;
  t.tm_sec = 30;
  EXPECT_TRUE(d.SetFromTm(&t));
  EXPECT_EQ(d, clsDateTime(2021, 7, 17, 10, 20, 30000));
  // A null pointer fails and clears the date held before.
  EXPECT_FALSE(d.SetFromTm(nullptr));
  EXPECT_EQ(d.GetRaw(), 0);

  clsDateTime now = clsDateTime::Now();
  EXPECT_TRUE(now.IsValid());
  // Now carries whole seconds only, so its ms part is zero.
  EXPECT_EQ(now.GetMsOfMinute() % 1000, 0);
}

}  // namespace
}  // namespace qarnbase
