// The one reading of a text as a field's value: what each field type is
// given, or the reason it refuses, for values written as they stand and for
// a formula's results.
#include "QarnOrvante/record/field_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qarnbase::clsString;

struct Case {
  char type;
  std::string given;
  bool literal;
  const char* text;  // nullptr: refused
  std::string why;   // the reason, when refused
};

clsString Text(const std::string& s) {
  clsString out;
  out.Assign(static_cast<int>(s.size()), s.data());
  return out;
}

void Check(const Case& c) {
  SCOPED_TRACE(std::string(1, c.type) + (c.literal ? " '" : " result '") + c.given + "'");
  const orvante::clsFieldText read = orvante::ReadFieldText(c.type, Text(c.given), c.literal);
  if (c.text) {
    EXPECT_EQ(read.why, "");
    EXPECT_EQ(std::string(read.text.c_str(), static_cast<size_t>(read.text.Length())), c.text);
  } else {
    EXPECT_EQ(read.why, c.why);
    EXPECT_EQ(read.why, c.why.substr(0, c.why.size() - read.fault.size()) + read.fault);
  }
}

const std::string k2p128plus5 = "340282366920938463463374607431768211461";

}  // namespace

// A whole number's range is checked on its value, never on a sum that
// wraps: 2^128 + 5 is no 5, and a 39-digit number no smaller one.
TEST(FieldText, AWholeNumberOutsideItsRangeIsRefusedWithTheRange) {
  const Case cases[] = {
      {'L', k2p128plus5, true, nullptr,
       "'" + k2p128plus5 + "' lies outside the range of its field (from -2147483648 to 2147483647)"},
      {'I', k2p128plus5, true, nullptr,
       "'" + k2p128plus5 + "' lies outside the range of its field (from -32768 to 32767)"},
      {'U', k2p128plus5, true, nullptr,
       "'" + k2p128plus5 + "' lies outside the range of its field (from 0 to 18446744073709551615)"},
      {'U', k2p128plus5, false, nullptr,
       "'" + k2p128plus5 + "' lies outside the range of its field (from 0 to 18446744073709551615)"},
      {'U', "-" + k2p128plus5, true, nullptr,
       "'-" + k2p128plus5 + "' lies outside the range of its field (from 0 to 18446744073709551615)"},
      {'U', "18446744073709551616", true, nullptr,
       "'18446744073709551616' lies outside the range of its field (from 0 to 18446744073709551615)"},
      {'U', "18446744073709551615", true, "18446744073709551615", ""},
      {'I', "40000", true, nullptr, "'40000' lies outside the range of its field (from -32768 to 32767)"},
      {'I', "-32768", true, "-32768", ""},
      {'L', "inf", false, nullptr,
       "'inf' lies outside the range of its field (from -2147483648 to 2147483647)"},
      {'L', "nan", true, nullptr,
       "'nan' lies outside the range of its field (from -2147483648 to 2147483647)"},
      // Exponents name whole numbers too; a formula's result goes in as its
      // whole part, a value given must be whole.
      {'L', "1e3", true, "1000", ""},
      {'L', "2.5E+1", true, "25", ""},
      {'L', "1e-3", true, nullptr, "'1e-3' is not a whole number"},
      {'L', "-3.9", false, "-3", ""},
      {'L', "-0.5", false, "0", ""},
      {'U', "2147483648.75", false, "2147483648", ""},
      {'L', "2147483647.9", false, "2147483647", ""},
      {'L', "2147483648", false, nullptr,
       "'2147483648' lies outside the range of its field (from -2147483648 to 2147483647)"},
      {'L', "1e100000", false, nullptr,
       "'1e100000' lies outside the range of its field (from -2147483648 to 2147483647)"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(FieldText, ADecimalNumberIsReadWithItsExponentOrRefusedWithTheRange) {
  const Case cases[] = {
      // The field's own reader sees an exponent only after a fraction.
      {'F', "1e3", true, "1.0e3", ""},
      {'F', "1e+3", true, "1.0e3", ""},
      {'F', "2.5e-3", true, "2.5e-3", ""},
      {'S', "3.4e38", true, "3.4e38", ""},
      {'S', "1e39", true, nullptr,
       "'1e39' lies outside the range of its field (from -3.4028235e38 to 3.4028235e38)"},
      {'S', "1000000000000000000000000000000000000000000", false, nullptr,
       "'1" + std::string(39, '0') +
           "...' (43 characters) lies outside the range of its field "
           "(from -3.4028235e38 to 3.4028235e38)"},
      {'F', "-inf", false, nullptr,
       "'-inf' lies outside the range of its field (from -1.7976931348623157e308 to 1.7976931348623157e308)"},
      {'F', "1e-400", true, nullptr, "'1e-400' has more digits than its field keeps"},
      // A formula's result goes to the nearest float; a value given must be
      // one a float holds.
      {'S', "1e-50", false, "1.0e-50", ""},
      {'S', "1e-50", true, nullptr, "'1e-50' has more digits than its field keeps"},
      {'C', "1e3", true, "1.0e3", ""},
      {'C', "1.005", true, nullptr, "'1.005' has more digits than its field keeps"},
      {'C', "1.005", false, "1.005", ""},
      {'C', "1e20", false, nullptr,
       "'1e20' lies outside the range of its field (from -92233720368547758.08 to 92233720368547758.07)"},
      {'C', k2p128plus5, true, nullptr,
       "'" + k2p128plus5 +
           "' lies outside the range of its field (from -92233720368547758.08 to 92233720368547758.07)"},
  };
  for (const Case& c : cases) Check(c);
}

// A time keeps milliseconds: finer decimals are refused, never cut; zeros
// past them change nothing.
TEST(FieldText, ATimeWithMoreDecimalsThanMillisecondsIsRefused) {
  const Case cases[] = {
      {'D', "17/07/2021 10:00:00.9999", true, nullptr,
       "'17/07/2021 10:00:00.9999' has more digits than its field keeps (a time keeps milliseconds)"},
      {'D', "2021-07-17 10:00:00.0001", false, nullptr,
       "'2021-07-17 10:00:00.0001' has more digits than its field keeps (a time keeps milliseconds)"},
      {'D', "17/07/2021 10:00:00.9990", true, "2021-07-17 10:00:00.999", ""},
      {'D', "17/07/2021 10:00:00.5", true, "2021-07-17 10:00:00.500", ""},
      {'D', "17/07/2021 10:00:00.25", true, "2021-07-17 10:00:00.250", ""},
  };
  for (const Case& c : cases) Check(c);
}

// A NUL would end the text wherever it is read: no field keeps one, and
// the reason shows it.
TEST(FieldText, ATextHoldingANulIsRefusedByEveryField) {
  for (const char type : std::string("LIUSFCDBHTt")) {
    Check(
        {type, std::string("a\0b", 3), true, nullptr, "'a\\0b' holds a NUL character, which no field keeps"});
    Check(
        {type, std::string("1\0", 2), false, nullptr, "'1\\0' holds a NUL character, which no field keeps"});
  }
}

// A reason names a refused text whole up to 40 characters, and the start
// of a longer one with its length.
TEST(FieldText, ARefusedTextIsNamedWholeUpToFortyCharacters) {
  const std::string forty = "x" + std::string(39, '9');
  const std::string fortyOne = forty + "9";
  Check({'L', forty, true, nullptr, "'" + forty + "' is not a whole number"});
  Check({'L', fortyOne, true, nullptr, "'" + forty + "...' (41 characters) is not a whole number"});
  Check({'H', "ab", false, nullptr, "'ab' is not one character"});
  Check({'B', "forse", false, nullptr, "'forse' is not a yes/no value"});
  Check({'B', "2", false, "1", ""});
  Check({'B', "2", true, nullptr, "'2' is not a yes/no value"});
}
