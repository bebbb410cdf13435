// Field edits and lookup combo boxes: showing the current row's field, editing it through the data source.
#include "platform/db/dbctrls.h"

#include <algorithm>

namespace vcl {

namespace {

// Characters a field of numbers takes as typed; every character for others.
bool IsValidChar(const TField* field, char c) {
  // Control characters such as backspace or Escape pass for KeyPress to handle, and so does
  // everything when there is no field. The cast matters where char is signed: a byte above 127
  // would otherwise count as negative and pass as a control character.
  if (!field || static_cast<unsigned char>(c) < 32) return true;
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return (c >= '0' && c <= '9') || c == '+' || c == '-';
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == DecimalSeparator || c == 'e' || c == 'E';
    default: return true;
  }
}

}  // namespace

// ---- TDBEdit ----

TDBEdit::TDBEdit(TComponent* owner) : TCustomEdit(owner) {
  link_.Control = this;
  link_.OnDataChange = [this](TObject*) { DataChange(); };
  link_.OnEditingChange = [this](TObject*) { EditingChange(); };
  link_.OnActiveChange = [this](TObject*) { EditingChange(); };
  link_.OnUpdateData = [this](TObject*) { UpdateData(); };
  // Read-only until the dataset edits: the first key asks for that.
  SetReadOnly(true);
}

TDBEdit::~TDBEdit() {
  Destroying();
  // Detached here, while the control its handlers capture still exists.
  link_.SetDataSource(nullptr);
}

void TDBEdit::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  EditingChange();
  DataChange();
}

void TDBEdit::SetDataField(const AnsiString& name) {
  link_.SetFieldName(name);
  DataChange();
}

// Runs on dataset notices and also by direct call from the setters, DoEnter and DoExit. Without a
// field the edit goes empty.
void TDBEdit::DataChange() {
  TField* f = Field();
  AnsiString text;
  if (f) {
    // The size limits string fields; 0 means no limit for the other types.
    SetMaxLength(f->DataType() == ftString ? f->Size() : 0);
    SetAlignment(f->Alignment());
    // The plain text is for typing; a field that can't be changed keeps its formatted text even
    // with the focus.
    text = Focused() && link_.CanModify() ? f->Text() : f->DisplayText();
  }
  // While this is set, Change skips SetModified, so a value that is merely shown does not count as
  // typed. It must be cleared on an exception too, or later typing would go unnoticed.
  loading_ = true;
  try {
    SetText(text);
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
}

// Read-only follows the edit state, so a successful link_.Edit() in KeyDown or KeyPress unlocks
// the control before the key takes effect.
void TDBEdit::EditingChange() { SetReadOnly(!link_.Editing()); }

void TDBEdit::UpdateData() {
  if (TField* f = Field()) f->SetText(Text());
}

void TDBEdit::Change() {
  if (!loading_) link_.SetModified();
  TCustomEdit::Change();
}

void TDBEdit::KeyDown(Word& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  // Delete and Shift+Insert change the text without producing a character, so KeyPress would not
  // see them; edit state is asked for here instead.
  if (key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) link_.Edit();
}

void TDBEdit::KeyPress(char& key) {
  TCustomEdit::KeyPress(key);
  auto c = static_cast<unsigned char>(key);
  // Refused before link_.Edit(), so a letter typed into an integer field leaves the dataset
  // browsing.
  if (c >= 32 && !IsValidChar(Field(), key)) {
    key = 0;
    return;
  }
  // Besides printable characters, backspace (8), Ctrl+V (22) and Ctrl+X (24) change the text.
  // Ctrl+C (3) falls through and starts no edit.
  if (c >= 32 || c == 8 || c == 22 || c == 24) {
    link_.Edit();
  } else if (c == 27) {
    // Escape: the field's value again.
    link_.Reset();
    SelectAll();
    key = 0;
  }
}

void TDBEdit::DoEnter() {
  // The text to edit replaces the text to show.
  DataChange();
  TCustomEdit::DoEnter();
}

void TDBEdit::DoExit() {
  try {
    // Has UpdateData write the typed text into the field. If the field refuses it, the text stays
    // selected for correction and the exception skips the base DoExit.
    link_.UpdateRecord();
  } catch (...) {
    SelectAll();
    throw;
  }
  DataChange();
  TCustomEdit::DoExit();
}

// ---- TDBLookupComboBox ----

TDBLookupComboBox::TDBLookupComboBox(TComponent* owner) : TCustomComboBox(owner) {
  SetStyle(csDropDownList);
  data_link_.Control = this;
  data_link_.OnDataChange = [this](TObject*) { DataChange(); };
  data_link_.OnActiveChange = [this](TObject*) {
    ReloadList();
    DataChange();
  };
}

TDBLookupComboBox::~TDBLookupComboBox() {
  // Must come before the links let go: from here on ReloadList returns at once, so a notice from
  // the detaching does not rebuild the list.
  Destroying();
  list_link_.SetDataSource(nullptr);
  data_link_.SetDataSource(nullptr);
}

void TDBLookupComboBox::SetDataSource(TDataSource* source) {
  data_link_.SetDataSource(source);
  ReloadList();
  DataChange();
}

void TDBLookupComboBox::SetDataField(const AnsiString& name) {
  data_link_.SetFieldName(name);
  ReloadList();
  DataChange();
}

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  list_link_.SetDataSource(source);
  ReloadList();
}

void TDBLookupComboBox::SetKeyField(const AnsiString& name) {
  key_field_ = name;
  ReloadList();
}

void TDBLookupComboBox::SetListField(const AnsiString& name) {
  list_field_ = name;
  ReloadList();
}

TDataSet* TDBLookupComboBox::ListDataSet() const {
  // An explicit list source wins over the dataset of a lookup field.
  if (ListSource()) return ListSource()->DataSet();
  TField* f = Field();
  return f && f->Lookup() ? f->LookupDataSet() : nullptr;
}

void TDBLookupComboBox::ReloadList() {
  if (IsDestroying()) return;
  TDataSet* ds = ListDataSet();
  TField* f = Field();
  // The lookup field's own names fill in just for names left empty, and not at all once a
  // ListSource is set. With no list name either way, the key itself is shown.
  bool lookup = f && f->Lookup() && !ListSource();
  AnsiString keyName = key_field_.IsEmpty() && lookup ? f->LookupKeyFields() : key_field_;
  AnsiString listName = list_field_.IsEmpty() && lookup ? f->LookupResultField() : list_field_;
  if (listName.IsEmpty()) listName = keyName;
  // keys_ and Items() run in parallel: item i shows the row whose key is keys_[i]. Clear and fill
  // them together, since Select and SetKeyValue rely on it.
  keys_.clear();
  Items()->BeginUpdate();
  Items()->Clear();
  if (ds && ds->Active() && !keyName.IsEmpty()) {
    TField* shown = ds->FindField(listName);
    // Every row, read without moving the list's cursor.
    TReadIndexGuard back(*ds);
    try {
      for (int i = 0; i < ds->RecordCount() && shown; ++i) {
        ds->SetReadIndex(i);
        keys_.push_back(ds->FieldValues(keyName));
        Items()->Add(shown->DisplayText());
      }
    } catch (...) {
      Items()->EndUpdate();
      throw;
    }
  }
  Items()->EndUpdate();
  // Item positions may have changed, so the current key is looked up again.
  SetKeyValue(key_);
}

Variant TDBLookupComboBox::FieldKey() const {
  TField* f = Field();
  if (!f) return Null;
  return f->Lookup() ? f->DataSet()->FieldValues(f->KeyFields()) : f->Value();
}

void TDBLookupComboBox::DataChange() { SetKeyValue(FieldKey()); }

Variant TDBLookupComboBox::KeyValue() const { return key_; }

// Selects the first row with an equal key. A null or unknown key selects nothing, but key_ still
// keeps it, so a later ReloadList can find it.
void TDBLookupComboBox::SetKeyValue(const Variant& key) {
  key_ = key;
  int index = -1;
  if (!key.IsNull())
    for (size_t i = 0; i < keys_.size() && index < 0; ++i)
      if (keys_[i].Equals(key)) index = static_cast<int>(i);
  SetItemIndex(index);
}

bool TDBLookupComboBox::EditField() {
  TField* f = Field();
  if (!f || !data_link_.Edit()) return false;
  // A lookup field need not be modifiable itself, because Select writes to its key fields.
  return f->Lookup() || f->CanModify();
}

void TDBLookupComboBox::Select(int index) {
  if (index < 0 || index >= static_cast<int>(keys_.size()) || !EditField()) return;
  TField* f = Field();
  const Variant& key = keys_[index];
  if (f->Lookup()) {
    // The row's key goes into the fields the lookup reads.
    TDataSet* ds = f->DataSet();
    const std::string& names = f->KeyFields().str();
    size_t start = 0;
    int k = 0;
    // Splits the names at semicolons. For "A;B", start 0 gives "A", start 2 gives "B", and start 4
    // is past the size 3 and ends the loop. k counts the names that are not empty, so it matches
    // the parts of an array key.
    while (start <= names.size()) {
      size_t end = names.find(';', start);
      if (end == std::string::npos) end = names.size();
      AnsiString name = AnsiString(names.substr(start, end - start)).Trim();
      if (!name.IsEmpty()) {
        ds->FieldByName(name)->SetValue(key.Type() == varArray ? key.Items().at(k) : key);
        ++k;
      }
      start = end + 1;
    }
  } else {
    f->SetValue(key);
  }
  key_ = key;
  TCustomComboBox::Select(index);
}

void TDBLookupComboBox::DefaultKeyDown(Word& key, TShiftState shift) {
  // Picks up changed list rows before the key can act on them. An open list is left alone, so its
  // rows don't shift under the user.
  if (!DroppedDown()) ReloadList();
  TCustomComboBox::DefaultKeyDown(key, shift);
}

void TDBLookupComboBox::DefaultKeyPress(char& key) {
  if (!DroppedDown()) ReloadList();
  TCustomComboBox::DefaultKeyPress(key);
}

void TDBLookupComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!DroppedDown()) ReloadList();
  TCustomComboBox::MouseDown(button, shift, x, y);
}

}  // namespace vcl
