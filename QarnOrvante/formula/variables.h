// clsVariabili: one level of named variables of a parser.
//
// A level holds its own variables, ordered by name (letter case ignored, a
// prefix before the longer name), and may be bound to a table: the fields
// of that table's current row then read as variables named with its table
// name, a point and the field name. Variables are numbered for enumeration:
// the own ones in name order, then the bound fields in column order.
//
// The bound table is not owned; it must outlive the binding. Not
// thread-safe.
#pragma once

#include <cstdint>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QarnBase/string.h"
#include "QarnOrvante/formula/operand.h"

namespace orvante {

class clsFormulaTable;

// Variable names as the levels tell them apart (clsString::Compare: ASCII
// letters folded, up to a first NUL both hold, then by length), for hash
// tables of names.
struct clsNameHash {
  size_t operator()(const clsString& name) const;
  size_t operator()(const clsString* name) const { return (*this)(*name); }
};
struct clsNameEqual {
  bool operator()(const clsString& a, const clsString& b) const { return a.Compare(b) == 0; }
  bool operator()(const clsString* a, const clsString* b) const { return a->Compare(*b) == 0; }
};

class clsVariabili {
 public:
  clsVariabili() = default;
  // The name order points into the level's own table.
  clsVariabili(const clsVariabili&) = delete;
  clsVariabili& operator=(const clsVariabili&) = delete;

  // Binds the level to table (null unbinds); the prefix becomes its name
  // and ".".
  void Bind(clsFormulaTable* table, int row);
  // Unbinds and removes every own variable.
  void Clear();
  // Room for count own variables without growing the name table on the way.
  void Reserve(int count) { Vars.reserve(count > 0 ? static_cast<size_t>(count) : 0); }
  // Adds the variable or assigns the existing one; its position in name
  // order (which sorts the names once after an Assign added one).
  int SetVariable(const clsString& name, const clsOperando& value);
  // The same without the position: a look-up by name only.
  void Assign(const clsString& name, const clsOperando& value);
  // A bound field ("Table.Field") gives own count + column; otherwise the
  // own variable's position; -1 when absent.
  int IndexOf(const clsString& name) const;
  // The value of the variable named name (a bound field or an own
  // variable, as IndexOf finds it); false when absent. Unlike IndexOf and
  // GetValue, which number the variables, it takes a look-up by name only.
  bool Lookup(const clsString& name, clsOperando& value) const;
  // A copy of variable i; an empty text for any other index.
  clsOperando GetValue(int i) const;
  // The name of variable i (a bound field without the prefix); empty for
  // any other index.
  clsString GetName(int i) const;
  int GetCount() const;
  // Names (with "=" and the value's text when withValues) of the variables
  // whose name contains filter (all with all), joined with separator.
  clsString GetList(const clsString& separator, const clsString& filter, bool withValues, bool all) const;

  clsFormulaTable* GetRowSet() const { return RowSet; }
  int GetRow() const { return Row; }
  const clsString& GetPrefix() const { return Prefix; }

 private:
  using Table = std::unordered_map<clsString, clsOperando, clsNameHash, clsNameEqual>;
  using Entry = Table::value_type;
  // The bound row set's column named by name (prefix and field name); -1
  // when the level is unbound or name is not one of its fields.
  int BoundColumn(const clsString& name) const;
  // The own variable at a position in name order; null outside.
  const Entry* At(int i) const;
  // The own variables in name order, sorted again when a name was added
  // since.
  const std::vector<const Entry*>& Ordered() const;
  // Where name stands, or would stand, in Ordered().
  int Position(const clsString& name) const;
  // Adds the own variable or assigns the existing one; whether it was added.
  std::pair<Table::iterator, bool> Put(const clsString& name, const clsOperando& value);

  // The own variables by name: a computed sheet holds one per cell and reads
  // them at every formula, so a look-up must not grow with their number.
  Table Vars;
  // Their name order, kept only for numbering and listing.
  mutable std::vector<const Entry*> Order;
  mutable bool OrderValid = true;
  clsFormulaTable* RowSet = nullptr;
  int32_t Row = -1;
  clsString Prefix;
};

}  // namespace orvante
