// clsCall: what a built-in function of the formula language sees of its
// call, and the table through which the evaluation step finds it.
//
// The calling convention: the arguments are the operands from Base to the
// top of the stack, read in place (argument 1 at Base). A function that
// succeeds writes its result into the slot of argument 1 and returns 0; the
// step then pops the other arguments. A hard failure sets the parser's error
// (Fail) and returns that code: nothing is popped and the formula stops. A
// soft failure turns argument 1 into an error operand (SoftFail) and returns
// 0: the formula goes on and reports error 14 only if the error operand
// reaches its end.
#pragma once

#include <cstdint>

#include "QarnOrvante/formula/expression_state.h"
#include "QarnOrvante/formula/functions.h"
#include "QarnOrvante/formula/operand.h"

namespace orvante {

class clsParser;

class clsCall {
 public:
  clsCall(clsParser& parser, clsStack& stack, const clsEntry& entry, int base, int count, bool substitute)
      : Parser(parser), Stack(stack), Entry(entry), Base(base), Count(count), Substitute(substitute) {}

  // Argument i, from 1. The caller keeps i inside 1..Count.
  clsOperando& Arg(int i) { return Stack[Base + i - 1]; }
  // The slot of argument 1, which receives the result (it exists even for a
  // call without arguments: the stack always keeps a slot above its top).
  clsOperando& Result() { return Stack[Base]; }
  // A hard failure at the function's position; returns code.
  int Fail(int code);
  // A soft failure: the result becomes an error at the function's position.
  int SoftFail() {
    Result().SetError(Entry.Position);
    return 0;
  }

  clsParser& Parser;
  clsStack& Stack;
  const clsEntry& Entry;
  const int Base;
  const int Count;  // never below 0
  const bool Substitute;
};

// A built-in function: 0 on success (result in argument 1's slot), else the
// code of a hard failure.
using tFunction = int (*)(clsCall& call);

// The function of a code from 257 to 369; null for a code without one (yet).
tFunction FindFunctionImpl(int32_t code);

}  // namespace orvante
