// clsCompiledFormula: a formula of a statement compiled once into reads of a
// row set's whole-number columns, evaluated per row without the parser.
//
// Only a small part of the formula language compiles: columns of type 'L'
// named exactly as the set names them, decimal constants, and + - * with
// their usual priorities, operands and operators apart or separated by
// blanks. In that part a formula run by the session sees each column as its
// decimal text and computes in double precision, left to right within a
// priority; the compiled formula computes the same doubles from the
// columns' values in the same order, so its results are the formula's to
// the bit. Anything else (functions, texts, other types, variables) does not
// compile and the caller evaluates the formula through the session.
//
// A value type; not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "QarnBase/string.h"

namespace orvante {

using qarnbase::clsString;

class clsRowSet;

class clsCompiledFormula {
 public:
  // Compiles formula against the set's columns; false when it lies outside
  // the compiled part. A name in shadowed (in lower case; letter case
  // ignored) is a variable that no longer holds the column's value, and does
  // not compile.
  bool Compile(const clsString& formula, const clsRowSet& set,
               const std::unordered_set<std::string>& shadowed);
  // The formula's value for a row of the set it was compiled against.
  double Evaluate(const clsRowSet& set, int row) const;

 private:
  // One step of the postfix program.
  struct Step {
    enum Kind : uint8_t { kColumn, kConstant, kAdd, kSubtract, kMultiply } kind;
    int column;
    double value;
  };
  // Operands a compiled formula may hold: bounds the evaluation stack.
  static constexpr int kMaxOperands = 16;

  std::vector<Step> program_;
};

// The text the formula language gives a number (ten decimals at most,
// trailing zeros dropped).
clsString FormulaNumberText(double value);

}  // namespace orvante
