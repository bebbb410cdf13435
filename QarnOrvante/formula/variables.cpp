// One level of named variables, optionally bound to the fields of a row.
#include "QarnOrvante/formula/variables.h"

#include <algorithm>
#include <cstdint>

#include "QarnBase/ascii.h"
#include "QarnOrvante/formula/formula_host.h"

namespace orvante {

// Keeps own variables in a hash table and numbers them through a separately sorted list of
// pointers into it, with the bound table's columns numbered after them. Writes go through Put; an
// added name is either slotted into the list at once or marks it stale, and Ordered rebuilds a
// stale list when a position is next needed. Look-ups by name try the bound columns first, so a
// bound field hides an own variable of the same full name.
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
  // The pointers go before the entries they point to; an empty list is a valid order for an empty
  // table.
  Order.clear();
  OrderValid = true;
  Vars.clear();
  // Bind leaves the prefix as it was when given null, so it is emptied here.
  Prefix.Clear();
}

size_t clsNameHash::operator()(const clsString& name) const {
  // FNV-1a over the folded bytes before a first NUL, then the length: the
  // comparison stops at a NUL both names hold and then tells them by length.
  uint64_t hash = 14695981039346656037ull;
  const char* text = name.c_str();
  for (int i = 0; i < name.Length() && text[i] != 0; ++i) {
    hash ^= static_cast<uint64_t>(qarnbase::AsciiFold(text[i]));
    hash *= 1099511628211ull;
  }
  hash ^= static_cast<uint64_t>(name.Length());
  hash *= 1099511628211ull;
  return static_cast<size_t>(hash);
}

const std::vector<const clsVariabili::Entry*>& clsVariabili::Ordered() const {
  if (!OrderValid) {
    Order.clear();
    Order.reserve(Vars.size());
    // Entries of an unordered_map keep their address when it rehashes, so these pointers hold
    // until the entry itself is erased.
    for (const Entry& entry : Vars) Order.push_back(&entry);
    std::sort(Order.begin(), Order.end(),
              [](const Entry* a, const Entry* b) { return a->first.Compare(b->first) < 0; });
    OrderValid = true;
  }
  return Order;
}

int clsVariabili::Position(const clsString& name) const {
  const auto& order = Ordered();
  const auto at =
      std::lower_bound(order.begin(), order.end(), name,
                       [](const Entry* entry, const clsString& n) { return entry->first.Compare(n) < 0; });
  return static_cast<int>(at - order.begin());
}

std::pair<clsVariabili::Table::iterator, bool> clsVariabili::Put(const clsString& name,
                                                                 const clsOperando& value) {
  auto [it, added] = Vars.try_emplace(name, value);
  // For an existing name only the value changes: the key keeps the letter case it was first added
  // with.
  if (!added) it->second = value;
  return {it, added};
}

int clsVariabili::SetVariable(const clsString& name, const clsOperando& value) {
  const auto [it, added] = Put(name, value);
  // An overwrite leaves the order as it is; a stale order is sorted by Position with the new entry
  // already in it.
  if (!added || !OrderValid) return Position(name);
  // One name more keeps the order by moving the names after it, as cheap
  // as the walk that numbering takes anyway.
  const int at = Position(name);
  // With a and c listed, a new b gets position 1 and c moves to 2. The flag is down during the
  // insert so that one that throws leaves a list to be rebuilt.
  OrderValid = false;
  Order.insert(Order.begin() + at, &*it);
  OrderValid = true;
  return at;
}

void clsVariabili::Assign(const clsString& name, const clsOperando& value) {
  // Sorting waits until a number or a list is asked for.
  if (Put(name, value).second) OrderValid = false;
}

int clsVariabili::BoundColumn(const clsString& name) const {
  if (!RowSet || Prefix.IsEmpty() || name.Length() < Prefix.Length() ||
      !name.Match(Prefix, qarnbase::scStartsWith))
    return -1;
  return RowSet->GetFieldIndex(name.Mid(Prefix.Length()));
}

int clsVariabili::IndexOf(const clsString& name) const {
  const int column = BoundColumn(name);
  // With 3 own variables, column 2 is number 5; adding another own name shifts it to 6.
  if (column >= 0) return static_cast<int>(Vars.size()) + column;
  return Vars.find(name) == Vars.end() ? -1 : Position(name);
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

const clsVariabili::Entry* clsVariabili::At(int i) const {
  if (i < 0 || i >= static_cast<int>(Vars.size())) return nullptr;
  return Ordered()[static_cast<size_t>(i)];
}

clsOperando clsVariabili::GetValue(int i) const {
  if (const Entry* own = At(i)) return own->second;
  const int column = i - static_cast<int>(Vars.size());
  // Reads the table's current row, whatever row number Bind stored.
  if (RowSet && column >= 0 && column < RowSet->GetColCount())
    return clsOperando(
        RowSet->GetTextField(column, clsFormulaTable::kCurrentRow, RowSet->GetFieldArrayIndex(column)));
  return clsOperando();
}

clsString clsVariabili::GetName(int i) const {
  if (const Entry* own = At(i)) return own->first;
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
    // A flag decides on the separator, not i, since the first variables may have been skipped.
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
