// clsRowReference: fields reached through the column map of a derived row set.
#include "QarnOrvante/record/row_reference.h"

#include "QarnBase/exception.h"

namespace orvante {

clsRowReference::clsRowReference(clsRowOwner* owner, clsRowData* row) : clsRow(owner), row_(row) {
  if (!row) throw qarnbase::clsException("Error in clsRowReference");
  rowId_ = row->GetRowId();
}

int clsRowReference::Map(int index) const { return owner_ ? owner_->GetSourceColumn(index) : index; }

clsField* clsRowReference::GetField(int index) const { return row_->GetField(Map(index)); }
clsField* clsRowReference::GetField(const clsString& name) const { return row_->GetField(name); }

bool clsRowReference::CopyFrom(const clsRow* source, int first, bool copyId) {
  return row_->CopyFrom(source, first, copyId);
}

bool clsRowReference::IsModified() const { return row_->IsModified(); }
void clsRowReference::SetModified() { row_->SetModified(); }
void clsRowReference::ClearModified() { row_->ClearModified(); }
bool clsRowReference::IsDeleted() const { return row_->IsDeleted(); }
void clsRowReference::SetDeleted() { row_->SetDeleted(); }
void clsRowReference::Undelete() { row_->Undelete(); }
bool clsRowReference::IsTemporary() const { return row_->IsTemporary(); }
void clsRowReference::SetTemporary() { row_->SetTemporary(); }
void clsRowReference::ClearTemporary() { row_->ClearTemporary(); }

clsRowOwner* clsRowReference::GetSourceRowSet() const { return row_->GetSourceRowSet(); }
clsRowData* clsRowReference::GetRowData() { return row_->GetRowData(); }

bool clsRowReference::Read(long long key, clsFile& file, bool statusByte) {
  return row_->Read(key, file, statusByte);
}
bool clsRowReference::ReadImage(long long key, const char* data) { return row_->ReadImage(key, data); }
bool clsRowReference::FromText(const clsString& line, bool trim, const clsString& lineBreak, bool useMap,
                               const clsPCollection<int>* map, int autoField) {
  return row_->FromText(line, trim, lineBreak, useMap, map, autoField);
}
bool clsRowReference::Write(long long key, clsFile& file, bool writeDeleted) const {
  return row_->Write(key, file, writeDeleted);
}
bool clsRowReference::ToText(clsString& out, bool trim, int mode, const clsString& lineBreak) const {
  return row_->ToText(out, trim, mode, lineBreak);
}
bool clsRowReference::WriteImage(clsString& buffer, long long key) const {
  return row_->WriteImage(buffer, key);
}

void clsRowReference::SetField(int index, const clsString& value, int element) {
  row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, int value, int element) {
  row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, char value, int element) {
  row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, unsigned char value, int element) {
  row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, unsigned long long value, int element) {
  row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, double value, int element) {
  row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, const clsCurrency& value, int element) {
  row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, const clsDateTime& value, int element) {
  row_->SetField(Map(index), value, element);
}

int clsRowReference::AddField(clsField* field) { return row_->AddField(field); }
bool clsRowReference::RemoveField(int index) { return row_->RemoveField(index); }
void clsRowReference::SetFromTexts(const clsCStrings& values, const clsCInts& skip) {
  row_->SetFromTexts(values, skip);
}
int clsRowReference::GetTexts(clsPCollection<clsString>& out) const { return row_->GetTexts(out); }
int clsRowReference::GetFieldCount() const { return row_->GetFieldCount(); }

int clsRowReference::GetColCount() const {
  const clsRowOwner* source = row_->GetRowSet();
  return source ? source->GetColCount() : row_->GetColCount();
}

int clsRowReference::GetColWidth(int index) const { return row_->GetColWidth(Map(index)); }
int clsRowReference::SetColWidth(int index, int width) { return row_->SetColWidth(Map(index), width); }
int clsRowReference::GetTag() const { return row_->GetTag(); }
void clsRowReference::SetTag(int tag) { row_->SetTag(tag); }

const char* clsRowReference::FieldImageAddress(const char* image, int index, int count) const {
  return row_->FieldImageAddress(image, index, count);
}
bool clsRowReference::ReadOffsetImage(const char* image) { return row_->ReadOffsetImage(image); }
int clsRowReference::CreateFields(const clsTableInfo& info) { return row_->CreateFields(info); }
bool clsRowReference::TrimTextFields() { return row_->TrimTextFields(); }
bool clsRowReference::ExchangeFields(int a, int b) { return row_->ExchangeFields(a, b); }
bool clsRowReference::MoveField(int from, int to) { return row_->MoveField(from, to); }
int clsRowReference::GetTextSignature(int index) const { return row_->GetTextSignature(index); }

}  // namespace orvante
