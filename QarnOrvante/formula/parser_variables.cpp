// The parser's variable levels: level 0 holds the stored variables, the top
// level is the current one, and a look-up goes from the top down.
#include <cstring>
#include <memory>

#include "QarnBase/exception.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

bool clsParser::PushVariables() {
  auto level = std::make_unique<clsVariabili>();
  if (Levels.Add(level.get()) < 0) return false;
  level.release();
  Level = Levels.Count() - 1;
  return true;
}

bool clsParser::PopVariables() {
  if (Level <= 0) return false;
  Levels.Delete(Level, /*removeSlot=*/true);
  Level = Levels.Count() - 1;
  return true;
}

void clsParser::ResetLevels() {
  Levels.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  Level = -1;
  PushVariables();
  PushVariables();
}

bool clsParser::ClearVariables() {
  ResetLevels();
  // The built-in and stored variables come back at once.
  if (Archive) Archive->LoadVariablesInto(*this);
  return true;
}

int clsParser::AddGlobalVariable(const clsString& name, const clsString& text) {
  clsVariabili* bottom = Levels.GetItem(0);
  return bottom ? bottom->SetVariable(name, clsOperando(text)) : -1;
}

bool clsParser::AddVariable(const clsString& item) {
  const bool formula = item.Length() > 0 && item[0] == '?';
  const int from = formula ? 1 : 0;
  const int equal = item.Find('=', from);
  const clsString name = equal < 0 ? item.Mid(from) : item.Mid(from, equal - from);
  if (name.IsEmpty()) return false;
  clsString value = equal < 0 ? clsString() : item.Mid(equal + 1);
  if (formula) value = SolveText(value, /*substitute=*/false, /*newState=*/false);
  return AddVariable2(name, clsOperando(value));
}

int clsParser::AddVariables(const qarnbase::clsCStrings& items) {
  for (int i = 0; i < items.Count(); ++i)
    if (const clsString* item = items.GetItem(i)) AddVariable(*item);
  return items.Count();
}

int clsParser::SetVariables(const clsStrings& items) {
  if (clsVariabili* level = Levels.GetItem(Level)) level->Clear();
  for (int i = 0; i < items.Count(); ++i)
    if (const clsString* item = items.GetItem(i)) AddVariable(*item);
  return items.Count();
}

bool clsParser::AddVariable2(const clsString& name, const clsOperando& value) {
  clsVariabili* level = Levels.GetItem(Level);
  if (name.IsEmpty() || !level) return false;
  level->Assign(name, value);
  return true;
}

void clsParser::SetVariablesRow(clsFormulaTable* table, int row) {
  if (clsVariabili* level = Levels.GetItem(Level)) level->Bind(table, row);
}

int clsParser::ListVariables(clsPCollection<clsVariabili>& out) const {
  out.Clear(/*deleteItems=*/false, /*keepArray=*/false);
  if (!out.SetCapacity(Levels.Count())) throw qarnbase::clsException("not enough memory");
  for (int i = 0; i < Levels.Count(); ++i) out.Add(Levels.GetItem(i));
  return out.Count();
}

namespace {

// "$T.$F" names the field F of the table bound as $T. The name itself when
// it holds no '$' past its first byte (every cell a sheet formula reads), so
// that a look-up copies nothing; otherwise the name rewritten into buffer.
const clsString& LookupName(const clsString& name, clsString& buffer) {
  if (name.Length() < 2 || name[0] != '$' || name.Find('.', 2) < 2 ||
      !std::memchr(name.c_str() + 1, '$', static_cast<size_t>(name.Length() - 1)))
    return name;
  buffer = clsString("$");
  for (int i = 0; i < name.Length(); ++i)
    if (name[i] != '$') buffer.Append(name[i]);
  return buffer;
}

}  // namespace

clsVariabili* clsParser::FindVariable(const clsString& name, int& index) const {
  clsString buffer;
  const clsString& wanted = LookupName(name, buffer);
  for (int level = Level; level >= 0; --level) {
    clsVariabili* vars = Levels.GetItem(level);
    if (!vars) continue;
    index = vars->IndexOf(wanted);
    if (index >= 0) return vars;
  }
  index = -1;
  return nullptr;
}

bool clsParser::GetVariable(const clsString& name, clsOperando& value) const {
  // By name, not through FindVariable's index: numbering the variables of a
  // level walks them, and a computed sheet holds one per cell.
  clsString buffer;
  const clsString& wanted = LookupName(name, buffer);
  if (Reads) Reads->Reading(wanted);
  for (int level = Level; level >= 0; --level)
    if (const clsVariabili* vars = Levels.GetItem(level); vars && vars->Lookup(wanted, value)) return true;
  return false;
}

int clsParser::SetConstantsFromTable(const clsString& table) {
  if (!Archive) return 1;
  clsString sql("select * from ");
  sql.Append(table);
  const int query = Archive->SqlQuery(sql, 0, clsString());
  if (query < 0) return 1;
  for (Archive->SqlFirst(query); !Archive->SqlEof(query); Archive->SqlNext(query)) {
    clsString item =
        Archive->SqlGetTextFieldByName(query, clsString("Nome"), clsFormulaTable::kCurrentElement);
    item.Append("=");
    item.Append(Archive->SqlGetTextFieldByName(query, clsString("Valore"), clsFormulaTable::kCurrentElement));
    AddVariable(item);
  }
  Archive->SqlClose(query);
  return 1;
}

}  // namespace orvante
