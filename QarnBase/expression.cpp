// clsFormula: infix expressions cut into tokens, put in postfix order and built into a tree.
#include "QarnBase/expression.h"

#include <cstring>
#include <exception>
#include <new>
#include <memory>
#include <utility>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnBase/strings.h"

namespace qarnbase {

namespace {

// Priority of an operator character; -1 for any other byte.
int OperatorPriority(char c) {
  switch (c) {
    case '^': return 7;
    case '*':
    case '/':
    case '\\': return 6;
    case '+':
    case '-': return 5;
    case '&': return 4;
    case '#':
    case '<':
    case '=':
    case '>': return 3;
    default: return -1;
  }
}

// An operator character directly followed by one of these forms one
// two-character operator ("<=", "<>", "+=", ...).
bool IsSecondOperatorChar(char c) { return c == '#' || c == '<' || c == '=' || c == '>'; }

// Control characters, the blank and every byte from 0x80 up separate tokens.
bool IsSeparator(char c) { return static_cast<signed char>(c) <= 32; }

bool IsNameChar(char c) {
  return IsAsciiAlnum(c) || c == '.' || c == '_' || c == '[' || c == ']' || c == ':' || c == '$';
}

// AND or OR in any letter case.
bool IsLogicalWord(const char* p, int n) {
  if (n == 3) return AsciiUpper(p[0]) == 'A' && AsciiUpper(p[1]) == 'N' && AsciiUpper(p[2]) == 'D';
  if (n == 2) return AsciiUpper(p[0]) == 'O' && AsciiUpper(p[1]) == 'R';
  return false;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

// ----- clsOper -------------------------------------------------------------

clsOper::clsOper() : clsPCollection<clsOper>(1) {}

clsOper::clsOper(int kind_, int argCount_, int priority_, const clsString& text_)
    : clsPCollection<clsOper>(1), kind(kind_), argCount(argCount_), priority(priority_), text(text_) {}

clsOper::clsOper(int kind_, int argCount_, int priority_, const char* chars, int length)
    : clsPCollection<clsOper>(1), kind(kind_), argCount(argCount_), priority(priority_) {
  if (chars && length > 0) text.Assign(length, chars);
}

clsOper::~clsOper() {
  // Each node is emptied before it is deleted, so no destructor below this
  // one recurses: the tree of a formula nested a million levels deep goes as
  // easily as a flat one.
  // A child is listed before it is taken out of its parent, so running out
  // of memory for the list loses nothing: the base then deletes what is left
  // the ordinary, recursive way.
  std::vector<clsOper*> pending;
  try {
    auto takeChildren = [&pending](clsOper& parent) {
      while (parent.Count() > 0) {
        pending.push_back(parent.Last());
        parent.PopItem();
        if (!pending.back()) pending.pop_back();
      }
    };
    takeChildren(*this);
    while (!pending.empty()) {
      clsOper* node = pending.back();
      takeChildren(*node);
      // node's children were listed after it, so it is not at the back now
      // unless it had none.
      if (pending.back() == node) {
        pending.pop_back();
        delete node;
      }
    }
  } catch (const std::bad_alloc&) {
    for (clsOper* node : pending) delete node;
  }
}

// ----- clsFormula ----------------------------------------------------------

clsFormula::clsFormula(const clsString& text, bool buildTree) { Parse(text, buildTree); }

int clsFormula::Parse(const clsString& text, bool buildTree) {
  root_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  root_.kind = okFunction;
  const int n = text.Length();
  if (n == 0) return 0;
  const char* s = text.Data();

  std::vector<std::unique_ptr<clsOper>> stack;
  auto output = [this](std::unique_ptr<clsOper> node) {
    if (root_.Add(node.get()) < 0) return false;
    node.release();
    return true;
  };
  auto popToOutput = [&] {
    std::unique_ptr<clsOper> top = std::move(stack.back());
    stack.pop_back();
    output(std::move(top));
  };
  // Moves every operator entry on top of the stack to the output. AND and OR
  // are operators too, so they never stay stranded inside parentheses or
  // function arguments.
  auto popOperators = [&] {
    while (!stack.empty() && stack.back()->kind == okOperator) popToOutput();
  };

  try {
    int i = 0;
    while (i < n) {
      while (i < n && IsSeparator(s[i])) ++i;
      if (i >= n) break;

      bool operandRead = false;
      const int start = i;
      if (IsQuote(s[i])) {
        // Runs to the same quote, included; to the end when there is none.
        const char q = s[i++];
        while (i < n && s[i] != q) ++i;
        if (i < n) ++i;
      } else {
        while (i < n && IsNameChar(s[i])) ++i;
      }
      if (i > start) {
        if (IsLogicalWord(s + start, i - start)) {
          // Comparisons and arithmetic bind tighter; AND and OR group from
          // the left.
          popOperators();
          stack.push_back(std::make_unique<clsOper>(okOperator, 2, 0, s + start, i - start));
        } else {
          operandRead = output(std::make_unique<clsOper>(okOperand, 0, 0, s + start, i - start));
        }
      }

      // Only blanks may stand between a function's name and its "(": after
      // any other separator (a tab, a line break, a byte above 0x7F) the "("
      // opens a plain parenthesis.
      while (i < n && s[i] == ' ') ++i;
      if (i >= n) break;
      const char c = s[i];
      if (c == '(') {
        ++i;
        clsOper* operand = operandRead ? root_.PopItem() : nullptr;
        if (operand) {
          std::unique_ptr<clsOper> function(operand);
          function->kind = okFunction;
          function->priority = 0;
          function->argCount = (i < n && s[i] == ')') ? 0 : 1;
          stack.push_back(std::move(function));
        } else {
          stack.push_back(std::make_unique<clsOper>(okParenthesis, 1, 0, "0", 1));
        }
      } else if (c == ')') {
        ++i;
        popOperators();
        if (!stack.empty()) popToOutput();  // the parenthesis or function entry
      } else if (c == ',') {
        ++i;
        popOperators();
        if (!stack.empty()) ++stack.back()->argCount;
      } else if (const int priority = OperatorPriority(c); priority >= 0) {
        const int length = (i + 1 < n && IsSecondOperatorChar(s[i + 1])) ? 2 : 1;
        auto node = std::make_unique<clsOper>(okOperator, 2, priority, s + i, length);
        i += length;
        // Equal priorities group from the left, "^" included.
        while (!stack.empty() && stack.back()->priority >= priority) popToOutput();
        stack.push_back(std::move(node));
      } else if (!IsQuote(c) && !IsNameChar(c)) {
        ++i;  // can start no token
      }
    }
    while (!stack.empty()) popToOutput();
  } catch (const std::exception&) {
    // A formula that cannot be parsed (no memory) keeps what was output.
  }

  if (buildTree) BuildTree();
  return 0;
}

void clsFormula::BuildTree() {
  root_.kind = okTree;
  clsOper* top = root_.PopItem();
  if (!top) return;

  // Depth-first without recursion. Children are taken from the end of the
  // list, so they arrive last first; each node's children are put back into
  // written order when the node is complete.
  struct Frame {
    clsOper* node;
    int remaining;
    int firstNew;  // children from here on were attached by this walk
  };
  std::vector<Frame> frames;
  try {
    frames.push_back({top, top->argCount, top->Count()});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      if (frame.remaining <= 0) {
        clsOper* done = frame.node;
        for (int a = frame.firstNew, b = done->Count() - 1; a < b; ++a, --b) done->Swap(a, b);
        frames.pop_back();
        continue;
      }
      --frame.remaining;
      clsOper* child = root_.PopItem();
      if (!child) {
        frame.remaining = 0;  // missing nodes are skipped
        continue;
      }
      clsOper* parent = frame.node;
      if (parent->Add(child) < 0) {
        delete child;
        continue;
      }
      frames.push_back({child, child->argCount, child->Count()});
    }
  } catch (const std::exception&) {
    // Out of memory: the tree stays as far as it was built.
  }
  if (root_.Add(top) < 0) delete top;
}

int clsFormula::GetOperands(clsStrings& names, int mode) {
  // Every operand, in written order (a pre-order walk of the tree), joined
  // by ", "; function, operator and parenthesis texts are never written.
  clsString joined;
  std::vector<const clsOper*> pending;
  for (int i = root_.Count() - 1; i >= 0; --i)
    if (const clsOper* node = root_.GetItem(i)) pending.push_back(node);
  while (!pending.empty()) {
    const clsOper* node = pending.back();
    pending.pop_back();
    if (node->kind == okOperand) {
      joined.Append(node->text).Append(", ", 2);
      continue;
    }
    if (mode != 0 && node->kind == okFunction) {
      // FE("Price") names the field Price through FE_Price, FNOTA through
      // NOTA_, FVAR and FVAROK the variable itself.
      const char* prefix = nullptr;
      if (node->text.Compare("FE") == 0)
        prefix = "FE_";
      else if (node->text.Compare("FNOTA") == 0)
        prefix = "NOTA_";
      else if (node->text.Compare("FVAR") == 0 || node->text.Compare("FVAROK") == 0)
        prefix = "";
      const clsOper* first = node->GetItem(0);
      if (prefix && first && first->kind == okOperand) {
        const clsString& t = first->text;
        const int len = t.Length();
        if (len >= 2 && IsQuote(t[0]) && t[len - 1] == t[0])
          joined.Append(prefix, static_cast<int>(std::strlen(prefix)))
              .Append(t.Mid(1, len - 2))
              .Append(", ", 2);
      }
    }
    for (int i = node->Count() - 1; i >= 0; --i)
      if (const clsOper* child = node->GetItem(i)) pending.push_back(child);
  }

  // Commas count as blanks; the pieces between blanks that look like names
  // are stored once each, under themselves, at their first position.
  const char* p = joined.c_str();
  const int n = joined.Length();
  int i = 0;
  while (i < n) {
    while (i < n && (p[i] == ' ' || p[i] == ',')) ++i;
    const int start = i;
    while (i < n && p[i] != ' ' && p[i] != ',') ++i;
    if (i > start && IsNameChar(p[start])) {
      clsString name;
      name.Assign(i - start, p + start);
      names.AddValue(name, name, /*set=*/true, /*unique=*/false);
    }
  }
  return names.Count();
}

}  // namespace qarnbase
