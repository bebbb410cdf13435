// Values typed into field edits and grid cells, read by the format settings:
// a text that reads whole becomes the form the engine reads exactly, any
// other is refused with the reason, whatever the engine's own reader would
// have made of it (a decimal comma dropped, an impossible date emptied).
#include "controls/typed_text.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/vcl/sysutils.h"

namespace {

// Puts typed texts through ReadTypedText and compares either the engine's form or the refusal
// message. Check runs one row of a table, and each test loops over its own table. The number
// separators are globals of the platform library, so the second test changes them through an
// object that sets them and puts '.' and ',' back when it goes out of scope; the first test relies
// on that pair.
struct Separators {
  Separators(char decimal, char thousands) {
    vcl::DecimalSeparator = decimal;
    vcl::ThousandSeparator = thousands;
  }
  // Runs also when a failed assertion leaves the test early. It sets the fixed pair '.' and ',',
  // not the values found before.
  ~Separators() {
    vcl::DecimalSeparator = '.';
    vcl::ThousandSeparator = ',';
  }
};

// An accepted case leaves message empty, and it is not looked at; a refused one has a null engine
// and the exact message.
struct Case {
  char type;
  const char* typed;
  const char* engine;  // nullptr: refused
  const char* message;
};

// A refusal arrives as EConvertError, so each outcome has its own branch and each first checks
// that it was the one expected. An ASSERT leaves only this function, and the caller goes on to the
// next case.
void Check(const Case& c) {
  SCOPED_TRACE(std::string(1, c.type) + " '" + c.typed + "'");
  try {
    const qarnbase::clsString out = ReadTypedText(c.type, c.typed);
    // Has to stop a null here, since the comparison below would read through it.
    ASSERT_NE(c.engine, nullptr) << "read as " << out.c_str();
    EXPECT_EQ(std::string(out.c_str(), out.Length()), c.engine);
  } catch (const vcl::EConvertError& e) {
    ASSERT_EQ(c.engine, nullptr) << e.Message.c_str();
    EXPECT_EQ(std::string(e.Message.c_str()), c.message);
  }
}

TEST(TypedText, DatesNumbersAndYesNoReadWholeOrAreRefused) {
  // Nothing is rounded to fit: seconds of .9990 pass because the fourth digit is zero, .9999 does
  // not, nor does an amount of 1.005. Thousands must stand in whole groups of three, so "-1,234.5"
  // reads but "12,34.5" does not. Blank gives an empty value for a date, while type T keeps its
  // spaces.
  const Case cases[] = {
      {'D', "01/02/2003", "2003-02-01 00:00:00", ""},
      {'D', " 1/2/03 12:30 ", "2003-02-01 12:30:00", ""},
      {'D', "99/99/2020", nullptr, "'99/99/2020' is not a valid date."},
      {'D', "31/02/2003", nullptr, "'31/02/2003' is not a valid date."},
      {'D', "ieri", nullptr, "'ieri' is not a valid date."},
      {'D', "  ", "", ""},
      {'d', "29/02/2024", "2024-02-29 00:00:00", ""},
      {'D', "17/07/2021 10:00:00.5", "2021-07-17 10:00:00.500", ""},
      {'D', "17/07/2021 10:00:00.9990", "2021-07-17 10:00:00.999", ""},
      {'D', "17/07/2021 10:00:00.9999", nullptr,
       "'17/07/2021 10:00:00.9999' has more digits than its field keeps (a time keeps milliseconds)."},
      {'C', "1234.50", "1234.50", ""},
      {'C', "-1,234.5", "-1234.5", ""},
      {'C', "1234,50", nullptr, "'1234,50' is not a valid amount."},
      {'C', "12,34.5", nullptr, "'12,34.5' is not a valid amount."},
      {'C', "1,2345", nullptr, "'1,2345' is not a valid amount."},
      {'C', ",123", nullptr, "',123' is not a valid amount."},
      {'C', "1e3", "1.0e3", ""},
      {'C', "1.005", nullptr, "'1.005' has more digits than its field keeps."},
      {'C', "12.", nullptr, "'12.' is not a valid amount."},
      {'F', "1,234,567.25", "1234567.25", ""},
      {'F', "+2e5", "2.0e5", ""},
      {'S', "1e39", nullptr,
       "'1e39' lies outside the range of its field (from -3.4028235e38 to 3.4028235e38)."},
      {'F', "2.5E-3", "2.5e-3", ""},
      {'F', "1.2.3", nullptr, "'1.2.3' is not a valid number."},
      {'S', "3 4", nullptr, "'3 4' is not a valid number."},
      {'L', "2,147,483,647", "2147483647", ""},
      {'L', "2147483648", nullptr,
       "'2147483648' lies outside the range of its field (from -2147483648 to 2147483647)."},
      {'L', "1e3", "1000", ""},
      {'L', "-2147483648", "-2147483648", ""},
      {'L', "12.5", nullptr, "'12.5' is not a valid whole number."},
      {'I', "32767", "32767", ""},
      {'I', "-32769", nullptr, "'-32769' lies outside the range of its field (from -32768 to 32767)."},
      {'I', "40000", nullptr, "'40000' lies outside the range of its field (from -32768 to 32767)."},
      {'U', "18446744073709551615", "18446744073709551615", ""},
      {'U', "-1", nullptr, "'-1' lies outside the range of its field (from 0 to 18446744073709551615)."},
      {'B', "S\xEC", "1", ""},
      {'B', "no", "0", ""},
      {'B', "forse", nullptr, "'forse' is not a valid yes/no value."},
      {'H', "ab", nullptr, "'ab' is not a valid character."},
      {'T', " 1234,50 ", " 1234,50 ", ""},
  };
  for (const Case& c : cases) Check(c);
}

TEST(TypedText, NumbersFollowTheDecimalAndThousandsSeparatorsSet) {
  Separators italian(',', '.');
  // The same rules with the signs exchanged: "1.234,5" reads as 1234.5, the engine's form keeping
  // its '.', while "1234.50" now has a thousands sign before two digits and is refused.
  const Case cases[] = {
      {'C', "1234,50", "1234.50", ""},
      {'C', "1.234,5", "1234.5", ""},
      {'C', "1234.50", nullptr, "'1234.50' is not a valid amount."},
      {'F', "1.23,4", nullptr, "'1.23,4' is not a valid number."},
      {'L', "1.000.000", "1000000", ""},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
