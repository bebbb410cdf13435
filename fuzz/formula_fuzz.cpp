// Evaluates arbitrary bytes as a formula: every failure must come back as an
// error code, never as a crash, a hang or a write past the fixed stacks.
#include <cstddef>
#include <cstdint>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/formula/parser.h"

using namespace orvante;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static clsArchivio archive;
  clsParser& parser = *archive.GetCurrentUser();
  if (parser.GetLevel() == 1 && parser.GetVariables(1)->GetCount() == 0) {
    parser.AddVariable(qarnbase::clsString("a=3"));
    parser.AddVariable(qarnbase::clsString("b=x"));
    parser.AddMacro(qarnbase::clsString("1"), qarnbase::clsString("one"));
    // Scripts and macros run, within a small budget so that no input loops
    // for long; nothing writes rows, so the archive stays as it was.
    parser.SetCapabilities(clsParser::pcAll & ~(clsParser::pcWriteRows | clsParser::pcReadFiles));
    parser.SetWorkBudget(2000);
  }
  parser.ClearMacros();
  qarnbase::clsString formula;
  formula.SetBytes(data, static_cast<int>(size));
  parser.SetSmartExpression(size > 0 && (data[0] & 1));
  qarnbase::clsString result;
  const int code = parser.Solve(formula, result, size > 1 && (data[1] & 1), size > 2 && (data[2] & 1));
  if (code < -1 || code > clsParser::peLastErrorCode) __builtin_trap();
  if (code != 0 && !result.IsEmpty()) __builtin_trap();
  qarnbase::clsString text;
  parser.GetError(text);
  return 0;
}
