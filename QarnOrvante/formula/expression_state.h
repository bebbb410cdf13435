// clsExpressionState: the working data of one evaluation of one formula.
//
// A parser keeps one state per nesting depth and reuses it for every later
// evaluation at that depth, so the error of the last evaluation stays
// readable (GetError) until the next one at the same depth.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"

namespace orvante {

class clsExpressionState {
 public:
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
};

}  // namespace orvante
