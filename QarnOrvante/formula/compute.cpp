// Compute: one left-to-right pass over a formula that scans and evaluates at
// once. Operands go onto the operand stack; operators and function names
// become pending entries, and an entry is applied as soon as an arriving
// operator of lower or equal priority forces it. There is no syntax tree.
#include <exception>
#include <string>

#include "QarnBase/ascii.h"
#include "QarnBase/exception.h"
#include "QarnBase/check.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

namespace {

// Each parenthesis level lifts the priorities of what it encloses by this.
constexpr int kDepthStep = 2048;

enum : int {
  kPriorityEnd = 1,
  kPriorityClose = 2,
  kPriorityComma = 3,
  kPriorityOr = 4,
  kPriorityAnd = 5,
  kPriorityNot = 6,
  kPriorityEqual = 8,
  kPriorityContains = 9,
  kPriorityCompare = 10,
  kPriorityConcat = 12,
  kPriorityAdd = 14,
  kPriorityMultiply = 16,
  kPriorityPower = 18,
  // A minus right after '(' or ',' negates the operand that follows: it
  // binds tighter than every operator, so it is applied by whatever comes
  // after that operand.
  kPriorityLeadingMinus = 20,
  kPriorityBlank = 22,
  kPriorityOpen = 130,
};

// Bytes that end a token ('!', '%' and '|' only as the second byte of a
// '#' operator, which the operator reading takes care of).
bool EndsToken(char c) {
  switch (c) {
    case ' ':
    case '#':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '^':
    case '~': return true;
    default: return false;
  }
}

bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether w[start, end) is a number's digits (with at most one '.') and
// then 'e' or 'E': the sign that follows is its exponent's ("2.5e-3"), not
// an operator.
bool ExponentSignFollows(const char* w, int start, int end, int n) {
  if (end + 1 >= n || (w[end] != '-' && w[end] != '+') || !IsDigit(w[end + 1])) return false;
  if (end - start < 2 || (w[end - 1] != 'e' && w[end - 1] != 'E')) return false;
  int digits = 0, points = 0;
  for (int i = start; i < end - 1; ++i) {
    if (IsDigit(w[i]))
      ++digits;
    else if (w[i] == '.')
      ++points;
    else
      return false;
  }
  return digits > 0 && points <= 1;
}

// A number token in the form the base reader reads whole: that reader sees
// an exponent only after a fraction and takes no '+' in it, so "1e3" is
// given as "1.0e3". Any other token is given as it is.
clsString NumberText(const clsString& token) {
  std::string text(token.c_str(), static_cast<size_t>(token.Length()));
  size_t i = 0, digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  const bool point = i < text.size() && text[i] == '.';
  if (point)
    for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (digits == 0 || i >= text.size() || (text[i] != 'e' && text[i] != 'E')) return token;
  const size_t e = i++;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t exponentStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == exponentStart || i != text.size()) return token;
  if (e + 1 < text.size() && text[e + 1] == '+') text.erase(e + 1, 1);
  if (!point) text.insert(e, ".0");
  return clsString(text.c_str());
}

// The priority of an operator code (relative to the depth).
int OperatorPriority(char code) {
  switch (code) {
    case '=': return kPriorityEqual;
    case '#':
    case 'N':
    case 'L':
    case 'A':
    case 'S':
    case 'E':
    case 'X':
    case 'O': return kPriorityContains;
    case '<':
    case '>':
    case '9':
    case ';':
    case '8':
    case ':': return kPriorityCompare;
    case '&': return kPriorityConcat;
    case '+':
    case '-': return kPriorityAdd;
    case '*':
    case '/':
    case '\\': return kPriorityMultiply;
    default:  // '^' '~'
      return kPriorityPower;
  }
}

// The code of the operator at w[pos], two-character operators folded into
// one; length receives how many bytes it takes.
char OperatorCode(const char* w, int n, int pos, int* length) {
  const char c = w[pos];
  const char next = pos + 1 < n ? w[pos + 1] : 0;
  *length = 2;
  if (c == '<' && next == '=') return '9';
  if (c == '<' && next == '>') return '8';
  if (c == '>' && next == '=') return ';';
  if (c == '>' && next == '>') return ':';
  if (c == '#') {
    switch (next) {
      case '!': return 'N';
      case '%': return 'L';
      case '&': return 'A';
      case '<': return 'S';
      case '>': return 'E';
      case '^': return 'X';
      case '|': return 'O';
      default: break;
    }
  }
  *length = 1;
  return c;
}

// Marks a state in use for the life of one evaluation.
class BusyScope {
 public:
  explicit BusyScope(clsExpressionState& state) : state_(state) { state_.Busy = true; }
  ~BusyScope() { state_.Busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  clsExpressionState& state_;
};

}  // namespace

int clsParser::Compute(const clsString& formula, clsString& result, bool substitute) {
  // The result must not overwrite the formula being read: a failure of
  // Compute's own, which ends in -1 and leaves the formula as it was.
  try {
    if (&result == &formula) throw qarnbase::clsException(kResultOverwritesFormula);
  } catch (const std::exception&) {
    return -1;
  }
  // Checked once the evaluation has given its states back.
  const qarnbase::CheckOnExit<clsParser> check(*this);
  if (!State->Busy) return ComputeHere(formula, result, substitute);
  // An evaluation under way owns the current state (a formula constant met
  // while a formula function runs a query): work in a fresh one.
  const int depth = Depth;
  while (State->Busy) {
    if (PushState() < 0) {
      while (Depth > depth) PopState();
      result.Clear();
      return -1;
    }
  }
  const int code = ComputeHere(formula, result, substitute);
  while (Depth > depth) PopState();
  return code;
}

int clsParser::ComputeHere(const clsString& formula, clsString& result, bool substitute) {
  clsExpressionState& st = *State;
  BusyScope busy(st);
  clsRunScope run(*this);
  // An evaluation nested in another spends the budget: formulas that run
  // queries whose conditions evaluate formulas could otherwise multiply
  // without end, and a macro that calls itself with a long text would hold a
  // copy of it at every level.
  if (Running > 1 && !SpendWork(1 + formula.Length() / kNestedBytesPerUnit)) {
    result.Clear();
    return SetErrorCode(peMacro);
  }
  try {
    if (Archive) Archive->LogFormula(formula);
    result.Clear();
    if (formula.IsEmpty()) return 0;
    if (SmartExpression) {
      if (formula[0] != '=') {
        result = formula;
        return 0;
      }
      st.Work = formula.Mid(1);
    } else {
      st.Work = formula;
    }
    st.Formula = st.Work;
    clsStack& stack = st.Stack;
    stack.Clear();

    const char* w = st.Work.Data();
    int n = st.Work.Length();
    // Trailing blanks and line ends go, never the first byte.
    while (n > 1 && (w[n - 1] == ' ' || w[n - 1] == '\r' || w[n - 1] == '\n')) --n;

    int depth = 0;
    int pending = 0;
    auto base = [&] { return depth * kDepthStep; };
    auto applyDownTo = [&](int arriving) {
      while (pending > 0 && st.Entries[pending - 1].Priority >= arriving) {
        const clsEntry entry = st.Entries[--pending];
        if (const int code = ApplyEntry(stack, entry, substitute); code != 0) return code;
      }
      return 0;
    };
    // The fixed arrays bound a formula: beyond them it is refused, never
    // written past.
    auto pushEntry = [&](int code, int priority, int position) {
      if (pending >= clsExpressionState::kMaxEntries) return SetError(peParentheses, position);
      st.Entries[pending++] = clsEntry{code, priority, stack.GetCount(), position};
      return 0;
    };
    auto pushOperand = [&](const clsOperando& operand, int position) {
      if (stack.GetCount() >= clsStack::kMaxCount) return SetError(peMissingOperator, position);
      stack.Push(operand);
      return 0;
    };

    int pos = 0;
    for (;;) {
      while (pos < n && (w[pos] == ' ' || w[pos] == '\t' || w[pos] == '\n' || w[pos] == '\r')) ++pos;
      if (pos >= n) break;
      const int start = pos;
      while (pos < n && !EndsToken(w[pos]) && !IsQuote(w[pos])) ++pos;
      if (ExponentSignFollows(w, start, pos, n))
        for (++pos; pos < n && !EndsToken(w[pos]) && !IsQuote(w[pos]);) ++pos;
      clsString token;
      bool quoted = false;
      if (pos < n && IsQuote(w[pos])) {
        // What stood before the quote is dropped; a doubled quote is one.
        const char quote = w[pos++];
        for (;;) {
          if (pos >= n) return SetErrorCode(peMissingQuote);
          if (w[pos] == quote) {
            if (pos + 1 < n && w[pos + 1] == quote) {
              token.Append(quote);
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          token.Append(w[pos++]);
        }
        quoted = true;
        while (pos < n && !EndsToken(w[pos])) ++pos;
      } else {
        token.Assign(pos - start, w + start);
      }
      const char next = pos < n ? w[pos] : 0;

      if (quoted || !token.IsEmpty()) {
        if (next == '(') {
          const int code = FindFunction(token.c_str());
          if (code < 0) return SetError(peUnknownFunction, start);
          ++depth;
          const int priority = base() + kPriorityEnd;
          if (const int r = applyDownTo(priority); r != 0) return r;
          if (const int r = pushEntry(code, priority, start); r != 0) return r;
          ++pos;
          continue;
        }
        if (quoted) {
          if (const int r = pushOperand(clsOperando(token), start); r != 0) return r;
        } else if (qarnbase::IsAsciiAlpha(token[0]) || token[0] == '$' || token[0] == '_') {
          token.Trim();
          int word = 0;
          int priority = 0;
          if (token.Compare("NOT") == 0) {
            word = fnWordNot;
            priority = kPriorityNot;
          } else if (token.Compare("NEG") == 0) {
            word = fnWordNeg;
            priority = kPriorityEnd;
          } else if (token.Compare("AND") == 0) {
            word = fnWordAnd;
            priority = kPriorityAnd;
          } else if (token.Compare("OR") == 0) {
            word = fnWordOr;
            priority = kPriorityOr;
          }
          if (word != 0) {
            if (word == fnWordAnd || word == fnWordOr) {
              // The infix words drop the entry pushed last, unapplied.
              if (pending == 0) return SetError(peParser, start);
              --pending;
            }
            if (const int r = applyDownTo(base() + priority); r != 0) return r;
            if (const int r = pushEntry(word, base() + priority, start); r != 0) return r;
          } else if (token.Find(':') >= 0) {
            clsOperando reference;
            reference.SetReference(token);
            if (const int r = pushOperand(reference, start); r != 0) return r;
          } else {
            clsOperando value;
            if (!GetVariable(token, value)) return SetError(peUnknownVariable, start);
            if (const int r = pushOperand(value, start); r != 0) return r;
          }
        } else {
          clsOperando number;
          const int length = token.Length();
          if ((length > 1 && (token[1] == 'x' || token[1] == 'b')) ||
              (length > 2 && (token[2] == 'x' || token[2] == 'b')))
            number.SetInteger(clsOperando(token).AsInt64());
          else
            number.SetDouble(clsString::ParseDouble(NumberText(token).c_str()));
          if (const int r = pushOperand(number, start); r != 0) return r;
        }
      }
      if (pos >= n) break;

      // The operator that ended the token.
      const int position = quoted || !token.IsEmpty() ? start : pos;
      const char c = w[pos];
      if (c == ' ') {
        if (const int r = applyDownTo(base() + kPriorityBlank); r != 0) return r;
        ++pos;
        continue;
      }
      if (c == '-') {
        int k = pos - 1;
        while (k > 0 && w[k] == ' ') --k;
        const char before = k > 0 ? w[k] : 0;
        if (before == '(' || before == ',') {
          ++pos;
          if (const int r = pushEntry(fnWordNeg, base() + kPriorityLeadingMinus, position); r != 0) return r;
          continue;
        }
        if (before == '*' || before == '+' || before == '-' || before == '/') {
          // Absolute priority: applied only at the end of the formula.
          ++pos;
          if (const int r = pushEntry(fnWordNeg, kPriorityClose, position); r != 0) return r;
          continue;
        }
      }
      if (c == '(') {
        ++depth;
        ++pos;
        if (const int r = applyDownTo(base() + kPriorityOpen); r != 0) return r;
        if (const int r = pushEntry('(', base() + kPriorityClose, position); r != 0) return r;
        continue;
      }
      if (c == ')' || c == ',') {
        const int priority = base() + (c == ')' ? kPriorityClose : kPriorityComma);
        ++pos;
        if (const int r = applyDownTo(priority); r != 0) return r;
        if (const int r = pushEntry(c, priority, position); r != 0) return r;
        if (c == ')') --depth;
        continue;
      }
      int length = 1;
      const char code = OperatorCode(w, n, pos, &length);
      pos += length;
      const int priority = base() + OperatorPriority(code);
      if (const int r = applyDownTo(priority); r != 0) return r;
      if (const int r = pushEntry(code, priority, position); r != 0) return r;
    }

    if (const int r = applyDownTo(kPriorityEnd); r != 0) return r;
    st.Error = 0;
    if (depth != 0) return SetErrorCode(peParentheses);
    if (stack.GetCount() != 1) return SetErrorCode(peMissingOperator);
    if (stack[0].IsError()) return SetError(peFunction, stack[0].GetErrorPos());
    result = stack[0].GetText();
    if (substitute && Substitutions.Count() > 0) {
      const int index = Substitutions.FindIndex(qarnbase::clsVariantString(result));
      if (index >= 0) result = Substitutions.GetString(index);
    }
    stack.Clear();
    return 0;
  } catch (const std::exception&) {
    result.Clear();
    return -1;
  }
}

int clsParser::Solve(const clsString& formula, clsString& result, bool substitute, bool newState) {
  if (!newState) return Compute(formula, result, substitute);
  const int depth = Depth;
  if (PushState() < 0) {
    if (&result != &formula) result.Clear();
    return -1;
  }
  const int code = Compute(formula, result, substitute);
  while (Depth > depth) PopState();
  return code;
}

clsString clsParser::SolveText(const clsString& formula, bool substitute, bool newState) {
  clsString result;
  if (Solve(formula, result, substitute, newState) != 0) result.Clear();
  return result;
}

}  // namespace orvante
