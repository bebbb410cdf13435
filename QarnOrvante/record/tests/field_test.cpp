// Tests of scalar fields: start values, setters and conversions.
#include "QarnOrvante/record/tfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QarnOrvante/record/tests/field_factory.h"
#include "QarnOrvante/record/tests/temp_file.h"
#include "QarnOrvante/record/value_convert.h"

using namespace orvante;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsFile;
using qarnbase::clsString;
using qarnbase::clsVariant;

namespace {

// WriteAndReadBack pairs its values with these letters by position, and the expected bytes in
// FileFormRoundTripsUnderAnyKey follow the same order. A change here must be made in both places.
const char kScalarLetters[] = "TLIHBUFSCD";

}  // namespace

TEST(ScalarField, NewFieldsReadAsTheirStartValue) {
  for (char letter : std::string(kScalarLetters)) {
    SCOPED_TRACE(letter);
    auto f = MakeField(letter);
    // These three kinds show their start value as the empty text; the numeric kinds and bool show
    // "0".
    const bool empty = letter == 'T' || letter == 'H' || letter == 'D';
    EXPECT_EQ(S(f->AsString()), empty ? "" : "0");
    EXPECT_EQ(f->GetCount(), 1);
  }
  auto c = MakeField('C');
  // The stored amount is inspected directly because AsCurrency answers with 2 decimals even when
  // the stored amount has 4, as GettersParseTheTextForm shows.
  EXPECT_EQ(static_cast<clsTField<clsCurrency>*>(c.get())->GetValuePtr()->GetDecimals(), 2);
}

// Every kind takes every base type through the conversions of its type.
TEST(ScalarField, SettersConvertIntoTheFieldsType) {
  using Setter = std::function<void(clsField&)>;
  struct Case {
    char letter;
    const char* what;
    Setter set;
    const char* text;
  };
  // The argument's type picks the overload of Set, so each of these setters enters through a
  // different one. The second argument is the index, which is 0 for scalars.
  const Setter fromInt = [](clsField& f) { f.Set(65, 0); };
  const Setter fromU64 = [](clsField& f) { f.Set(65ULL, 0); };
  const Setter fromDouble = [](clsField& f) { f.Set(65.75, 0); };
  const Setter fromText = [](clsField& f) { f.Set(clsString("65.75"), 0); };
  const Setter fromChar = [](clsField& f) { f.Set('A', 0); };
  const Setter fromByte = [](clsField& f) { f.Set(static_cast<unsigned char>(200), 0); };
  const Setter fromAmount = [](clsField& f) { f.Set(clsCurrency(65.75, 2), 0); };
  // A char enters a scalar text field as its number, "65", whereas a text array element takes the
  // character itself. In a char field the number 65 becomes the character with that code, 'A',
  // while texts and amounts give the first character of their text, '6'.
  const std::vector<Case> cases = {
      {'T', "int", fromInt, "65"},          {'T', "u64", fromU64, "65"},
      {'T', "double", fromDouble, "65.75"}, {'T', "text", fromText, "65.75"},
      {'T', "char", fromChar, "65"},        {'T', "byte", fromByte, "200"},
      {'T', "amount", fromAmount, "65.75"}, {'L', "int", fromInt, "65"},
      {'L', "double", fromDouble, "65"},    {'L', "text", fromText, "65"},
      {'L', "char", fromChar, "65"},        {'L', "amount", fromAmount, "65"},
      {'L', "byte", fromByte, "200"},       {'I', "double", fromDouble, "65"},
      {'I', "text", fromText, "65"},        {'H', "int", fromInt, "A"},
      {'H', "u64", fromU64, "A"},           {'H', "double", fromDouble, "A"},
      {'H', "text", fromText, "6"},         {'H', "amount", fromAmount, "6"},
      {'B', "int", fromInt, "1"},           {'B', "text", fromText, "1"},
      {'U', "int", fromInt, "65"},          {'U', "double", fromDouble, "65"},
      {'F', "int", fromInt, "65"},          {'F', "double", fromDouble, "65.75"},
      {'F', "text", fromText, "65.75"},     {'F', "char", fromChar, "65"},
      {'F', "amount", fromAmount, "65.75"}, {'S', "double", fromDouble, "65.75"},
      {'S', "text", fromText, "65.75"},     {'C', "int", fromInt, "65"},
      {'C', "double", fromDouble, "65.75"}, {'C', "text", fromText, "65.75"},
      {'C', "amount", fromAmount, "65.75"}, {'D', "int", fromInt, ""},  // 65 is no packed date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " from " + c.what);
    auto f = MakeField(c.letter);
    c.set(*f);
    EXPECT_EQ(S(f->AsString()), c.text);
  }
}

// Every kind reads as every base type by parsing its own text form.
TEST(ScalarField, EveryKindReadsAsEveryType) {
  // The expected values follow from the text form. "Q" has no digits, so its numbers are 0, and
  // the date gives 17 because parsing stops at the slash. For AsBool the first character counts:
  // 0.5 is false because "0.5" begins with '0', yet -0.25 is true because its text begins with
  // '-'.
  const struct {
    char letter;
    const char* value;
    int asInt;
    char asChar;
    bool asBool;
    double asDouble;
    long long cents;
  } cases[] = {
      {'T', "12.5x", 12, '1', true, 12.5, 1250},
      {'L', "-7", -7, '-', true, -7.0, -700},
      {'I', "300", 300, '3', true, 300.0, 30000},
      {'H', "Q", 0, 'Q', true, 0.0, 0},
      {'B', "0", 0, '0', false, 0.0, 0},
      {'B', "yes", 1, '1', true, 1.0, 100},
      {'U', "42", 42, '4', true, 42.0, 4200},
      {'F', "-0.25", 0, '-', true, -0.25, -25},
      {'S', "0.5", 0, '0', false, 0.5, 50},
      {'C', "9.99", 9, '9', true, 9.99, 999},
      {'D', "17/07/2021", 17, '1', true, 17.0, 1700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " " + c.value);
    auto f = MakeField(c.letter);
    f->Set(clsString(c.value), 0);
    EXPECT_EQ(f->AsInt(), c.asInt);
    EXPECT_EQ(f->AsChar(), c.asChar);
    EXPECT_EQ(f->AsBool(), c.asBool);
    EXPECT_DOUBLE_EQ(f->AsDouble(), c.asDouble);
    // The mantissa at 2 decimals is the amount in hundredths, so 12.5 gives 1250.
    EXPECT_EQ(f->AsCurrency().GetMantissa(), c.cents);
    EXPECT_EQ(f->AsCurrency().GetDecimals(), 2);
    // The table has no column for this getter; the expected number is parsed from the field's own
    // text.
    EXPECT_EQ(f->AsUInt64(), f->AsString().ToUInt64(10, false));
  }
}

TEST(ScalarField, ValuesAreCutToTheirWidth) {
  auto i = MakeField('L');
  i->Set(3.9, 0);
  // The fraction is cut toward zero, so -3.9 below gives -3, not -4.
  EXPECT_EQ(i->AsInt(), 3);
  i->Set(-3.9, 0);
  EXPECT_EQ(i->AsInt(), -3);
  i->Set(1e300, 0);  // out of range: defined, whatever it gives
  auto s = MakeField('I');
  s->Set(70000, 0);
  // A short keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(s->AsInt(), 4464);
  auto h = MakeField('H');
  h->Set(321, 0);
  // A char keeps the low 8 bits: 321 - 256 = 65, which is 'A'.
  EXPECT_EQ(h->AsString().FirstChar(), 'A');
  h->Set(clsString("xyz"), 0);
  EXPECT_EQ(S(h->AsString()), "x");
  auto t = MakeField('T');
  t->Set('A', 0);
  EXPECT_EQ(S(t->AsString()), "65");
  auto u = MakeField('U');
  u->Set(-1, 0);
  // -1 wraps to 2^64-1.
  EXPECT_EQ(S(u->AsString()), "18446744073709551615");
  EXPECT_EQ(u->AsUInt64(), std::numeric_limits<unsigned long long>::max());
  u->Set(-1.5, 0);
  // The fraction is cut first, giving -1, which then wraps to the same maximum.
  EXPECT_EQ(u->AsUInt64(), std::numeric_limits<unsigned long long>::max());
  auto b = MakeField('B');
  b->Set(0.5, 0);
  // Setting a bool tests the number itself, so 0.5 is true. A double field holding 0.5 still reads
  // as false, because its getter goes through the text "0.5".
  EXPECT_EQ(S(b->AsString()), "1");
  // A plain C++ conversion of NaN to bool gives true; the field must give false.
  b->Set(std::nan(""), 0);
  EXPECT_FALSE(b->AsBool());
}

TEST(ScalarField, GettersParseTheTextForm) {
  auto d = MakeField('F');
  d->Set(0.5, 0);
  EXPECT_FALSE(d->AsBool());  // "0.5" begins with '0'
  d->Set(3.0, 0);
  // The text form drops trailing zeros and a bare decimal point.
  EXPECT_EQ(S(d->AsString()), "3");
  d->Set(2.50, 0);
  EXPECT_EQ(S(d->AsString()), "2.5");
  EXPECT_EQ(d->AsInt(), 2);
  EXPECT_EQ(d->AsChar(), '2');
  // The text form keeps ten decimals, so this value shows as "0" and AsDouble, which follows the
  // text, gives 0 as well.
  d->Set(1e-12, 0);
  EXPECT_EQ(S(d->AsString()), "0");
  EXPECT_EQ(d->AsDouble(), 0.0);

  auto f = MakeField('S');
  f->Set(0.1, 0);
  EXPECT_EQ(S(f->AsString()), "0.1000000015");

  auto c = MakeField('C');
  // Set brings 1.2345 to the field's 2 decimals, which leaves the mantissa 123.
  c->Set(clsCurrency::FromMantissa(12345, 4), 0);
  EXPECT_EQ(S(c->AsString()), "1.23");
  EXPECT_EQ(c->AsCurrency().GetDecimals(), 2);
  EXPECT_EQ(c->AsCurrency().GetMantissa(), 123);
  // SetValue keeps the amount's own decimals.
  auto* cf = static_cast<clsTField<clsCurrency>*>(c.get());
  const clsCurrency exact = clsCurrency::FromMantissa(12345, 4);
  cf->SetValue(&exact);
  EXPECT_EQ(cf->GetValuePtr()->GetDecimals(), 4);

  auto t = MakeField('T');
  t->Set(clsString("0x1F"), 0);
  // The hexadecimal form is accepted here: 1 * 16 + 15 = 31.
  EXPECT_EQ(static_cast<clsTField<clsString>*>(t.get())->AsInt64(), 31);
  t->Set(clsString("  -42abc"), 0);
  // Leading blanks are skipped and parsing stops at the first character that is not a digit.
  EXPECT_EQ(t->AsInt(), -42);
}

// AsDouble of the numeric kinds must be exactly the double their text form
// reads back as: rounding to 10 decimals (ties to even), the sign of a
// negative that rounds to 0, values past the fixed-notation range.
TEST(ScalarField, AsDoubleIsTheTextFormReadBack) {
  // Two entries are exact ties at the tenth decimal. 0.00048828125 ends in ...812|5 and stays at
  // the even 2, while 0.00146484375 ends in ...437|5 and goes up to the even 8. -1e-12 rounds to
  // zero but must keep its sign.
  const double values[] = {
      0.0,
      -0.0,
      1e-12,
      -1e-12,
      0.1,
      2.675,
      1234.5678,
      -0.00048828125,
      0.00146484375,
      5e-11,
      -1.5e-10,
      99999.99999999999,
      -99999.999999999995,
      1e5,
      123456789.123,
      // From 1e5 on the text keeps 15 significant digits: a tie (1/1024 past
      // 1e5 ends in ...562|5), carries into the next power of ten.
      100000.0009765625,
      -100000.0029296875,
      500000.5,
      999999.99999999995,
      99999999999999.99,
      999999999999999.9,
      -999999999999999.9,
      1e14,
      562949953421311.75,
      1e15,
      1e300,
      4503599627370497.0,
      18446744073709551615.0,
      5e-324,
      std::numeric_limits<double>::infinity(),
      std::nan(""),
  };
  for (double v : values) {
    // Upper-case letters run the scalar fields and lower-case ones the arrays, so both getters are
    // held to the same rule.
    for (char letter : std::string("FSCLIUBfscliub")) {
      SCOPED_TRACE(std::string(1, letter) + " " + std::to_string(v));
      auto f = MakeField(letter);
      f->Set(v, 0);
      // The expected value comes from the field's own text, so kinds that cut or wrap the number,
      // such as short, are measured against what they hold and not against v.
      const double expected = f->AsString(0).ToDouble(0.0, /*dotIsThousands=*/false);
      const double got = f->AsDouble(0);
      // NaNs may differ in their bits, so here it is enough that both sides are NaN.
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        // The bytes are compared because == treats 0.0 and -0.0 as equal and would miss a lost
        // sign.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " vs " << expected;
      }
    }
  }
}

// The same over many values of every magnitude the direct route takes (and
// a little past it): random bits, and decimal-looking values near powers of
// ten, where rounding to the text's digits carries.
TEST(ScalarField, AsDoubleIsTheTextFormReadBackAcrossMagnitudes) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(68);
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i) {
    // The shift leaves the top 53 bits, as many as a double's significand holds, so the conversion
    // is exact before the scaling by 2^-53.
    const double m = std::ldexp(static_cast<double>(random() >> 11), -53);  // [0, 1)
    const int e = static_cast<int>(random() % 100) - 45;                    // 2^-45 .. 2^54
    // 0.5 + m / 2 lies between 0.5 and 1, so e alone sets the power of two. Odd passes give
    // negative values.
    values.push_back(std::ldexp(0.5 + m / 2, e) * (i % 2 ? -1 : 1));
  }
  for (int p = 4; p <= 15; ++p)
    for (int k = -20; k <= 20; ++k) {
      const double power = std::pow(10.0, p);
      // Starts at the double just below the power of ten and moves in tiny steps to both sides of
      // it.
      values.push_back(std::nextafter(power, 0.0) + k * std::ldexp(power, -52));
      // Walks in steps of 1/1024 around half a unit below the power; k = 0 is exactly that half.
      values.push_back(power - 0.5 + k / 1024.0);
      values.push_back(power * 0.123456789012345 + k * 0.1);
    }
  for (double v : values) {
    clsString text;
    text.SetDouble(v, -1, /*decimalComma=*/false, /*groupThousands=*/false);
    const double expected = text.ToDouble(0.0, /*dotIsThousands=*/false);
    // DoubleOf is called without a field. It must give the same bits as writing the number as text
    // and parsing it, so a change to the text form's rounding must be matched there.
    const double got = convert::DoubleOf(v);
    // ASSERT ends the test at the first mismatch, which keeps one broken rule from printing up to
    // 101476 failures.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << std::hexfloat << v << ": " << got << " vs " << expected << " (" << text.c_str() << ")";
  }
}

TEST(ScalarField, DatesRoundTripThroughTextAndUnsignedKinds) {
  // 15250 milliseconds are 15.25 seconds, so the loop also checks that the fraction of a second
  // survives in all three kinds.
  const clsDateTime when(2021, 7, 17, 10, 30, 15250);
  for (char letter : {'T', 'U', 'D'}) {
    SCOPED_TRACE(letter);
    auto f = MakeField(letter);
    f->Set(when, 0);
    EXPECT_EQ(f->AsDateTime(), when);
  }
  auto t = MakeField('T');
  t->Set(when, 0);
  // The text field holds the packed date as decimal digits, which is why it reads back as a date
  // and as the raw number.
  EXPECT_EQ(t->AsUInt64(), static_cast<unsigned long long>(when.GetRaw()));
  auto d = MakeField('D');
  d->Set(clsString("17/07/2021 10:30:15"), 0);
  EXPECT_EQ(d->AsDateTime(), clsDateTime(2021, 7, 17, 10, 30, 15000));
  EXPECT_EQ(S(d->AsString()), "17/07/2021 10:30:15");
  // A written date in a text field is not read back as a date.
  t->Set(clsString("17/07/2021"), 0);
  EXPECT_EQ(t->AsDateTime(), clsDateTime());
}

TEST(ScalarField, VariantsOfTheMatchingKind) {
  const struct {
    char letter;
    char type;  // 0: no variant
  } cases[] = {{'T', clsVariant::VT_STRING},
               {'L', clsVariant::VT_INT},
               {'B', clsVariant::VT_BOOL},
               {'U', clsVariant::VT_UINT64},
               {'F', clsVariant::VT_DOUBLE},
               {'C', clsVariant::VT_CURRENCY},
               {'D', clsVariant::VT_DATETIME},
               {'H', 0},
               {'I', 0},
               {'S', 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    auto f = MakeField(c.letter);
    f->Set(1, 0);
    // The caller owns the variant; for char, short and float the pointer is null.
    std::unique_ptr<clsVariant> v(f->AsVariant(0));
    if (c.type == 0) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->GetType(), c.type);
    }
  }
  auto i = MakeField('L');
  i->Set(-17, 0);
  std::unique_ptr<clsVariant> v(i->AsVariant(0));
  EXPECT_EQ(v->AsInt(), -17);
}

TEST(ScalarField, CompareWithinAndAcrossKinds) {
  // The value keeps its own type through the auto parameter, so each call reaches the Set overload
  // for that type.
  auto make = [](char letter, auto value) {
    auto f = MakeField(letter);
    f->Set(value, 0);
    return f;
  };
  // Order of each kind: {smaller, greater}.
  const std::vector<std::pair<std::unique_ptr<clsField>, std::unique_ptr<clsField>>> ordered = [&] {
    // The pairs are added one by one because a braced list would have to copy the unique_ptrs,
    // which cannot be copied.
    std::vector<std::pair<std::unique_ptr<clsField>, std::unique_ptr<clsField>>> v;
    // Letter case is ignored and the shorter text comes first. By character codes "ABC" would be
    // the smaller, since 'A' is below 'a'.
    v.emplace_back(make('T', clsString("ab")), make('T', clsString("ABC")));
    v.emplace_back(make('L', -5), make('L', 3));
    v.emplace_back(make('I', -5), make('I', 3));
    v.emplace_back(make('H', -5), make('H', 3));  // signed characters
    v.emplace_back(make('B', 0), make('B', 1));
    // -1 is stored as 2^64-1 and therefore ranks above 3.
    v.emplace_back(make('U', 3), make('U', -1));  // unsigned
    v.emplace_back(make('F', -0.5), make('F', 0.25));
    v.emplace_back(make('S', -0.5), make('S', 0.25));
    v.emplace_back(make('C', clsCurrency(1.5, 2)), make('C', clsCurrency(1.51, 2)));
    v.emplace_back(make('D', clsDateTime(2020, 12, 31)), make('D', clsDateTime(2021, 1, 1)));
    return v;
  }();
  for (const auto& [lo, hi] : ordered) {
    SCOPED_TRACE(S(lo->AsString()) + " < " + S(hi->AsString()));
    EXPECT_EQ(lo->Compare(hi.get()), -1);
    EXPECT_EQ(hi->Compare(lo.get()), 1);
    EXPECT_EQ(lo->CompareValue(lo.get()), 0);
    // A field ranks above null in both comparisons.
    EXPECT_EQ(lo->Compare(nullptr), 1);
    EXPECT_EQ(lo->CompareValue(nullptr), 1);
  }
  EXPECT_EQ(make('T', clsString("abc"))->Compare(make('T', clsString("ABC")).get()), 0);
  // Another kind compares as 1 in both directions, even with equal texts.
  auto i = make('L', 5);
  auto t = make('T', clsString("5"));
  EXPECT_EQ(i->Compare(t.get()), 1);
  EXPECT_EQ(t->Compare(i.get()), 1);
  // A scalar and an array are different kinds even when both hold a single 5.
  EXPECT_EQ(i->Compare(make('l', 5).get()), 1);
  // A NaN compares equal to anything.
  auto nan = make('F', std::nan(""));
  EXPECT_EQ(nan->Compare(make('F', 1.0).get()), 0);
  EXPECT_EQ(make('F', 1.0)->Compare(nan.get()), 0);
}

TEST(ScalarField, ExportedTextQuotesOnlyTexts) {
  // The token is two characters, a backslash and an n, not a line feed.
  const clsString lineBreak("\\n");
  auto t = MakeField('T');
  const clsString value("\"one\"\r\ntwo");
  t->Set(value, 0);
  // Each quote inside the value is doubled, CR LF becomes the token, and one pair of quotes
  // encloses the whole. The three quotes at the start are the enclosing one and the doubled first
  // one.
  EXPECT_EQ(S(t->ToText(lineBreak)), "\"\"\"one\"\"\\ntwo\"");
  auto back = MakeField('T');
  back->FromText(t->ToText(lineBreak), lineBreak);
  EXPECT_EQ(S(back->AsString()), S(value));
  // The line-break token is found without regard to letter case.
  back->FromText(clsString("\"a\\Nb\""), lineBreak);
  EXPECT_EQ(S(back->AsString()), "a\r\nb");

  auto i = MakeField('L');
  i->FromText(clsString("'12'"), lineBreak);
  // Only text fields take quotes off. The int parse meets the quote before any digit and gives 0.
  EXPECT_EQ(i->AsInt(), 0);
  i->FromText(clsString("12"), lineBreak);
  EXPECT_EQ(S(i->ToText(lineBreak)), "12");
}

TEST(ScalarField, CloneIsAnIndependentCopy) {
  for (char letter : std::string(kScalarLetters)) {
    SCOPED_TRACE(letter);
    auto f = MakeField(letter);
    f->Set(clsString("17/07/2021 1"), 0);
    std::unique_ptr<clsField> copy(f->Clone());
    EXPECT_EQ(copy->CompareValue(f.get()), 0);
    EXPECT_EQ(S(copy->AsString()), S(f->AsString()));
    // The two texts differ for every kind: numbers read 17 and then 2, the char is '1' and then
    // '0', and the bool is true and then false because of the leading '0'. A copy that shared its
    // value with the source would fail here.
    f->Set(clsString("02/03/2004 9"), 0);
    EXPECT_NE(S(copy->AsString()), S(f->AsString()));
  }
}

namespace {

// Sets one value per kind, writes all fields under the key and reads them
// into fresh fields; returns the bytes written.
std::vector<unsigned char> WriteAndReadBack(long long key) {
  const char* letters = kScalarLetters;
  std::vector<std::unique_ptr<clsField>> out;
  // One value per letter of kScalarLetters, in the same order.
  const char* values[] = {
      "a\r\nb\"c",          "-123456", "-2", "Z", "1", "18446744073709551615", "-0.25", "0.1", "-12.34",
      "29/02/2020 23:59:58"};
  for (int i = 0; letters[i]; ++i) {
    out.push_back(MakeField(letters[i]));
    out.back()->Set(clsString(values[i]), 0);
  }
  TempFile tmp;
  clsFile file;
  EXPECT_TRUE(tmp.Open(file, "wb"));
  // The values follow one another with no separator or kind mark, so they must be read back in the
  // same order into fields of the same kinds.
  for (auto& f : out) f->Write(key, file);
  // The same clsFile is opened again for reading below, so the writing side is closed first.
  file.Close();
  EXPECT_TRUE(tmp.Open(file, "rb"));
  for (auto& f : out) {
    // The distance from the first vector element is the index of f, which gives its letter.
    auto back = MakeField(letters[&f - &out[0]]);
    back->Read(key, file);
    EXPECT_EQ(back->CompareValue(f.get()), 0) << letters[&f - &out[0]] << " key " << key;
    // CompareValue would accept a text that differs only in letter case; this check does not.
    EXPECT_EQ(S(back->AsString()), S(f->AsString()));
  }
  EXPECT_EQ(file.GetByte(), -1);  // every byte consumed, nothing between values
  return tmp.Bytes();
}

}  // namespace

TEST(ScalarField, FileFormRoundTripsUnderAnyKey) {
  const std::vector<unsigned char> plain = WriteAndReadBack(0);
  // Numbers are stored with the low byte first: -123456 is FFFE1DC0, written C0 1D FE FF. The text
  // begins with its length, 6. The date begins with 8, the number of bytes after it, and puts the
  // high byte first: 07 E4 is 2020, and E2 90 is 58000, the milliseconds of 58 seconds.
  const std::vector<unsigned char> expected = {
      0x06, 'a',  '\r', '\n', 'b',  '"',  'c',               // T
      0xC0, 0x1D, 0xFE, 0xFF,                                // L -123456
      0xFE, 0xFF,                                            // I -2
      'Z',                                                   // H
      0x01,                                                  // B
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,        // U
      0,    0,    0,    0,    0,    0,    0xD0, 0xBF,        // F -0.25
      0xCD, 0xCC, 0xCC, 0x3D,                                // S 0.1f
      0x2E, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,        // C mantissa -1234
      0x02, 0,    0,    0,    0,    0,    0,    0,           //   decimals 2, padding
      0x08, 0x07, 0xE4, 2,    29,   23,   59,   0xE2, 0x90,  // D
  };
  EXPECT_EQ(plain, expected);
  // A key changes bytes but not their number. 0x500000000 has no bits in the low 32 and must still
  // change the file form, unlike the image form, which such a key leaves plain.
  for (long long key : {0x2468ACE1LL, -1LL, 0x500000000LL}) {
    const std::vector<unsigned char> scrambled = WriteAndReadBack(key);
    EXPECT_EQ(scrambled.size(), plain.size());
    EXPECT_NE(scrambled, plain);
  }
}

TEST(ScalarField, ReadImageOfAPackedRecord) {
  // The record is packed without padding: the int at offset 0, the double at 4 and the bool at 12,
  // 13 bytes in all.
  unsigned char record[13];
  const int i = 7;
  const double d = 2.5;
  std::memcpy(record, &i, 4);
  // The double sits at offset 4, which may not be aligned for it, so it is copied and not assigned
  // through a pointer.
  std::memcpy(record + 4, &d, 8);
  record[12] = 1;
  auto fi = MakeField('L');
  auto fd = MakeField('F');
  auto fb = MakeField('B');
  const unsigned char* p = record;
  // ReadImage returns the bytes it took, and p moves on by that much. The size argument is 0 here,
  // so these kinds go by their own width: 4, 8 and 1.
  p += fi->ReadImage(0, p, 0);
  p += fd->ReadImage(0, p, 0);
  p += fb->ReadImage(0, p, 0);
  EXPECT_EQ(p, record + 13);
  EXPECT_EQ(fi->AsInt(), 7);
  EXPECT_EQ(fd->AsDouble(), 2.5);
  EXPECT_TRUE(fb->AsBool());
}

TEST(ScalarField, WriteImageReadsBackUnderKeyZero) {
  for (char letter : std::string(kScalarLetters)) {
    SCOPED_TRACE(letter);
    auto f = MakeField(letter);
    f->Set(clsString("17/07/2021 3"), 0);
    clsString image;
    f->WriteImage(0, image);
    auto back = MakeField(letter);
    // The returned length must cover the whole image, since a row walks from field to field by it.
    EXPECT_EQ(back->ReadImage(0, image.Data(), image.Length()), image.Length());
    EXPECT_EQ(back->CompareValue(f.get()), 0);
    // The low half of the key scrambles the image; a high half alone does not.
    clsString high;
    f->WriteImage(0x300000000LL, high);
    EXPECT_EQ(S(high), S(image));
  }
}

namespace {

// A text field that answers every read from a value of its own, as the
// formula field does: getters must go through GetValuePtr, numeric setters
// through SetValue, while Set from text and Clone use the stored value.
class ShadowField : public clsTField<clsString> {
 public:
  // The returned value stays owned by shadow_; callers only read through the pointer.
  clsString* GetValuePtr() const override { return shadow_.get(); }
  // Drops the value and counts the call, so the test can tell which setters come through here.
  void SetValue(const clsString*) override { ++ignoredSets; }
  int ignoredSets = 0;

 private:
  std::unique_ptr<clsString> shadow_ = std::make_unique<clsString>("shadow");
};

}  // namespace

TEST(ScalarField, SubclassesSubstituteTheValueThroughTheirSlots) {
  ShadowField f;
  // The int, the double and the date below are converted to text and handed to SetValue, which
  // makes three counted calls and leaves the stored value alone.
  f.Set(42, 0);
  f.Set(1.5, 0);
  f.Set(clsDateTime(2021, 1, 1), 0);
  EXPECT_EQ(f.ignoredSets, 3);
  // Set from text writes the stored value without SetValue, and the getters below still answer
  // "shadow" because they go through GetValuePtr.
  f.Set(clsString("stored"), 0);
  EXPECT_EQ(S(f.AsString()), "shadow");
  EXPECT_EQ(S(f.ToText(clsString("\\n"))), "\"shadow\"");
  std::unique_ptr<clsField> clone(f.Clone());
  // The inherited Clone makes a plain text field from the stored value, so the copy reads "stored"
  // and no longer follows the shadow.
  EXPECT_EQ(dynamic_cast<ShadowField*>(clone.get()), nullptr);
  EXPECT_EQ(S(clone->AsString()), "stored");
  // It still counts as a text field when compared.
  auto text = MakeField('T');
  text->Set(clsString("SHADOW"), 0);
  // The other side's value is also taken through GetValuePtr: "SHADOW" matches "shadow" without
  // regard to letter case, where the stored text would not match.
  EXPECT_EQ(text->Compare(&f), 0);
  EXPECT_EQ(f.Compare(text.get()), 0);
}
