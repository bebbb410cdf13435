// A stand-in for the row set that owns rows, so the record model's tests run
// rows without the archive engine: an object counter that behaves like the
// archive's, a table description and an optional column map.
#pragma once

#include "QarnBase/strings.h"
#include "QarnOrvante/record/row_owner.h"
#include "QarnOrvante/record/table_info.h"

class TestRowOwner : public orvante::clsRowOwner {
 public:
  // A table "T" of the given field names and type letters.
  explicit TestRowOwner(const char* fields = "", const char* types = "") : info_(this, "T", fields, types) {}

  int NextId() override { return static_cast<int>(++counter_); }
  bool RaiseNextId(int id) override {
    if (static_cast<unsigned>(id) <= counter_) return false;
    counter_ = static_cast<unsigned>(id);
    return true;
  }
  // The id last handed out.
  unsigned GetNextIdCounter() const { return counter_; }

  int GetColCount() const override { return info_.GetColCount(); }
  int GetSourceColumn(int column) const override {
    if (columnMap.Count() == 0) return column;
    if (column < 0 || column >= columnMap.Count()) return -1;
    return columnMap.GetValue(column);
  }
  orvante::clsTableInfo& GetTableInfo() override { return info_; }
  const orvante::clsTableInfo& GetTableInfo() const override { return info_; }
  qarnbase::clsString GetName() const override { return info_.TableName; }
  // No rows of its own: the cursor stays before the first row.
  int GetCurrentRow() const override { return -1; }
  // No rows of its own: every field text is empty.
  qarnbase::clsString GetTextField(const qarnbase::clsString&, int, int) const override { return {}; }
  // Formulas: the row variables are recorded, a formula evaluates to its
  // own text with "=" in front (empty without a session).
  int AddVariables(const qarnbase::clsString& prefix, int row) override {
    variablesPrefix = prefix;
    variablesRow = row;
    return GetColCount();
  }
  int SolveFormula(const qarnbase::clsString& formula, qarnbase::clsString& result) override {
    ++solved;
    if (!session) {
      result = qarnbase::clsString();
      return -1;
    }
    result = qarnbase::clsString("=") + formula;
    return 0;
  }
  bool session = true;
  int solved = 0;
  qarnbase::clsString variablesPrefix;
  int variablesRow = -99;

  // Column i stands for the source's column columnMap[i]; empty: no map.
  qarnbase::clsCInts columnMap;

 private:
  unsigned counter_ = 1;  // the archive's counter starts at 1 too
  orvante::clsTableInfo info_;
};
