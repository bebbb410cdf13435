// clsRowReference: fields reached through the column map of a derived row set.
#include "QarnOrvante/record/row_reference.h"

#include "QarnBase/exception.h"
#include "QarnOrvante/record/row_arena.h"

namespace orvante {

// The base constructor draws an id from owner's counter first; the row's id then replaces it. A
// null row throws before anything is linked, so no list is left pointing at the unfinished object.
clsRowReference::clsRowReference(clsRowOwner* owner, clsRowData* row) : clsRow(owner), row_(row) {
  if (!row) throw qarnbase::clsException("Error in clsRowReference");
  rowId_ = row->GetRowId();
  // The reference goes in at the head of the row's list. With A already there, a new B gets A as
  // its next, A gets B as its previous, and the row points to B. The head is the one without a
  // previous, which Clear relies on.
  nextRef_ = row->references_;
  if (nextRef_) nextRef_->prevRef_ = this;
  row->references_ = this;
}

// Unlinks the reference, or the row's list would keep a pointer to a destroyed object.
clsRowReference::~clsRowReference() { Clear(); }

// Makes the reference in a block of arena, or of the heap when arena is null. Such an object must
// go through delete, which finds the block's origin in arena_.
clsRowReference* clsRowReference::New(clsRowOwner* owner, clsRowData* row, clsRowArena* arena) {
  void* block = clsRowArena::BlockFrom(arena, sizeof(clsRowReference));
  try {
    auto* reference = ::new (block) clsRowReference(owner, row);
    reference->arena_ = arena;
    return reference;
  } catch (...) {
    // The constructor threw, so there is no object to destroy; only the raw block goes back.
    clsRowArena::ReturnBlock(arena, block, sizeof(clsRowReference));
    throw;
  }
}

// A destroying delete gets the object while it still lives, so arena_ can be read before the
// destructor ends it. The size must be the one New asked for, as the arena sorts free blocks by
// size. Returning the block may free a detached arena, so it comes last.
void clsRowReference::operator delete(clsRowReference* reference, std::destroying_delete_t) {
  clsRowArena* arena = reference->arena_;
  reference->~clsRowReference();
  clsRowArena::ReturnBlock(arena, reference, sizeof(clsRowReference));
}

// Takes the reference out of the row's list and leaves it dead: row_ is null, and the other
// methods then give their fallback answers. A second call does nothing, which lets the destructor
// call it after an earlier Clear.
void clsRowReference::Clear() {
  if (!row_) return;
  // No previous reference means this one is the head, so the row's own pointer has to move on.
  if (prevRef_)
    prevRef_->nextRef_ = nextRef_;
  else
    row_->references_ = nextRef_;
  if (nextRef_) nextRef_->prevRef_ = prevRef_;
  prevRef_ = nextRef_ = nullptr;
  row_ = nullptr;
}

// Turns a column of this row set into one of the source row. With a map of 2, 0, column 0 becomes
// 2 and column 5 becomes -1, which the row then gets as an index. Without an owner the index stays
// as it is.
int clsRowReference::Map(int index) const { return owner_ ? owner_->GetSourceColumn(index) : index; }

clsField* clsRowReference::GetField(int index) { return row_ ? row_->GetField(Map(index)) : nullptr; }
// The getters of clsRow, Match and CompareField all reach fields through ViewField, so mapping
// here makes them work on this row set's columns. An index must be mapped only once on its way to
// the row.
const clsField* clsRowReference::ViewField(int index, clsFieldView& view) const {
  return row_ ? row_->ViewField(Map(index), view) : nullptr;
}
clsString clsRowReference::AsString(int index, int element) const {
  return row_ ? row_->AsString(Map(index), element) : clsString();
}
int clsRowReference::AsInt(int index, int element) const {
  return row_ ? row_->AsInt(Map(index), element) : 0;
}
double clsRowReference::AsDouble(int index, int element) const {
  return row_ ? row_->AsDouble(Map(index), element) : 0.0;
}
clsField* clsRowReference::GetField(const clsString& name) const {
  // Row data does not support this form; a dead reference answers alike.
  if (!row_) throw qarnbase::clsException("clsRowData: Error in GetField");
  return row_->GetField(name);
}

// first reaches the row as given, without Map.
bool clsRowReference::CopyFrom(const clsRow* source, int first, bool copyId) {
  return row_ && row_->CopyFrom(source, first, copyId);
}

// A field to be added has no entry in the column map yet, so its index goes through unmapped; an
// existing one is mapped. Success returns the caller's index, not the row's: if column 1 maps to
// 4, the answer is 1. Every negative result becomes -1.
int clsRowReference::SetFromFormula(clsRowOwner* rowSet, const clsString& name, char type,
                                    const clsString& formula, bool addField, bool quoteCurrent, int index) {
  if (!row_) return -1;
  const int done = row_->SetFromFormula(rowSet, name, type, formula, addField, quoteCurrent,
                                        addField ? index : Map(index));
  return done < 0 ? -1 : index;
}

// The flags are those of the source row, so a change made through one reference shows in the row
// and in its other references.
bool clsRowReference::IsModified() const { return row_ && row_->IsModified(); }
void clsRowReference::SetModified() {
  if (row_) row_->SetModified();
}
void clsRowReference::ClearModified() {
  if (row_) row_->ClearModified();
}
// A dead reference stands for a row that no longer exists.
bool clsRowReference::IsDeleted() const { return !row_ || row_->IsDeleted(); }
// Deletes the source row itself, not just this reference to it.
void clsRowReference::SetDeleted() {
  if (row_) row_->SetDeleted();
}
void clsRowReference::Undelete() {
  if (row_) row_->Undelete();
}
bool clsRowReference::IsTemporary() const { return row_ && row_->IsTemporary(); }
void clsRowReference::SetTemporary() {
  if (row_) row_->SetTemporary();
}
void clsRowReference::ClearTemporary() {
  if (row_) row_->ClearTemporary();
}

clsRowOwner* clsRowReference::GetSourceRowSet() const { return row_ ? row_->GetSourceRowSet() : nullptr; }
clsRowData* clsRowReference::GetRowData() { return row_ ? row_->GetRowData() : nullptr; }

// The qualified name makes this a direct call: a virtual one would first load the row's vtable
// pointer and so wait for the very memory being fetched.
void clsRowReference::Prefetch(bool values) const {
  if (row_) row_->clsRowData::Prefetch(values);
}

// Records and images hold the whole source row in its own field order, so reading and writing take
// no part in the column mapping.
bool clsRowReference::Read(long long key, clsFile& file, bool statusByte) {
  return row_ && row_->Read(key, file, statusByte);
}
bool clsRowReference::ReadImage(long long key, const char* data) {
  return row_ && row_->ReadImage(key, data);
}
bool clsRowReference::FromText(const clsString& line, bool trim, const clsString& lineBreak, bool useMap,
                               const clsPCollection<int>* map, int autoField) {
  return row_ && row_->FromText(line, trim, lineBreak, useMap, map, autoField);
}
// False from a dead reference means nothing was written, whereas a live deleted row that is
// skipped for want of writeDeleted returns true.
bool clsRowReference::Write(long long key, clsFile& file, bool writeDeleted) const {
  return row_ && row_->Write(key, file, writeDeleted);
}
bool clsRowReference::ToText(clsString& out, bool trim, int mode, const clsString& lineBreak) const {
  return row_ && row_->ToText(out, trim, mode, lineBreak);
}
bool clsRowReference::WriteImage(clsString& buffer, long long key) const {
  return row_ && row_->WriteImage(buffer, key);
}

// Writes into the source row, so its other references see the new value too. All the overloads map
// the index alike; element is passed on unchanged.
void clsRowReference::SetField(int index, const clsString& value, int element) {
  if (row_) row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, int value, int element) {
  if (row_) row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, char value, int element) {
  if (row_) row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, unsigned char value, int element) {
  if (row_) row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, unsigned long long value, int element) {
  if (row_) row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, double value, int element) {
  if (row_) row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, const clsCurrency& value, int element) {
  if (row_) row_->SetField(Map(index), value, element);
}
void clsRowReference::SetField(int index, const clsDateTime& value, int element) {
  if (row_) row_->SetField(Map(index), value, element);
}

// The field is taken over on both paths, so the caller must not delete it, nor use it after a dead
// reference has answered -1. The row's answer is returned as it is, in the source row's numbering.
int clsRowReference::AddField(clsField* field) {
  if (row_) return row_->AddField(field);
  delete field;  // the row takes ownership, as row data would
  return -1;
}
// Calls that change the row's set of fields use the source row's numbers, without Map: where
// column 0 maps to 2, RemoveField(0) still removes field 0. ExchangeFields and MoveField do the
// same.
bool clsRowReference::RemoveField(int index) { return row_ && row_->RemoveField(index); }
void clsRowReference::SetFromTexts(const clsCStrings& values, const clsCInts& skip) {
  if (row_) row_->SetFromTexts(values, skip);
}
int clsRowReference::GetTexts(clsPCollection<clsString>& out) const { return row_ ? row_->GetTexts(out) : 0; }
int clsRowReference::GetFieldCount() const { return row_ ? row_->GetFieldCount() : 0; }

// Counts the columns of the row set that owns the source row, not those of this reference's owner,
// whose map may cover fewer. A row without a row set answers for itself.
int clsRowReference::GetColCount() const {
  if (!row_) return 0;
  const clsRowOwner* source = row_->GetRowSet();
  return source ? source->GetColCount() : row_->GetColCount();
}

int clsRowReference::GetColWidth(int index) const {
  return row_ ? row_->GetColWidth(Map(index)) : clsTableInfo::kDefaultWidth;
}
// A dead reference hands back the width asked for, though nothing keeps it.
int clsRowReference::SetColWidth(int index, int width) {
  return row_ ? row_->SetColWidth(Map(index), width) : width;
}
int clsRowReference::GetTag() const { return row_ ? row_->GetTag() : 0; }
void clsRowReference::SetTag(int tag) {
  if (row_) row_->SetTag(tag);
}

// index and count number the fields in the image, which follows the source row's layout, so they
// are not mapped.
const char* clsRowReference::FieldImageAddress(const char* image, int index, int count) const {
  return row_ ? row_->FieldImageAddress(image, index, count) : nullptr;
}
bool clsRowReference::ReadOffsetImage(const char* image) { return row_ && row_->ReadOffsetImage(image); }
int clsRowReference::CreateFields(const clsTableInfo& info) { return row_ ? row_->CreateFields(info) : 0; }
bool clsRowReference::TrimTextFields() { return row_ && row_->TrimTextFields(); }
bool clsRowReference::ExchangeFields(int a, int b) { return row_ && row_->ExchangeFields(a, b); }
bool clsRowReference::MoveField(int from, int to) { return row_ && row_->MoveField(from, to); }
int clsRowReference::GetTextSignature(int index) const { return row_ ? row_->GetTextSignature(index) : 0; }

}  // namespace orvante
