// The parser's state: construction, nested states, work limits, errors, options and macros.
#include "QarnOrvante/formula/parser.h"

#include <memory>

#include "QarnBase/check.h"

namespace orvante {

namespace {

// Indexed by error code, so the order of the texts is part of the contract: entry 4, for example,
// must stay the text for peUnknownVariable.
constexpr const char* kMessages[] = {
    "Ok",
    "Generic error",
    "clsParser error",
    "Unknown function",
    "Unknown variable",
    "Bad (((...)))",
    "Missing operator or too many parameters",
    "Archive is closed",
    "Too many or missing parameters",
    "Error in FE",
    "Bad parameters for FE",
    "Bad parameter 1 for Function",
    "Bad parameter 2 for Function",
    "Bad parameter 3 for Function",
    "Error in Function",
    "Error in FINTER",
    "Missing some parameter or bad )(",
    "Missing last \"",
    "Error in macro",
    "Value<0 in sqrt",
    "Division by zero",
    "Bad key option",
    "File not found",
    "DefaultIndex>Index in FTOKEN",
    "Empty list/item",
    "Bad use of = and #",
};
// Holds the table to 26 entries for codes 0 to 25; a code added without its message fails to
// compile instead of reading past the end.
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == clsParser::peLastErrorCode + 1);

}  // namespace

const char* clsParser::ErrorMessage(int code) {
  if (code < 0 || code > peLastErrorCode) return kMessages[peGeneric];
  return kMessages[code];
}

clsParser::clsParser(clsArchivio* archive) : Archive(archive) {
  // The archive loads the stored variables once the session is made.
  ResetLevels();
  // Depth starts at -1, so this push makes depth 0 current. Until then State is null, and the
  // error setters dereference it unchecked.
  PushState();
  SetOption(clsString("FT_FIELD"), clsString("@0"));
}

clsParser::~clsParser() = default;

int clsParser::PushState() {
  // Depths run from 0 to 63: a push at depth 63 computes 64 and is refused before Depth or State
  // changes.
  const int depth = Depth + 1;
  // Formulas that evaluate formulas nest only so deep.
  if (depth >= kMaxDepth) return -1;
  clsExpressionState* state = States.GetItem(depth);
  if (!state) {
    auto made = std::make_unique<clsExpressionState>();
    if (States.Add(made.get()) != depth) return -1;
    // The list has the pointer by now, so the unique_ptr must let go of it or the state would be
    // deleted at the end of this block.
    state = made.release();
  }
  Depth = depth;
  State = state;
  return Depth;
}

// Spending exactly what is left still succeeds: with 5 units, a request for 5 leaves 0 and returns
// true, and a further 1 leaves -1 and returns false. From then on the first test refuses each call
// until the outermost clsRunScope refills the budget.
bool clsParser::SpendWork(int64_t units) {
  if (WorkLeft < 0) return false;
  WorkLeft -= units;
  return WorkLeft >= 0;
}

void clsParser::CheckInvariants() const {
  if constexpr (!qarnbase::kChecksOn) return;
  QARN_DCHECK(Depth >= 0 && Depth < kMaxDepth && Depth < States.Count());
  QARN_DCHECK(State != nullptr && State == States.GetItem(Depth));
  for (int d = 0; d < States.Count(); ++d) {
    const clsExpressionState* state = States.GetItem(d);
    QARN_DCHECK(state != nullptr);
    QARN_DCHECK(state->Stack.GetCount() >= 0 && state->Stack.GetCount() <= clsStack::kMaxCount);
    // States above Depth stay in the list for reuse by PushState, so they may exist but must be
    // idle.
    QARN_DCHECK(d <= Depth || !state->Busy);
  }
}

int clsParser::PopState() {
  // The state left behind is not deleted or emptied here; at depth 0 nothing changes.
  if (Depth > 0) State = States.GetItem(--Depth);
  return Depth;
}

int clsParser::SetError(int code, int position) {
  State->Error = code;
  State->ErrorPosition = position;
  return code;
}

int clsParser::SetErrorCode(int code) {
  // ErrorPosition keeps its earlier value, which GetError will use for the quoted part.
  State->Error = code;
  return code;
}

int clsParser::GetError(clsString& text) const {
  const int code = State->Error;
  text = ErrorMessage(code);
  if (code != 0) {
    text.Append(": ");
    const int from = State->ErrorPosition;
    // With the formula "1+foo", code 4 and position 2, the text is "Unknown variable: foo". A
    // position outside the formula leaves the message ending in ": ".
    if (from >= 0 && from < State->Formula.Length()) text.Append(State->Formula.Mid(from));
  }
  return code;
}

void clsParser::SetOption(const clsString& name, const clsString& value) {
  Options.AddValue(name, value, /*set=*/true);
  Options.Sort();
  // FtField mirrors this option so that GetFtField needs no list search; changing Options directly
  // would leave the two apart.
  if (name.Compare("FT_FIELD") == 0) FtField = value;
}

int clsParser::AddMacro(const clsString& name, const clsString& value) {
  return Substitutions.AddValue(name, value);
}

int clsParser::SetMacro(const clsString& name, const clsString& value) {
  return Macros.AddValue(name, value, /*set=*/true);
}

bool clsParser::RemoveMacro(const clsString& name) {
  const int index = Macros.FindIndex(qarnbase::clsVariantString(name));
  if (index < 0) return false;
  Macros.RemoveAt(index, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
  return true;
}

}  // namespace orvante
