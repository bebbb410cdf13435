// Variable and option functions: FNOTA FV FVAR FVARN FVARNAMES FVAROK FVARKO
// FSET FSETVARS FSWAP FSETOPT FGETOPT FPARSE. They reach the variables and
// options only through the parser's own operations.
#include "QarnBase/expression.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

namespace {

// The variable named by argument 1; an empty name finds nothing.
bool Lookup(clsCall& call, clsOperando& value) {
  const clsString name = call.Arg(1).GetText();
  // The empty test comes first, so an empty name never reaches GetVariable and value keeps what
  // the caller put there. Callers act on the result and supply their own default when it is false.
  return !name.IsEmpty() && call.Parser.GetVariable(name, value);
}

// By name only: numbering the variables of a level, as FindVariable does,
// would cost a sort after every cell a sheet computation adds.
bool Exists(const clsParser& parser, const clsString& name) {
  clsOperando value;
  return !name.IsEmpty() && parser.GetVariable(name, value);
}

}  // namespace

// A variable that is not found gives empty text, where FVAR gives "0" and FVARN the number 0. A
// found one is returned with its own kind.
int FnFV(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  clsOperando value;
  if (!Lookup(call, value)) value.SetText(clsString());
  call.Result() = value;
  return 0;
}

// The default is the text "0", not a number, so a comparison with it on the left compares as text.
int FnFVAR(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  clsOperando value;
  if (!Lookup(call, value)) value.SetText(clsString("0"));
  call.Result() = value;
  return 0;
}

// The result is a number whatever the variable's kind, so an integer above 2^53 may be rounded on
// the way through double.
int FnFVARN(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  clsOperando value;
  call.Result().SetDouble(Lookup(call, value) ? value.AsDouble() : 0.0);
  return 0;
}

// An empty name counts as not existing: 0 here, 1 from FVARKO.
int FnFVAROK(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Result().SetInt(Exists(call.Parser, call.Arg(1).GetText()) ? 1 : 0);
  return 0;
}

int FnFVARKO(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Result().SetInt(Exists(call.Parser, call.Arg(1).GetText()) ? 0 : 1);
  return 0;
}

// Each argument is a comma-separated list of keys, and the search stops at the first hit. For
// "A,B" it looks up NOTA_A, then NOTA_B, and answers 1 if either exists.
int FnFNOTA(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  bool found = false;
  for (int i = 1; i <= call.Count && !found; ++i) {
    const clsString keys = call.Arg(i).GetText();
    // There is no step expression because GetToken moves pos itself and sets it to -1 after the
    // last token.
    for (int pos = 0; pos >= 0 && !found;) {
      clsString name("NOTA_");
      name.Append(keys.GetToken(',', pos));
      found = Exists(call.Parser, name);
    }
  }
  call.Result().SetInt(found ? 1 : 0);
  return 0;
}

int FnFVARNAMES(clsCall& call) {
  if (call.Count != 1 && call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString filter = call.Arg(1).GetText();
  clsString sep = call.Count == 2 ? call.Arg(2).GetText() : clsString();
  // The second argument does two jobs: it is the separator, and its presence asks for values as
  // well as names. An empty one counts as absent and gives names joined by commas.
  const bool withValues = !sep.IsEmpty();
  if (!withValues) sep = ",";
  clsTextBuilder out;
  bool any = false;
  for (int level = 0; level <= call.Parser.GetLevel(); ++level) {
    const clsVariabili* vars = call.Parser.GetVariables(level);
    if (!vars) continue;
    // Every level after the first is announced by a separator once the
    // text holds something, even when the level lists nothing.
    if (level > 0 && any) out.Add(sep);
    const clsString names = vars->GetList(sep, filter, withValues, filter.IsEmpty());
    out.Add(names);
    if (!names.IsEmpty()) any = true;
  }
  // Text that outgrew the builder is reported as an error instead of being returned cut short.
  if (out.Over()) return call.Fail(clsParser::peGeneric);
  call.Result().SetText(out.Text());
  return 0;
}

// Arguments are name and value pairs, assigned from left to right, so an odd count is refused. The
// result is the last value, with its kind.
int FnFSET(clsCall& call) {
  if (call.Count < 2 || call.Count % 2 != 0) return call.Fail(clsParser::peParameters);
  for (int i = 1; i < call.Count; i += 2) call.Parser.AddVariable2(call.Arg(i).GetText(), call.Arg(i + 1));
  call.Result() = clsOperando(call.Arg(call.Count));
  return 0;
}

// A third argument that reads as zero clears the existing variables first; any other value adds to
// them. Values are stored as text.
int FnFSETVARS(clsCall& call) {
  if (call.Count != 3) return call.Fail(clsParser::peParameters);
  const clsString list = call.Arg(1).GetText();
  const char sep = call.Arg(2).GetText().FirstChar();
  if (call.Arg(3).AsDouble() == 0.0) call.Parser.ClearVariables();
  int32_t count = 0;
  // The name ends at the first '=' and the value at the separator, so a value may itself contain
  // '='. With ';' as separator, "a=1;b=2" sets two variables and returns 2. Entries without a name
  // are skipped but still counted.
  for (int pos = 0; pos >= 0; ++count) {
    const clsString name = list.GetToken('=', pos);
    const clsString value = list.GetToken(sep, pos);
    if (!name.IsEmpty()) call.Parser.AddVariable2(name, clsOperando(value));
  }
  call.Result().SetInt(count);
  return 0;
}

// The old value must be fetched before AddVariable2 replaces it. The result is that old value, or
// the number 0 when there was none; the new value is stored as text.
int FnFSWAP(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString name = call.Arg(1).GetText();
  const clsString text = call.Arg(2).GetText();
  clsOperando old;
  if (!Lookup(call, old)) old.SetInt(0);
  call.Parser.AddVariable2(name, clsOperando(text));
  call.Result() = old;
  return 0;
}

// The result is the text passed in, not the option read back.
int FnFSETOPT(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString value = call.Arg(2).GetText();
  call.Parser.SetOption(call.Arg(1).GetText(), value);
  call.Result().SetText(value);
  return 0;
}

int FnFGETOPT(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Result().SetText(call.Parser.GetOption(call.Arg(1).GetText()));
  return 0;
}

// Modes other than the two spellings fail with the same code as a wrong argument count.
int FnFPARSE(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString mode = call.Arg(1).GetText();
  if (mode.Compare("P") != 0 && mode.Compare("PARAMETERS") != 0) return call.Fail(clsParser::peParameters);
  qarnbase::clsFormula formula;
  formula.Parse(call.Arg(2).GetText(), /*buildTree=*/true);
  clsStrings names;
  formula.GetOperands(names, 1);
  clsTextBuilder out;
  for (int i = 0; i < names.Count(); ++i) {
    // The comma depends on the index alone, so a null item still leaves its empty place in the
    // list.
    if (i > 0) out.Add(',');
    if (const clsString* name = names.GetItem(i)) out.Add(*name);
  }
  call.Result().SetText(out.Text());
  return 0;
}

}  // namespace orvante
