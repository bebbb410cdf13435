// clsRow and clsRowData: the field factory, row creation, flags, tags and field access.
#include "QarnOrvante/record/row.h"

#include "QarnBase/exception.h"
#include "QarnOrvante/record/field_collection.h"
#include "QarnOrvante/record/formula_field.h"
#include "QarnOrvante/record/row_reference.h"
#include "QarnOrvante/record/tfield.h"

namespace orvante {

using qarnbase::clsException;

// ----- clsRow -----

clsRow::clsRow(clsRowOwner* owner) : owner_(owner), rowId_(owner ? owner->NextId() : -1) {}

bool clsRow::SetRowId(int id) {
  const bool raised = owner_ && owner_->RaiseNextId(id);
  rowId_ = id;
  return raised;
}

int clsRow::GetFieldItemCount(int index) const {
  const clsField* f = GetField(index);
  return f ? f->GetCount() : -1;
}

bool clsRow::IsModified() const { return flags_ & kModified; }
void clsRow::SetModified() { flags_ |= kModified; }
void clsRow::ClearModified() { flags_ &= ~kModified; }
bool clsRow::IsDeleted() const { return flags_ & kDeleted; }
void clsRow::SetDeleted() { flags_ |= kDeleted | kModified; }
void clsRow::Undelete() { flags_ = (flags_ & ~kDeleted) | kModified; }
bool clsRow::IsTemporary() const { return flags_ & kTemporary; }
void clsRow::SetTemporary() { flags_ |= kTemporary | kModified; }
void clsRow::ClearTemporary() { flags_ = (flags_ & ~kTemporary) | kModified; }
int clsRow::GetTag() const { return tag_; }
void clsRow::SetTag(int tag) { tag_ = tag; }

clsVariant* clsRow::AsVariant(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsVariant(element) : nullptr;
}
clsString clsRow::AsString(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsString(element) : clsString();
}
int clsRow::AsInt(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsInt(element) : 0;
}
char clsRow::AsChar(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsChar(element) : 0;
}
bool clsRow::AsBool(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsBool(element) : false;
}
unsigned long long clsRow::AsUInt64(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsUInt64(element) : 0;
}
double clsRow::AsDouble(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsDouble(element) : 0.0;
}
clsCurrency clsRow::AsCurrency(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsCurrency(element) : clsCurrency();
}
clsDateTime clsRow::AsDateTime(int index, int element) const {
  const clsField* f = GetField(index);
  return f ? f->AsDateTime(element) : clsDateTime();
}

// ----- clsRowData -----

clsRowData::clsRowData(clsRowOwner* owner, bool createFields) : clsRow(owner) {
  if (createFields && owner) CreateFields(owner->GetTableInfo());
  SetModified();
}

clsRowData::~clsRowData() {
  while (references_) references_->Clear();
  fields_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
}

namespace {

// A scalar field set from the empty text, as every new row's field starts.
template <class T>
clsField* NewScalar() {
  clsField* f = new clsTField<T>;
  f->Set(clsString(), 0);
  return f;
}

clsField* NewField(char letter) {
  switch (letter) {
    case 'B': return NewScalar<bool>();
    case 'C': return NewScalar<clsCurrency>();
    case 'D': return NewScalar<clsDateTime>();
    case 'F': return NewScalar<double>();
    case 'H': return NewScalar<char>();
    case 'I': return NewScalar<short>();
    case 'L': return NewScalar<int>();
    case 'S': return NewScalar<float>();
    case 'U': return NewScalar<unsigned long long>();
    case 'b': return new clsFieldCollection<bool>;
    case 'c': return new clsFieldCollection<clsCurrency>;
    case 'd': return new clsFieldCollection<clsDateTime>;
    case 'f': return new clsFieldCollection<double>;
    case 'h': return new clsFieldCollection<char>;
    case 'i': return new clsFieldCollection<short>;
    case 'l': return new clsFieldCollection<int>;
    case 's': return new clsFieldCollection<float>;
    case 't': return new clsFieldCollection<clsString>;
    case 'u': return new clsFieldCollection<unsigned long long>;
    default: return new clsTField<clsString>;
  }
}

}  // namespace

clsField* clsRowData::AddField(char letter, const clsString& formula) {
  SetModified();
  clsField* f = letter == '=' ? new clsTFormulaField<clsString>(this, formula) : NewField(letter);
  if (fields_.Add(f) < 0) {
    delete f;
    return nullptr;
  }
  return f;
}

clsField* clsRowData::GetField(int index) const { return fields_.GetItem(index); }

clsField* clsRowData::GetField(const clsString&) const {
  throw clsException("clsRowData: Error in GetField");
}

int clsRowData::SetFromFormula(clsRowOwner* rowSet, const clsString& /*name*/, char type,
                               const clsString& formula, bool addField, bool quoteCurrent, int index) {
  clsField* field = addField ? AddField(type, clsString()) : GetField(index);
  if (!field) return -1;
  clsString value;
  if (quoteCurrent)
    value = field->AsString(0).Quote('"');
  else if (!formula.IsEmpty() && rowSet)
    rowSet->SolveFormula(formula, value);  // the text stands whatever the outcome
  SetModified();
  field->Set(value, 0);
  return index;
}

void clsRowData::Clear() {
  SetModified();
  fields_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
}

bool clsRowData::CopyFrom(const clsRow* source, int first, bool copyId) {
  if (!source) return false;
  SetModified();
  if (source->IsDeleted()) {
    SetDeleted();
  } else {
    const int n = source->GetColCount();
    for (int i = 0; i < n; ++i) {
      const int target = first + i;
      CopyFieldFrom(target, source->GetField(i));
    }
  }
  if (copyId) rowId_ = source->GetRowId();
  return true;
}

void clsRowData::CopyFieldFrom(int index, const clsField* from) {
  clsField* field = fields_.GetItem(index);
  if (!field) return;
  SetModified();
  if (from)
    fields_.SetItem(index, from->Clone(), /*grow=*/false);
  else
    field->Set(clsString(), 0);
}

template <class T>
void clsRowData::SetTyped(int index, const T& value, int element) {
  clsField* f = GetField(index);
  if (!f) return;
  SetModified();
  f->Set(value, element);
}

void clsRowData::SetField(int index, const clsString& value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, int value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, char value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, unsigned char value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, unsigned long long value, int element) {
  SetTyped(index, value, element);
}
void clsRowData::SetField(int index, double value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, const clsCurrency& value, int element) {
  SetTyped(index, value, element);
}
void clsRowData::SetField(int index, const clsDateTime& value, int element) {
  SetTyped(index, value, element);
}

int clsRowData::AddField(clsField* field) {
  SetModified();
  const int index = fields_.Add(field);
  if (index < 0) delete field;
  return index;
}

bool clsRowData::RemoveField(int index) {
  SetModified();
  if (index < 0 || index >= fields_.Count()) return false;
  // Delete drops the slot and then any empty slots at the end.
  return fields_.Delete(index, /*removeSlot=*/true);
}

void clsRowData::SetFromTexts(const clsCStrings& values, const clsCInts& skip) {
  for (int i = 0; i < fields_.Count(); ++i) {
    clsField* f = fields_.GetItem(i);
    if (!f || skip.IndexOf(i) >= 0) continue;
    f->Set(values.GetValue(i), 0);
  }
}

int clsRowData::GetTexts(clsPCollection<clsString>& out) const {
  for (int i = 0; i < fields_.Count(); ++i)
    if (const clsField* f = fields_.GetItem(i)) out.AddCopy(f->AsString(0));
  return fields_.Count();
}

int clsRowData::GetColWidth(int index) const {
  return owner_ ? owner_->GetTableInfo().GetColWidth(index) : clsTableInfo::kDefaultWidth;
}

int clsRowData::SetColWidth(int index, int width) {
  return owner_ ? owner_->GetTableInfo().SetColWidth(index, width) : width;
}

int clsRowData::CreateFields(const clsTableInfo& info) {
  SetModified();
  const clsString& types = info.FieldTypes;
  const int n = types.Length();
  fields_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  fields_.SetCapacity(n);
  for (int i = 0; i < n; ++i) {
    const char letter = types[i];
    const clsString formula = letter == '=' ? info.Formulas.GetValue(info.GetFieldName(i)) : clsString();
    AddField(letter, formula);
  }
  return fields_.Count();
}

bool clsRowData::TrimTextFields() {
  SetModified();
  for (int i = 0; i < fields_.Count(); ++i) {
    clsField* f = fields_.GetItem(i);
    if (!dynamic_cast<clsTField<clsString>*>(f)) continue;
    clsString text = f->AsString(0);
    f->Set(text.TrimRight(' '), 0);
  }
  return true;
}

bool clsRowData::ExchangeFields(int a, int b) {
  SetModified();
  return fields_.Swap(a, b);
}

bool clsRowData::MoveField(int from, int to) {
  SetModified();
  return fields_.Move(from, to);
}

int clsRowData::GetTextSignature(int index) const {
  const clsField* f = GetField(index);
  if (!f) return 0;
  clsString text = f->AsString(0);
  return static_cast<int>(text.Trim(' ').TextSignature());
}

}  // namespace orvante
