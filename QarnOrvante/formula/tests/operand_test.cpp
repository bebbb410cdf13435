/*
 * Pins down how a formula operand behaves as its kind changes between integer, number, text,
 * reference and error. Small helpers build operands of a chosen kind, and the tests read them back
 * through the conversions, combine them in place with the compound operators and compare them. The
 * left operand's kind decides much of the outcome, and an error on either side of an arithmetic
 * step carries through with its position. The last test covers the stack of fixed capacity.
 */
#include "QarnOrvante/formula/operand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "QarnBase/tests/test_support.h"

using orvante::clsOperando;
using orvante::clsStack;
using qarnbase::clsString;
using qarnbase::test::S;

namespace {

clsOperando Int(uint64_t value) {
  clsOperando operand;
  operand.SetInteger(value);
  return operand;
}
clsOperando Num(double value) { return clsOperando(value); }
clsOperando Text(const char* text) { return clsOperando(text); }
clsOperando Error(int position) {
  clsOperando operand;
  operand.SetError(position);
  return operand;
}

TEST(Operand, TextFormsAndConversions) {
  EXPECT_EQ("2.5", S(Num(2.5).GetText()));
  EXPECT_EQ("3", S(Num(3).GetText()));
  EXPECT_EQ("-0.125", S(Num(-0.125).GetText()));
  EXPECT_EQ("255", S(Int(255).GetText()));
  // Formatting through a double would round this to 18446744073709551616, so the digits must come
  // from the 64-bit integer itself.
  EXPECT_EQ("18446744073709551615", S(Int(~0ull).GetText()));
  EXPECT_EQ("", S(Error(4).GetText()));
  EXPECT_EQ(31u, Text("0x1F").AsInt64());
  EXPECT_EQ(5u, Text("0b101").AsInt64());
  EXPECT_EQ(5u, Text("-5").AsInt64());
  EXPECT_EQ(12u, Text("12abc").AsInt64());
  EXPECT_EQ(1234.5, Text("1,234.5").AsDouble());
  // Commas are dropped as group separators, not read as a decimal point, so 12,5 becomes 125.
  EXPECT_EQ(125.0, Text("12,5").AsDouble());
  EXPECT_EQ(0.0, Text("  ").AsDouble());
  EXPECT_EQ(0.0, Error(1).AsDouble());
  // Conversions out of range clamp instead of overflowing.
  EXPECT_EQ(INT32_MAX, Num(1e30).AsInt());
  EXPECT_EQ(INT32_MIN, Num(-1e30).AsInt());
  EXPECT_EQ(0, Num(std::nan("")).AsInt());
  // The expected value is unsigned, yet a number that is too large clamps to the signed maximum.
  EXPECT_EQ(static_cast<uint64_t>(INT64_MAX), Num(1e300).AsInt64());
  EXPECT_EQ(-7, Num(-7.9).AsInt());
  EXPECT_EQ(3, Text("abc").GetLength());
  EXPECT_EQ(3, Num(2.5).GetLength());
  EXPECT_EQ(0, Error(2).GetLength());

  // A copy takes only what its kind uses.
  clsOperando reference;
  reference.SetReference(clsString("A1:B2"));
  clsOperando copy = reference;
  EXPECT_EQ(clsOperando::otReference, copy.GetType());
  EXPECT_EQ("A1:B2", S(copy.GetText()));
  copy = Error(9);
  EXPECT_TRUE(copy.IsError());
  EXPECT_EQ(9, copy.GetErrorPos());
}

TEST(Operand, ArithmeticKeepsIntegersAndCarriesErrors) {
  clsOperando a = Int(1);
  a -= Int(2);
  EXPECT_EQ(clsOperando::otInteger, a.GetType());
  EXPECT_EQ(~0ull, a.AsInt64());
  // Doubles next to 2^64 lie 2048 or 4096 apart, so the tolerance allows a few steps of rounding.
  EXPECT_NEAR(1.8446744073709552e19, a.AsDouble(), 1e4);
  EXPECT_EQ(1, a.Compare(Int(5)));  // unsigned: greater than both

  clsOperando b = Text("abc");
  b += Num(1);
  EXPECT_EQ("1", S(b.GetText()));
  clsOperando c = Text("2");
  c *= Text("3");
  EXPECT_EQ(clsOperando::otNumber, c.GetType());
  EXPECT_EQ("6", S(c.GetText()));

  clsOperando d = Num(1);
  d /= Text("0");
  EXPECT_TRUE(d.IsError());
  clsOperando e = Int(7);
  e /= Int(2);
  EXPECT_EQ("3", S(e.GetText()));
  clsOperando f = Int(7);
  f /= Int(0);
  EXPECT_TRUE(f.IsError());
  clsOperando g = Num(1);
  g /= Num(std::nan(""));
  EXPECT_TRUE(g.IsError());

  clsOperando h = Num(5);
  h += Error(12);
  EXPECT_TRUE(h.IsError());
  EXPECT_EQ(12, h.GetErrorPos());
  clsOperando i = Error(3);
  i += Error(8);
  EXPECT_EQ(3, i.GetErrorPos());  // the left error stays

  clsOperando j = Text("ab");
  // Concat returns the new length, and the limit is inclusive: 2 + 3 bytes just fit in 5.
  EXPECT_EQ(5, j.Concat(Num(1.5), 5));
  EXPECT_EQ("ab1.5", S(j.GetText()));
  EXPECT_EQ(-1, j.Concat(Text("x"), 5));  // one byte past the limit
  EXPECT_EQ("ab1.5", S(j.GetText()));
  clsOperando k = Error(1);
  EXPECT_EQ(0, k.Concat(Text("x"), 5));
  EXPECT_TRUE(k.IsError());
  clsOperando l = Num(-3.5);
  l.Floor();
  EXPECT_EQ("-4", S(l.GetText()));
  // A number on the left gives a signed result, where two integers would wrap below zero to a huge
  // value.
  EXPECT_EQ("-2", S(clsOperando::Difference(Num(0), Int(2)).GetText()));
}

TEST(Operand, ComparisonsAndTruthByTheLeftKind) {
  struct Case {
    clsOperando left;
    clsOperando right;
    int compare;
  };
  // Text on the left compares as text, so 10 sorts before 9 by its first character; a number on
  // the left reads the text as a number. NaN and an error sort below a number.
  const Case cases[] = {
      {Text("abc"), Text("ABC"), 0}, {Text("10"), Num(9), -1},        {Num(10), Text("9"), 1},
      {Int(3), Num(3), 0},           {Num(std::nan("")), Num(1), -1}, {Error(0), Num(0), -1},
      {Text("b"), Text("a"), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.compare, c.left.Compare(c.right)) << S(c.left.GetText());
  EXPECT_FALSE(Error(0).Equal(Error(0)));
  // NotEqual is not the negation of Equal: with an error operand both can be false.
  EXPECT_FALSE(Num(1).NotEqual(Error(0)));
  EXPECT_TRUE(Num(1).LessEqual(Num(1)));
  EXPECT_TRUE(Num(2).Greater(Num(1)));

  EXPECT_TRUE(Int(2).LogicalAnd(Text("3")));
  EXPECT_FALSE(Num(1).LogicalAnd(Num(0)));
  EXPECT_TRUE(Num(0).LogicalOr(Num(0.5)));
  EXPECT_FALSE(Num(std::nan("")).LogicalOr(Num(0)));
  EXPECT_FALSE(Text("x").LogicalOr(Text("abc")));  // texts count by value
  EXPECT_FALSE(Num(1).LogicalOr(Error(0)));
}

TEST(OperandStack, HoldsAtMost511AndPopsAQuestionMarkWhenEmpty) {
  auto stack = std::make_unique<clsStack>();
  EXPECT_EQ("?", S(stack->Pop().GetText()));
  // The values 0 to 511 make 512 pushes; the last one is dropped, which leaves 510 on top.
  for (int i = 0; i < 512; ++i) stack->Push(Num(i));
  EXPECT_EQ(511, stack->GetCount());
  EXPECT_EQ("510", S(stack->Pop().GetText()));
  stack->Clear();
  EXPECT_EQ(0, stack->GetCount());
}

}  // namespace
