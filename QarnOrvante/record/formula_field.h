// clsTFormulaField<clsString>: the field of type letter "=", a column whose
// cell carries a formula text instead of a stored value.
//
// The field keeps its formula with the row in files (the value itself is
// never stored). Every read of its value first defines, in the formula
// language, the variables of its row set's current row ("Table.$ROW_INDEX"
// and "Table.<column>" for every column that is not a formula column) and
// then evaluates the formula there; the result is the text every getter
// reads. A field without a row set, or an archive without a session, reads
// as the empty text, and so does a formula that fails.
//
// Otherwise it is a text field: Set from text or currency and FromText
// change only the inherited value, which Clone, ReadImage and WriteImage
// use; Clone gives a plain text field. The other setters do nothing.
//
// The row that creates the field owns it; the field never outlives it.
// Not thread-safe.
#pragma once

#include "QarnOrvante/record/tfield.h"

namespace orvante {

class clsRowData;

template <class T>
class clsTFormulaField;

template <>
class clsTFormulaField<clsString> : public clsTField<clsString> {
 public:
  // row: the creating row (may be null); the inherited value starts empty.
  clsTFormulaField(clsRowData* row, const clsString& formula);
  ~clsTFormulaField() override = default;

  // The file form is the formula text.
  void Read(long long key, clsFile& file) override;
  void Write(long long key, clsFile& file) const override;
  // Read: the formula keeps a buffer of its own.
  void ReadStored(long long key, clsFile& file, qarnbase::clsStringStore* store) override {
    clsField::ReadStored(key, file, store);
  }
  // Defines the row variables, evaluates the formula and returns the result.
  clsString* GetValuePtr() const override;
  // Does nothing: the value is the formula's.
  void SetValue(const clsString* value) override;

  const clsString& GetFormula() const { return formula_; }

 private:
  clsRowData* row_;
  clsString formula_;
  mutable clsString result_;
  // Set while the formula runs: a formula that reads its own field again
  // (through a table function) gets the last result instead of recursing.
  mutable bool evaluating_ = false;
};

}  // namespace orvante
