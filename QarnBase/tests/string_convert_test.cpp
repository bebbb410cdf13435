// Tests of clsString's number, date and encoding conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "QarnBase/string.h"
#include "QarnBase/tests/test_support.h"

using qarnbase::clsString;

namespace {

using qarnbase::test::C;
using qarnbase::test::S;

}  // namespace

// The arguments after the value are the base, the minimum number of digits and a switch that stays
// off in this test.
TEST(StringConvert, IntegersToText) {
  clsString s;
  // The minimum of 4 counts digits and not the sign: 255 is FF, padded to 00FF, with the minus put
  // in front.
  EXPECT_EQ(S(s.SetInt(-255, 16, 4, false)), "-00FF");
  EXPECT_EQ(S(s.SetInt(0, 10, 0, false)), "0");
  EXPECT_EQ(S(s.SetInt(5, 2, 0, false)), "101");
  EXPECT_EQ(S(s.SetInt(35, 36, 0, false)), "Z");
  // INT_MIN and LLONG_MIN have no positive counterpart in their own type, so negating them there
  // before taking digits would overflow.
  EXPECT_EQ(S(s.SetInt(INT_MIN, 10, 0, false)), "-2147483648");
  EXPECT_EQ(S(s.SetInt64(LLONG_MIN, 10, 0, false)), "-9223372036854775808");
  EXPECT_EQ(S(s.SetInt64(LLONG_MAX, 16, 0, false)), "7FFFFFFFFFFFFFFF");
  // A double loses its fraction toward zero, so -7.9 gives -7 and not -8. NaN and 1e300 fit no
  // 64-bit integer, and both are pinned to the text of LLONG_MIN.
  EXPECT_EQ(S(s.SetInt(-7.9, 10, 0, false)), "-7");
  EXPECT_EQ(S(s.SetInt(std::nan(""), 10, 0, false)), "-9223372036854775808");
  EXPECT_EQ(S(s.SetInt(1e300, 10, 0, false)), "-9223372036854775808");
  // The 100 digits asked for are cut to 64, as many as a 64-bit value can need in base 2.
  EXPECT_EQ(S(s.FormatInteger(0, false, 10, 100, false)), std::string(64, '0'));
  // A base outside 2..36 would never end (0, 1) or write odd bytes: base 10.
  EXPECT_EQ(S(s.SetInt(42, 0, 0, false)), "42");
  EXPECT_EQ(S(s.SetInt(42, 1, 0, false)), "42");

  // A new string is used because s may still hold a larger buffer from the calls above, which
  // would hide the size this call asks for.
  clsString fresh;
  fresh.SetInt(-255, 16, 4, /*letters=*/false);
  EXPECT_EQ(fresh.Capacity(), 6);  // the digits plus two bytes
}

// A digit count of zero or less means the full eight digits, unless leading zeros are dropped. A
// count that is too small keeps the low digits, so 0x12345 in four digits is 2345. Zero with its
// zeros dropped leaves an empty text.
TEST(StringConvert, HexDigits) {
  const struct {
    unsigned value;
    bool dropZeros;
    int digits;
    const char* expected;
  } cases[] = {
      {255, false, 4, "00FF"},
      {255, true, 0, "FF"},
      {0, true, 0, ""},
      {0x12345, false, 4, "2345"},
      {0xDEADBEEF, false, 0, "DEADBEEF"},
      {1, false, 10, "0000000001"},
      {0, false, -3, "00000000"},
  };
  for (const auto& c : cases) {
    // The old content makes a missing overwrite show up, above all in the case that expects an
    // empty text.
    clsString s("old");
    EXPECT_EQ(S(s.SetHex(c.value, c.dropZeros, c.digits)), c.expected) << c.value;
  }
}

TEST(StringConvert, ColumnLettersAndCellReferences) {
  // Column letters have no zero digit, so the carries fall at 26 to 27 and 702 to 703. XFD is
  // 24*676 + 6*26 + 4 = 16384.
  const struct {
    int column;
    const char* letters;
  } columns[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {52, "AZ"},
                 {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const auto& c : columns) {
    clsString s;
    EXPECT_EQ(S(s.SetColumnName(c.column)), c.letters);
    // ToInt's letter mode counts from zero, A being 0 and AA being 26, so one is added to get back
    // the column number.
    EXPECT_EQ(C(c.letters).ToInt(26, true) + 1, c.column) << c.letters;
  }
  // The row comes first, then the column. In the last argument bit 1 puts a $ before the row and
  // bit 2 before the column; 3 sets both.
  EXPECT_EQ(S(clsString::CellAddress(7, 28, 3)), "$AB$7");
  EXPECT_EQ(S(clsString::CellAddress(7, 28, 0)), "AB7");
  EXPECT_EQ(S(clsString::CellAddress(1, 1, 2)), "$A1");

  const struct {
    const char* text;
    int row, column, flags;
  } refs[] = {
      {"$B$12", 12, 2, 3}, {"AB7", 7, 28, 0}, {"C$3", 3, 3, 1}, {"", 0, 0, 0}, {"xfd1", 1, 16384, 0},
  };
  for (const auto& r : refs) {
    // Starting at -1 proves that the call writes both outputs, even for the empty text, where 0 is
    // expected.
    int row = -1, column = -1;
    EXPECT_EQ(C(r.text).ParseCellAddress(row, column), r.flags) << r.text;
    EXPECT_EQ(row, r.row) << r.text;
    EXPECT_EQ(column, r.column) << r.text;
  }
}

TEST(StringConvert, DigitRule) {
  EXPECT_EQ(C("FF").ToInt(16, false), 255);
  // Each f counts as 102 - 65 + 10 = 47, the upper-case letter rule applied to a lower-case byte,
  // and 47*16 + 47 = 799.
  EXPECT_EQ(C("ff").ToInt(16, false), 799);  // no validation: lower case is wrong
  // A minus between the digits still negates the whole number, and the digits on both sides of it
  // join up as 123.
  EXPECT_EQ(C("12-3").ToInt(10, false), -123);
  EXPECT_EQ(C("AA").ToInt(26, true), 26);
  EXPECT_EQ(C("").ToInt(10, false), 0);
  EXPECT_EQ(clsString().ToInt(10, false), 0);
  // The text is 2^32 + 1, so 1 is what remains in 32 bits.
  EXPECT_EQ(C("4294967297").ToInt(10, false), 1);  // 32-bit wrap-around
  EXPECT_EQ(C("4294967295").ToUInt(10, false), 4294967295u);
  EXPECT_EQ(C("9223372036854775807").ToInt64(10, false), LLONG_MAX);
  EXPECT_EQ(C("18446744073709551615").ToUInt64(10, false), ULLONG_MAX);
  EXPECT_EQ(C("-101").ToInt64(2, false), -5);
}

// The argument 7 is the fallback. It is returned when nothing is left after blanks and a sign,
// while a text such as x, which has content but no digits, gives 0.
TEST(StringConvert, PrefixedUnsigned) {
  const struct {
    const char* text;
    unsigned long long expected;
  } unsignedCases[] = {{"  42abc", 42}, {"0x1F", 31}, {"0b101", 5}, {"-5", 5},
                       {"   ", 7},      {"x", 0},     {"-", 7}};
  for (const auto& c : unsignedCases) EXPECT_EQ(C(c.text).ToUInt64(7ULL), c.expected) << c.text;
  EXPECT_EQ(clsString().ToUInt64(7ULL), 7u);

  // For the signed form the minus has to be the first byte: " -3" stops at its minus and gives 0,
  // but blanks after the sign, as in "- 12", are skipped.
  const struct {
    const char* text;
    long long expected;
  } signedCases[] = {{"-5", -5}, {"", 7}, {"x", 0}, {"- 12", -12}, {"-0x10", -16}, {" -3", 0}};
  for (const auto& c : signedCases) EXPECT_EQ(C(c.text).ToInt64(7LL), c.expected) << c.text;
  EXPECT_EQ(clsString().ToInt64(7LL), 7);

  // end receives the first byte that was not consumed. The commas are passed over as separators,
  // so here it points at the z, at offset 5.
  const char* end = nullptr;
  const char* text = "1,234z";
  EXPECT_EQ(clsString::ParseUnsigned(text, &end, ','), 1234u);
  EXPECT_EQ(end, text + 5);
  // The byte \xFF occurs in none of these texts, so passing it as the separator means that no
  // grouping is accepted.
  EXPECT_EQ(clsString::ParseUnsigned("a0x10", nullptr, '\xFF'), 16u);  // one byte before the prefix
  EXPECT_EQ(clsString::ParseUnsigned("0xfF", nullptr, '\xFF'), 255u);
  EXPECT_EQ(clsString::ParseUnsigned("18446744073709551617", nullptr, '\xFF'), 1u);  // wraps
  EXPECT_EQ(clsString::ParseUnsigned(nullptr, &end, '\xFF'), 0u);
  // A NUL separator must not skip the terminator.
  const char bytes[] = {'1', '2', 0, '3', 0};
  EXPECT_EQ(clsString::ParseUnsigned(bytes, &end, '\0'), 12u);
  EXPECT_EQ(end, bytes + 2);
}

// The fallback 9 separates blank texts, which return it, from texts such as +5 that have content
// but no readable number and give 0. An exponent is itself read as a number with a fraction and
// exponent: in 1.0e1.0e1 it is 1.0e1, or 10, which gives 1e10.
TEST(StringConvert, TextToDouble) {
  const struct {
    const char* text;
    bool dotIsThousands;
    double expected;
  } cases[] = {
      {"", false, 9},
      {"   ", false, 9},
      {"1,234.50", false, 1234.5},
      {"-0.5", false, -0.5},
      {"  -2.25", false, -2.25},
      {"2.5E-1", false, 0.25},
      {"2e5", false, 2},  // an exponent only after a fraction
      {"1.5e3", false, 1500},
      {"1.5e+3", false, 1.5},  // no '+' sign, in the exponent either
      {"+5", false, 0},
      {"1.0e1.0e1", false, 1e10},
      {"1.234,5", true, 1234.5},
      {"0.000000000001", false, 1e-12},
      {"0x1F", false, 31},
      {"12abc", false, 12},
      {"3,", false, 3},
      {".5", false, 0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(C(c.text).ToDouble(9, c.dotIsThousands), c.expected) << c.text;
  EXPECT_EQ(clsString().ToDouble(9, false), 9);
  // The static function takes no fallback, so null and empty text both give 0 here.
  EXPECT_EQ(clsString::ParseDouble(nullptr, false), 0);
  EXPECT_EQ(clsString::ParseDouble("", false), 0);
}

TEST(StringConvert, ParseDoubleDoesNotWrapLongNumbers) {
  // Integer parts beyond 64 bits and fractions beyond 19 digits are what
  // SetDouble writes for large and for precise values; reading them back must
  // not wrap around.
  EXPECT_DOUBLE_EQ(clsString::ParseDouble("123456789012345678901234567890", false), 1.2345678901234568e29);
  EXPECT_DOUBLE_EQ(clsString::ParseDouble("0.1000000000000000055511151231257827", false), 0.1);
  EXPECT_DOUBLE_EQ(clsString::ParseDouble("-2.00000000000000000000000000001", false), -2.0);
  // Zeros after the point must keep counting as decimal places even beyond the 19th, or the final
  // 1 would get the wrong scale or vanish.
  EXPECT_DOUBLE_EQ(clsString::ParseDouble("0.00000000000000000000000000000000000000001", false), 1e-41);
}

TEST(StringConvert, ParseDoubleLongExponentChainDoesNotRecurse) {
  // Each "1.0e" makes the rest of the text its exponent, so a reader calling itself per exponent
  // would go 200000 levels deep. Evaluated from the end the values run 1, 10, 1e10 and then
  // infinity, which stays.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "1.0e";
  text += "0";
  EXPECT_TRUE(std::isinf(clsString::ParseDouble(text.c_str(), false)));
  // The chain is grouped from the right: 0.0e7 is 0, and 1.0 times 10^0 is 1.
  EXPECT_EQ(clsString::ParseDouble("1.0e0.0e7", false), 1.0);
}

TEST(StringConvert, DoubleToText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Precision -1 writes the decimals needed without trailing zeros, so 0.1 + 0.2 shows as 0.3 and
  // 1e-11 as 0; -2 gives six decimals. The comma flag swaps both marks, so grouping then uses
  // dots.
  const struct {
    double value;
    int precision;
    bool comma, group;
    const char* expected;
  } cases[] = {
      {1234567.891, -1, false, true, "1,234,567.891"},
      {1234567.891, -1, true, true, "1.234.567,891"},
      {2, -1, false, false, "2"},
      {2.5, -1, false, false, "2.5"},
      {-0.5, 2, true, false, "-0,50"},
      {999, 0, false, true, "999"},
      {1234, 0, false, true, "1,234"},
      {-1234567, 2, false, true, "-1,234,567.00"},
      {123456, -1, false, true, "123,456"},
      {0.1 + 0.2, -1, false, false, "0.3"},
      {1e-11, -1, false, false, "0"},
      {123.456, 1, false, false, "123.5"},
      {1.5, -2, false, false, "1.500000"},
      {1e20, -1, false, false, "100000000000000000000"},
      {nan, -1, false, false, "nan"},
      {inf, 2, false, true, "inf"},
      {-inf, -1, false, false, "-inf"},
  };
  for (const auto& c : cases) {
    clsString s("previous");
    EXPECT_EQ(S(s.SetDouble(c.value, c.precision, c.comma, c.group)), c.expected) << c.value;
  }
  clsString s;
  // Assigning a double gives the same text as precision -1 without grouping.
  s = 2.5;
  EXPECT_EQ(S(s), "2.5");
}

TEST(StringConvert, SetDoubleWritesTheDigitsOfPrintfUpTo15SignificantDigits) {
  // Several values sit next to a rounding tie. 2.675 is stored slightly below its decimal form, so
  // printf gives 2.67 at two decimals, and SetDouble has to agree.
  const double values[] = {
      0.0,   -0.0,     1.0 / 3, 2.0 / 3, 0.005,          0.015,    1.005,          2.675,
      9.995, -7.25e-5, 0.125,   5e-7,    99.99999999995, 123456.5, 999999.9999996, -0.000123456789};
  for (double v : values) {
    for (int precision : {0, 1, 2, 3, 6, 10, 14, 15, 17, 30}) {
      char expected[512];
      std::snprintf(expected, sizeof expected, "%.*f", precision, v);
      // Only where printf shows at most 15 significant digits.
      const int significant =
          (v == 0 ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1) + precision;
      // 123456.5 has six digits before the point, so precision 6 makes 12 and is compared, while
      // precision 10 makes 16 and is skipped. Zero is handled apart because its logarithm is not
      // finite.
      if (significant > 15) continue;
      clsString s;
      EXPECT_EQ(S(s.SetDouble(v, precision, false, false)), expected) << v << " " << precision;
    }
  }
  // Beyond the 15th significant digit the binary remainder is not shown.
  const struct {
    double value;
    int precision;
    std::string expected;
  } capped[] = {
      {1234567.891, 10, "1234567.8910000000"},
      {0.1, 20, "0.10000000000000000000"},
      {2.0 / 3, 17, "0.66666666666666700"},
      {123456789012345678.0, 0, "123456789012346000"},
      {-1e-20, 25, "-0.0000000000000000000100000"},
      {1.7e308, 0, "17" + std::string(307, '0')},
      {1e22, 2, "10000000000000000000000.00"},
      {999999999999999.9, 1, "1000000000000000.0"},  // rounds at the 15th digit
  };
  for (const auto& c : capped) {
    clsString s;
    // The value is rounded to 15 significant digits and zeros fill the rest: 2/3 at 17 decimals is
    // fifteen digits ending in 7, then two zeros.
    EXPECT_EQ(S(s.SetDouble(c.value, c.precision, false, false)), c.expected) << c.value;
  }
}

TEST(StringConvert, DoubleTextRoundTrips) {
  for (double v : {1234.5678, -987654321.125, 1e20, 3.0e-5, 0.0, 42.0}) {
    clsString s;
    s.SetDouble(v, -1, /*decimalComma=*/false, /*groupThousands=*/false);
    EXPECT_DOUBLE_EQ(s.ToDouble(-1, false), v) << S(s);
    s.SetDouble(v, 4, /*decimalComma=*/true, /*groupThousands=*/true);
    // The text now has dots as group marks, so it must be read with dotIsThousands set. The
    // tolerance is half a unit of the fourth decimal, widened for large values: 1e20 may differ by
    // 5000.
    EXPECT_NEAR(s.ToDouble(-1, true), v, 5e-5 * std::max(1.0, std::fabs(v) * 1e-12)) << S(s);
  }
}

TEST(StringConvert, BooleansAndGetValue) {
  EXPECT_TRUE(C("").ToBool(true));
  EXPECT_FALSE(clsString().ToBool(false));
  // The fallback passed is the opposite of the expected answer, so returning it by mistake would
  // fail. The leading blank in " yes" is not skipped and makes it false.
  for (const char* no : {"no", "False", "0", " yes", "n", "f"}) EXPECT_FALSE(C(no).ToBool(true)) << no;
  for (const char* yes : {"x", "Yes", "1", "true"}) EXPECT_TRUE(C(yes).ToBool(false)) << yes;

  int i = 5;
  // Blanks before the minus are accepted here, unlike in ToInt64 with a fallback, where " -3"
  // gives 0.
  C("  -42x").GetValue(i);
  EXPECT_EQ(i, -42);
  C("4294967297").GetValue(i);
  EXPECT_EQ(i, 1);  // 32-bit wrap-around whatever the width of long
  C("2147483648").GetValue(i);
  EXPECT_EQ(i, INT_MIN);
  // A string without content overwrites the variable with 0 instead of leaving the earlier value
  // in place.
  clsString().GetValue(i);
  EXPECT_EQ(i, 0);
  short sh = 5;
  C("65537").GetValue(sh);
  EXPECT_EQ(sh, 1);
  // 40000 does not fit 16 signed bits and wraps to 40000 - 65536 = -25536.
  C("40000").GetValue(sh);
  EXPECT_EQ(sh, -25536);
  char ch = 'q';
  C("xyz").GetValue(ch);
  EXPECT_EQ(ch, 'x');
  clsString().GetValue(ch);
  EXPECT_EQ(ch, 0);
  bool b = true;
  C("no").GetValue(b);
  EXPECT_FALSE(b);
  unsigned long long u = 0;
  C("123").GetValue(u);
  EXPECT_EQ(u, 123u);
  double d = 0;
  C("2.5").GetValue(d);
  EXPECT_EQ(d, 2.5);
  float f = 0;
  C("-0.25").GetValue(f);
  EXPECT_EQ(f, -0.25f);
  clsString text;
  C("copy").GetValue(text);
  EXPECT_EQ(S(text), "copy");
}

TEST(StringEncode, XmlEntities) {
  const std::string plain = "a<b & \"c\"";
  const clsString escaped = C(plain).XmlEscape(/*enclose=*/false, /*numericReferences=*/false);
  EXPECT_EQ(S(escaped), "a&lt;b &amp; &quot;c&quot;");
  EXPECT_EQ(S(escaped.XmlUnescape()), plain);
  EXPECT_EQ(S(C("x'y>").XmlEscape(true, false)), "\"x&apos;y&gt;\"");
  // With numeric references on, the byte E9 is written as its decimal value 233; with them off it
  // passes through unchanged.
  EXPECT_EQ(S(C("\xE9").XmlEscape(false, true)), "&#233;");
  EXPECT_EQ(S(C("\xE9").XmlEscape(false, false)), "\xE9");

  // An ampersand that starts no known entity is dropped and the text after it stays. Numbers keep
  // their low byte, so 321 becomes 321 - 256 = 65, or A. Decoding makes one pass, so &amp;lt; ends
  // as &lt; and not as <.
  const struct {
    const char* text;
    std::string expected;
  } unescapes[] = {
      {"&#233;", "\xE9"},        {"a&b", "ab"},
      {"&#65;&#66", "AB"},       {"&#321;", "A"},
      {"&lt;&gt;&apos;", "<>'"}, {"&unknown;", "unknown;"},
      {"&amp;lt;", "&lt;"},      {"&#;x", std::string("\0x", 2)},
  };
  for (const auto& c : unescapes) EXPECT_EQ(S(C(c.text).XmlUnescape()), c.expected) << c.text;
  EXPECT_EQ(S(clsString().XmlEscape(true, false)), "\"\"");
}

TEST(StringEncode, UrlEscapes) {
  EXPECT_EQ(S(C("a b/c?d=\xE9").UrlEncode()), "a%20b%2Fc%3Fd%3D%E9");
  EXPECT_EQ(S(C("A-z_.!*()\x7F~\x01").UrlEncode()), "A-z_.!*()\x7F%7E%01");
  // An escape cut off by the end of the text is dropped, and a plus stays a plus instead of
  // becoming a blank.
  const struct {
    const char* text;
    const char* expected;
  } decodes[] = {{"%41%4", "A"},  {"a%2fb", "a/b"}, {"%", ""},
                 {"100%", "100"}, {"a+b", "a+b"},   {"%20x", " x"}};
  for (const auto& c : decodes) EXPECT_EQ(S(C(c.text).UrlDecode()), c.expected) << c.text;
}

TEST(StringEncode, BackslashEscapes) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"a\\tb\\\\n", "a\tb\\n"},
      {"\\101", "A"},
      {"\\777", "\xFF"},
      {"\\q\\u00e9", "qu00e9"},
      {"x\\", std::string("x\0", 2)},
      {"\\0", std::string("\0", 1)},
      {"\\\"\\'", "\"'"},
      {"\\n\\r\\v\\b\\f", "\n\r\v\b\f"},
      {"\\7", "\x07"},  // an octal escape cut off by the end
  };
  for (const auto& c : cases) EXPECT_EQ(S(C(c.text).UnescapeC()), c.expected) << c.text;
}

TEST(StringEncode, Base64) {
  // Blanks and line breaks between the digits are skipped, and missing padding is accepted. A
  // single leftover digit holds six bits, less than a byte, so Q gives nothing.
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWE", "Ma"},
      {"SGVsbG8s\r\nIFdvcmxkIQ==", "Hello, World!"},
      {" T W\tF u ", "Man"},
      {"AP8=", std::string("\0\xFF", 2)},
      {"", ""},
      {"Q", ""},
  };
  for (const auto& c : cases) {
    clsString s = C(c.text);
    EXPECT_EQ(S(s.DecodeBase64()), c.expected) << c.text;
  }
}

TEST(StringEncode, Utf8) {
  // Code points are cut to one byte, so U+20AC leaves AC. Literals are split before a letter like
  // b because a hex escape swallows every hex digit that follows it.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"\xC3\xA9", "\xE9"},
      {"\x41\xE2\x82\xAC", "\x41\xAC"},
      {"\x80", ""},
      {"a\xF0\x9F\x98\x80"
       "b",
       "a\x80"
       "b"},
      {"plain", "plain"},
      {"\xC3", "\x03"},  // a sequence cut short gives its partial value
  };
  for (const auto& c : cases) EXPECT_EQ(S(C(c.text).DecodeUTF8()), c.expected);

  const clsString euro = C("\xE2\x82\xAC");
  EXPECT_EQ(euro.CodePointAt(0), 0x20AC);
  // Position 1 is inside the sequence, 3 is the end of the text and -1 lies before it; each gives
  // 0.
  EXPECT_EQ(euro.CodePointAt(1), 0);
  EXPECT_EQ(euro.CodePointAt(3), 0);
  EXPECT_EQ(euro.CodePointAt(-1), 0);
  // The two bytes present contribute 2*64 + 2 = 0x82, with no shift for the missing third one.
  EXPECT_EQ(C("\xE2\x82").CodePointAt(0), 0x82);  // cut short: the partial value
  EXPECT_EQ(C("\xC3"
              "A")
                .CodePointAt(0),
            3);
  EXPECT_EQ(C("\xF8\x80").CodePointAt(0), 0);

  const clsString text =
      C("a\xE2\x82\xAC"
        "b");
  EXPECT_EQ(text.NextCharPos(0, 1), 1);
  EXPECT_EQ(text.NextCharPos(1, 1), 4);
  EXPECT_EQ(text.NextCharPos(0, 2), 4);
  // A count of 0 steps back one character, from the b at 4 across the three bytes of the euro sign
  // to its first byte at 1.
  EXPECT_EQ(text.NextCharPos(4, 0), 1);
  EXPECT_EQ(text.NextCharPos(5, 1), 6);
  EXPECT_EQ(text.NextCharPos(4, 3), 7);  // past the end: one byte a step
  // A cursor outside the text moves by one byte, whatever n is.
  EXPECT_EQ(text.NextCharPos(7, 3), 8);
  EXPECT_EQ(text.NextCharPos(-1, 2), 0);
  EXPECT_EQ(text.NextCharPos(-1, 0), -2);
  // Adding INT_MAX steps to 4 would overflow an int, so the result stops at INT_MAX.
  EXPECT_EQ(text.NextCharPos(4, INT_MAX), INT_MAX);
  EXPECT_EQ(clsString().NextCharPos(0, 3), 1);

  // NextCodePoint moves pos past what it read: one byte for the a, then two for the accented
  // letter, ending at 3.
  int pos = 0;
  const clsString word = C("a\xC3\xA9");
  EXPECT_EQ(word.NextCodePoint(pos), 'a');
  EXPECT_EQ(word.NextCodePoint(pos), 0xE9);
  EXPECT_EQ(pos, 3);

  clsString bom =
      C("\xEF\xBB\xBF"
        "abc");
  EXPECT_EQ(S(bom.RemoveBOM()), "abc");
  // A second call finds no mark and must not take three bytes of real text.
  EXPECT_EQ(S(bom.RemoveBOM()), "abc");
  // Two of the mark's three bytes are not a match, so the short text stays whole.
  clsString shortBom = C("\xEF\xBB");
  EXPECT_EQ(S(shortBom.RemoveBOM()), "\xEF\xBB");
}
