// The expression tokenizer: clsFormula splits an infix expression into
// operand, operator, function and parenthesis nodes (clsOper), orders them in
// postfix order with an operator-priority stack, can turn the postfix list
// into a tree, and lists the operand names an expression uses. It evaluates
// nothing.
//
// Plain value objects: not thread-safe, callers serialise access.
#pragma once

#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"

namespace qarnbase {

class clsStrings;

// Kinds of clsOper nodes.
enum tagOperKind {
  okParenthesis = 0,  // "(" not following an operand; text "0", one argument
  okTree = 1,         // the formula's root once the tree is built
  okOperand = 2,      // a name, number or quoted text, as written
  okOperator = 3,     // an operator as written (one or two characters, AND, OR)
  okFunction = 4,     // an operand directly followed by "("; also the root after parsing
};

// One node. Its child list (the base) is owning: a node deletes its children.
class clsOper : public clsPCollection<clsOper> {
 public:
  // Kind, argument count and priority 0, empty text.
  clsOper();
  clsOper(int kind, int argCount, int priority, const clsString& text);
  // The text is length bytes of chars.
  clsOper(int kind, int argCount, int priority, const char* chars, int length);
  // Frees the whole subtree without recursion, so a deeply nested formula
  // cannot exhaust the stack.
  ~clsOper() override;
  clsOper(const clsOper&) = delete;
  clsOper& operator=(const clsOper&) = delete;

  int kind = 0;
  int argCount = 0;
  // A higher number binds tighter: ^ 7, * / \ 6, + - 5, & 4, # < = > 3; AND,
  // OR, parenthesis and function entries 0.
  int priority = 0;
  clsString text;
};

class clsFormula {
 public:
  // An empty root, then Parse(text, buildTree).
  explicit clsFormula(const clsString& text = clsString(), bool buildTree = false);

  // Replaces the node list by the postfix nodes of text; with buildTree (and
  // a non-empty text) then builds the tree. Errors inside the parse are
  // swallowed: whatever was produced stays. Returns 0.
  int Parse(const clsString& text, bool buildTree);
  // Takes the last node of the list as the root and attaches to each node, as
  // its children in written order, the nodes its argument count asks for,
  // taken from the end of the list. The root goes back at the end of the
  // list; nodes it did not consume stay before it. The root's kind becomes 1.
  void BuildTree();
  // Adds to names, each once under itself as key, the operand names of the
  // nodes (quoted texts are not names). With a non-zero mode, a call of FE,
  // FNOTA, FVAR or FVAROK on a quoted name also lists that name, prefixed
  // with "FE_", "NOTA_" or nothing. Works on the tree as well as on the
  // postfix list; the function calls are only seen once the tree is built.
  // Returns the count of names.
  int GetOperands(clsStrings& names, int mode);

  // The root node; its children are the node list.
  clsOper& Root() { return root_; }
  const clsOper& Root() const { return root_; }

 private:
  clsOper root_;
};

}  // namespace qarnbase
