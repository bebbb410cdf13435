// Tests of the expression tokenizer: postfix order, nodes and trees.
#include "QarnBase/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QarnBase/strings.h"

using qarnbase::clsFormula;
using qarnbase::clsOper;
using qarnbase::clsString;
using qarnbase::clsStrings;

namespace {

// The node list as "text text ...", a kind-0 parenthesis entry written "(0)"
// and a function written "name/argCount".
std::string Nodes(const clsOper& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    const clsOper* node = list.GetItem(i);
    if (!out.empty()) out += ' ';
    if (node->kind == qarnbase::okParenthesis)
      out += "(0)";
    else if (node->kind == qarnbase::okFunction)
      out += std::string(node->text.c_str()) + "/" + std::to_string(node->argCount);
    else
      out += node->text.c_str();
  }
  return out;
}

// A tree in prefix form: "text" for a leaf, "text[child child]" otherwise.
std::string Tree(const clsOper& node) {
  std::string out = node.text.c_str();
  if (node.Count() == 0) return out;
  out += '[';
  for (int i = 0; i < node.Count(); ++i) {
    if (i) out += ' ';
    out += Tree(*node.GetItem(i));
  }
  return out + ']';
}

std::vector<std::string> Names(const clsStrings& names) {
  std::vector<std::string> out;
  for (int i = 0; i < names.Count(); ++i) out.emplace_back(names.GetString(i).c_str());
  return out;
}

}  // namespace

TEST(Formula, PostfixOrder) {
  struct Case {
    const char* text;
    const char* postfix;
  };
  const Case cases[] = {
      {"a+b*c", "a b c * +"},
      {"a*b+c", "a b * c +"},
      {"a-b-c", "a b - c -"},
      {"a^b^c", "a b ^ c ^"},  // equal priorities group from the left, ^ too
      {"a & b = c", "a b & c ="},
      {"a<=b", "a b <="},  // one operator, not < and =
      {"a <> b", "a b <>"},
      {"x += 1", "x 1 +="},
      {"f(x, y)", "x y f/2"},
      {"f()", "f/0"},
      {"f (x)", "x f/1"},
      {"f\t(x)", "f x (0)"},  // only blanks may separate a name from its "("
      {"f\xE9(x)", "f x (0)"},
      {"g(x, h(y, z))", "x y z h/2 g/2"},
      {"(a+b)*c", "a b + (0) c *"},
      {"Order + x", "Order x +"},  // a word starting with OR is a name
      {"a = 1 AND b = 2", "a 1 = b 2 = AND"},
      {"a or b AND c", "a b or c AND"},
      {"(a AND b)", "a b AND (0)"},
      {"'it is' & \"x, y\"", "'it is' \"x, y\" &"},
      {"'open", "'open"},  // an unclosed quote runs to the end
      {"ab\xE8"
       "cd",
       "ab cd"},                           // an accented letter splits a name
      {"T.[f]:$x_1 ! y", "T.[f]:$x_1 y"},  // "!" can start no token
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    clsFormula formula(c.text, /*buildTree=*/false);
    EXPECT_EQ(Nodes(formula.Root()), c.postfix) << c.text;
    EXPECT_EQ(formula.Root().kind, qarnbase::okFunction) << c.text;
  }
}

TEST(Formula, NodeFields) {
  clsFormula formula("a<=b", /*buildTree=*/false);
  const clsOper* op = formula.Root().GetItem(2);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->kind, qarnbase::okOperator);
  EXPECT_EQ(op->argCount, 2);
  EXPECT_EQ(op->priority, 3);
  const clsOper* a = formula.Root().GetItem(0);
  EXPECT_EQ(a->kind, qarnbase::okOperand);
  EXPECT_EQ(a->argCount, 0);

  formula.Parse("(x)", /*buildTree=*/false);
  const clsOper* paren = formula.Root().GetItem(1);
  EXPECT_EQ(paren->kind, qarnbase::okParenthesis);
  EXPECT_STREQ(paren->text.c_str(), "0");
  EXPECT_EQ(paren->argCount, 1);
  EXPECT_EQ(paren->priority, 0);
}

TEST(Formula, BuildTree) {
  struct Case {
    const char* text;
    const char* tree;  // the node list after BuildTree, each node as a tree
  };
  const Case cases[] = {
      {"(a+b)*c", "*[0[+[a b]] c]"},
      {"a+b*c", "+[a *[b c]]"},
      {"f(x, y, z)", "f[x y z]"},
      {"g(x, h(y, z))", "g[x h[y z]]"},
      {"a b", "a b"},  // the node the root did not consume stays before it
      {"+", "+"},      // missing arguments are skipped
  };
  for (const Case& c : cases) {
    clsFormula formula(c.text, /*buildTree=*/true);
    EXPECT_EQ(formula.Root().kind, qarnbase::okTree) << c.text;
    std::string trees;
    for (int i = 0; i < formula.Root().Count(); ++i) {
      if (i) trees += ' ';
      trees += Tree(*formula.Root().GetItem(i));
    }
    EXPECT_EQ(trees, c.tree) << c.text;
  }
}

TEST(Formula, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 300000;
  std::string text(kDepth, '(');
  text += 'a';
  text += std::string(kDepth, ')');
  std::string calls;
  for (int i = 0; i < kDepth; ++i) calls += "f(";
  calls += 'a';
  calls += std::string(kDepth, ')');
  for (const std::string& t : {text, calls}) {
    clsFormula formula(t.c_str(), /*buildTree=*/true);
    ASSERT_EQ(formula.Root().Count(), 1);
    clsStrings names;
    EXPECT_EQ(formula.GetOperands(names, 1), 1);
    EXPECT_STREQ(names.GetString(0).c_str(), "a");
  }  // and the tree is freed
}

TEST(Formula, GetOperands) {
  struct Case {
    const char* text;
    int mode;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"FE(\"Price\") + Qty", 1, {"FE_Price", "Qty"}},
      {"FE(\"Price\") + Qty", 0, {"Qty"}},
      {"fnota('x') & FVAR(\"v\") & FVAROK('w') & FE(name)", 1, {"NOTA_x", "v", "w", "name"}},
      {"'text' = Name", 1, {"Name"}},
      {"a + a * b - a", 0, {"a", "b"}},
      {"SUM(x, 2) > y.z", 0, {"x", "2", "y.z"}},
  };
  for (const Case& c : cases) {
    clsFormula formula(c.text, /*buildTree=*/true);
    clsStrings names;
    EXPECT_EQ(formula.GetOperands(names, c.mode), static_cast<int>(c.names.size())) << c.text;
    EXPECT_EQ(Names(names), c.names) << c.text;
  }

  // The flat postfix list gives the same operands (function calls are only
  // recognised in the tree).
  clsFormula flat("a + b * a", /*buildTree=*/false);
  clsStrings names;
  EXPECT_EQ(flat.GetOperands(names, 1), 2);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"a", "b"}));
}
