/*
 * Exercises a parser that has no archive behind it: function lookup, evaluation states, error
 * texts, and the option, macro and substitution lists. States form a stack indexed by depth; error
 * calls write to the state at the current depth, and the error text is then built from that state.
 * The death test needs the invariant checks compiled in and skips itself otherwise.
 */
#include "QarnOrvante/formula/parser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "QarnBase/check.h"
#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/formula/functions.h"

using orvante::clsParser;
using qarnbase::clsString;
using qarnbase::test::S;

namespace {

TEST(FunctionTable, NamesAndCodesAreUniqueAndFoundIgnoringCase) {
  ASSERT_EQ(107, orvante::kFunctionCount);
  std::set<int> codes;
  std::set<std::string> names;
  const orvante::clsFunctionName* table = orvante::SortedFunctionNames();
  for (int i = 0; i < orvante::kFunctionCount; ++i) {
    codes.insert(table[i].Code);
    names.insert(table[i].Name);
    EXPECT_EQ(table[i].Code, orvante::FindFunctionCode(table[i].Name)) << table[i].Name;
    if (i > 0) {
      // Names ascend strictly by byte value, so a repeated name would fail here too.
      EXPECT_LT(std::string(table[i - 1].Name), std::string(table[i].Name));
    }
  }
  EXPECT_EQ(107u, codes.size());
  EXPECT_EQ(107u, names.size());
  // The codes run from 257 to 369, which is 113 values; 107 names and these 6 gaps account for the
  // whole range.
  for (int unused : {276, 365, 352, 353, 354, 355}) EXPECT_EQ(0u, codes.count(unused)) << unused;
  EXPECT_EQ(257, *codes.begin());
  EXPECT_EQ(369, *codes.rbegin());

  clsParser parser(nullptr);
  struct Case {
    const char* name;
    int code;
  };
  // A name must match in full: a prefix such as FAB and a longer name such as FABSX both give -1.
  const Case cases[] = {{"FABS", 328}, {"fabs", 328}, {"FaBs", 328}, {"ROUNDDOWN", 369},
                        {"FT", 257},   {"F64", 303},  {"IF", 288},   {"FMACROCLEAR", 347},
                        {"FAB", -1},   {"FABSX", -1}, {"", -1},      {"F_ABS", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.code, parser.FindFunction(c.name)) << c.name;
  EXPECT_EQ(-1, parser.FindFunction(nullptr));
}

TEST(Parser, StatesAreReusedByDepth) {
  clsParser parser(nullptr);
  EXPECT_EQ(0, parser.GetDepth());
  EXPECT_EQ(0, parser.PopState());  // never below 0
  orvante::clsExpressionState* bottom = &parser.GetState();
  EXPECT_EQ(1, parser.PushState());
  orvante::clsExpressionState* first = &parser.GetState();
  EXPECT_NE(bottom, first);
  // Marks the state at depth 1; the bottom state must still read 0 after the pop.
  parser.SetError(20, 3);
  EXPECT_EQ(0, parser.PopState());
  EXPECT_EQ(bottom, &parser.GetState());
  EXPECT_EQ(0, parser.GetState().Error);
  EXPECT_EQ(1, parser.PushState());
  EXPECT_EQ(first, &parser.GetState());  // the same state, its error kept
  EXPECT_EQ(20, parser.GetState().Error);
}

TEST(ParserDeathTest, StateCheckFiresOnAStateLeftBusyAboveTheDepth) {
  if (!qarnbase::kChecksOn) GTEST_SKIP() << "checks are compiled away";
  clsParser parser(nullptr);
  parser.PushState();
  parser.PopState();
  // A state left above the depth is allowed as long as it is idle; the check fires on its Busy
  // flag.
  parser.CheckInvariants();
  // An evaluation that ended without giving its state back.
  EXPECT_DEATH(
      {
        parser.PushState();
        parser.GetState().Busy = true;
        parser.PopState();
        parser.CheckInvariants();
      },
      "Busy");
}

TEST(Parser, ErrorTextsCarryTheFormulaFromThePosition) {
  clsParser parser(nullptr);
  clsString text;
  EXPECT_EQ(0, parser.GetError(text));
  EXPECT_EQ("Ok", S(text));
  parser.GetState().Formula = "1+UNKNOWNFN(1)";
  // Position 2 counts from zero, so the text after the message starts past the two characters 1+.
  EXPECT_EQ(3, parser.SetError(3, 2));
  EXPECT_EQ(3, parser.GetError(text));
  EXPECT_EQ("Unknown function: UNKNOWNFN(1)", S(text));
  // Replaces the code but keeps position 2, so the same tail follows the new message.
  EXPECT_EQ(17, parser.SetErrorCode(17));
  parser.GetError(text);
  EXPECT_EQ("Missing last \": UNKNOWNFN(1)", S(text));
  parser.SetError(25, 99);  // a position past the formula shows none of it
  parser.GetError(text);
  EXPECT_EQ("Bad use of = and #: ", S(text));
  EXPECT_STREQ("Generic error", clsParser::ErrorMessage(26));
  EXPECT_STREQ("Generic error", clsParser::ErrorMessage(-1));
  EXPECT_STREQ("Division by zero", clsParser::ErrorMessage(20));
}

TEST(Parser, OptionsMacrosAndSubstitutions) {
  clsParser parser(nullptr);
  EXPECT_EQ("@0", S(parser.GetFtField()));
  EXPECT_EQ("@0", S(parser.GetOption(clsString("ft_field"))));
  parser.SetOption(clsString("ft_field"), clsString("@2"));
  EXPECT_EQ("@2", S(parser.GetFtField()));
  parser.SetOption(clsString("B"), clsString("2"));
  parser.SetOption(clsString("A"), clsString("1"));
  // Option names ignore case, so b replaces the value stored under B.
  parser.SetOption(clsString("b"), clsString("3"));
  EXPECT_EQ("3", S(parser.GetOption(clsString("B"))));

  EXPECT_EQ(0, parser.AddMacro(clsString("yes"), clsString("1")));
  EXPECT_EQ(1, parser.AddMacro(clsString("YES"), clsString("2")));  // duplicates stay
  // With two entries for one name, ignoring case, the lookup returns the first one added.
  EXPECT_EQ("1", S(parser.GetSubstitutions().GetValue(clsString("Yes"))));

  parser.SetMacro(clsString("m"), clsString("x"));
  // Unlike AddMacro, SetMacro replaces an entry whose name differs in case, so the count stays 1.
  parser.SetMacro(clsString("M"), clsString("y"));
  EXPECT_EQ(1, parser.GetMacros().Count());
  EXPECT_EQ("y", S(parser.GetMacros().GetValue(clsString("m"))));
  EXPECT_TRUE(parser.RemoveMacro(clsString("m")));
  EXPECT_FALSE(parser.RemoveMacro(clsString("m")));
  parser.SetMacro(clsString("n"), clsString("z"));
  parser.ClearMacros();
  EXPECT_EQ(0, parser.GetMacros().Count());
}

}  // namespace
