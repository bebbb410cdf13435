/*
 * Exercises the expression evaluator and the named variables it reads. Tables of formulas run
 * through ExpectAll, which compares code and result text; tests that care about what a call leaves
 * behind call Compute, Solve or SolveText directly and then ask the parser for its error, depth or
 * levels. Such state lasts from one call to the next, so the order of statements and table rows
 * within a test matters, while a new parser per test keeps the tests apart. Where there is an
 * archive it is declared before the parser, so it outlives the object that was given its address.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/formula/parser.h"
#include "QarnOrvante/formula/tests/fixture.h"

using orvante::clsArchivio;
using orvante::clsParser;
using qarnbase::clsString;
using qarnbase::test::S;

namespace {

using orvante::test::ExpectAll;

TEST(Compute, OperatorsAndPriorities) {
  clsArchivio archive;
  clsParser parser(&archive);
  // Operators of equal priority group from the left, powers included: 2^3^2 is 8^2 = 64, not 2^9.
  // The backslash divides downwards, so -7\2 is -4 rather than -3, and a plain / between two hex
  // literals also drops the fraction (7/2 gives 3). The sign after an exponent letter belongs to
  // the number, which is why 1e-5-1e-5 is one subtraction with result 0.
  ExpectAll(parser, {
                        {"1+2*3", 0, "7"},
                        {"(1+2)*3", 0, "9"},
                        {"2^3^2", 0, "64"},
                        {"7-2-1", 0, "4"},
                        {"7/2", 0, "3.5"},
                        {"7\\2", 0, "3"},
                        {"(0-7)\\2", 0, "-4"},
                        {"0x7/0x2", 0, "3"},
                        {"0x7\\0x2", 0, "3"},
                        {"2^10", 0, "1024"},
                        {"2^0.5", 0, "1.4142135624"},
                        {"2^0.5^2", 0, "2"},
                        {"(0-8)^0.5", 0, "0"},  // not a number gives 0
                        {"10^400", 0, "0"},
                        {"1 + 2", 0, "3"},
                        {"\t1+\n2 \r\n", 0, "3"},
                        {"-5", 0, "-5"},
                        {"~0", 0, "18446744073709551615"},
                        {"5 >> 2", 0, "?"},
                        {"0x1F", 0, "31"},
                        {"0b101", 0, "5"},
                        {"1.5e2", 0, "150"},
                        {"1e-5", 0, "0.00001"},
                        {"1e3", 0, "1000"},
                        {"2.5e-3*2", 0, "0.005"},
                        {"1E+2-1", 0, "99"},
                        {"1e-5-1e-5", 0, "0"},
                        {"12abc", 0, "12"},
                        {"1/0", 14, ""},
                        {"*5", 16, ""},
                        {"=5", 8, ""},
                        {"1=-1", 8, ""},
                        {"2^-1", 16, ""},
                        {"(1+2", 5, ""},
                        {"1+2)", 5, ""},
                        {"1 2", 6, ""},
                        {"   ", 6, ""},  // trailing blanks go, the first byte stays: no operand
                        {"", 0, ""},
                    });
}

TEST(Compute, UnaryMinus) {
  clsArchivio archive;
  clsParser parser(&archive);
  // In 2*-3+4 the minus covers the rest of the expression: 3+4 is 7, and the product with 2 is
  // then -14. After a parenthesis it binds to one operand only, so 1+(-2+5) is 1+3 = 4.
  ExpectAll(parser, {
                        {"2*-3", 0, "-6"},
                        // After an operator the negation waits for the end.
                        {"2*-3+4", 0, "-14"},
                        {"2--3", 0, "5"},
                        // After '(' or ',' it negates the operand that follows.
                        {"1+(-2)*3", 0, "-5"},
                        {"(-2)*3", 0, "-6"},
                        {"FRADD(-7,3)", 0, "-7"},
                        {"FRADD(3,-7)", 0, "3"},
                        {"1+(-2+5)", 0, "4"},
                        {"NEG 3", 0, "-3"},
                    });
}

TEST(Compute, FunctionCallingConvention) {
  clsArchivio archive;
  clsParser parser(&archive);
  // The trailing +1 and the outer product show that a call leaves exactly one operand:
  // FRADD(1,2,3) yields 1, so the sum is 2, and frmax(4)*FRMIN(2,9) is 4*2 = 8. An argument left
  // on the stack would end as a surplus operand, the code 6 that "1 2" gives. Function names
  // ignore case.
  ExpectAll(parser, {
                        // The result takes argument 1's slot; the others go.
                        {"FRADD(1,2,3)+1", 0, "2"},
                        {"frmax(4)*FRMIN(2,9)", 0, "8"},
                        {"FRADD(FRZERO(5,6),7)", 0, "5"},
                        // Empty parentheses leave no operand.
                        {"FRADD()", 6, ""},
                        // An error operand travels to the end.
                        {"FRADD(1/0,2)", 14, ""},
                        // A count FSCRIPT ignores still gives its result in
                        // argument 1's slot and pops the rest.
                        {"FSCRIPT(3, 4)+1", 0, "1"},
                        {"FRADD(1", 5, ""},
                    });
}

TEST(Compute, TextsComparisonsPatternsAndBits) {
  clsArchivio archive;
  clsParser parser(&archive);
  // Two texts compare as texts, so '10' sorts before '9'; with a number on one side the comparison
  // is numeric, and 10<'9' is false. The # family ignores case: # finds the text anywhere, #< at
  // the start, #> at the end. An empty search text is found by # but by neither #< nor #>. For the
  // bits, 1100 and 1010 give 1000 = 8, 1110 = 14 and 0110 = 6. Comparing two error operands yields
  // 0 with code 0, not code 14.
  ExpectAll(parser, {
                        {"'It''s'", 0, "It's"},
                        {"\"say \"\"hi\"\"\"", 0, "say \"hi\""},
                        {"ab'cd'", 0, "cd"},
                        {"'cd'xy", 0, "cd"},
                        {"''", 0, ""},
                        {"'abc", 17, ""},
                        {"'abc'='ABC'", 0, "1"},
                        {"'10'<'9'", 0, "1"},
                        {"10<'9'", 0, "0"},
                        {"3<>4", 0, "1"},
                        {"3>=4", 0, "0"},
                        {"3<=3", 0, "1"},
                        {"'ab'&1.5", 0, "ab1.5"},
                        {"'Hello'#'ELL'", 0, "1"},
                        {"'Hello'#<'he'", 0, "1"},
                        {"'Hello'#>'LO'", 0, "1"},
                        {"'Hello'#%'h%o'", 0, "1"},
                        {"'Hello'#%'h%x'", 0, "0"},
                        {"'Hello'#!'x'", 0, "1"},
                        {"'Hello'#''", 0, "1"},
                        {"'Hello'#!''", 0, "0"},
                        {"'Hello'#<''", 0, "0"},
                        {"'Hello'#>''", 0, "0"},
                        {"''#'a'", 0, "0"},
                        {"0x0C#&0x0A", 0, "8"},
                        {"0x0C#|0x0A", 0, "14"},
                        {"0x0C#^0x0A", 0, "6"},
                        {"(1/0)=(1/0)", 0, "0"},
                    });
}

TEST(Compute, WordOperators) {
  clsArchivio archive;
  clsParser parser(&archive);
  // A word operator is accepted inside parentheses or after a closing one; a bare 1 AND 0 stops
  // with code 2. Truth differs by type: the text '0' is false, but an empty text counts as true,
  // so NOT '' is 0.
  ExpectAll(parser, {
                        {"(1 AND 0)", 0, "0"},
                        {"(2 and 3)", 0, "1"},
                        {"(0 OR 0.5)", 0, "1"},
                        {"(0 OR 0)", 0, "0"},
                        {"(1) OR (0)", 0, "1"},
                        {"(NOT 0)", 0, "1"},
                        {"(NOT 5)", 0, "0"},
                        {"(NOT '0')", 0, "1"},
                        {"(NOT '')", 0, "0"},
                        {"NOT 0 AND 1", 0, "0"},
                        {"1 AND 0", 2, ""},
                        {"1 = 1 AND 2 = 2", 6, ""},
                        {"(AND 1)", 8, ""},
                    });
}

TEST(Compute, ErrorsCarryTheirPositionAndMessage) {
  clsArchivio archive;
  clsParser parser(&archive);
  struct Expected {
    const char* formula;
    int code;
    const char* text;
  };
  // Each message ends with the formula from the error position onwards, so the text also pins the
  // position: "AND 0" means the parser stopped at the word, not at the 1 before it.
  const Expected cases[] = {
      {"UNKNOWNFN(1)", 3, "Unknown function: UNKNOWNFN(1)"},
      {"1+nosuch*2", 4, "Unknown variable: nosuch*2"},
      {"FABS (-3)", 4, "Unknown variable: FABS (-3)"},
      {"3+(1/0)", 14, "Error in Function: 3+(1/0)"},  // a division error sits at 0
      {"1 AND 0", 2, "clsParser error: AND 0"},
      {"1+=2", 16, "Missing some parameter or bad )(: 1+=2"},
      {"(1+2)=", 8, "Too many or missing parameters: ="},
  };
  for (const Expected& c : cases) {
    clsString result;
    EXPECT_EQ(c.code, parser.Compute(clsString(c.formula), result, false)) << c.formula;
    clsString text;
    EXPECT_EQ(c.code, parser.GetError(text));
    EXPECT_EQ(c.text, S(text)) << c.formula;
  }
  // With one object as both formula and result, the call must return -1 and leave the text as it
  // was.
  clsString same("1+1");
  EXPECT_EQ(-1, parser.Compute(same, same, false));
  EXPECT_EQ("1+1", S(same));
}

TEST(Compute, WithoutArchiveOnlyLoneValues) {
  clsParser parser(nullptr);
  // With no archive a single literal still evaluates, but any operator or parenthesis ends in code
  // 7.
  ExpectAll(parser, {{"5", 0, "5"}, {"'x'", 0, "x"}, {"1+2", 7, ""}, {"(5)", 7, ""}});
}

TEST(Compute, SmartExpressionsAndSubstitutions) {
  clsArchivio archive;
  clsParser parser(&archive);
  parser.SetSmartExpression(true);
  // In smart mode only a text that starts with = is computed; anything else comes back unchanged.
  // The mode must be off again before "answer" below can be read as a variable.
  ExpectAll(parser, {{"=1+2", 0, "3"}, {"1+2", 0, "1+2"}});
  parser.SetSmartExpression(false);
  parser.AddMacro(clsString("yes"), clsString("1"));
  parser.AddVariable2(clsString("answer"), orvante::clsOperando("YES"));
  clsString result;
  // The macro acts on the result, not on the formula: the variable gives YES, which matches "yes"
  // without regard to case and becomes 1. With substitution off, YES stays.
  EXPECT_EQ(0, parser.Compute(clsString("answer"), result, true));
  EXPECT_EQ("1", S(result));
  EXPECT_EQ(0, parser.Compute(clsString("answer"), result, false));
  EXPECT_EQ("YES", S(result));
}

TEST(Compute, BoundsAreRefusedNotOverrun) {
  clsArchivio archive;
  clsParser parser(&archive);
  std::string many;
  // Too many operands and too many open parentheses give the same codes as their short forms, "1
  // 2" and "(1+2".
  for (int i = 0; i < 600; ++i) many += "1 ";
  clsString result;
  EXPECT_EQ(6, parser.Compute(clsString(many.c_str()), result, false));
  std::string deep(600, '(');
  deep += "1";
  EXPECT_EQ(5, parser.Compute(clsString(deep.c_str()), result, false));
  std::string sum = "0";
  // Length alone is not refused: 601 operands joined by + still compute.
  for (int i = 0; i < 600; ++i) sum += "+1";
  EXPECT_EQ(0, parser.Compute(clsString(sum.c_str()), result, false));
  EXPECT_EQ("600", S(result));
}

TEST(Compute, NestedStatesAndTheirLimit) {
  clsArchivio archive;
  clsParser parser(&archive);
  clsString result;
  // The conditional turns a zero return into 1, so this expects Solve to fail; which code it was
  // is read from the state on the next line.
  EXPECT_EQ(0, parser.Solve(clsString("1/0+0"), result, false, false) == 0 ? 1 : 0);
  EXPECT_EQ(14, parser.GetState().Error);
  // The last argument asks for a state of its own: the call works one depth further down and comes
  // back, so the earlier error 14 is still there afterwards.
  EXPECT_EQ(0, parser.Solve(clsString("2+2"), result, false, true));
  EXPECT_EQ("4", S(result));
  EXPECT_EQ(0, parser.GetDepth());
  EXPECT_EQ(14, parser.GetState().Error);  // depth 0 kept its own error
  EXPECT_EQ("", S(parser.SolveText(clsString("(1"), false, true)));
  EXPECT_EQ("6", S(parser.SolveText(clsString("2*3"), false, false)));

  // PushState returns the new depth, starting from 0, so the last successful push gives kMaxDepth
  // - 1. Beyond that both a push and a nested Solve return -1 and leave the depth alone, while a
  // Solve in the current state still works.
  for (int i = 1; i < clsParser::kMaxDepth; ++i) ASSERT_EQ(i, parser.PushState());
  EXPECT_EQ(-1, parser.PushState());
  EXPECT_EQ(-1, parser.Solve(clsString("1+1"), result, false, true));
  EXPECT_EQ(clsParser::kMaxDepth - 1, parser.GetDepth());
  EXPECT_EQ(0, parser.Solve(clsString("1+1"), result, false, false));
}

TEST(Variables, LevelsHideAndReveal) {
  clsArchivio archive;
  clsParser parser(&archive);
  EXPECT_EQ(1, parser.GetLevel());
  // Global variables live in level 0 and AddVariable writes to the current level, here 1. The
  // inner x=2 hides the outer x=1 until its level is popped; level 0 itself cannot be popped.
  parser.AddGlobalVariable(clsString("x"), clsString("1"));
  EXPECT_TRUE(parser.AddVariable(clsString("x=2")));
  EXPECT_EQ("2", S(parser.SolveText(clsString("x"), false, false)));
  EXPECT_TRUE(parser.PopVariables());
  EXPECT_EQ("1", S(parser.SolveText(clsString("X"), false, false)));
  EXPECT_FALSE(parser.PopVariables());
  EXPECT_TRUE(parser.PushVariables());

  EXPECT_TRUE(parser.AddVariable(clsString("a=1")));
  // A leading ? has the right side evaluated before it is stored, so b holds 6 and not the text
  // 2*3.
  EXPECT_TRUE(parser.AddVariable(clsString("?b=2*3")));
  EXPECT_TRUE(parser.AddVariable(clsString("c")));
  EXPECT_FALSE(parser.AddVariable(clsString("=5")));
  EXPECT_TRUE(parser.AddVariable(clsString("Total=1")));
  // The same name in another case assigns to the existing variable, which keeps its first
  // spelling: the list below shows Total=7.
  EXPECT_TRUE(parser.AddVariable(clsString("TOTAL=7")));
  EXPECT_EQ("6", S(parser.SolveText(clsString("b"), false, false)));
  EXPECT_EQ("", S(parser.SolveText(clsString("c"), false, false)));
  EXPECT_EQ("8", S(parser.SolveText(clsString("total+a"), false, false)));
  clsString list = parser.GetVariables(parser.GetLevel())
                       ->GetList(clsString(";"), clsString(), /*withValues=*/true, /*all=*/true);
  EXPECT_EQ("a=1;b=6;c=;Total=7", S(list));

  parser.ClearVariables();
  EXPECT_EQ(1, parser.GetLevel());
  qarnbase::clsPCollection<orvante::clsVariabili> levels(0);
  EXPECT_EQ(2, parser.ListVariables(levels));
  EXPECT_EQ(parser.GetVariables(0), levels.GetItem(0));
}

TEST(Variables, ABoundLevelReadsTheCurrentRow) {
  clsArchivio archive;
  clsParser parser(&archive);
  orvante::clsRowSet clients(&archive);
  clients.GetTableInfo() = orvante::clsTableInfo(&clients, "Clients", "Id,Name,City", "LTT");
  for (const char* name : {"Ada", "Bob"}) clients.SetTextField(1, clsString(name), clients.NewDataRow());
  parser.AddVariable(clsString("own1=1"));
  parser.AddVariable(clsString("own2=2"));
  // Binding adds the fields of the row set after the level's own variables: two own plus three
  // fields make 5, and Name, field 1, gets index 2 + 1 = 3. Values are read at lookup, so moving
  // the row set to Bob needs no new binding.
  parser.SetVariablesRow(&clients, 0);
  clients.First();
  EXPECT_EQ("Ada", S(parser.SolveText(clsString("Clients.Name"), false, false)));
  clients.Next();
  EXPECT_EQ("Bob", S(parser.SolveText(clsString("clients.name"), false, false)));
  const orvante::clsVariabili* level = parser.GetVariables(parser.GetLevel());
  EXPECT_EQ(5, level->GetCount());
  EXPECT_EQ("Id", S(level->GetName(2)));
  EXPECT_EQ(3, level->IndexOf(clsString("Clients.Name")));
  // "$T.$F" is looked for as "$T.F": a level bound to "Clients" has no "$".
  int index = -1;
  EXPECT_EQ(nullptr, parser.FindVariable(clsString("$Clients.$Name"), index));
  parser.AddVariable(clsString("$Clients.Name=dollar"));
  EXPECT_EQ(level, parser.FindVariable(clsString("$Clients.$Name"), index));

  clsString result;
  qarnbase::clsStrings items;
  items.Add(clsString("z=9"));
  parser.SetVariables(items);  // unbinds
  EXPECT_EQ(nullptr, level->GetRowSet());
  EXPECT_EQ(4, parser.Compute(clsString("Clients.Name"), result, false));
}

// A level is numbered, listed and looked up as a map ordered by the
// case-blind comparison would do it, whatever mix of adding, assigning and
// asking for positions: names that differ in case only, a name that is a
// prefix of another, and names equal up to a NUL they both hold.
TEST(Variables, NamesFoundNumberedAndListedAsByTheCaseBlindOrder) {
  // Names that Compare treats as equal share one key, which makes the map a model of the level to
  // check against.
  struct Less {
    bool operator()(const clsString& a, const clsString& b) const { return a.Compare(b) < 0; }
  };
  std::vector<clsString> names;
  for (const char* base :
       {"a", "A", "ab", "aB", "b", "$S.A1", "$s.a1", "$S.A10", "$S.A2", "x_1", "X_1", "Total"})
    names.emplace_back(base);
  for (const char* tail : {"q", "Q", "r"}) {
    clsString withNul("n");
    withNul.Append('\0').Append(tail);
    names.push_back(withNul);
  }
  // A fixed seed makes each run draw the same names and steps, so a failure can be repeated.
  std::mt19937 random(75);
  for (int i = 0; i < 300; ++i) names.emplace_back(("v" + std::to_string(random() % 200)).c_str());

  orvante::clsVariabili level;
  std::map<clsString, std::string, Less> expected;
  const auto position = [&](const clsString& name) {
    return static_cast<int>(std::distance(expected.begin(), expected.find(name)));
  };
  for (int step = 0; step < 2000; ++step) {
    const clsString& name = names[random() % names.size()];
    const std::string value = std::to_string(step);
    // An existing key keeps its first spelling and only takes the new value.
    const auto [it, added] = expected.try_emplace(name, value);
    if (!added) it->second = value;
    // Both ways of writing are mixed because only SetVariable reports a position; positions must
    // hold after any number of plain Assign calls in between.
    if (step % 3 == 0) {
      ASSERT_EQ(position(name), level.SetVariable(name, orvante::clsOperando(clsString(value.c_str()))));
    } else {
      level.Assign(name, orvante::clsOperando(clsString(value.c_str())));
    }
    if (step % 97 == 0) {
      const clsString& asked = names[random() % names.size()];
      ASSERT_EQ(expected.count(asked) ? position(asked) : -1, level.IndexOf(asked)) << S(asked);
    }
  }
  ASSERT_EQ(static_cast<int>(expected.size()), level.GetCount());
  int i = 0;
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(0, name.Compare(level.GetName(i))) << i;
    EXPECT_EQ(value, S(level.GetValue(i).GetText())) << i;
    orvante::clsOperando found;
    EXPECT_TRUE(level.Lookup(name.Lower(), found));
    EXPECT_EQ(value, S(found.GetText()));
    ++i;
  }
  orvante::clsOperando none;
  // The drawn names stop at v199, so v200 was never added. Likewise "n" must not match the names
  // that continue after a NUL byte.
  EXPECT_FALSE(level.Lookup(clsString("v200"), none));
  EXPECT_EQ(-1, level.IndexOf(clsString("n")));
  level.Clear();
  EXPECT_EQ(0, level.GetCount());
  EXPECT_EQ(0, level.SetVariable(clsString("z"), orvante::clsOperando()));
}

}  // namespace
