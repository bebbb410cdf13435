// clsExpressionState: the working data of one evaluation of one formula.
//
// A parser keeps one state per nesting depth and reuses it for every later
// evaluation at that depth, so the error of the last evaluation stays
// readable (GetError) until the next one at the same depth. A state that is
// in use (Busy) is never handed to a second evaluation.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"
#include "QarnOrvante/formula/operand.h"

namespace orvante {

// One pending operator or function of an evaluation.
struct clsEntry {
  int32_t Code = 0;  // operator character or function code
  int32_t Priority = 0;
  int32_t StackCount = 0;  // operands on the stack when it was pushed
  int32_t Position = 0;    // of its token in the formula
};

class clsExpressionState {
 public:
  static constexpr int kMaxEntries = 512;

  // Error code of the last evaluation, 0 when it succeeded.
  int32_t Error = 0;
  // Position in Work where the error was found.
  int32_t ErrorPosition = 0;
  // Index of the top operand while an entry is applied.
  int32_t Top = 0;
  // Operand count saved by the entry being applied: its first argument.
  int32_t Base = 0;
  // The formula being scanned.
  qarnbase::clsString Work;
  // A copy of the formula, for the error text.
  qarnbase::clsString Formula;
  clsEntry Entries[kMaxEntries];
  clsStack Stack;
  // An evaluation is running in this state.
  bool Busy = false;
};

}  // namespace orvante
