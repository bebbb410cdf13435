// TOrvanteDataSet: the query holder. It keeps one open query of an archive
// component for the data-aware controls: the statement, the query id the
// archive gave it, a local copy of the result's table description, its
// linked-field definitions and its master/detail binding. It keeps no values:
// every read and write is one call of the archive's query operations with
// that query id, so it works unchanged on a local archive and on the remote
// client.
//
// Rows are 0-based; -1 is the cursor before the first row, -2 past the last
// (also GetCurrentRow without an archive); -3 as a row argument means the
// current row. A negative array index means the field's current element. The
// query id is -1 while no query is open.
//
// Typed getters (other than text) and all typed setters reach another row by
// moving the archive's cursor there and back (the temporary-row protocol);
// the saved cursor is always put back, -1 and -2 included. Text getters read
// the row directly and never move the cursor.
//
// Controls reach it through a data source; it is invisible. Ownership: the
// archive, the master and the handlers are the caller's. GUI thread only.
#pragma once

#include <functional>

#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "QarnOrvante/record/table_info.h"
#include "controls/orvante_control.h"

class TOrvanteDataSet : public TOrvanteControl {
 public:
  using clsString = qarnbase::clsString;
  using clsStrings = qarnbase::clsStrings;
  using clsCStrings = qarnbase::clsCStrings;
  using clsCInts = qarnbase::clsCInts;
  using clsCurrency = qarnbase::clsCurrency;
  using clsDateTime = qarnbase::clsDateTime;
  using clsTableInfo = orvante::clsTableInfo;

  // How a find searches and whether it moves the cursor.
  enum dsFindOptions {
    dsFindFirst = 0,    // from the first row; cursor to the found row
    dsFindNext = 1,     // from the row after the current one; cursor moved
    dsLocateFirst = 2,  // from the first row; cursor left where it is
    dsLocateNext = 3,   // from the row after the current one; cursor left
  };

  using TBeforeDeleteEvent = std::function<void(vcl::TObject* sender, clsCInts& rows, bool& cancel)>;
  using TAfterSaveFieldEvent = std::function<void(vcl::TObject* sender, const clsString& fieldName)>;

  explicit TOrvanteDataSet(vcl::TComponent* owner);
  // The open query is not closed.
  ~TOrvanteDataSet() override;

  // ----- Binding and query -----
  TOrvanteArchive* GetOrvanteArchive() const { return archive_; }
  // Subscribes to the new archive (and leaves the old one); the query is
  // neither closed nor run again.
  void SetOrvanteArchive(TOrvanteArchive* archive);
  const clsString& GetSql() const { return sql_; }
  void SetSql(const clsString& sql);
  int GetSqlId() const { return sqlId_; }
  // Closes the query (the archive's result, or -1 without one); the query id
  // is -1 afterwards in every case.
  int SqlClose();
  // The archive's SqlAddVariables for the open query; 0 otherwise.
  int AddVariables(const clsString& text);
  // Fills the local description from the archive; false without one.
  bool ReloadTableInfo();
  // Sends kind to this data set's subscribers (this data set as sender).
  void Refresh(enmNotifyMessage kind);
  // Runs the query again: closes the previous one, opens Sql, takes the
  // linked fields and the description, and with connect connects; with a
  // master source reloads from it instead. Announces NM_RELOAD when
  // connected afterwards.
  bool Reload(const bool connect) override;

  // ----- Cursor -----
  // The archive's cursor; -2 without an archive.
  int GetCurrentRow() const;
  // Moves the cursor with NM_CURSOR_WILL_CHANGE (old row) before and
  // NM_CURSOR_CHANGED (query id, new row) after, then OnCursorChanged.
  // Nothing when the cursor is on row already and the last move went there.
  void SetCurrentRow(int row);
  // Moves the archive's cursor without any notice: true for a negative row
  // (nothing moved), else whether the archive took it; false without an
  // archive.
  bool SetTemporaryRow(int row);
  // Move with notices and return the new row; -1 (First, Previous) or -2
  // (Next, Last) when disconnected.
  int First();
  int Previous();
  int Next();
  int Last();
  // True when disconnected.
  bool Bof() const;
  bool Eof() const;
  // -1 without an archive or on failure.
  int GetRowCount() const;
  int GetColCount() const;
  // The current row's object id; -1 without an archive.
  int GetRowIdObj() const;
  // Moves to the row holding the object id; the row, -1 when not found.
  int SelectRowByIdObj(unsigned id);
  // Moves away and back so that every bound editor saves its pending text.
  void PostChanges();

  // ----- Field description (local copy, no archive call) -----
  clsString GetFieldName(int column) const;
  int GetFieldColumn(const clsString& name) const;
  int GetFieldNames(clsStrings& names) const;
  clsString GetFieldTypes() const;
  // NUL for a column outside the description.
  char GetFieldTypeByColumn(int column) const;
  int GetMaxColumnWidth(int column) const;
  bool GetModified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  // ----- Typed field access: (column or name, row, array index) -----
  clsString GetTextFieldByColumn(int column, int row, int index) const;
  clsString GetTextFieldByName(const clsString& name, int row, int index) const;
  int GetIntFieldByColumn(int column, int row, int index);
  int GetIntFieldByName(const clsString& name, int row, int index);
  unsigned long long GetU64FieldByColumn(int column, int row, int index);
  unsigned long long GetU64FieldByName(const clsString& name, int row, int index);
  double GetDoubleFieldByColumn(int column, int row, int index);
  double GetDoubleFieldByName(const clsString& name, int row, int index);
  clsCurrency GetCurrFieldByColumn(int column, int row, int index);
  clsCurrency GetCurrFieldByName(const clsString& name, int row, int index);
  clsDateTime GetDateFieldByColumn(int column, int row, int index);
  clsDateTime GetDateFieldByName(const clsString& name, int row, int index);

  // Setters write only on a writable data set (not ReadOnly), an open query
  // and a field the query has; they then set Modified and call
  // OnAfterSaveField. A by-name setter on the current row (its saved row or
  // -3) tells the subscribers NM_DATA_CHANGED.
  void SetTextFieldByColumn(int column, const clsString& value, int row, int index);
  void SetTextFieldByName(const clsString& name, const clsString& value, int row, int index);
  // What a person typed, read by the format settings for the field's type
  // (ReadTypedText) and written; vcl::EConvertError, with nothing written,
  // when it does not read whole as such a value.
  void SetTypedTextByColumn(int column, const clsString& typed, int row, int index);
  void SetIntFieldByColumn(int column, int value, int row, int index);
  void SetIntFieldByName(const clsString& name, int value, int row, int index);
  void SetU64FieldByColumn(int column, unsigned long long value, int row, int index);
  void SetU64FieldByName(const clsString& name, unsigned long long value, int row, int index);
  void SetDoubleFieldByColumn(int column, double value, int row, int index);
  void SetDoubleFieldByName(const clsString& name, double value, int row, int index);
  void SetCurrFieldByColumn(int column, const clsCurrency& value, int row, int index);
  void SetCurrFieldByName(const clsString& name, const clsCurrency& value, int row, int index);
  void SetDateFieldByColumn(int column, const clsDateTime& value, int row, int index);
  void SetDateFieldByName(const clsString& name, const clsDateTime& value, int row, int index);

  // ----- Find: the row found, -2 when none, -1 without an archive -----
  int FindRowByIntColumn(int column, int value, dsFindOptions option);
  int FindRowByStrColumn(int column, const clsString& value, dsFindOptions option);
  int FindRowByIntName(const clsString& name, int value, dsFindOptions option);
  int FindRowByStrName(const clsString& name, const clsString& value, dsFindOptions option);
  int FindRowByColumns(const clsCInts& columns, const clsCInts& values, dsFindOptions option);
  // With dsFindFirst and dsFindNext the cursor goes to row (also -2).
  int ReturnFromFind(int row, dsFindOptions option);

  // ----- Rows -----
  // A new row, made current with makeCurrent (two announced moves: to -2,
  // then to the row). -1 when disconnected or read-only.
  int NewDataRow(bool makeCurrent, bool rowFlag);
  // Copies row (-3: the current one) into a new row and makes it current.
  int DuplicateRow(int row, bool reload, bool rowFlag);
  // A copy reloads the rows, and the cursor stays on the record it was on
  // (found by its object id).
  int CopyRow(int source, int destination);
  // OnBeforeDelete may cancel; the given row is deleted whatever the handler
  // did to its list. The archive takes deleted rows out of the open result
  // and keeps its cursor on its record (on a deleted one: the row that took
  // its place, or the last), so the query is not run again: the bound
  // controls are told to reload what they show of it.
  int DeleteRow(int row);
  // Deletes the rows the handler left in its copy of rows.
  int DeleteRows(const clsCInts& rows);
  bool GetDeleted(int row);
  // Renumbers orderField so that row from takes position to, then reloads.
  bool MoveRow(int from, int to, const clsString& orderField);

  // ----- Text exchange -----
  bool MergeFromTxt(const clsString& file, bool b1, bool b2, bool b3, bool b4);
  bool MergeFromList(const clsCStrings& lines, bool b1, bool b2, bool b3, bool b4);
  // Merges the clipboard's text, one row a line, header (when given) as the
  // first line. False when there was nothing to merge or on failure.
  bool MergeFromClipboard(bool b1, bool hasHeader, const clsString& header);
  bool SaveToList(clsStrings& lines, bool b1, int n, bool listedOnly, const clsCInts& rows,
                  bool header) const;
  bool SaveToTxt(const clsString& file, bool b1, int n, bool listedOnly, const clsCInts& rows,
                 bool header) const;
  // Writes every field of the current row; refused on a read-only data set.
  // Calls OnAfterSaveField with "*".
  void SetAllFieldValues(const clsCStrings& values);
  bool GetAllFieldValues(clsCStrings& values) const;

  // ----- Master/detail -----
  TOrvanteDataSet* GetMasterSource() const { return master_; }
  void SetMasterSource(TOrvanteDataSet* master);
  const clsString& GetMasterFields() const { return masterFields_; }
  void SetMasterFields(const clsString& fields) { masterFields_ = fields; }
  const clsString& GetMasterExtraWhere() const { return masterExtraWhere_; }
  void SetMasterExtraWhere(const clsString& text);
  // Runs the detail query again restricted by the master's current row.
  int ReloadFromMasterSources();
  void ClearMasterSources();
  int AddMasterSource(const orvante::clsMaster& master);
  int GetMasterDestFields(clsCInts& columns) const;

  // ----- Linked fields -----
  const clsString& GetLinkedFields() const { return linkedFields_; }
  // Taken only when different, with an archive, while connected.
  void SetLinkedFields(const clsString& text);
  int GetLinkedFields(clsStrings& list) const;
  clsString GetLinkedFieldValue(const clsString& field, const clsString& key) const;
  clsString GetLinkedFieldKey(const clsString& field, const clsString& value) const;
  int GetLinkedFieldValues(const clsString& field, clsStrings& values) const;
  int ReloadLinkedField(const clsString& field, int n);
  const clsString& GetLinkedFieldsExtra() const { return linkedFieldsExtra_; }
  void SetLinkedFieldsExtra(const clsString& text) { linkedFieldsExtra_ = text; }

  // ----- Table descriptions and columns -----
  bool GetTableInfo(clsTableInfo& info) const;
  bool SetTableInfo(const clsTableInfo& info);
  bool GetSourceTableInfo(clsTableInfo& info) const;
  bool SetSourceTableInfo(const clsTableInfo& info);
  int AddLocalField(const clsString& name, const char type, const clsString& text, bool flag);
  int ExchangeFields(int a, int b);
  int MoveField(int from, int to);
  int GetColWidth(int column) const;
  int SetColWidth(int column, int width);
  int GetRowHeight(int row) const;
  bool SetRowHeight(int row, int height);

  // ----- Array fields -----
  bool IsArray(int column) const;
  int SetFieldArrayIndex(int column, int index);
  int GetFieldArrayIndex(int column) const;
  int GetFieldArrayCount(int column, int row) const;

  // ----- Statement texts -----
  clsString GetQuery() const;
  clsString GetQueryWhere() const;

  bool GetOldChangeRowNotify() const { return oldChangeRowNotify_; }
  void SetOldChangeRowNotify(bool value) { oldChangeRowNotify_ = value; }

  vcl::TNotifyEvent OnCursorChanged;
  vcl::TNotifyEvent OnNewRecord;
  vcl::TNotifyEvent OnBeforeNewRecord;
  TBeforeDeleteEvent OnBeforeDelete;
  TAfterSaveFieldEvent OnAfterSaveField;

  // The archive's queries end with its connection: a disconnected or
  // destroyed archive makes this data set forget its query id, so that a
  // later archive session never sees it.
  bool NotifyMe(const clsNotifyMessage* message) override;

 protected:
  void DataChanged(const clsNotifyMessage* message) override;
  void CursorChanged(const clsNotifyMessage* message) override;
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  // Runs change, reloads, and puts the cursor back on its record (see
  // CopyRow). Returns change's result.
  int ChangeRowsKeepingCursor(const std::function<int()>& change);
  // Runs delete, an archive call that takes rows out of the open result,
  // with the bound editors saved before and the controls told after.
  int DeleteInPlace(const std::function<int()>& remove);
  bool HasArchive() const { return archive_ != nullptr; }
  // Connected and not ReadOnly.
  bool Writable() const { return GetConnected() && !GetReadOnly(); }
  // The move of SetCurrentRow; with announced the NM_CURSOR_WILL_CHANGE was
  // sent already by a caller that moved the archive's cursor itself.
  void MoveCursor(int row, bool announced);
  // Sends NM_CURSOR_WILL_CHANGE with the current row.
  void AnnounceMove();
  // Moves the cursor through move (an archive call that moves it and
  // returns the row), announcing the move before it happens.
  template <class Move>
  int AnnouncedMove(Move&& move);
  // Puts the archive's cursor back on saved, -1 and -2 included.
  void RestoreRow(int saved);
  // Whether the open query has the field (so that a write can land).
  bool HasField(const clsString& name) const;
  bool HasColumn(int column) const;
  // The temporary-row protocol of the typed getters.
  template <class T, class Read>
  T ReadAt(int row, T failed, Read&& read);
  // The protocol of the setters: by column and by name.
  template <class Write>
  void WriteByColumn(int column, int row, Write&& write);
  template <class Write>
  void WriteByName(const clsString& name, int row, Write&& write);
  int Find(dsFindOptions option, const std::function<int(bool startAfterCurrent, bool moveCursor)>& find);

  clsString sql_;
  bool modified_ = false;
  TOrvanteDataSet* master_ = nullptr;
  clsString masterFields_;
  clsString masterExtraWhere_;
  int lastRow_ = -1;
  // The object id of the record the cursor was on when a reload began;
  // -1 outside a reload.
  int keptRecord_ = -1;
  bool oldChangeRowNotify_ = false;
  clsString linkedFieldsExtra_;
  clsString linkedFields_;
  TOrvanteArchive* archive_ = nullptr;
  int sqlId_ = -1;
  clsTableInfo tableInfo_;
};
