// Tests of clsVariant's kinds: binary forms, reads and comparisons.
#include "QarnBase/variant.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "QarnBase/file.h"
#include "QarnBase/tests/test_support.h"

namespace qarnbase {
namespace {

using test::S;
clsString T(const char* text) { return clsString(text); }

// Writes v at offset 0 of an empty buffer and checks that pos ends exactly at the buffer's length,
// so a kind that miscounts its own size fails here. Going through S keeps the NUL bytes that a C
// string would cut off.
std::string Encoded(const clsVariant& v) {
  clsString buffer;
  int pos = 0;
  EXPECT_TRUE(v.Write(buffer, pos));
  EXPECT_EQ(pos, buffer.Length());
  return S(buffer);
}

// A fresh variant of the same kind as v (its zero value).
std::unique_ptr<clsVariant> Blank(const clsVariant& v) {
  // Clone picks the right kind without a switch over the letters, and Clear then wipes the copied
  // value. A later Read into the copy therefore cannot pass by leaving the old value in place.
  std::unique_ptr<clsVariant> copy(v.Clone());
  copy->Clear();
  return copy;
}

// Pins the stored bytes of each kind below, then reads them back into a blank of the same kind. A
// change that breaks the byte table breaks data already written.
TEST(Variant, BinaryForms) {
  clsVariantInt i;
  i.Set(1);
  clsVariantBool b;
  b.Set(true);
  clsVariantInt64 i64;
  i64.Set(-1LL);
  clsVariantUInt64 u64;
  u64.Set(0x0102030405060708ULL);
  clsVariantDouble d;
  d.Set(1.0);
  clsVariantCurrency amount;
  amount.Set(clsCurrency(1.5, 2));
  clsVariantDateTime date;
  date.Set(clsDateTime(2021, 7, 17));
  clsVariantString hi(T("hi")), empty, longText(clsString('x', 300));

  // A form is a letter and a little-endian payload. Text puts the number of length bytes before
  // the length: 300 is 0x012C, hence 02, 2C 01, then the characters, while the empty text has 00
  // and nothing more. The amount 1.5 at 2 decimals is 150, or 0x96; the date starts with month 07,
  // year E5 07 (2021) and day 0x11 (17). Forms with NULs need an explicit size, or std::string
  // would stop at the first one.
  struct Case {
    const clsVariant& v;
    std::string bytes;
  } cases[] = {
      {i, std::string("\x43\x01\x00\x00\x00", 5)},
      {b, std::string("\x42\x01\x00\x00\x00", 5)},
      {i64, "\x44\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
      {u64, "\x45\x08\x07\x06\x05\x04\x03\x02\x01"},
      {d, std::string("\x4C\x00\x00\x00\x00\x00\x00\xF0\x3F", 9)},
      {amount, std::string("\x4E\x96\x00\x00\x00\x00\x00\x00\x00", 9)},
      {date, std::string("\x4F\x07\xE5\x07\x11\x00\x00\x00\x00", 9)},
      {hi, "\x4D\x01\x02hi"},
      {empty, std::string("\x4D\x00", 2)},
      {longText, "\x4D\x02\x2C\x01" + std::string(300, 'x')},
  };
  for (const auto& c : cases) {
    const std::string bytes = Encoded(c.v);
    EXPECT_EQ(bytes, c.bytes) << c.v.GetType();

    auto back = Blank(c.v);
    clsString buffer;
    buffer.SetBytes(bytes.data(), int(bytes.size()));
    int pos = 0;
    EXPECT_TRUE(back->Read(buffer, pos)) << c.v.GetType();
    EXPECT_EQ(pos, int(bytes.size()));
    // Compare returns 0 for equal values, so the decoded value must match the source, not just
    // have the right size.
    EXPECT_EQ(back->Compare(c.v), 0) << c.v.GetType();
  }
}

TEST(Variant, ReadOutcomes) {
  clsString intBytes;
  intBytes.SetBytes("\x43\x01\x00\x00\x00", 5);

  // A wrong letter clears the value and moves past that one byte.
  clsVariantDateTime date;
  date.Set(clsDateTime(2021, 7, 17));
  int pos = 0;
  EXPECT_FALSE(date.Read(intBytes, pos));
  EXPECT_FALSE(date.AsBool());
  EXPECT_EQ(pos, 1);

  // Too few payload bytes: numbers keep their value, amounts and dates clear.
  clsString shortInt;
  // The right letter with two of the four payload bytes, so the failure comes from the length and
  // not from the kind.
  shortInt.SetBytes("\x43\x01\x00", 3);
  clsVariantInt i;
  i.Set(9);
  pos = 0;
  EXPECT_FALSE(i.Read(shortInt, pos));
  EXPECT_EQ(i.AsInt(), 9);
  clsString shortAmount;
  shortAmount.SetBytes("\x4E\x01\x00", 3);
  clsVariantCurrency amount;
  amount.Set(7);
  pos = 0;
  EXPECT_FALSE(amount.Read(shortAmount, pos));
  EXPECT_EQ(amount.AsCurrency().GetMantissa(), 0);

  // Text: an unreadable length is the empty text; a length past the end
  // takes what there is and moves pos by the stated length.
  struct TextCase {
    // Literals are split before "abc" because a, b and c are hex digits and would be swallowed by
    // the preceding \x escape.
    std::string bytes;
    bool ok;
    std::string text;
    // Expected position after the read. It may lie past the buffer: letter, count and length take
    // 3 bytes, a stated length of 5 makes 8, yet the buffer holds 6. A caller must check pos
    // before using it as an index.
    int pos;
  } texts[] = {
      {"\x4D\x09", true, "", 1},
      {"\x4D\x01\x05"
       "abc",
       true, "abc", 8},
      {"\x4D\x01\x02"
       "abc",
       true, "ab", 5},
      {"\x4D\xFF\x05"
       "abc",
       false, "", 3},  // a negative length
      {"\x43", false, "", 1},
  };
  for (const auto& c : texts) {
    clsString buffer;
    buffer.SetBytes(c.bytes.data(), int(c.bytes.size()));
    // Starts from a non-empty text, so an expected "" proves that Read replaced the old value,
    // also where it returns false.
    clsVariantString text(T("old"));
    pos = 0;
    EXPECT_EQ(text.Read(buffer, pos), c.ok) << c.bytes;
    EXPECT_EQ(S(text.Value()), c.text);
    EXPECT_EQ(pos, c.pos);
  }

  // A negative position writes nothing.
  clsString buffer("ab");
  pos = -1;
  EXPECT_FALSE(i.Write(buffer, pos));
  EXPECT_EQ(S(buffer), "ab");
}

TEST(Variant, Comparisons) {
  clsVariantString abc(T("abc")), ABC(T("ABC")), abcd(T("abcd")), empty, a(T("a")), text09(T("09"));
  clsVariantInt five, nine;
  five.Set(5);
  nine.Set(9);
  clsVariantDouble fiveD;
  fiveD.Set(5.0);

  // Text comparison ignores case; below, a prefix sorts before the longer text and the empty text
  // before both.
  EXPECT_EQ(abc.Compare(ABC), 0);
  EXPECT_TRUE(abc == ABC);
  EXPECT_LT(abc.Compare(abcd), 0);
  EXPECT_TRUE(abc < abcd);
  EXPECT_LT(empty.Compare(a), 0);
  EXPECT_GT(a.Compare(empty), 0);
  EXPECT_EQ(empty.Compare(clsVariantString()), 0);
  EXPECT_TRUE(empty < a);

  EXPECT_EQ(five.Compare(fiveD), 0);
  EXPECT_EQ(fiveD.Compare(five), 0);
  // Through the common kind, as callers hold variants.
  const clsVariant& fiveV = five;
  const clsVariant& fiveDV = fiveD;
  EXPECT_TRUE(fiveV == fiveDV && fiveDV == fiveV);

  // The kind called on decides: text compares texts, numbers numbers.
  EXPECT_LT(text09.Compare(nine), 0);
  EXPECT_EQ(nine.Compare(text09), 0);

  // Amounts: Compare is exact, the operators go through doubles.
  clsVariantCurrency tenth, tenthD;
  tenth.Set(clsCurrency(0.1, 2));
  tenthD.Set(0.1);
  EXPECT_EQ(tenth.Compare(tenthD), 0);
  EXPECT_TRUE(tenth == tenthD);

  clsVariantDateTime earlier, later, none;
  earlier.Set(clsDateTime(2021, 7, 17));
  later.Set(clsDateTime(2021, 7, 18));
  EXPECT_LT(earlier.Compare(later), 0);
  // A date that was never set sorts before a real one.
  EXPECT_TRUE(none < earlier);
  EXPECT_TRUE(later >= earlier);
}

TEST(Variant, ConversionsAcrossKinds) {
  struct Case {
    // Each lambda builds its own variant and returns text, so one table can hold results of
    // different types and no case affects another.
    std::function<std::string()> got;
    std::string expected;
  } cases[] = {
      {[] {
         // A char is taken as its number, not as a letter.
         clsVariantString v;
         v.Set('A');
         return S(v.AsString());
       },
       "65"},
      {[] {
         clsVariantString v;
         v.Set(2.5);
         return S(v.AsString());
       },
       "2.5"},
      {[] {
         clsVariantString v;
         v.Set(18446744073709551615ULL);
         return S(v.AsString());
       },
       "18446744073709551615"},
      {[] {
         clsVariantString v;
         v.Set(-9000000000LL);
         return S(v.AsString());
       },
       "-9000000000"},
      {[] {
         clsVariantString v;
         v.Set(true);
         return S(v.AsString());
       },
       "1"},
      {[] {
         clsVariantString v(T("-5"));
         return std::to_string(v.AsInt64());
       },
       "-5"},
      {[] {
         // Reading a negative text as unsigned drops the sign, unlike the integer -1 further down,
         // which wraps to 2^64 - 1.
         clsVariantString v(T("-5"));
         return std::to_string(v.AsUInt64());
       },
       "5"},
      {[] {
         clsVariantString v(T("it's"));
         return S(v.AsQuotedString());
       },
       "'it''s'"},
      {[] {
         // Fractions are cut towards zero, not rounded.
         clsVariantInt v;
         v.Set(-2.7);
         return std::to_string(v.AsInt());
       },
       "-2"},
      {[] {
         // The value wraps to 32 bits: 3000000000 - 4294967296 = -1294967296.
         clsVariantInt v;
         v.Set(T("3000000000"));
         return std::to_string(v.AsInt());
       },
       "-1294967296"},
      {[] {
         clsVariantInt v;
         v.Set(-1);
         return std::to_string(v.AsUInt64());
       },
       "18446744073709551615"},
      {[] {
         // 1e30 does not fit in 64 bits; the expected result is the smallest int64, not the
         // largest.
         clsVariantInt64 v;
         v.Set(1e30);
         return std::to_string(v.AsInt64());
       },
       std::to_string(LLONG_MIN)},
      {[] {
         clsVariantInt64 v;
         v.Set(int64_t{5000000000});
         return std::to_string(v.AsInt64());
       },
       "5000000000"},
      {[] {
         clsVariantUInt64 v;
         v.Set(uint64_t{1} << 63);
         return std::to_string(v.AsUInt64());
       },
       "9223372036854775808"},
      {[] {
         clsVariantDouble v;
         v.Set(0.25);
         return S(v.AsString());
       },
       "0.25"},
      {[] {
         clsVariantCurrency v;
         v.Set(clsCurrency(12.5, 2));
         return S(v.AsString());
       },
       "12.5"},
      {[] {
         // The bool keeps the number it was given: "5" from AsString, then "true" from
         // AsQuotedString. The next case shows that a clone holds plain 1 instead.
         clsVariantBool v;
         v.Set(5);
         return S(v.AsString()) + S(v.AsQuotedString());
       },
       "5true"},
      {[] {
         clsVariantBool v;
         v.Set(5);
         std::unique_ptr<clsVariant> c(v.Clone());
         return S(c->AsString());
       },
       "1"},
      {[] {
         clsVariantBool v;
         return S(v.AsQuotedString());
       },
       "false"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got(), cases[i].expected) << i;

  // A leading space matters: " x" is false although "x" is true.
  const char* falses[] = {"0", "no", "False", " x", ""};
  for (const char* t : falses) EXPECT_FALSE(clsVariantString(T(t)).AsBool()) << t;
  const char* trues[] = {"1", "yes", "x"};
  for (const char* t : trues) EXPECT_TRUE(clsVariantString(T(t)).AsBool()) << t;
}

TEST(Variant, AmountsKeepOrResetTheirDecimals) {
  clsVariantCurrency amount;
  amount.Set(clsCurrency(0.0, 3));
  // An integer keeps the current decimals, so 7 at 3 decimals is 7000. A text goes back to 2
  // decimals, so "1.5" becomes 150.
  amount.Set(7);
  EXPECT_EQ(amount.AsCurrency().GetMantissa(), 7000);
  EXPECT_EQ(amount.AsCurrency().GetDecimals(), 3);
  amount.Set(T("1.5"));
  EXPECT_EQ(amount.AsCurrency().GetMantissa(), 150);
  EXPECT_EQ(amount.AsCurrency().GetDecimals(), 2);
  amount.Clear();
  EXPECT_EQ(amount.AsCurrency().GetMantissa(), 0);
  EXPECT_EQ(amount.AsCurrency().GetDecimals(), 2);
}

TEST(Variant, DatesAndNumbersMeetTwoWays) {
  clsVariantInt day;
  // 738352 is the day number of 2021-07-17, which is how an integer turns into a date.
  day.Set(738352);
  const clsDateTime july17(2021, 7, 17);
  EXPECT_EQ(day.AsDateTime().GetRaw(), july17.GetRaw());

  clsVariantDateTime date;
  date.Set(july17);
  // The other direction gives the packed form, not the day number: day 0x11, year 0x07E5, month
  // 0x07. Feeding it back through an integer kind therefore yields a different date.
  EXPECT_EQ(date.AsInt64(), 0x1107E507);
  clsVariantInt64 raw;
  raw.Set(date.AsInt64());
  EXPECT_NE(raw.AsDateTime().GetRaw(), july17.GetRaw());
  EXPECT_EQ(S(date.AsQuotedString()), "'2021-07-17 00:00:00'");

  date.Set(0);
  EXPECT_FALSE(date.AsBool());
  EXPECT_EQ(S(date.AsQuotedString()), "'0000-00-00'");
  date.Set(july17);
  date.Set(true);
  EXPECT_TRUE(date.AsBool()) << "true changes nothing";
  date.Set(false);
  EXPECT_FALSE(date.AsBool());

  clsVariantString text;
  // Text receives a date as day number plus fraction of the day; noon is .5.
  text.Set(clsDateTime(2021, 7, 17, 12, 0, 0));
  EXPECT_EQ(S(text.AsString()), "738352.5");
}

TEST(Variant, AssignAndClone) {
  clsVariantString text(T("42"));
  clsVariantInt i;
  i.Assign(text);
  EXPECT_EQ(i.AsInt(), 42);
  // Assigning a null pointer clears the target instead of keeping 42.
  i.Assign(static_cast<const clsVariant*>(nullptr));
  EXPECT_EQ(i.AsInt(), 0);

  clsVariantDateTime date;
  date.Set(clsDateTime(2021, 7, 17, 10, 20, 30500));
  std::unique_ptr<clsVariant> copy(date.Clone());
  // The type is the same letter that opens the binary form, 0x4F for dates.
  EXPECT_EQ(copy->GetType(), 'O');
  EXPECT_EQ(copy->Compare(date), 0);
  text.Clear();
  EXPECT_FALSE(text.Value().HasBuffer());
}

TEST(Variant, SaveAndLoadThroughAFile) {
  const test::TempDir tmp("qarn_variant");
  const clsString path(tmp.Path("v.bin").c_str());

  clsVariantInt five;
  five.Set(5);
  clsString buffer;
  clsFile closed;
  // The result is the encoded size, 1 letter + 4 bytes, even though this file was never opened.
  // The count alone does not show that anything reached a file.
  EXPECT_EQ(five.SaveToFile(closed, buffer), 5);

  clsVariantString text(T("lezione"));
  {
    clsFile f;
    ASSERT_TRUE(f.Open(path, "wb"));
    EXPECT_EQ(five.SaveToFile(f, buffer), 5);
    // Letter, length count and length byte, then 7 characters: 10.
    EXPECT_EQ(text.SaveToFile(f, buffer), 10);
  }
  {
    clsFile f;
    ASSERT_TRUE(f.Open(path, "rb"));
    clsVariantInt i;
    clsVariantString t;
    // Records carry no index, so they must be read in the order written and into the matching
    // kinds.
    EXPECT_EQ(i.LoadFromFile(f, buffer), 5);
    EXPECT_EQ(i.AsInt(), 5);
    EXPECT_EQ(t.LoadFromFile(f, buffer), 10);
    EXPECT_EQ(S(t.AsString()), "lezione");
    EXPECT_EQ(t.LoadFromFile(f, buffer), 0) << "end of file";
  }
  {
    // A text claiming 4 GiB in a tiny file fails without allocating it.
    clsFile f;
    ASSERT_TRUE(f.Open(path, "wb"));
    // Five length bytes, 00 00 00 00 01, state 2^32 characters, but two follow.
    f.WriteRaw(
        "\x4D\x05\x00\x00\x00\x00\x01"
        "ab",
        9);
    f.Close();
    ASSERT_TRUE(f.Open(path, "rb"));
    clsVariantString t;
    EXPECT_EQ(t.LoadFromFile(f, buffer), 0);
    // LoadFromFile returns 0 here as it does at the end of a file; the format error marks this one
    // as damage.
    EXPECT_TRUE(f.HasFormatError()) << "a length no writer makes is damage";
  }
}

}  // namespace
}  // namespace qarnbase
