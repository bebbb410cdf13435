// Field access by name on platform datasets, and reloading a dataset without losing its record.
#include "controls/vcl_db/utilitiesdb.h"

#include "framework/utilitiescomuni.h"

using vcl::AnsiString;
using vcl::TDataSet;

// Reads and writes dataset fields by name, and reloads a dataset on the record it was showing. For
// a reload, RefreshDataSet takes the record's key from AutoIncKey, lets ReopenDataSet close and
// open the dataset, and passes the key to LocateKey. A key of 0 stands for "nothing to go back
// to", so the search is then skipped.
int FieldAsInteger(vcl::TField* field) {
  try {
    return field && !field->IsNull() ? field->AsInteger() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int FieldAsInteger(TDataSet* dataSet, const AnsiString& fieldName) {
  try {
    if (!dataSet || !dataSet->Active()) return 0;
    // FindField gives null for an unknown name, where FieldByName raises; the overload above turns
    // that null into 0.
    return FieldAsInteger(dataSet->FindField(fieldName));
  } catch (const std::exception&) {
    return 0;
  }
}

AnsiString FieldAsText(TDataSet* dataSet, const AnsiString& fieldName) {
  // This test also covers a null pointer and a closed dataset, so it has to come before the
  // dereference below.
  if (FieldIsNull(dataSet, fieldName)) return AnsiString();
  return dataSet->FieldByName(fieldName)->AsString().Trim();
}

void SetFieldAsInteger(TDataSet* dataSet, const AnsiString& fieldName, int& value) {
  if (dataSet) dataSet->FieldByName(fieldName)->SetAsInteger(value);
}

void SetFieldAsText(TDataSet* dataSet, const AnsiString& fieldName, const AnsiString& value) {
  if (dataSet) dataSet->FieldByName(fieldName)->SetAsString(value);
}

bool FieldIsNull(TDataSet* dataSet, const AnsiString& fieldName) {
  if (fieldName.IsEmpty() || !dataSet || !dataSet->Active()) return true;
  return dataSet->FieldByName(fieldName)->IsNull();
}

void ClearField(TDataSet* dataSet, const AnsiString& fieldName) {
  if (!fieldName.IsEmpty() && dataSet && dataSet->Active()) dataSet->FieldByName(fieldName)->Clear();
}

void ReopenDataSet(TDataSet* dataSet) {
  if (!dataSet) return;
  dataSet->Close();
  dataSet->Open();
}

int AutoIncKey(TDataSet* dataSet, AnsiString& fieldName) {
  if (!dataSet || !dataSet->Active() || dataSet->Bof() || dataSet->Eof()) return 0;
  vcl::TFieldDefs* defs = dataSet->FieldDefs();
  for (int i = 0; i < defs->Count(); ++i) {
    if (defs->Items(i).DataType != vcl::ftAutoInc) continue;
    // The name stays untouched when no auto-increment field exists.
    fieldName = defs->Items(i).Name;
    return FieldAsInteger(dataSet, fieldName);
  }
  return 0;
}

bool LocateKey(TDataSet* dataSet, const AnsiString& fieldName, int key) {
  try {
    if (!dataSet) return false;
    // FieldAsInteger reads a null field as 0, so without the null test such a record would match
    // key 0.
    auto here = [&] { return !FieldIsNull(dataSet, fieldName) && FieldAsInteger(dataSet, fieldName) == key; };
    if (here()) return true;
    return dataSet->Locate(fieldName, vcl::Variant(key)) && here();
  } catch (const std::exception&) {
    return false;
  }
}

void RefreshDataSet(TDataSet* dataSet) {
  PushMouseWait();
  if (dataSet) {
    AnsiString name;
    dataSet->DisableControls();
    try {
      // The key has to be read before the reopening, which loses the current position.
      int key = AutoIncKey(dataSet, name);
      ReopenDataSet(dataSet);
      if (key != 0 && dataSet->Active()) LocateKey(dataSet, name, key);
    } catch (const std::exception&) {
      // The dataset stays as far as it got: reopened, or closed when the
      // reopening failed.
    }
    // Reached after a caught error too, so that DisableControls is matched and the attached
    // controls show data again.
    dataSet->EnableControls();
  }
  PopMouseWait();
}
