// One level of named variables, optionally bound to the fields of a row.
#include "QarnOrvante/formula/variables.h"

#include <iterator>

#include "QarnOrvante/formula/formula_host.h"

namespace orvante {

void clsVariabili::Bind(clsFormulaTable* table, int row) {
  RowSet = table;
  Row = row;
  if (table) {
    Prefix = table->GetName();
    Prefix.Append(".");
  }
}

void clsVariabili::Clear() {
  Bind(/*table=*/nullptr, -1);
  Vars.clear();
  Prefix.Clear();
}

int clsVariabili::SetVariable(const clsString& name, const clsOperando& value) {
  auto [it, added] = Vars.try_emplace(name, value);
  if (!added) it->second = value;
  return static_cast<int>(std::distance(Vars.begin(), it));
}

void clsVariabili::Assign(const clsString& name, const clsOperando& value) {
  auto [it, added] = Vars.try_emplace(name, value);
  if (!added) it->second = value;
}

int clsVariabili::BoundColumn(const clsString& name) const {
  if (!RowSet || Prefix.IsEmpty() || name.Length() < Prefix.Length() ||
      !name.Match(Prefix, qarnbase::scStartsWith))
    return -1;
  return RowSet->GetFieldIndex(name.Mid(Prefix.Length()));
}

int clsVariabili::IndexOf(const clsString& name) const {
  const int column = BoundColumn(name);
  if (column >= 0) return static_cast<int>(Vars.size()) + column;
  const auto it = Vars.find(name);
  return it == Vars.end() ? -1 : static_cast<int>(std::distance(Vars.begin(), it));
}

bool clsVariabili::Lookup(const clsString& name, clsOperando& value) const {
  if (const int column = BoundColumn(name); column >= 0) {
    value = GetValue(static_cast<int>(Vars.size()) + column);
    return true;
  }
  const auto it = Vars.find(name);
  if (it == Vars.end()) return false;
  value = it->second;
  return true;
}

std::map<clsString, clsOperando, clsVariabili::NameLess>::const_iterator clsVariabili::At(int i) const {
  if (i < 0 || i >= static_cast<int>(Vars.size())) return Vars.end();
  return std::next(Vars.begin(), i);
}

clsOperando clsVariabili::GetValue(int i) const {
  if (const auto it = At(i); it != Vars.end()) return it->second;
  const int column = i - static_cast<int>(Vars.size());
  if (RowSet && column >= 0 && column < RowSet->GetColCount())
    return clsOperando(
        RowSet->GetTextField(column, clsFormulaTable::kCurrentRow, RowSet->GetFieldArrayIndex(column)));
  return clsOperando();
}

clsString clsVariabili::GetName(int i) const {
  if (const auto it = At(i); it != Vars.end()) return it->first;
  const int column = i - static_cast<int>(Vars.size());
  if (RowSet && column >= 0) return RowSet->GetFieldName(column);
  return clsString();
}

int clsVariabili::GetCount() const {
  return static_cast<int>(Vars.size()) + (RowSet ? RowSet->GetColCount() : 0);
}

clsString clsVariabili::GetList(const clsString& separator, const clsString& filter, bool withValues,
                                bool all) const {
  clsString out;
  bool first = true;
  for (int i = 0; i < GetCount(); ++i) {
    const clsString name = GetName(i);
    if (name.IsEmpty()) continue;
    if (!all && !filter.IsEmpty() && !name.Contains(filter)) continue;
    if (!first) out.Append(separator);
    first = false;
    out.Append(name);
    if (withValues) {
      out.Append("=");
      out.Append(GetValue(i).GetText());
    }
  }
  return out;
}

}  // namespace orvante
