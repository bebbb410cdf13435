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
#include <map>

#include "QarnBase/string.h"
#include "QarnOrvante/formula/operand.h"

namespace orvante {

class clsFormulaTable;

class clsVariabili {
 public:
  clsVariabili() = default;

  // Binds the level to table (null unbinds); the prefix becomes its name
  // and ".".
  void Bind(clsFormulaTable* table, int row);
  // Unbinds and removes every own variable.
  void Clear();
  // Adds the variable or assigns the existing one; its position in name
  // order (which costs a walk over the variables before it).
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
  struct NameLess {
    bool operator()(const clsString& a, const clsString& b) const { return a.Compare(b) < 0; }
  };
  // The bound row set's column named by name (prefix and field name); -1
  // when the level is unbound or name is not one of its fields.
  int BoundColumn(const clsString& name) const;
  // The own variable at a position in name order; end() outside.
  std::map<clsString, clsOperando, NameLess>::const_iterator At(int i) const;

  std::map<clsString, clsOperando, NameLess> Vars;
  clsFormulaTable* RowSet = nullptr;
  int32_t Row = -1;
  clsString Prefix;
};

}  // namespace orvante
