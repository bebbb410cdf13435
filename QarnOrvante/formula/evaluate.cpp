// The evaluation step: applies one pending entry to the operand stack.
//
// Arguments are read in place: an entry's first operand is at the stack
// count saved when it was pushed (Base), its last on top. A function writes
// its result into the slot of argument 1 and the step pops the rest.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/call.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

int clsParser::ApplyEntry(clsStack& stack, const clsEntry& entry, bool substitute) {
  // Every entry needs an archive, the no-op parentheses and commas included.
  if (!Archive) return SetErrorCode(peArchiveClosed);
  const int depth = Depth;
  try {
    State->Top = stack.GetCount() - 1;
    State->Base = entry.StackCount;
    if (entry.Code > 256) return ApplyFunction(stack, entry, substitute);
    return ApplyOperator(stack, entry);
  } catch (const std::exception&) {
    // A function interrupted between PushState and PopState: back to the
    // state this step began in.
    while (Depth > depth) PopState();
    return SetError(peGeneric, 0);
  }
}

int clsParser::ApplyOperator(clsStack& stack, const clsEntry& entry) {
  const int code = entry.Code;
  const int size = stack.GetCount();
  const int count = State->Top - State->Base + 1;
  switch (code) {
    case '(':
    case ')':
    case ',': return 0;
    case '=':
    case '8':
    case '<':
    case '>':
    case '9':
    case ';':
    case '&':
    case '#':
    case 'N':
    case 'S':
    case 'E':
    case 'L':
    case 'A':
    case 'O':
    case 'X': {
      if (count != 1 || size < 2) return SetError(peParameters, entry.Position);
      const clsOperando& right = stack.Pop();
      clsOperando& left = stack[size - 2];
      const auto truth = [&left](bool value) { left.SetInteger(value ? 1 : 0); };
      switch (code) {
        case '=': truth(left.Equal(right)); break;
        case '8': truth(left.NotEqual(right)); break;
        case '<': truth(left.Less(right)); break;
        case '>': truth(left.Greater(right)); break;
        case '9': truth(left.LessEqual(right)); break;
        case ';': truth(left.GreaterEqual(right)); break;
        case '&': {
          // A text keeps to the language's limit and spends the budget by
          // its length: a chain of joins that doubles a text must fail with
          // an error, soon, and never pass an overflow off as a result. The
          // whole run fails, so that no enclosing macro takes the failure
          // for an empty text and goes on.
          const int64_t length = left.Concat(right, kMaxBuiltText);
          if (length < 0) {
            SpendAllWork();
            return SetError(peGeneric, entry.Position);
          }
          if (!SpendWork(length / kBuiltBytesPerUnit)) return SetError(peMacro, entry.Position);
          break;
        }
        case 'A': left.SetInteger(left.AsInt64() & right.AsInt64()); break;
        case 'O': left.SetInteger(left.AsInt64() | right.AsInt64()); break;
        case 'X': left.SetInteger(left.AsInt64() ^ right.AsInt64()); break;
        default: {
          // Patterns on the text forms; an error reads as the empty text. An
          // empty right text is in every text but starts and ends none.
          const clsString text = left.GetText();
          const clsString part = right.GetText();
          bool holds = false;
          if (code == '#' || code == 'N')
            holds = part.IsEmpty() || (!text.IsEmpty() && text.Match(part, qarnbase::scContains));
          else if (code == 'S')
            holds = !part.IsEmpty() && text.Match(part, qarnbase::scStartsWith);
          else if (code == 'E')
            holds = !part.IsEmpty() && text.Match(part, qarnbase::scEndsWith);
          else
            holds = text.Match(part, qarnbase::scLike);
          truth(code == 'N' ? !holds : holds);
          break;
        }
      }
      return 0;
    }
    default: break;
  }

  // Arithmetic.
  if (size == 0 || (size < 2 && code != '-' && code != '~'))
    return SetError(peMissingParameter, entry.Position);
  if (code == '~') {
    clsOperando& top = stack[size - 1];
    top.SetInteger(~top.AsInt64());
    return 0;
  }
  if (code == '-' && size == 1) {
    // A minus that opens the formula.
    const clsOperando x = stack.Pop();
    stack.Push(clsOperando::Difference(clsOperando(0.0), x));
    return 0;
  }
  if (code == '-' && count < 1) {
    clsOperando& operand = stack[size - 2];
    operand.SetDouble(-operand.AsDouble());
    return 0;
  }
  const clsOperando& right = stack.Pop();
  clsOperando& left = stack[size - 2];
  switch (code) {
    case '+': left += right; break;
    case '-': left -= right; break;
    case '*': left *= right; break;
    case '/': left /= right; break;
    case '\\':
      left /= right;
      left.Floor();
      break;
    case '^': {
      const double power = std::pow(left.AsDouble(), right.AsDouble());
      left.SetDouble(std::isfinite(power) ? power : 0.0);
      break;
    }
    default: left.SetText(clsString("?")); break;
  }
  return 0;
}

int clsParser::ApplyFunction(clsStack& stack, const clsEntry& entry, bool substitute) {
  const int code = entry.Code;
  const int size = stack.GetCount();
  // A count below zero (entries discarded by AND or OR) means no argument.
  const int count = std::max(0, State->Top - State->Base + 1);
  switch (code) {
    case fnWordAnd:
    case fnWordOr: {
      if (count != 1 || size < 2) return SetError(peParameters, entry.Position);
      const clsOperando& right = stack.Pop();
      clsOperando& left = stack[size - 2];
      left.SetInteger((code == fnWordAnd ? left.LogicalAnd(right) : left.LogicalOr(right)) ? 1 : 0);
      return 0;
    }
    case fnWordNot:
    case fnWordNeg: {
      if (count != 1 || size < 1) return SetError(peParameters, entry.Position);
      clsOperando& operand = stack[size - 1];
      if (code == fnWordNot)
        operand.SetInteger(operand.Equal(clsOperando(0.0)) ? 1 : 0);
      else
        operand.SetDouble(-operand.AsDouble());
      return 0;
    }
    default: break;
  }
  const tFunction function = FindFunctionImpl(code);
  // A name the table knows whose function is not available yet.
  if (!function) return SetError(peUnknownFunction, entry.Position);
  clsCall call(*this, stack, entry, State->Base, count, substitute);
  if (const int failed = function(call); failed != 0) return failed;
  for (int i = 1; i < count; ++i) stack.Pop();
  return 0;
}

int clsCall::Fail(int code) { return Parser.SetError(code, Entry.Position); }

namespace {

// FRADD to FRZERO mark the column a row-count function adds up; applied on
// their own they give argument 1 unchanged.
int RowCountMarker(clsCall&) { return 0; }

constexpr int kFirstCode = 257;
constexpr int kLastCode = 369;

// The functions by code. Each function's own file adds its entry here.
constexpr std::array<tFunction, kLastCode - kFirstCode + 1> MakeFunctionTable() {
  std::array<tFunction, kLastCode - kFirstCode + 1> table{};
  for (int code : {fnFRADD, fnFRADDM, fnFRADDM2, fnFRMAX, fnFRMIN, fnFRMED, fnFRNOZERO, fnFRZERO})
    table[code - kFirstCode] = &RowCountMarker;
#define QARN_BUILTIN_REGISTER(name) table[fn##name - kFirstCode] = &Fn##name;
  QARN_BUILTIN_FUNCTIONS(QARN_BUILTIN_REGISTER)
#undef QARN_BUILTIN_REGISTER
  return table;
}

constexpr auto kFunctionTable = MakeFunctionTable();

}  // namespace

tFunction FindFunctionImpl(int32_t code) {
  if (code < kFirstCode || code > kLastCode) return nullptr;
  return kFunctionTable[code - kFirstCode];
}

}  // namespace orvante
