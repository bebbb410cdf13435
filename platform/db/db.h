// Datasets and the links of data-aware controls.
//
// A TDataSet holds the rows of a query in memory with a cursor on one of
// them, and edits one row at a time: Edit or Insert/Append copy the row into
// an edit buffer, the fields write into it, Post hands it to the provider
// (which writes it to the database) and Cancel drops it. A plain TDataSet is
// a table in memory whose provider keeps nothing; TSQLiteQuery
// (sqlite_query.h) reads and writes a SQLite database.
//
// A TField is one column as controls see it: its value in the row the
// dataset reads, converted to and from text by the user's separators and
// patterns. Data fields read their column; lookup fields show the value that
// their key fields find in another dataset.
//
// Controls reach a dataset through a TDataSource and a TDataLink: the
// dataset tells its data sources of every change (DataEvent), the sources
// tell their links, and each link keeps a window of BufferCount rows around
// the cursor (a grid shows that window).
//
// Failures raise EDatabaseError with the reason. GUI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/variant.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

class EDatabaseError : public Exception {
  using Exception::Exception;
};

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftLargeint,
  ftTimeStamp,
  ftFMTBcd
};
enum TFieldKind { fkData, fkLookup };
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode
};
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = Set<TLocateOption>;

class TDataSet;
class TField;
using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;

// The description of one column of a dataset's rows.
struct TFieldDef {
  AnsiString Name;
  TFieldType DataType = ftUnknown;
  // Characters of a text column, 0 when unlimited.
  int Size = 0;
  bool Required = false;
  // The column cannot be written (an expression, another table's column).
  bool ReadOnly = false;
};

class TFieldDefs {
 public:
  int Count() const { return static_cast<int>(defs_.size()); }
  const TFieldDef& Items(int index) const { return defs_.at(index); }
  TFieldDef& Items(int index) { return defs_.at(index); }
  void Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
  void Add(const TFieldDef& def) { defs_.push_back(def); }
  void Clear() { defs_.clear(); }
  // Letter case ignored; -1 when absent.
  int IndexOf(const AnsiString& name) const;

 private:
  std::vector<TFieldDef> defs_;
};

// One field of a dataset. Fields that a dataset makes when it opens (one
// per column) belong to it and go when it closes; a field made by the
// program and given a dataset (SetDataSet, before it opens) stays, and is
// how a lookup field is added.
class TField : public TComponent {
 public:
  explicit TField(TComponent* owner);
  ~TField() override;

  TDataSet* DataSet() const { return dataset_; }
  // Joins the fields of dataSet (a closed one), leaving any other.
  void SetDataSet(TDataSet* dataSet);
  const AnsiString& FieldName() const { return field_name_; }
  void SetFieldName(const AnsiString& name) { field_name_ = name; }
  // The caption controls show; the field name unless set.
  AnsiString DisplayLabel() const { return display_label_.IsEmpty() ? field_name_ : display_label_; }
  void SetDisplayLabel(const AnsiString& label) { display_label_ = label; }
  AnsiString DisplayName() const { return DisplayLabel(); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  TFieldKind FieldKind() const { return kind_; }
  void SetFieldKind(TFieldKind kind) { kind_ = kind; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  // 1-based column of the rows a data field shows; 0 for a lookup field.
  int FieldNo() const { return field_no_; }
  // Position among the dataset's fields, -1 outside one.
  int Index() const { return index_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  // Post refuses a row where this field is null.
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  // Characters a control shows of it; by type unless set.
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { display_width_ = width; }
  // Right for numbers, left otherwise, unless set.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment a) {
    alignment_ = a;
    alignment_set_ = true;
  }

  // A lookup field shows LookupResultField of the LookupDataSet row whose
  // LookupKeyFields equal this row's KeyFields (names separated by ';');
  // setting its value sets the key fields to that row's keys.
  bool Lookup() const { return kind_ == fkLookup; }
  const AnsiString& KeyFields() const { return key_fields_; }
  void SetKeyFields(const AnsiString& names) { key_fields_ = names; }
  TDataSet* LookupDataSet() const { return lookup_dataset_; }
  void SetLookupDataSet(TDataSet* dataSet);
  const AnsiString& LookupKeyFields() const { return lookup_key_fields_; }
  void SetLookupKeyFields(const AnsiString& names) { lookup_key_fields_ = names; }
  const AnsiString& LookupResultField() const { return lookup_result_field_; }
  void SetLookupResultField(const AnsiString& name) { lookup_result_field_ = name; }

  // The value in the row the dataset reads. Setting needs the dataset in
  // edit or insert state and converts the value to the field's type
  // (EConvertError for a text that is no such value, EDatabaseError for a
  // number outside a small or word field's range).
  Variant Value() const;
  void SetValue(const Variant& value);
  Variant AsVariant() const { return Value(); }
  AnsiString AsString() const;
  void SetAsString(const AnsiString& text);
  int AsInteger() const;
  void SetAsInteger(int value) { SetValue(value); }
  long long AsLargeInt() const;
  void SetAsLargeInt(long long value) { SetValue(value); }
  double AsFloat() const;
  void SetAsFloat(double value) { SetValue(value); }
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value) { SetValue(value); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value) { SetValue(Variant::Date(value)); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetValue(value); }
  // The text to edit (numbers without thousands separators); setting it
  // reads a text in the same form, the empty text giving null.
  AnsiString Text() const;
  void SetText(const AnsiString& text) { SetAsString(text); }
  // The text to show: numbers of money with two decimals and thousands
  // separators, dates by ShortDateFormat, "(BLOB)" for binary data.
  AnsiString DisplayText() const;
  bool IsNull() const { return Value().IsNull(); }
  void Clear() { SetValue(Null); }
  bool IsBlob() const { return data_type_ == ftBlob || data_type_ == ftMemo; }
  // Not read-only, and the dataset can change its rows.
  bool CanModify() const;
  bool IsNumeric() const;

  // Called after the value changed.
  TFieldNotifyEvent OnChange;
  // Called with the new value set, before the change is announced; may raise
  // to refuse it.
  TFieldNotifyEvent OnValidate;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  // Converts a value to the field's type; EConvertError when it cannot.
  Variant Coerce(const Variant& value) const;

  TDataSet* dataset_ = nullptr;
  AnsiString field_name_;
  AnsiString display_label_;
  TFieldType data_type_ = ftUnknown;
  TFieldKind kind_ = fkData;
  int size_ = 0;
  int field_no_ = 0;
  int index_ = -1;
  bool read_only_ = false;
  bool required_ = false;
  bool visible_ = true;
  int display_width_ = 0;
  TAlignment alignment_ = taLeftJustify;
  bool alignment_set_ = false;
  AnsiString key_fields_;
  TDataSet* lookup_dataset_ = nullptr;
  AnsiString lookup_key_fields_;
  AnsiString lookup_result_field_;
  // Made by the dataset when it opened, not by the program.
  bool default_ = false;
};

// What a dataset tells of its changes; TDataSource is one.
class TDataSetClient {
 public:
  virtual void DataEvent(TDataEvent event, intptr_t info) = 0;

 protected:
  ~TDataSetClient() = default;
};

// One row's values as a dataset keeps them. Its moves are counted: moving
// rows is what an insert or a delete among many costs (TDataSet::RowsMoved).
struct TStoredRow {
  TStoredRow() = default;
  explicit TStoredRow(std::vector<Variant> v) : values(std::move(v)) {}
  TStoredRow(const TStoredRow&) = default;
  TStoredRow& operator=(const TStoredRow&) = default;
  TStoredRow(TStoredRow&& other) noexcept : values(std::move(other.values)) { ++moves; }
  TStoredRow& operator=(TStoredRow&& other) noexcept {
    values = std::move(other.values);
    ++moves;
    return *this;
  }
  ~TStoredRow() = default;

  std::vector<Variant> values;
  // Every move of a row by any dataset on this thread.
  static inline thread_local long long moves = 0;
};

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  // ---- opening ----
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  // Drops a pending edit and the rows.
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  // The columns: a provider fills them when it opens; a plain dataset keeps
  // what the program put there.
  TFieldDefs* FieldDefs() { return &field_defs_; }
  const TFieldDefs* FieldDefs() const { return &field_defs_; }

  // ---- fields ----
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(index); }
  // Letter case ignored; null when absent.
  TField* FindField(const AnsiString& name) const;
  // Raises EDatabaseError "Field 'name' not found" when absent.
  TField* FieldByName(const AnsiString& name) const;
  void GetFieldNames(TStrings* list) const;
  // The values of the named fields (';' between names): one value, or an
  // array of them.
  Variant FieldValues(const AnsiString& names) const;

  // ---- the cursor ----
  // Each posts a pending edit first (CheckBrowseMode).
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  // Eof: Next found no further row (or there is none); Bof: Prior found
  // none before (or First was called).
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return rows_.empty(); }
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  // 1-based number of the current row, 0 when empty.
  int RecNo() const { return cursor_ + 1; }
  void SetRecNo(int number);
  // Moves to the first row whose keyFields equal keyValues (an array for
  // several fields); false, and the cursor where it was, when none does.
  bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options = {});
  // resultFields of the first row whose keyFields equal keyValues, without
  // moving; null when none does.
  virtual Variant Lookup(const AnsiString& keyFields, const Variant& keyValues,
                         const AnsiString& resultFields);

  // ---- editing ----
  // Copies the current row into the edit buffer (an empty dataset inserts).
  void Edit();
  // A new row before the current one (Insert) or after the last (Append).
  void Insert();
  void Append();
  // Writes the edit buffer through the provider. On failure the state, the
  // values and the database stay as they were and EDatabaseError says why.
  void Post();
  void Cancel();
  void Delete();
  // Deletes the rows at these 0-based indexes together: the provider
  // removes all of them or none (one transaction where it has them), and
  // on failure the rows, the cursor and the database stay as they were.
  // The cursor stays on its row when that remains, else on the next one
  // left. BeforeDelete and AfterDelete run once, around the whole delete.
  void DeleteRows(std::vector<int> rows);
  // Posts a pending change (or cancels an untouched edit).
  void CheckBrowseMode();
  // Asks the links to write their pending values into the fields.
  void UpdateRecord();
  // A field of the edit buffer changed since Edit or Insert.
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return !read_only_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  // Reads the rows again, keeping the cursor on the same row number.
  void Refresh();

  // ---- controls ----
  // While disabled, the controls hear nothing; enabling tells them once.
  void DisableControls() { ++disable_count_; }
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, AfterScroll, OnNewRecord;

  // ---- for fields and links ----
  // The value of field in the row read now; the edit buffer when that is
  // the current row while editing. Lookup fields are looked up here.
  virtual Variant FieldValue(const TField* field) const;
  // The stored value of field in a row (0-based), by reference: for passes
  // over every row, where a copy per row is the cost. Null for a lookup
  // field or a row that is not there; a pending edit is not seen.
  const Variant& StoredValue(int row, const TField* field) const;
  virtual void SetFieldValue(TField* field, const Variant& value);
  // The whole-number values of keyField in the records that hang under key
  // through linkField, at any depth: those whose linkField holds key, those
  // whose linkField holds one of theirs, and so on. Each record comes once
  // (a loop in the data ends the walk), key's own record never; a value that
  // is not a whole number hangs under nothing. The plain dataset finds them
  // in one pass over its rows; TSQLiteQuery asks its database, which follows
  // an index on the link's column where the table has one, so that finding
  // the few records under an item costs nothing like a pass over a million.
  // A pending edit is not seen.
  virtual std::vector<long long> LinkedKeys(const TField* keyField, const TField* linkField, long long key);
  // The whole-number values of linkField up from the record keyed key: the
  // record it hangs under, the one that hangs under, and so on to a record
  // that hangs under nothing (each once: a loop in the data ends the walk).
  // The plain dataset finds them in one pass over its rows; TSQLiteQuery
  // asks its database in one statement, which finds each record by its key.
  // The cursor stays where it is; a pending edit is not seen.
  virtual std::vector<long long> AncestorKeys(const TField* keyField, const TField* linkField, long long key);
  // The whole-number values of keyField in the records whose linkField
  // holds key (one level), asked of the dataset's database through an index
  // on the link's column where the table has one: false when the dataset
  // has no database to ask (the plain one), and the caller looks otherwise.
  virtual bool ChildKeys(const TField* keyField, const TField* linkField, long long key,
                         std::vector<long long>& keys);
  // How many rows the dataset has read for its callers since it was made:
  // each row its provider delivered, each row a cursor move, a search
  // (Locate, Lookup) or a pass (StoredValue, LinkedKeys) looked at, and for
  // TSQLiteQuery each row its database stepped through in a scan of a whole
  // table. The work an action cost, in a measure a test can hold to a
  // bound whatever the machine's speed.
  long long RowsRead() const { return rows_read_; }
  // How many times any dataset on this thread has moved a stored row from
  // one place to another: an added or deleted row moves the rows on its
  // nearer side.
  static long long RowsMoved() { return TStoredRow::moves; }
  // Counts what may have moved stored rows to other places: each reading of
  // them (open, close, refresh) and each row added or deleted. Where a caller
  // noted rows to be still holds while the count stays the same.
  long long RowPlacings() const { return placings_; }
  // 0-based current row, -1 when empty.
  int CurrentIndex() const { return cursor_; }
  // The row that fields read (a grid points it at each row it draws), -1
  // for the current row.
  void SetReadIndex(int index) { read_index_ = index; }
  int ReadIndex() const { return read_index_ >= 0 ? read_index_ : cursor_; }
  void AddClient(TDataSetClient* client);
  void RemoveClient(TDataSetClient* client);

 protected:
  // The provider: InternalOpen fills FieldDefs and the rows (AddRow);
  // InternalPost writes a row (old is null for a new one; assigned tells
  // the fields that were set) and may complete values the database gave
  // (keys); InternalDelete removes one. Each raises EDatabaseError and
  // leaves the database unchanged when it fails. The plain dataset keeps
  // its rows in memory only.
  virtual void InternalOpen() {}
  virtual void InternalClose() {}
  virtual void InternalPost(const std::vector<Variant>* old, std::vector<Variant>& values,
                            const std::vector<bool>& assigned);
  virtual void InternalDelete(const std::vector<Variant>& values);
  // Removes several rows as one change; by default one InternalDelete each.
  virtual void InternalDeleteRows(const std::vector<const std::vector<Variant>*>& rows);
  // Reads the rows again; the plain dataset keeps them.
  virtual void InternalRefresh() {}
  void ClearRows() { rows_.clear(); }
  void CountRowsRead(long long rows) const { rows_read_ += rows; }
  void AddRow(std::vector<Variant> values);
  void DataEvent(TDataEvent event, intptr_t info = 0);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TField;
  void CheckActive() const;
  void CheckEditing(const char* operation) const;
  void StartInsert(bool append);
  void CreateFields();
  void DestroyFields();
  void MoveTo(int index);
  void Scrolled(int oldCursor);
  void SetState(TDataSetState state);
  // The indexes of named fields, raising when one is missing.
  std::vector<TField*> FieldList(const AnsiString& names) const;
  int FindRow(const std::vector<TField*>& keys, const Variant& values, TLocateOptions options);

  TFieldDefs field_defs_;
  std::vector<TField*> fields_;
  // Fields the program made for this dataset, in the order made.
  std::vector<TField*> persistent_;
  // A deque, not a vector: a row added or deleted moves only the rows on
  // its nearer side, so an edit near either end of a million rows costs
  // what it costs in a thousand (a vector moved every row after it).
  std::deque<TStoredRow> rows_;
  std::vector<Variant> buffer_;
  std::vector<bool> assigned_;
  TDataSetState state_ = dsInactive;
  int cursor_ = -1;
  int read_index_ = -1;
  // The row before an insert, for Cancel.
  int cursor_before_insert_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool read_only_ = false;
  int disable_count_ = 0;
  bool changed_while_disabled_ = false;
  std::vector<TDataSetClient*> clients_;
  mutable long long rows_read_ = 0;
  long long placings_ = 0;
};

class TDataLink;

// Puts a dataset's read index back however a walk over its rows ends (an
// exception included): the fields then read the cursor's row again, never
// the row the walk stopped on.
class TReadIndexGuard {
 public:
  explicit TReadIndexGuard(TDataSet& dataSet) : data_set_(dataSet) {}
  ~TReadIndexGuard() { data_set_.SetReadIndex(-1); }
  TReadIndexGuard(const TReadIndexGuard&) = delete;
  TReadIndexGuard& operator=(const TReadIndexGuard&) = delete;

 private:
  TDataSet& data_set_;
};

// Connects data links (controls) to a dataset.
class TDataSource : public TComponent, public TDataSetClient {
 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Controls may put the dataset into edit state by themselves.
  bool AutoEdit() const { return auto_edit_; }
  void SetAutoEdit(bool value) { auto_edit_ = value; }
  // The dataset's state; dsInactive without one or while disabled.
  TDataSetState State() const;
  // With AutoEdit, a browsing dataset goes into edit state.
  void Edit();

  std::function<void(TObject* sender, TField* field)> OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;

  void DataEvent(TDataEvent event, intptr_t info) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataLink;
  TDataSet* dataset_ = nullptr;
  bool enabled_ = true;
  bool auto_edit_ = true;
  TDataSetState last_state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

// A control's view of a data source: a window of BufferCount rows that
// follows the dataset's cursor, and notices of every change.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
  // The dataset is open and the source enabled.
  bool Active() const { return active_; }
  // The dataset is in edit or insert state (and the link not read-only).
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);

  int BufferCount() const { return buffer_count_; }
  void SetBufferCount(int count);
  // Rows of the window that exist (at most BufferCount).
  int RecordCount() const;
  // The absolute number (0-based) of the window's first row.
  int FirstRecord() const { return first_; }
  // The current row's place in the window.
  int ActiveRecord() const;
  // Points the dataset's fields at row index of the window (the current
  // row again when it is the active one).
  void SetActiveRecord(int index);

  // Puts the dataset into edit state through the source (AutoEdit);
  // returns Editing().
  bool Edit();
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  // The dataset is about to leave edit state: write pending values.
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The window moved by distance rows (positive: towards the end).
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  // field changed in the current row; null: the whole row.
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  // Keeps the cursor inside the window; returns how far the window moved.
  int AdjustWindow();

  TDataSource* source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool read_only_ = false;
  bool updating_ = false;
  int buffer_count_ = 1;
  int first_ = 0;
};

// The link of a control that shows one field.
class TFieldDataLink : public TDataLink {
 public:
  const AnsiString& FieldName() const { return field_name_; }
  void SetFieldName(const AnsiString& name);
  // The field of that name in the open dataset, or null.
  TField* Field() const { return field_; }
  // The field can be written through this link.
  bool CanModify() const;
  // The control holds a value not yet written into the field.
  bool Modified() const { return modified_; }
  void SetModified() { modified_ = true; }
  // Forgets the control's value: the field's is shown again.
  void Reset();

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;
  // The object passed as sender to the events (the control).
  TObject* Control = nullptr;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  AnsiString field_name_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

}  // namespace vcl
