// Macro, execution and script functions: FMACRO FMACROGET FMACROADD
// FMACRODEL FMACROCLEAR FEXECUTE FSCRIPT.
//
// A macro can call itself and an executed text can run without end: each
// nested evaluation spends one unit of the parser's work budget and each
// meets the nesting limit of evaluation states. Once either runs out, every
// enclosing call fails with error 18, so the whole formula fails instead of
// hanging or overflowing the stack.
#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

namespace {

// The macro functions need the macro capability; false after a hard
// failure.
bool MacrosAllowed(clsCall& call) { return call.Parser.Can(clsParser::pcMacros); }

// Starts one nested evaluation: false (the budget marked spent) when the
// budget or the nesting depth is used up.
bool EnterNested(clsParser& parser) {
  if (parser.GetDepth() + 1 >= clsParser::kMaxDepth) parser.SpendAllWork();
  return parser.SpendWork();
}

// The macro's text with its placeholders #k# filled from the arguments
// after the name; false when the text would pass the built-text limit.
bool FillMacro(clsCall& call, clsString& value) {
  for (int k = 1; k < call.Count; ++k) {
    clsString placeholder("#");
    placeholder.Append(clsOperando(static_cast<double>(k)).GetText()).Append("#");
    if (!ReplaceCapped(value, placeholder, call.Arg(k + 1).GetText())) return false;
  }
  return true;
}

int MacroText(clsCall& call, bool evaluate) {
  if (call.Count < 1 || !MacrosAllowed(call)) return call.Fail(clsParser::peMacro);
  clsString value = call.Parser.GetMacros().GetValue(call.Arg(1).GetText());
  if (value.IsEmpty()) return 0;
  if (!FillMacro(call, value)) return call.Fail(clsParser::peMacro);
  if (!evaluate) {
    call.Result().SetText(value);
    return 0;
  }
  if (!EnterNested(call.Parser)) return call.Fail(clsParser::peMacro);
  clsString result;
  if (call.Parser.Solve(value, result, call.Substitute, /*newState=*/true) != 0) result.Clear();
  if (call.Parser.WorkSpent()) return call.Fail(clsParser::peMacro);
  call.Result().SetText(result);
  return 0;
}

}  // namespace

int FnFMACRO(clsCall& call) { return MacroText(call, /*evaluate=*/true); }
int FnFMACROGET(clsCall& call) { return MacroText(call, /*evaluate=*/false); }

int FnFMACROADD(clsCall& call) {
  if (call.Count != 2 || !MacrosAllowed(call)) return call.Fail(clsParser::peMacro);
  const clsString name = call.Arg(1).GetText();
  if (name.IsEmpty()) return 0;
  clsString text = call.Arg(2).GetText();
  // "^^" stands for a double quote and the degree sign for a single one, so
  // a macro can be written inside a quoted formula text.
  text.ReplaceInPlace(clsString("^^"), clsString("\""));
  text.ReplaceInPlace(clsString("\xC2\xB0"), clsString("'"));
  call.Parser.SetMacro(name, text);
  return 0;
}

int FnFMACRODEL(clsCall& call) {
  if (call.Count != 1 || !MacrosAllowed(call)) return call.Fail(clsParser::peMacro);
  const clsString name = call.Arg(1).GetText();
  if (!name.IsEmpty()) call.Parser.RemoveMacro(name);
  return 0;
}

int FnFMACROCLEAR(clsCall& call) {
  if (call.Count != 0 || !MacrosAllowed(call)) return call.Fail(clsParser::peMacro);
  call.Parser.ClearMacros();
  return 0;
}

int FnFEXECUTE(clsCall& call) {
  if (call.Count < 1 || !MacrosAllowed(call)) return call.Fail(clsParser::peMacro);
  clsParser& parser = call.Parser;
  const clsString text = call.Arg(1).GetText();
  if (text.IsEmpty()) return 0;
  const int depth = parser.GetDepth();
  if (parser.GetDepth() + 1 >= clsParser::kMaxDepth || parser.PushState() < 0) {
    parser.SpendAllWork();
    return call.Fail(clsParser::peMacro);
  }
  clsTextBuilder output;
  bool any = false;
  int status = 0;
  for (int pos = 0; pos < text.Length();) {
    int end = text.Find('\n', pos);
    if (end < 0) end = text.Length();
    const clsString line = text.Mid(pos, end - pos);
    pos = end + 1;
    if (!parser.SpendWork()) break;
    clsString result;
    status = parser.Solve(line, result, call.Substitute, /*newState=*/false);
    if (status != 0) continue;
    if (any) output.Add('\n');
    output.Add(result);
    any = true;
  }
  while (parser.GetDepth() > depth) parser.PopState();
  if (parser.WorkSpent() || output.Over()) return call.Fail(clsParser::peMacro);
  clsString joined = output.Text();
  clsFormulaHost* archive = parser.GetArchive();
  const clsString query = call.Count == 3 ? call.Arg(3).GetText() : clsString();
  // A read-only function runs nothing but a select.
  if (call.Count == 3 && call.Arg(2).GetText().Compare("PATCH") == 0 && archive && IsSelectStatement(query)) {
    const int q = archive->SqlQuery(query, 0, clsString());
    if (q >= 0) {
      clsTextBuilder patched;
      patched.Add(joined);
      for (; !archive->SqlEof(q); archive->SqlNext(q)) {
        const int kind = archive->SqlGetIntFieldByName(q, clsString("Tipo"), -1);
        const clsString piece = archive->SqlGetTextFieldByName(q, clsString("Testo"), -1);
        if (kind == 0 || kind == 1) {
          patched = clsTextBuilder();
          patched.Add(kind == 0 ? piece : joined);
        } else if (kind == 2) {
          patched.Add('\xA6');
          patched.Add(piece);
        }
      }
      archive->SqlClose(q);
      if (patched.Over()) return call.Fail(clsParser::peMacro);
      joined = patched.Text();
      status = 0;
    }
  }
  if (status != 0) return call.Fail(clsParser::peMacro);
  call.Result().SetText(joined);
  return 0;
}

int FnFSCRIPT(clsCall& call) {
  if (call.Count == 0) return 0;
  if (call.Count > 1) {
    call.Result().SetInt(0);
    return 0;
  }
  if (!call.Parser.Can(clsParser::pcScripts)) return call.Fail(clsParser::peMacro);
  // Lines end at CR; the LF of a CR LF pair opens the next line and goes.
  const clsString text = call.Arg(1).GetText();
  clsStrings lines;
  for (int pos = 0; pos <= text.Length();) {
    int end = text.Find('\r', pos);
    if (end < 0) end = text.Length();
    const int from = pos < text.Length() && text[pos] == '\n' ? pos + 1 : pos;
    lines.Add(text.Mid(from, end - from));
    pos = end + 1;
  }
  clsStrings output;
  const int result = call.Parser.ExecuteScript(lines, output);
  if (call.Parser.WorkSpent()) return call.Fail(clsParser::peMacro);
  call.Result().SetInt(result);
  return 0;
}

}  // namespace orvante
