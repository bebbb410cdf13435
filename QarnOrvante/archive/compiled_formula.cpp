// Formulas compiled once per statement into column reads: the scanner that
// accepts the compiled part of the language and the evaluation per row.
#include "QarnOrvante/archive/compiled_formula.h"

#include <cstring>

#include "QarnBase/ascii.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/formula/operand.h"

namespace orvante {

namespace {

// The bytes that end a token of the formula language; an operand of the
// compiled part never holds one.
bool EndsToken(char c) { return c != 0 && std::strchr(" #&()*+,-/<=>\\^~", c) != nullptr; }

bool IsName(const clsString& token) {
  if (!qarnbase::IsAsciiAlpha(token[0]) && token[0] != '_') return false;
  for (int i = 1; i < token.Length(); ++i)
    if (!qarnbase::IsAsciiAlpha(token[i]) && !qarnbase::IsAsciiDigit(token[i]) && token[i] != '_')
      return false;
  // The operator words of the language.
  const clsString upper = token.Upper();
  for (const char* word : {"NOT", "NEG", "AND", "OR"})
    if (upper.Compare(word) == 0) return false;
  return true;
}

// Digits with at most one point between digits.
bool IsDecimal(const clsString& token) {
  int point = -1;
  for (int i = 0; i < token.Length(); ++i) {
    if (token[i] == '.' && point < 0 && i > 0) {
      point = i;
    } else if (!qarnbase::IsAsciiDigit(token[i])) {
      return false;
    }
  }
  return point != token.Length() - 1;
}

// The column a name reads as a variable of the row, or -1 when the session
// would see something else under it: another type, another spelling,
// another column of the same name, or a variable set since.
int ColumnOf(const clsString& name, const clsRowSet& set, const std::unordered_set<std::string>& shadowed) {
  const int column = set.GetFieldIndex(name);
  if (column < 0 || set.GetFieldType(column) != 'L' || set.GetFieldArrayIndex(column) != 0) return -1;
  if (std::strcmp(set.GetFieldName(column).c_str(), name.c_str()) != 0) return -1;
  const clsString lower = name.Lower();
  for (int c = 0; c < set.GetColCount(); ++c)
    if (c != column && set.GetFieldName(c).Lower().Compare(lower) == 0) return -1;
  if (shadowed.count(lower.c_str()) > 0) return -1;
  return column;
}

int Priority(char op) { return op == '*' ? 2 : 1; }

}  // namespace

bool clsCompiledFormula::Compile(const clsString& formula, const clsRowSet& set,
                                 const std::unordered_set<std::string>& shadowed) {
  program_.clear();
  const char* w = formula.Data();
  const int n = formula.Length();
  std::vector<char> operators;
  auto applyTop = [&] {
    const char top = operators.back();
    operators.pop_back();
    program_.push_back({top == '+' ? Step::kAdd : top == '-' ? Step::kSubtract : Step::kMultiply, -1, 0.0});
  };
  int operands = 0;
  bool expectOperand = true;
  for (int pos = 0;;) {
    while (pos < n && w[pos] == ' ') ++pos;
    if (pos >= n) break;
    if (expectOperand) {
      const int start = pos;
      while (pos < n && !EndsToken(w[pos]) && w[pos] != '\'' && w[pos] != '"' && w[pos] != '\t' &&
             w[pos] != '\r' && w[pos] != '\n')
        ++pos;
      if (pos == start || (pos < n && !EndsToken(w[pos]))) return false;
      if (pos < n && w[pos] == '(') return false;
      if (++operands > kMaxOperands) return false;
      clsString token;
      token.Assign(pos - start, w + start);
      if (IsName(token)) {
        const int column = ColumnOf(token, set, shadowed);
        if (column < 0) return false;
        program_.push_back({Step::kColumn, column, 0.0});
      } else if (IsDecimal(token)) {
        program_.push_back({Step::kConstant, -1, clsString::ParseDouble(token.c_str())});
      } else {
        return false;
      }
      expectOperand = false;
      continue;
    }
    const char op = w[pos++];
    if (op != '+' && op != '-' && op != '*') return false;
    // An operator applies the pending ones of equal or higher priority
    // first: left to right within a priority.
    while (!operators.empty() && Priority(operators.back()) >= Priority(op)) applyTop();
    operators.push_back(op);
    expectOperand = true;
  }
  if (expectOperand) {
    program_.clear();
    return false;
  }
  while (!operators.empty()) applyTop();
  return true;
}

double clsCompiledFormula::Evaluate(const clsRowSet& set, int row) const {
  double stack[kMaxOperands];
  int top = 0;
  for (const Step& step : program_) {
    switch (step.kind) {
      case Step::kColumn: stack[top++] = static_cast<double>(set.GetIntField(step.column, row, 0)); break;
      case Step::kConstant: stack[top++] = step.value; break;
      case Step::kAdd:
        --top;
        stack[top - 1] = stack[top - 1] + stack[top];
        break;
      case Step::kSubtract:
        --top;
        stack[top - 1] = stack[top - 1] - stack[top];
        break;
      case Step::kMultiply:
        --top;
        stack[top - 1] = stack[top - 1] * stack[top];
        break;
    }
  }
  return top > 0 ? stack[0] : 0.0;
}

clsString FormulaNumberText(double value) {
  clsOperando number;
  number.SetDouble(value);
  return number.GetText();
}

}  // namespace orvante
