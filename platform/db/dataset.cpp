// Datasets: opening and fields, the cursor, the edit buffer and posting, lookups, and telling the controls.
#include <algorithm>
#include <set>

#include "platform/db/db.h"

namespace vcl {

namespace {

// Cuts a list at its semicolons, trims each name and drops empty ones, so "a; b;" gives "a" and
// "b". The last piece sets start past the end of the text, which ends the loop.
std::vector<AnsiString> SplitNames(const AnsiString& names) {
  std::vector<AnsiString> out;
  const std::string& s = names.str();
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(';', start);
    if (end == std::string::npos) end = s.size();
    AnsiString name = AnsiString(s.substr(start, end - start)).Trim();
    if (!name.IsEmpty()) out.push_back(name);
    start = end + 1;
  }
  return out;
}

// A partial match needs a text key and a value that is not null: the key must equal the value's
// first characters, so "Ro" finds "Rome". Any other pair is compared whole by Equals, where only
// the case option counts.
bool Matches(const Variant& value, const Variant& key, TLocateOptions options) {
  bool caseless = options.Contains(loCaseInsensitive);
  if (options.Contains(loPartialKey) && key.Type() == varString && !value.IsNull()) {
    AnsiString v = value.AsString(), k = key.AsString();
    if (caseless) {
      v = v.UpperCase();
      k = k.UpperCase();
    }
    return v.SubString(1, k.Length()) == k;
  }
  return value.Equals(key, caseless);
}

}  // namespace

// ---- a field joins a dataset ----

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataset_) return;
  if (dataSet && dataSet->Active()) throw EDatabaseError("Cannot add a field to an open dataset");
  if (dataset_) {
    if (dataset_->Active()) throw EDatabaseError("Cannot remove a field from an open dataset");
    auto& list = dataset_->persistent_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // When the old dataset is also this field's lookup dataset the notification stays, since the
    // lookup link still has to hear of its end.
    if (dataset_ != lookup_dataset_) RemoveFreeNotification(dataset_);
  }
  dataset_ = dataSet;
  if (dataSet) {
    dataSet->persistent_.push_back(this);
    FreeNotification(dataSet);
  }
}

// ---- TDataSet: opening ----

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

// The clients are dropped first, so nothing the close does reaches a control. Fields are only
// detached here, never deleted.
TDataSet::~TDataSet() {
  Destroying();
  clients_.clear();
  if (Active()) {
    try {
      InternalClose();
    } catch (const std::exception&) {
      // Nothing to tell in a destructor; the provider has let go anyway.
    }
  }
  // A field may outlive the dataset: with the pointer cleared, its later SetDataSet does not touch
  // the lists of a dataset that is gone.
  for (TField* f : persistent_) {
    f->dataset_ = nullptr;
    f->index_ = -1;
  }
  persistent_.clear();
  fields_.clear();
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // Compared as components: a field that tells of its end is no field any more.
  auto same = [component](TField* f) { return static_cast<TComponent*>(f) == component; };
  persistent_.erase(std::remove_if(persistent_.begin(), persistent_.end(), same), persistent_.end());
  auto it = std::find_if(fields_.begin(), fields_.end(), same);
  if (it != fields_.end()) {
    fields_.erase(it);
    // Each index_ must equal the field's place in fields_, so the fields after the gap are
    // numbered again before the controls hear of the new layout.
    for (int i = 0; i < FieldCount(); ++i) fields_[i]->index_ = i;
    DataEvent(deLayoutChange);
  }
}

// Opening reads the rows first, then binds the fields, then sets cursor and state, and only then
// tells the controls. Closing goes the other way and cancels an unposted edit instead of posting
// it.
void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    if (BeforeOpen) BeforeOpen(this);
    rows_.clear();
    // placings_ goes up wherever whole rows are inserted, removed or replaced as a set. Post
    // rewriting a row in place and AddRow appending one do not count.
    ++placings_;
    try {
      InternalOpen();
      CreateFields();
    } catch (...) {
      // A failed open leaves neither rows nor bound fields behind, and the state was not yet
      // changed, so no control ever sees it half open.
      rows_.clear();
      DestroyFields();
      try {
        InternalClose();
      } catch (const std::exception&) {
        // The first failure is the one to report.
      }
      throw;
    }
    cursor_ = rows_.empty() ? -1 : 0;
    read_index_ = -1;
    bof_ = true;
    eof_ = rows_.empty();
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    if (AfterOpen) AfterOpen(this);
    return;
  }
  if (BeforeClose) BeforeClose(this);
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  InternalClose();
  rows_.clear();
  ++placings_;
  buffer_.clear();
  cursor_ = -1;
  read_index_ = -1;
  bof_ = eof_ = true;
  SetState(dsInactive);
  // The controls are told while the fields still exist; the default ones are deleted just below,
  // and a control still holding one would be left with a dead pointer.
  DataEvent(deDataSetChange);
  DestroyFields();
  if (AfterClose) AfterClose(this);
}

void TDataSet::CreateFields() {
  DestroyFields();
  // Each column gets the program's field of that name, or a new one.
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_.Items(i);
    TField* field = nullptr;
    // Names are compared without case, and the last program field of that name takes the column.
    // An earlier one of the same name stays unbound and raises "not found" in the second loop.
    for (TField* p : persistent_)
      if (p->FieldKind() == fkData && p->FieldName().UpperCase() == def.Name.UpperCase()) field = p;
    if (!field) {
      field = new TField(this);
      field->default_ = true;
      // Set directly, not through SetDataSet, so a default field never enters persistent_ and is
      // not mistaken for the program's own at the next opening.
      field->dataset_ = this;
      field->SetFieldName(def.Name);
      field->SetDataType(def.DataType);
      field->SetSize(def.Size);
      field->SetRequired(def.Required);
      field->SetReadOnly(def.ReadOnly);
    } else if (field->DataType() == ftUnknown) {
      field->SetDataType(def.DataType);
    }
    // field_no_ is the column plus one: the first column has 1 and reads values[0]. The 0 given to
    // lookups below becomes column -1, which means that no stored value exists.
    field->field_no_ = i + 1;
    fields_.push_back(field);
  }
  // Then the program's other fields (lookups), in the order made.
  for (TField* p : persistent_)
    if (std::find(fields_.begin(), fields_.end(), p) == fields_.end()) {
      if (p->FieldKind() == fkData) throw EDatabaseError("Field '" + p->FieldName() + "' not found");
      p->field_no_ = 0;
      fields_.push_back(p);
    }
  for (int i = 0; i < FieldCount(); ++i) fields_[i]->index_ = i;
}

void TDataSet::DestroyFields() {
  std::vector<TField*> old;
  // The list is emptied before any field is deleted, so a deletion that comes back through
  // Notification finds nothing in fields_ and raises no layout event in the middle of the loop.
  old.swap(fields_);
  for (TField* f : old) {
    f->index_ = -1;
    if (f->default_) delete f;
  }
}

// ---- fields ----

TField* TDataSet::FindField(const AnsiString& name) const {
  AnsiString n = name.UpperCase();
  for (TField* f : fields_)
    if (f->FieldName().UpperCase() == n) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(const AnsiString& name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError("Field '" + name + "' not found");
  return f;
}

void TDataSet::GetFieldNames(TStrings* list) const {
  if (!list) return;
  list->BeginUpdate();
  list->Clear();
  for (TField* f : fields_) list->Add(f->FieldName());
  list->EndUpdate();
}

// Keeps the order of the names and throws on an unknown one, so callers can pair the result with
// key values by position.
std::vector<TField*> TDataSet::FieldList(const AnsiString& names) const {
  std::vector<TField*> out;
  for (const AnsiString& n : SplitNames(names)) out.push_back(FieldByName(n));
  return out;
}

// One name gives the plain value, several give an array in the order of the names. FindRow expects
// its key values in this same form.
Variant TDataSet::FieldValues(const AnsiString& names) const {
  std::vector<TField*> list = FieldList(names);
  if (list.size() == 1) return list[0]->Value();
  std::vector<Variant> values;
  for (TField* f : list) values.push_back(f->Value());
  return Variant::Array(std::move(values));
}

// A lookup field has no value of its own: it reads its key fields in this row and asks the other
// dataset for the matching result. Missing links, a closed dataset or no current row give Null,
// not an exception.
Variant TDataSet::FieldValue(const TField* field) const {
  if (!Active()) return Null;
  if (field->Lookup()) {
    TDataSet* other = field->LookupDataSet();
    if (!other || !other->Active() || field->KeyFields().IsEmpty()) return Null;
    Variant keys = FieldValues(field->KeyFields());
    return other->Lookup(field->LookupKeyFields(), keys, field->LookupResultField());
  }
  int column = field->FieldNo() - 1;
  int row = ReadIndex();
  if (column < 0 || row < 0) return Null;
  // Only the cursor's row shows the edit buffer. FindRow and Lookup read other rows through
  // read_index_, and those show what was last stored.
  const std::vector<Variant>& values =
      (state_ == dsEdit || state_ == dsInsert) && row == cursor_ ? buffer_ : rows_[row].values;
  return column < static_cast<int>(values.size()) ? values[column] : Null;
}

// Reads a row past the edit buffer, so values typed but not posted are not seen. The reference
// points into rows_ and holds only until the rows change.
const Variant& TDataSet::StoredValue(int row, const TField* field) const {
  const int column = field->FieldNo() - 1;
  if (!Active() || field->Lookup() || column < 0 || row < 0 || row >= RecordCount()) return Null;
  ++rows_read_;
  const std::vector<Variant>& values = rows_[row].values;
  return column < static_cast<int>(values.size()) ? values[column] : Null;
}

bool TDataSet::ChildKeys(const TField*, const TField*, long long, std::vector<long long>&) { return false; }

// Collects the keys of all records below key, without key itself. With key/link pairs 1/0, 2/1,
// 3/2 and 4/1, key 1 takes 2 and 4 first, then goes on from 4, then from 2, and returns 2, 4, 3.
std::vector<long long> TDataSet::LinkedKeys(const TField* keyField, const TField* linkField, long long key) {
  std::vector<long long> keys;
  if (!Active() || !keyField || !linkField) return keys;
  auto whole = [](const Variant& value, long long& out) {
    if (value.IsNull()) return false;
    try {
      out = value.AsInteger();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  // The records that hang under another, by the value they hang under:
  // read in one pass, so that the depth of the subtree costs no further pass.
  std::vector<std::pair<long long, int>> byLink;
  for (int r = 0; r < RecordCount(); ++r)
    if (long long link = 0; whole(StoredValue(r, linkField), link)) byLink.emplace_back(link, r);
  // Sorted by link and then by row, so the children of one parent lie side by side and a binary
  // search finds them.
  std::sort(byLink.begin(), byLink.end());
  // A loop in the data (a record under its own descendant) must not make
  // the walk go round: each row is taken once, key's own never.
  std::vector<bool> taken(rows_.size());
  std::vector<long long> pending{key};
  while (!pending.empty()) {
    const long long parent = pending.back();
    pending.pop_back();
    // Row numbers start at 0, so a search for the parent paired with -1 lands on its first child.
    for (auto at = std::lower_bound(byLink.begin(), byLink.end(), std::make_pair(parent, -1));
         at != byLink.end() && at->first == parent; ++at) {
      if (taken[at->second]) continue;
      taken[at->second] = true;
      long long child = 0;
      // A row whose key is null or not a whole number is left out, and its subtree cannot be
      // reached through it.
      if (!whole(StoredValue(at->second, keyField), child) || child == key) continue;
      keys.push_back(child);
      pending.push_back(child);
    }
  }
  return keys;
}

// Climbs from key to the top and returns the nearest parent first: with key/link pairs 3/2, 2/1
// and 1/0, key 3 gives 2, 1. A link that is 0, null or unreadable ends the climb.
std::vector<long long> TDataSet::AncestorKeys(const TField* keyField, const TField* linkField,
                                              long long key) {
  std::vector<long long> keys;
  if (!Active() || !keyField || !linkField) return keys;
  auto whole = [](const Variant& value, long long& out) {
    if (value.IsNull()) return false;
    try {
      out = value.AsInteger();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  // Where each record hangs, by its key (the first row of a key), read in
  // one pass: the depth of the chain costs no further pass.
  std::vector<std::pair<long long, long long>> linkOf;
  for (int r = 0; r < RecordCount(); ++r)
    if (long long k = 0, link = 0; whole(StoredValue(r, keyField), k))
      linkOf.emplace_back(k, whole(StoredValue(r, linkField), link) ? link : 0);
  // The sort must be stable: rows sharing a key keep their order, so lower_bound meets the first
  // of them.
  std::stable_sort(linkOf.begin(), linkOf.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Holding the start key from the beginning stops a loop in the data: with 3 under 2 and 2 under
  // 3, key 3 gives only 2.
  std::set<long long> seen{key};
  for (long long at = key;;) {
    const auto found = std::lower_bound(linkOf.begin(), linkOf.end(), at,
                                        [](const auto& entry, long long k) { return entry.first < k; });
    if (found == linkOf.end() || found->first != at || found->second == 0 ||
        !seen.insert(found->second).second)
      break;
    // A parent key is listed even when no record carries it; the next search then finds nothing
    // and the climb ends.
    at = found->second;
    keys.push_back(at);
  }
  return keys;
}

void TDataSet::SetFieldValue(TField* field, const Variant& value) {
  CheckEditing("modify");
  if (field->ReadOnly()) throw EDatabaseError("Field '" + field->FieldName() + "' cannot be modified");
  if (field->Lookup()) {
    // The keys of the row that shows this value become this row's keys.
    TDataSet* other = field->LookupDataSet();
    if (!other || !other->Active())
      throw EDatabaseError("Field '" + field->FieldName() + "' has no lookup dataset");
    std::vector<TField*> keys = FieldList(field->KeyFields());
    // The lookup is run backwards: the shown value is searched in the result field and the key
    // fields are read from that row. A value not found gives Null, which clears every key.
    Variant found =
        value.IsNull() ? Null : other->Lookup(field->LookupResultField(), value, field->LookupKeyFields());
    for (size_t i = 0; i < keys.size(); ++i)
      keys[i]->SetValue(keys.size() == 1 ? found : (found.IsNull() ? Null : found.Items().at(i)));
    if (field->OnChange) field->OnChange(field);
    return;
  }
  int column = field->FieldNo() - 1;
  if (column < 0 || column >= static_cast<int>(buffer_.size())) return;
  Variant old = buffer_[column];
  // The new value goes into the buffer before OnValidate runs, so the handler reads it through the
  // field. If the handler throws, the old value returns and the marks below are never set.
  buffer_[column] = field->Coerce(value);
  if (field->OnValidate) {
    try {
      field->OnValidate(field);
    } catch (...) {
      buffer_[column] = old;
      throw;
    }
  }
  // assigned_ tells the provider which columns were set; modified_ decides whether CheckBrowseMode
  // posts or cancels.
  assigned_[column] = true;
  modified_ = true;
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  if (field->OnChange) field->OnChange(field);
}

// ---- the cursor ----

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckEditing(const char* operation) const {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert)
    throw EDatabaseError(AnsiString("Dataset not in edit or insert mode (cannot ") + operation + ")");
}

// Goes back to reading at the cursor, and stays silent when the cursor has not moved.
void TDataSet::Scrolled(int oldCursor) {
  ++rows_read_;
  read_index_ = -1;
  if (cursor_ == oldCursor) return;
  DataEvent(deDataSetScroll);
  if (AfterScroll) AfterScroll(this);
}

// The index is clamped to the rows there are. With rows present bof_ and eof_ are left alone, so
// each caller sets them afterwards.
void TDataSet::MoveTo(int index) {
  CheckActive();
  CheckBrowseMode();
  // Read only after CheckBrowseMode, which may cancel an insert and so move the cursor.
  int old = cursor_;
  if (rows_.empty()) {
    bof_ = eof_ = true;
    return;
  }
  cursor_ = std::clamp(index, 0, RecordCount() - 1);
  Scrolled(old);
}

void TDataSet::First() {
  MoveTo(0);
  bof_ = true;
  eof_ = rows_.empty();
}

void TDataSet::Last() {
  MoveTo(RecordCount() - 1);
  eof_ = true;
  bof_ = rows_.empty();
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

// Returns the distance really moved. With 5 rows and the cursor at 3, a move by 4 aims at 7, stops
// at 4, sets eof_ and returns 1. Next on the last row stays there and sets eof_, which is what
// ends a reading loop.
int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  int old = cursor_;
  int target = cursor_ + distance;
  bof_ = eof_ = false;
  if (rows_.empty()) {
    bof_ = eof_ = true;
    return 0;
  }
  if (target >= RecordCount()) {
    target = RecordCount() - 1;
    eof_ = true;
  }
  if (target < 0) {
    target = 0;
    bof_ = true;
  }
  cursor_ = target;
  Scrolled(old);
  return cursor_ - old;
}

// Record numbers start at 1. Standing on the last row does not set eof_; only Last or a move past
// the end does, or having no rows.
void TDataSet::SetRecNo(int number) {
  MoveTo(number - 1);
  bof_ = cursor_ <= 0;
  eof_ = rows_.empty();
}

// Tries the rows from the first on and returns the first match, or -1. Reading through each
// field's Value lets lookup fields serve as keys. A single key takes values as it is; several need
// an array of the same length.
int TDataSet::FindRow(const std::vector<TField*>& keys, const Variant& values, TLocateOptions options) {
  if (keys.empty()) return -1;
  std::vector<Variant> wanted = keys.size() == 1 ? std::vector<Variant>{values} : values.Items();
  if (wanted.size() != keys.size())
    throw EDatabaseError("The number of key values differs from the key fields");
  int saved = read_index_;
  int found = -1;
  for (int r = 0; r < RecordCount() && found < 0; ++r) {
    ++rows_read_;
    read_index_ = r;
    bool all = true;
    for (size_t k = 0; k < keys.size() && all; ++k) all = Matches(keys[k]->Value(), wanted[k], options);
    if (all) found = r;
  }
  // Put back because the search may run inside another read of this dataset, which must go on at
  // its own row.
  read_index_ = saved;
  return found;
}

// Even when nothing is found and the cursor stays, an open edit has already been posted or
// cancelled by CheckBrowseMode.
bool TDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  int row = FindRow(FieldList(keyFields), keyValues, options);
  if (row < 0) return false;
  int old = cursor_;
  cursor_ = row;
  bof_ = eof_ = false;
  Scrolled(old);
  return true;
}

// Unlike Locate it neither moves the cursor nor ends an edit nor tells the controls: it points
// read_index_ at the row found, reads, and restores it on both ways out.
Variant TDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues,
                         const AnsiString& resultFields) {
  if (!Active()) return Null;
  int row = FindRow(FieldList(keyFields), keyValues, {});
  if (row < 0) return Null;
  int saved = read_index_;
  read_index_ = row;
  Variant result;
  try {
    result = FieldValues(resultFields);
  } catch (...) {
    read_index_ = saved;
    throw;
  }
  read_index_ = saved;
  return result;
}

// ---- editing ----

void TDataSet::SetState(TDataSetState state) {
  if (state == state_) return;
  state_ = state;
  DataEvent(deUpdateState);
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (rows_.empty()) {
    Insert();
    return;
  }
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  if (BeforeEdit) BeforeEdit(this);
  read_index_ = -1;
  // The edit works on a copy while the stored row stays as it was, so Cancel has only to drop the
  // buffer, and Post can still hand the old values to the provider.
  buffer_ = rows_[cursor_].values;
  assigned_.assign(buffer_.size(), false);
  modified_ = false;
  SetState(dsEdit);
  DataEvent(deRecordChange);
  if (AfterEdit) AfterEdit(this);
}

void TDataSet::Insert() { StartInsert(/*append=*/false); }

void TDataSet::Append() { StartInsert(/*append=*/true); }

void TDataSet::StartInsert(bool append) {
  CheckActive();
  CheckBrowseMode();
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  if (BeforeInsert) BeforeInsert(this);
  // The new row stands in the rows at once, so the controls show it.
  int at = append ? RecordCount() : std::max(cursor_, 0);
  // Kept so that Cancel can return to the row left behind; it is -1 when there were no rows.
  cursor_before_insert_ = cursor_;
  rows_.insert(rows_.begin() + at, TStoredRow(std::vector<Variant>(field_defs_.Count())));
  ++placings_;
  cursor_ = at;
  read_index_ = -1;
  buffer_.assign(field_defs_.Count(), Null);
  assigned_.assign(buffer_.size(), false);
  modified_ = false;
  bof_ = false;
  eof_ = append;
  // Set without SetState, so that OnNewRecord can already fill in fields while the state and row
  // events wait until it is done. Values it sets count as modifications.
  state_ = dsInsert;
  if (OnNewRecord) OnNewRecord(this);
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
  if (AfterInsert) AfterInsert(this);
}

void TDataSet::UpdateRecord() {
  CheckEditing("update the record");
  DataEvent(deUpdateRecord);
}

// Nothing is stored until the provider has accepted the values: an exception from the checks,
// BeforePost or InternalPost leaves the state and the buffer as they were, and the user can
// correct and post again.
void TDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  UpdateRecord();
  // Checked before BeforePost runs, so a required value must be present by then. An auto-increment
  // field may be empty, since the database gives its number.
  for (TField* f : fields_)
    if (f->Required() && !f->Lookup() && f->IsNull() && f->DataType() != ftAutoInc)
      throw EDatabaseError("Field '" + f->DisplayLabel() + "' must have a value");
  if (BeforePost) BeforePost(this);
  // The provider writes a copy: a failure leaves the user's values as typed.
  std::vector<Variant> values = buffer_;
  if (state_ == dsInsert)
    InternalPost(/*old=*/nullptr, values, assigned_);
  else
    InternalPost(&rows_[cursor_].values, values, assigned_);
  // InternalPost takes the values by reference, so whatever the provider changed in them is what
  // the row keeps.
  rows_[cursor_].values = std::move(values);
  buffer_.clear();
  modified_ = false;
  state_ = dsBrowse;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
  if (AfterPost) AfterPost(this);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  if (BeforeCancel) BeforeCancel(this);
  if (state_ == dsInsert) {
    rows_.erase(rows_.begin() + cursor_);
    ++placings_;
    // The cursor's old place is valid again once the new row is gone; the clamp covers a start at
    // -1.
    cursor_ = rows_.empty() ? -1 : std::clamp(cursor_before_insert_, 0, RecordCount() - 1);
    eof_ = rows_.empty();
  }
  buffer_.clear();
  modified_ = false;
  read_index_ = -1;
  state_ = dsBrowse;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
  if (AfterCancel) AfterCancel(this);
}

// A row still being inserted was never given to the provider, so deleting it is only a Cancel.
void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (rows_.empty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  if (state_ == dsEdit) Cancel();
  if (BeforeDelete) BeforeDelete(this);
  // The provider goes first: if it throws, the row is still in place.
  InternalDelete(rows_[cursor_].values);
  rows_.erase(rows_.begin() + cursor_);
  ++placings_;
  // The cursor then stands on the following row, or on the new last one: deleting row 2 of 0 to 2
  // leaves it at 1, and deleting the only row leaves -1.
  if (cursor_ >= RecordCount()) cursor_ = RecordCount() - 1;
  read_index_ = -1;
  eof_ = rows_.empty();
  bof_ = rows_.empty();
  DataEvent(deDataSetChange);
  if (AfterDelete) AfterDelete(this);
}

// Row numbers start at 0, may come unsorted or repeated, and count the rows as they stand after an
// open insert is cancelled. BeforeDelete and AfterDelete run once for the whole set.
void TDataSet::DeleteRows(std::vector<int> rows) {
  CheckActive();
  if (state_ == dsInsert || state_ == dsEdit) Cancel();
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return;
  // After sorting, the two ends bound the rest, so one bad number refuses the set before anything
  // is deleted.
  if (rows.front() < 0 || rows.back() >= RecordCount()) throw EDatabaseError("Record not found");
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  if (BeforeDelete) BeforeDelete(this);
  std::vector<const std::vector<Variant>*> gone;
  gone.reserve(rows.size());
  // These point into rows_, which must not change until InternalDeleteRows returns.
  for (int r : rows) gone.push_back(&rows_[r].values);
  InternalDeleteRows(gone);
  ++placings_;
  if (rows.size() == 1) {
    // One row: erased, which moves only the rows on its nearer side.
    rows_.erase(rows_.begin() + rows.front());
    if (cursor_ > rows.front() || cursor_ >= RecordCount()) --cursor_;
  } else {
    // One pass keeps the rows left, in order: erasing each would move the
    // rest of the table once per row.
    std::vector<bool> drop(rows_.size());
    for (int r : rows) drop[r] = true;
    int kept = 0, cursor = -1;
    for (int r = 0; r < RecordCount(); ++r) {
      if (drop[r]) continue;
      // The cursor goes to the first kept row at or after its old place. With rows 0 to 4, 1 and 3
      // dropped and the cursor at 3, old row 4 becomes row 2 and the cursor goes there.
      if (cursor < 0 && r >= cursor_) cursor = kept;
      if (kept != r) rows_[kept] = std::move(rows_[r]);
      ++kept;
    }
    rows_.resize(kept);
    // With no kept row from the cursor on, it takes the last one kept, or -1 when all are gone.
    cursor_ = cursor >= 0 ? cursor : kept - 1;
  }
  read_index_ = -1;
  eof_ = rows_.empty();
  bof_ = rows_.empty();
  DataEvent(deDataSetChange);
  if (AfterDelete) AfterDelete(this);
}

void TDataSet::CheckBrowseMode() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  // The controls must write their text before modified_ is tested, since that writing may be the
  // only change. An insert nobody filled in is cancelled and its row disappears.
  UpdateRecord();
  if (modified_)
    Post();
  else
    Cancel();
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  // The cursor is restored by position, not by key: if rows were added or removed before it, it
  // stands on another record.
  int row = cursor_;
  // The rows are read anew beside the old ones: a read that fails (a table
  // dropped, a database busy past its timeout) leaves the old rows, the
  // cursor on them and the controls as they were.
  decltype(rows_) old;
  old.swap(rows_);
  ++placings_;
  try {
    InternalRefresh();
  } catch (...) {
    rows_.swap(old);
    read_index_ = -1;
    throw;
  }
  cursor_ = rows_.empty() ? -1 : std::clamp(row, 0, RecordCount() - 1);
  read_index_ = -1;
  eof_ = bof_ = rows_.empty();
  DataEvent(deDataSetChange);
}

// By default posting and deleting reach no storage and succeed, so the change lives only in rows_.
void TDataSet::InternalPost(const std::vector<Variant>*, std::vector<Variant>&, const std::vector<bool>&) {}

void TDataSet::InternalDelete(const std::vector<Variant>&) {}

void TDataSet::InternalDeleteRows(const std::vector<const std::vector<Variant>*>& rows) {
  for (const auto* row : rows) InternalDelete(*row);
}

// Fits the values to the columns, cutting extra ones and filling missing ones. Cursor and flags
// are not touched; SetActive and Refresh set them once the reading is over.
void TDataSet::AddRow(std::vector<Variant> values) {
  values.resize(field_defs_.Count());
  rows_.emplace_back(std::move(values));
  ++rows_read_;
}

// ---- telling the controls ----

void TDataSet::AddClient(TDataSetClient* client) {
  if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end())
    clients_.push_back(client);
}

void TDataSet::RemoveClient(TDataSetClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (disable_count_ > 0) {
    // State changes still reach the sources' own state events; the rest
    // waits for EnableControls.
    if (event != deUpdateState) {
      // Held events are not queued: however many there were, EnableControls sends one
      // deDataSetChange. A deUpdateRecord is held too, so a Post meanwhile takes the buffer as it
      // is.
      changed_while_disabled_ = true;
      return;
    }
  }
  // A client may add or remove clients while it handles the event, so the loop runs over a copy
  // and skips those no longer in the real list.
  std::vector<TDataSetClient*> clients = clients_;
  for (TDataSetClient* c : clients)
    if (std::find(clients_.begin(), clients_.end(), c) != clients_.end()) c->DataEvent(event, info);
}

void TDataSet::EnableControls() {
  // Calls nest, and only the one that brings the count to 0 wakes the controls. A call too many
  // does nothing.
  if (disable_count_ == 0 || --disable_count_ > 0) return;
  read_index_ = -1;
  if (changed_while_disabled_) {
    changed_while_disabled_ = false;
    DataEvent(deDataSetChange);
  }
}

}  // namespace vcl
