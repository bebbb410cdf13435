// Adding and removing columns together with the rows' values.
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/field_text.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

int clsRowSet::AddField(const clsString& name, char type, const clsString& formula, bool temporary) {
  const int column = info_.AddField(name, type, temporary);
  if (column < 0) return -1;
  int shown = -1;
  for (int i = 0; i < rows_.Count(); ++i) {
    clsRow* r = rows_.GetItem(i);
    if (!r || r->GetRowData() != r) continue;
    clsRowData* data = r->GetRowData();
    clsString value;
    if (!formula.IsEmpty() && archive_) {
      AddVariables(info_.TableName, i);
      value = archive_->SolveText(formula, /*substitute=*/false, /*newState=*/false);
      // The result as the new field's type reads a formula's result; one it
      // cannot read at all leaves the field empty, as its reader would.
      clsFieldText read = ReadFieldText(type, value, /*literal=*/false);
      value = read.why.empty() ? std::move(read.text) : clsString();
    }
    if (!data->AddField(type, clsString())) continue;
    const int added = data->GetColCount() - 1;
    data->SetField(added, value, 0);
    if (shown < 0) shown = added;
  }
  if (parent_ && shown >= 0) columnMap_.AddCopy(shown);
  CheckInvariants();
  return column;
}

bool clsRowSet::RemoveField(const clsString& name) {
  clsRowSet* root = GetRoot();
  if (root != this) return root->RemoveField(name);
  const int column = GetFieldIndex(name);
  if (column < 0) return false;
  for (int i = 0; i < rows_.Count(); ++i)
    if (clsRow* r = rows_.GetItem(i)) r->RemoveField(column);
  if (column < columnMap_.Count()) columnMap_.Delete(column, /*removeSlot=*/true);
  info_.RemoveField(name);
  if (column < arrayIndexes_.Count()) arrayIndexes_.Delete(column, /*removeSlot=*/true);
  CheckInvariants();
  return true;
}

}  // namespace orvante
