// The formula field: its file form and the evaluation behind every read.
#include "QarnOrvante/record/formula_field.h"

#include "QarnOrvante/record/row.h"

namespace orvante {

clsTFormulaField<clsString>::clsTFormulaField(clsRowData* row, const clsString& formula)
    : row_(row), formula_(formula) {}

void clsTFormulaField<clsString>::Read(long long key, clsFile& file) { file.ReadString(key, formula_); }

void clsTFormulaField<clsString>::Write(long long key, clsFile& file) const {
  file.WriteString(key, formula_);
}

clsString* clsTFormulaField<clsString>::GetValuePtr() const {
  if (evaluating_) return &result_;
  clsRowOwner* set = row_ ? row_->GetRowSet() : nullptr;
  // Cleared up front, so a missing row set, an empty formula or a failed evaluation reads as
  // empty, and so does a nested read.
  result_ = clsString();
  if (!set) return &result_;
  clsString prefix = set->GetName();
  prefix.Append(".");
  // row_ only leads to the set; the values come from the set's current row, which may be a
  // different one.
  set->AddVariables(prefix, set->GetCurrentRow());
  if (!formula_.IsEmpty()) {
    evaluating_ = true;
    // Clears the flag even when evaluation throws; left set, it would freeze every later read at
    // the old result.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{evaluating_};
    clsString value;
    if (set->SolveFormula(formula_, value) == 0) result_ = value;
  }
  // The next outer read overwrites this buffer.
  return &result_;
}

void clsTFormulaField<clsString>::SetValue(const clsString*) {}

}  // namespace orvante
