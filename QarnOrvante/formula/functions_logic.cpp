// Logical, selection and aggregate functions: IF AND OR NOT NEG MIN MAX AVG
// FNE FSELECT FVALIDATE. Every argument is evaluated before the function
// runs: none of them short-circuits an argument's evaluation.
#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

namespace {

clsString LogicNumberText(double value) {
  clsString text;
  text.SetDouble(value);
  return text;
}

}  // namespace

int FnIF(clsCall& call) {
  if (call.Count != 3) return call.Fail(clsParser::peParameters);
  // The condition's own kind decides: a text is false only when it is "0".
  const bool holds = call.Arg(1).NotEqual(clsOperando(0.0));
  call.Result() = clsOperando(call.Arg(holds ? 2 : 3));
  return 0;
}

int FnAND(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  bool all = true;
  for (int i = 1; i <= call.Count && all; ++i) all = call.Arg(i).AsDouble() != 0.0;
  call.Result().SetInt(all ? 1 : 0);
  return 0;
}

int FnOR(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  bool any = false;
  for (int i = 1; i <= call.Count && !any; ++i) any = call.Arg(i).AsDouble() != 0.0;
  call.Result().SetInt(any ? 1 : 0);
  return 0;
}

int FnNOT(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  bool any = false;
  for (int i = 1; i <= call.Count && !any; ++i) any = call.Arg(i).AsDouble() != 0.0;
  call.Result().SetInt(any ? 0 : 1);
  return 0;
}

int FnNEG(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  call.Result().SetDouble(-call.Arg(call.Count).AsDouble());
  return 0;
}

namespace {

// MIN and MAX: a later value replaces the running one when better says so.
// Without arguments there is no value to leave.
template <class Better>
int Extreme(clsCall& call, Better better) {
  if (call.Count < 1) return 0;
  double running = call.Arg(1).AsDouble();
  for (int i = 2; i <= call.Count; ++i) {
    const double x = call.Arg(i).AsDouble();
    if (better(x, running)) running = x;
  }
  call.Result().SetText(LogicNumberText(running));
  return 0;
}

}  // namespace

int FnMIN(clsCall& call) {
  return Extreme(call, [](double x, double running) { return !(x >= running); });
}

int FnMAX(clsCall& call) {
  return Extreme(call, [](double x, double running) { return x > running; });
}

int FnAVG(clsCall& call) {
  if (call.Count < 1) return 0;
  double sum = 0.0;
  for (int i = 1; i <= call.Count; ++i) sum += call.Arg(i).AsDouble();
  call.Result().SetText(LogicNumberText(sum / call.Count));
  return 0;
}

int FnFNE(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  clsString text;
  for (int i = 1; i <= call.Count && text.IsEmpty(); ++i) text = call.Arg(i).GetText();
  call.Result().SetText(text);
  return 0;
}

int FnFSELECT(clsCall& call) {
  if (call.Count < 4) return call.Fail(clsParser::peParameters);
  const clsString key = call.Arg(1).GetText();
  clsString text;
  for (int i = 2; i <= call.Count; i += 2) {
    if (call.Arg(i).GetText().Compare(key) != 0) continue;
    // A match on a last value without a result after it gives empty text.
    if (i + 1 <= call.Count) text = call.Arg(i + 1).GetText();
    break;
  }
  call.Result().SetText(text);
  return 0;
}

int FnFVALIDATE(clsCall& call) {
  if (call.Count < 2 || call.Count % 2 != 0) return call.Fail(clsParser::peParameters);
  clsParser& parser = call.Parser;
  // The conditions run in a state of their own so that this evaluation's
  // stack stays as it is. At the nesting limit no state is pushed and every
  // condition fails, which counts as not holding.
  const bool pushed = parser.PushState() >= 0;
  clsString message;
  for (int i = 1; i < call.Count; i += 2) {
    const clsString candidate = call.Arg(i + 1).GetText();
    parser.AddVariable2(clsString("$"), clsOperando(candidate));
    clsString result;
    if (parser.Solve(call.Arg(i).GetText(), result, /*substitute=*/false, /*newState=*/false) == 0 &&
        result.ToDouble(0.0) != 0.0) {
      message = candidate;
      break;
    }
  }
  if (pushed) parser.PopState();
  call.Result().SetText(message);
  return 0;
}

}  // namespace orvante
