// clsRow: identity, flags, tags and the typed getters every kind of row
// answers through its fields.
#include "QarnOrvante/record/row.h"

namespace orvante {

clsRow::clsRow(clsRowOwner* owner) : owner_(owner), rowId_(owner ? owner->NextId() : -1) {}

bool clsRow::SetRowId(int id) {
  const bool raised = owner_ && owner_->RaiseNextId(id);
  rowId_ = id;
  return raised;
}

const clsBlobID& clsRow::GetBlobId() const {
  static const clsBlobID kEmpty;
  return kEmpty;
}

const clsField* clsRow::ViewField(int index, clsFieldView&) const { return GetField(index); }

int clsRow::GetFieldItemCount(int index) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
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
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsVariant(element) : nullptr;
}
clsString clsRow::AsString(int index, int element) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsString(element) : clsString();
}
int clsRow::AsInt(int index, int element) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsInt(element) : 0;
}
char clsRow::AsChar(int index, int element) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsChar(element) : 0;
}
bool clsRow::AsBool(int index, int element) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsBool(element) : false;
}
unsigned long long clsRow::AsUInt64(int index, int element) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsUInt64(element) : 0;
}
double clsRow::AsDouble(int index, int element) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsDouble(element) : 0.0;
}
clsCurrency clsRow::AsCurrency(int index, int element) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsCurrency(element) : clsCurrency();
}
clsDateTime clsRow::AsDateTime(int index, int element) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  return f ? f->AsDateTime(element) : clsDateTime();
}

}  // namespace orvante
