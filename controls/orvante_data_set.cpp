// The query holder: binding to the archive, the query, the cursor, the
// typed field access and the master/detail binding.
#include "controls/orvante_data_set.h"

#include <cstring>
#include <exception>

#include "controls/typed_text.h"

using qarnbase::clsString;

namespace {

// Compares lengths first, so memcmp reads within both buffers, and bytes after an embedded NUL
// count too. "AB" and "ABC" already differ by length.
bool SameBytes(const clsString& a, const clsString& b) {
  return a.Length() == b.Length() && std::memcmp(a.c_str(), b.c_str(), a.Length()) == 0;
}

}  // namespace

TOrvanteDataSet::TOrvanteDataSet(vcl::TComponent* owner) : TOrvanteControl(owner) { SetVisible(false); }

TOrvanteDataSet::~TOrvanteDataSet() = default;

// ----- Binding and query -----

void TOrvanteDataSet::SetOrvanteArchive(TOrvanteArchive* archive) {
  // Does nothing when archive is the one already held. Otherwise the old hub drops this data set
  // before the new one takes it, so notices come from one archive at a time.
  Rebind(archive_, archive, "FOrvanteArchive");
}

// Reached when a linked component is destroyed, because Rebind asked for it with FreeNotification.
// The component may be half gone by now, so its address is compared and nothing is called on it.
void TOrvanteDataSet::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TOrvanteControl::Notification(component, operation);
  if (operation != vcl::opRemove) return;
  if (component == archive_) {
    archive_ = nullptr;
    // The id was issued by the archive that is going; kept, it would be handed to whichever
    // archive is set next.
    sqlId_ = -1;
  }
  // With the link gone, the next Reload runs the data set's own statement instead of the master
  // path.
  if (component == master_) master_ = nullptr;
}

// The id is dropped before the base class routes the message, because the handlers and the
// forwarded notice can lead subscribers to read from this data set, and they must not do so
// through an ended query. A null message passes the test untouched and is answered by the base.
bool TOrvanteDataSet::NotifyMe(const clsNotifyMessage* message) {
  if (message && archive_ && message->Sender == archive_ &&
      (message->Kind == NM_DISCONNECTED || message->Kind == NM_SENDER_GONE || message->Kind == NM_RELOAD)) {
    // The archive's queries ended with its session or with loading the file
    // again: the id names nothing now, and the query runs again (on
    // NM_RELOAD, while connected) under a new one.
    sqlId_ = -1;
    tableInfo_.Clear();
  }
  return TOrvanteControl::NotifyMe(message);
}

void TOrvanteDataSet::SetSql(const clsString& sql) {
  // Only stores the text. The open query goes on with the old statement until Reload or a master
  // reload runs sql_.
  if (!SameBytes(sql, sql_)) sql_ = sql;
}

int TOrvanteDataSet::SqlClose() {
  int result = -1;
  try {
    if (archive_ && sqlId_ >= 0) result = archive_->SqlClose(sqlId_);
  } catch (const std::exception&) {
    // Forgets the id before the exception leaves, so that no later call uses a query in an unknown
    // state; the caller still gets the error.
    sqlId_ = -1;
    throw;
  }
  sqlId_ = -1;
  return result;
}

// An exception from the archive is swallowed and gives 0, the same answer as when no query is
// open.
int TOrvanteDataSet::AddVariables(const clsString& text) {
  try {
    if (archive_ && sqlId_ >= 0) return archive_->SqlAddVariables(sqlId_, text);
  } catch (const std::exception&) {
  }
  return 0;
}

bool TOrvanteDataSet::ReloadTableInfo() {
  // Emptied first, so that a missing archive or a failed call leaves no columns of an earlier
  // query behind.
  tableInfo_.Clear();
  if (!archive_) return false;
  return archive_->SqlGetTableInfo(sqlId_, tableInfo_);
}

void TOrvanteDataSet::Refresh(enmNotifyMessage kind) {
  if (Notifier()) Notifier()->Notify(kind);
}

// Takes one of three ways: while being destroyed it only clears the description and makes no
// archive call; with a master it leaves the work to ReloadFromMasterSources; otherwise it
// disconnects, closes the old query, opens a new one, finds the former record again and connects
// if asked. Exceptions of the last way end here as false.
bool TOrvanteDataSet::Reload(const bool connect) {
  // Makes the next SetCurrentRow count as a move. If the cursor was on row 0 before and the new
  // query also starts there, SetCurrentRow(0) would otherwise send nothing and the controls would
  // keep showing the old record.
  lastRow_ = -1;
  bool result = false;
  if (IsDestroying()) {
    tableInfo_.Clear();
    result = false;
  } else if (master_) {
    tableInfo_.Clear();
    result = ReloadFromMasterSources() >= 0;
  } else {
    try {
      // The cursor goes back to the record it was on, in this run of the
      // query and in the one the connect below makes.
      const int keptBefore = keptRecord_;
      // Puts keptRecord_ back on every way out of the block, exceptions included. Say record 57 is
      // current: the outer run stores 57, the inner run started by SetConnected(true) finds itself
      // disconnected, so it keeps 57 and looks it up again, and the outer run finally restores -1.
      struct Restore {
        int& kept;
        int before;
        ~Restore() { kept = before; }
      } restore{keptRecord_, keptBefore};
      // Has to come before SetConnected(false), since the test needs the connected state. With the
      // cursor on -1 or -2 there is no record to remember and keptRecord_ stays as it was.
      if (GetConnected() && GetCurrentRow() >= 0) keptRecord_ = GetRowIdObj();
      // Bound editors hear of the disconnect while the query is still open
      // and its description known: what is being typed is written then, to
      // the record it was typed into.
      SetConnected(false);
      tableInfo_.Clear();
      if (archive_) {
        if (sqlId_ >= 0) archive_->SqlClose(sqlId_);
        // Cleared before the new query is asked for: if SqlQuery throws, the id of the closed
        // query must not remain.
        sqlId_ = -1;
        sqlId_ = archive_->SqlQuery(sql_, clsString());
        if (sqlId_ >= 0) {
          if (keptRecord_ > 0) {
            const int row = archive_->SqlFindRowByIdObj(sqlId_, static_cast<unsigned>(keptRecord_));
            // A record that is no longer in the result leaves the cursor where the new query put
            // it.
            if (row >= 0) archive_->SqlSetCurrentRow(sqlId_, row);
          }
          // Read before the merge, so linkedFields_ holds the definitions without those of
          // linkedFieldsExtra_, which go to the archive's query only.
          linkedFields_ = archive_->SqlGetLinkedFields(sqlId_);
          if (!linkedFieldsExtra_.IsEmpty()) archive_->SqlMergeLinkedFields(sqlId_, linkedFieldsExtra_);
          ReloadTableInfo();
          // Comes back into this method with false, and that inner run closes the query opened
          // above and opens another. An id read before this line is therefore stale after it. The
          // control is not yet connected during the inner run, so only the outer one sends
          // NM_RELOAD.
          if (connect) SetConnected(true);
          result = true;
        }
      }
    } catch (const std::exception&) {
      SetConnected(false);
      result = false;
    }
  }
  // Without a master, Reload(false) ends disconnected and sends nothing here; subscribers have
  // heard of the disconnect already.
  if (GetConnected()) Refresh(NM_RELOAD);
  return result;
}

// ----- Cursor -----

int TOrvanteDataSet::GetCurrentRow() const {
  if (!archive_) return -2;
  return archive_->SqlGetCurrentRow(sqlId_);
}

void TOrvanteDataSet::AnnounceMove() {
  if (!Notifier()) return;
  // Carries 0 where NM_CURSOR_CHANGED carries the query id, so a receiver can take the old row
  // from this message but no id.
  const clsNotifyMessage message(this, NM_CURSOR_WILL_CHANGE, 0, GetCurrentRow());
  Notifier()->Broadcast(&message);
}

// Sends the will-change notice, moves the archive's cursor, sends the changed notice and then
// calls OnCursorChanged. An exception from any of these steps ends the move silently, so a caller
// that needs the outcome has to ask GetCurrentRow.
void TOrvanteDataSet::MoveCursor(int row, bool announced) {
  try {
    if (!announced) {
      const int current = GetCurrentRow();
      // Both tests are needed. After a silent SetTemporaryRow(5) with lastRow_ at 3,
      // SetCurrentRow(5) finds the cursor on 5 already, yet the subscribers were last told 3, so
      // the notices still go out.
      if (current == lastRow_ && row == current) return;
    }
    lastRow_ = row;
    // Bound editors save now, while the cursor is still on the old row.
    if (!announced) AnnounceMove();
    if (archive_) {
      // Called directly because SetTemporaryRow ignores negative rows, while -1 and -2 are real
      // destinations here.
      archive_->SqlSetCurrentRow(sqlId_, row);
      SetTemporaryRow(row);
    }
    if (Notifier()) {
      // Reports the row the archive says it is on, which need not be the row asked for.
      const clsNotifyMessage message(this, NM_CURSOR_CHANGED, sqlId_, GetCurrentRow());
      Notifier()->Broadcast(&message);
    }
    if (OnCursorChanged) OnCursorChanged(this);
  } catch (const std::exception&) {
  }
}

void TOrvanteDataSet::SetCurrentRow(int row) { MoveCursor(row, /*announced=*/false); }

// The target row is known only after the archive has moved, so the move is made, undone, announced
// and made again. With the cursor on 4, Next gets 5, sets the cursor back to 4, sends the
// will-change notice for 4, and MoveCursor then goes to 5 with the changed notice.
template <class Move>
int TOrvanteDataSet::AnnouncedMove(Move&& move) {
  try {
    const int before = GetCurrentRow();
    const int row = move();
    const int after = GetCurrentRow();
    // Landing where the last notice left the cursor is no move: nothing is
    // sent, as for SetCurrentRow.
    if (after == lastRow_ && row == after) return after;
    // Bound editors save on the will-change notice, so it goes out while the
    // cursor is still on the old row.
    if (after != before && archive_) archive_->SqlSetCurrentRow(sqlId_, before);
    AnnounceMove();
    MoveCursor(row, /*announced=*/true);
  } catch (const std::exception&) {
  }
  // Asks the archive rather than returning the wanted row, so the answer also holds after a
  // swallowed exception.
  return GetCurrentRow();
}

bool TOrvanteDataSet::SetTemporaryRow(int row) {
  if (!archive_) return false;
  // Lets callers pass -3 for the current row. -1 and -2 have the same effect here: the cursor
  // stays and the read or write that follows works on the current row.
  if (row < 0) return true;
  try {
    return archive_->SqlSetCurrentRow(sqlId_, row) != -1;
  } catch (const std::exception&) {
    return false;
  }
}

void TOrvanteDataSet::RestoreRow(int saved) {
  if (!archive_) return;
  // A cursor before the first row or past the last is put back too: left
  // on the visited row, an editor's save would land in that row instead of
  // creating one.
  if (saved >= 0)
    SetTemporaryRow(saved);
  else if (saved == -1 || saved == -2)
    archive_->SqlSetCurrentRow(sqlId_, saved);
}

int TOrvanteDataSet::First() {
  if (!archive_ || !GetConnected()) return -1;
  return AnnouncedMove([this] { return archive_->SqlFirst(sqlId_); });
}

int TOrvanteDataSet::Previous() {
  if (!archive_ || !GetConnected()) return -1;
  return AnnouncedMove([this] { return archive_->SqlPrevious(sqlId_); });
}

int TOrvanteDataSet::Next() {
  if (!archive_ || !GetConnected()) return -2;
  return AnnouncedMove([this] { return archive_->SqlNext(sqlId_); });
}

int TOrvanteDataSet::Last() {
  if (!archive_ || !GetConnected()) return -2;
  return AnnouncedMove([this] { return archive_->SqlLast(sqlId_); });
}

// True without a connection, so a loop that runs until Bof or Eof ends at once.
bool TOrvanteDataSet::Bof() const { return archive_ && GetConnected() ? archive_->SqlBof(sqlId_) : true; }

bool TOrvanteDataSet::Eof() const { return archive_ && GetConnected() ? archive_->SqlEof(sqlId_) : true; }

int TOrvanteDataSet::GetRowCount() const {
  try {
    if (archive_) return archive_->SqlGetRowCount(sqlId_);
  } catch (const std::exception&) {
  }
  return -1;
}

int TOrvanteDataSet::GetColCount() const {
  try {
    return tableInfo_.GetColCount();
  } catch (const std::exception&) {
    return -1;
  }
}

int TOrvanteDataSet::GetRowIdObj() const {
  try {
    // The -3 names the current row. The cast makes room for -1 as the answer on failure.
    if (archive_) return static_cast<int>(archive_->SqlGetRowIdObj(sqlId_, -3));
  } catch (const std::exception&) {
  }
  return -1;
}

// When the id is not found the cursor does not stay: it moves to -1, before the first row, with
// the usual notices. A caller that wants to keep its place must remember the row itself.
int TOrvanteDataSet::SelectRowByIdObj(unsigned id) {
  int row = -1;
  try {
    if (archive_) row = archive_->SqlFindRowByIdObj(sqlId_, id);
  } catch (const std::exception&) {
    row = -1;
  }
  SetCurrentRow(row);
  return row;
}

// Uses the will-change notice as the signal to save. From row 6 the cursor goes to -1 and back to
// 6, so subscribers see two full moves and OnCursorChanged is called twice.
void TOrvanteDataSet::PostChanges() {
  try {
    const int saved = GetCurrentRow();
    SetCurrentRow(-1);
    SetCurrentRow(saved);
  } catch (const std::exception&) {
  }
}

// ----- Field description -----

clsString TOrvanteDataSet::GetFieldName(int column) const {
  if (column < 0 || column >= tableInfo_.GetColCount()) return clsString();
  return tableInfo_.GetFieldName(column);
}

int TOrvanteDataSet::GetFieldColumn(const clsString& name) const {
  try {
    return tableInfo_.GetFieldColumn(name);
  } catch (const std::exception&) {
    return -1;
  }
}

int TOrvanteDataSet::GetFieldNames(clsStrings& names) const {
  try {
    // Emptied before the split, so a result of -1 does not mean that names kept its former
    // contents.
    names.Clear(true);
    return names.SetDelimitedText(tableInfo_.GetFields(), ',', /*mode=*/1);
  } catch (const std::exception&) {
    return -1;
  }
}

clsString TOrvanteDataSet::GetFieldTypes() const {
  try {
    return tableInfo_.FieldTypes;
  } catch (const std::exception&) {
    return clsString();
  }
}

// FieldTypes has one character for each column, so the column number is the index: with three
// columns, 2 is the last and 3 gives NUL.
char TOrvanteDataSet::GetFieldTypeByColumn(int column) const {
  const clsString& types = tableInfo_.FieldTypes;
  if (column < 0 || column >= types.Length()) return '\0';
  return types[column];
}

int TOrvanteDataSet::GetMaxColumnWidth(int column) const {
  // Unlike the other methods of this group, this one asks the archive and needs the query id.
  return archive_ ? archive_->SqlGetMaxColumnWidth(sqlId_, column) : 0;
}

// ----- Typed field access -----

bool TOrvanteDataSet::HasColumn(int column) const {
  if (column < 0 || sqlId_ < 0 || !archive_) return false;
  // The local description answers first, which spares a call to the archive; the archive decides
  // only when the column is not described locally.
  return column < tableInfo_.GetColCount() || column < archive_->SqlGetColCount(sqlId_);
}

bool TOrvanteDataSet::HasField(const clsString& name) const {
  if (name.IsEmpty() || sqlId_ < 0 || !archive_) return false;
  // A table-qualified name is not in the local description; the archive knows.
  return tableInfo_.GetFieldColumn(name) >= 0 || archive_->SqlGetFieldColumn(sqlId_, name) >= 0;
}

// Saves the cursor, visits row, reads and goes back, all without notices, so bound controls do not
// react. With the cursor on 2 and row 7, the read runs on 7 and the cursor returns to 2. A row the
// archive refuses gives failed; an exception from the read itself reaches the caller.
template <class T, class Read>
T TOrvanteDataSet::ReadAt(int row, T failed, Read&& read) {
  if (!archive_) return failed;
  const int saved = GetCurrentRow();
  if (!SetTemporaryRow(row)) return failed;
  T value = failed;
  try {
    value = read();
  } catch (...) {
    // Catches everything, so the cursor goes back whatever was thrown; left on the visited row,
    // later edits would land in the wrong record.
    RestoreRow(saved);
    throw;
  }
  RestoreRow(saved);
  return value;
}

// Same visit as ReadAt, but for a write. It sends no NM_DATA_CHANGED, even for the current row;
// only the by-name setters do. A read-only data set or an unknown column makes it a silent no-op.
template <class Write>
void TOrvanteDataSet::WriteByColumn(int column, int row, Write&& write) {
  if (!archive_) return;
  const int saved = GetCurrentRow();
  if (!SetTemporaryRow(row)) return;
  try {
    if (!GetReadOnly() && HasColumn(column)) {
      write();
      modified_ = true;
      // Called while the cursor is still on the written row, so the handler can read that record
      // as the current one. modified_ is set by then, and neither happens when the write throws.
      if (OnAfterSaveField) OnAfterSaveField(this, archive_->SqlGetFieldName(sqlId_, column));
    }
  } catch (...) {
    RestoreRow(saved);
    throw;
  }
  RestoreRow(saved);
}

// Checks and writes as WriteByColumn does, but ends through finish, which either tells the
// subscribers or puts the cursor back.
template <class Write>
void TOrvanteDataSet::WriteByName(const clsString& name, int row, Write&& write) {
  if (!archive_) return;
  const int saved = GetCurrentRow();
  if (!SetTemporaryRow(row)) return;
  // A write into the current row (named as such or by its number) is
  // announced, so that other controls on the same data show it.
  auto finish = [&] {
    // With the cursor on 4, a write to row 4 or -3 is announced and needs no restoring, since the
    // cursor never left. A write to row 9 goes back to 4 without a notice.
    if (row == saved || row == -3)
      Refresh(NM_DATA_CHANGED);
    else
      RestoreRow(saved);
  };
  try {
    if (!GetReadOnly() && HasField(name)) {
      write();
      modified_ = true;
      if (OnAfterSaveField) OnAfterSaveField(this, name);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

clsString TOrvanteDataSet::GetTextFieldByColumn(int column, int row, int index) const {
  if (!archive_ || column < 0) return clsString();
  // The archive takes the row before the column, the reverse of this method's order; both are
  // ints, so a mix-up would compile.
  return archive_->SqlGetTextFieldByColumnRow(sqlId_, row, column, index);
}

clsString TOrvanteDataSet::GetTextFieldByName(const clsString& name, int row, int index) const {
  if (!archive_ || name.IsEmpty()) return clsString();
  return archive_->SqlGetTextFieldByNameRow(sqlId_, row, name, index);
}

int TOrvanteDataSet::GetIntFieldByColumn(int column, int row, int index) {
  // The archive call has no row argument and reads at the cursor, which ReadAt has moved to row by
  // the time this lambda runs.
  return ReadAt(row, 0, [&] { return archive_->SqlGetIntFieldByColumn(sqlId_, column, index); });
}

int TOrvanteDataSet::GetIntFieldByName(const clsString& name, int row, int index) {
  return ReadAt(row, 0, [&] { return archive_->SqlGetIntFieldByName(sqlId_, name, index); });
}

unsigned long long TOrvanteDataSet::GetU64FieldByColumn(int column, int row, int index) {
  // The suffix matters: ReadAt takes its type T from this argument, and a plain 0 would make it
  // int and cut large values.
  return ReadAt(row, 0ULL, [&] { return archive_->SqlGetU64FieldByColumn(sqlId_, column, index); });
}

unsigned long long TOrvanteDataSet::GetU64FieldByName(const clsString& name, int row, int index) {
  return ReadAt(row, 0ULL, [&] { return archive_->SqlGetU64FieldByName(sqlId_, name, index); });
}

double TOrvanteDataSet::GetDoubleFieldByColumn(int column, int row, int index) {
  return ReadAt(row, 0.0, [&] { return archive_->SqlGetDoubleFieldByColumn(sqlId_, column, index); });
}

double TOrvanteDataSet::GetDoubleFieldByName(const clsString& name, int row, int index) {
  return ReadAt(row, 0.0, [&] { return archive_->SqlGetDoubleFieldByName(sqlId_, name, index); });
}

qarnbase::clsCurrency TOrvanteDataSet::GetCurrFieldByColumn(int column, int row, int index) {
  return ReadAt(row, clsCurrency(0.0, 2),
                [&] { return archive_->SqlGetCurrFieldByColumn(sqlId_, column, index); });
}

qarnbase::clsCurrency TOrvanteDataSet::GetCurrFieldByName(const clsString& name, int row, int index) {
  return ReadAt(row, clsCurrency(0.0, 2),
                [&] { return archive_->SqlGetCurrFieldByName(sqlId_, name, index); });
}

qarnbase::clsDateTime TOrvanteDataSet::GetDateFieldByColumn(int column, int row, int index) {
  return ReadAt(row, clsDateTime(0.0),
                [&] { return archive_->SqlGetDateFieldByColumn(sqlId_, column, index); });
}

qarnbase::clsDateTime TOrvanteDataSet::GetDateFieldByName(const clsString& name, int row, int index) {
  return ReadAt(row, clsDateTime(), [&] { return archive_->SqlGetDateFieldByName(sqlId_, name, index); });
}

void TOrvanteDataSet::SetTextFieldByColumn(int column, const clsString& value, int row, int index) {
  // Capturing by reference is enough, here and in the setters below, because the write runs before
  // WriteByColumn or WriteByName returns.
  WriteByColumn(column, row, [&] { archive_->SqlSetTextFieldByColumn(sqlId_, column, value, index); });
}

void TOrvanteDataSet::SetTextFieldByName(const clsString& name, const clsString& value, int row, int index) {
  WriteByName(name, row, [&] { archive_->SqlSetTextFieldByName(sqlId_, name, value, index); });
}

void TOrvanteDataSet::SetTypedTextByColumn(int column, const clsString& typed, int row, int index) {
  // The text is converted before WriteByColumn is entered, so an EConvertError leaves the cursor
  // and modified_ as they were. The type comes from the local description, which must therefore
  // match the open query.
  SetTextFieldByColumn(column, ReadTypedText(GetFieldTypeByColumn(column), typed), row, index);
}

void TOrvanteDataSet::SetIntFieldByColumn(int column, int value, int row, int index) {
  WriteByColumn(column, row, [&] { archive_->SqlSetIntFieldByColumn(sqlId_, column, value, index); });
}

void TOrvanteDataSet::SetIntFieldByName(const clsString& name, int value, int row, int index) {
  WriteByName(name, row, [&] { archive_->SqlSetIntFieldByName(sqlId_, name, value, index); });
}

void TOrvanteDataSet::SetU64FieldByColumn(int column, unsigned long long value, int row, int index) {
  WriteByColumn(column, row, [&] { archive_->SqlSetU64FieldByColumn(sqlId_, column, value, index); });
}

void TOrvanteDataSet::SetU64FieldByName(const clsString& name, unsigned long long value, int row, int index) {
  WriteByName(name, row, [&] { archive_->SqlSetU64FieldByName(sqlId_, name, value, index); });
}

void TOrvanteDataSet::SetDoubleFieldByColumn(int column, double value, int row, int index) {
  WriteByColumn(column, row, [&] { archive_->SqlSetDoubleFieldByColumn(sqlId_, column, value, index); });
}

void TOrvanteDataSet::SetDoubleFieldByName(const clsString& name, double value, int row, int index) {
  WriteByName(name, row, [&] { archive_->SqlSetDoubleFieldByName(sqlId_, name, value, index); });
}

void TOrvanteDataSet::SetCurrFieldByColumn(int column, const clsCurrency& value, int row, int index) {
  WriteByColumn(column, row, [&] { archive_->SqlSetCurrFieldByColumn(sqlId_, column, value, index); });
}

void TOrvanteDataSet::SetCurrFieldByName(const clsString& name, const clsCurrency& value, int row,
                                         int index) {
  WriteByName(name, row, [&] { archive_->SqlSetCurrFieldByName(sqlId_, name, value, index); });
}

void TOrvanteDataSet::SetDateFieldByColumn(int column, const clsDateTime& value, int row, int index) {
  WriteByColumn(column, row, [&] { archive_->SqlSetDateFieldByColumn(sqlId_, column, value, index); });
}

void TOrvanteDataSet::SetDateFieldByName(const clsString& name, const clsDateTime& value, int row,
                                         int index) {
  WriteByName(name, row, [&] { archive_->SqlSetDateFieldByName(sqlId_, name, value, index); });
}

// ----- Find -----

int TOrvanteDataSet::Find(dsFindOptions option, const std::function<int(bool, bool)>& find) {
  if (!archive_) return -1;
  // The option splits into two flags: dsFindNext gives true and true, dsLocateNext true and false,
  // dsFindFirst false and true, dsLocateFirst false and false.
  const bool startAfterCurrent = option == dsFindNext || option == dsLocateNext;
  const bool moveCursor = option == dsFindFirst || option == dsFindNext;
  // A find that moves the cursor is announced before the archive moves it.
  if (moveCursor) AnnounceMove();
  const int row = find(startAfterCurrent, moveCursor);
  // Passing announced skips the test for an unchanged row, so a find that lands on the current row
  // still sends NM_CURSOR_CHANGED. With nothing found, row is -2 and the cursor goes past the last
  // row.
  if (moveCursor) MoveCursor(row, /*announced=*/true);
  return row;
}

int TOrvanteDataSet::ReturnFromFind(int row, dsFindOptions option) {
  // For a row found by other means: the move goes through SetCurrentRow with all its notices, and
  // the two locate options just hand the row back.
  if (option == dsFindFirst || option == dsFindNext) SetCurrentRow(row);
  return row;
}

int TOrvanteDataSet::FindRowByIntColumn(int column, int value, dsFindOptions option) {
  // Find works out both flags and passes them in, so each of these methods adds only its own
  // archive call.
  return Find(option, [&](bool after, bool move) {
    return archive_->SqlFindRowByIntColumn(sqlId_, column, value, after, move);
  });
}

int TOrvanteDataSet::FindRowByStrColumn(int column, const clsString& value, dsFindOptions option) {
  return Find(option, [&](bool after, bool move) {
    return archive_->SqlFindRowByStrColumn(sqlId_, column, value, after, move);
  });
}

int TOrvanteDataSet::FindRowByIntName(const clsString& name, int value, dsFindOptions option) {
  return Find(option, [&](bool after, bool move) {
    return archive_->SqlFindRowByIntName(sqlId_, name, value, after, move);
  });
}

int TOrvanteDataSet::FindRowByStrName(const clsString& name, const clsString& value, dsFindOptions option) {
  return Find(option, [&](bool after, bool move) {
    return archive_->SqlFindRowByStrName(sqlId_, name, value, after, move);
  });
}

int TOrvanteDataSet::FindRowByColumns(const clsCInts& columns, const clsCInts& values, dsFindOptions option) {
  return Find(option, [&](bool after, bool move) {
    return archive_->SqlFindRowByColumns(sqlId_, columns, values, after, move);
  });
}

// ----- Master/detail -----

void TOrvanteDataSet::SetMasterSource(TOrvanteDataSet* master) {
  // A data set that is its own master would subscribe to its own hub and take its own cursor moves
  // as a reason to reload.
  if (master == this) return;
  // Only makes the link; the rows are restricted at the next reload or when a notice from the
  // master arrives.
  Rebind(master_, master, "FMasterSource");
}

void TOrvanteDataSet::SetMasterExtraWhere(const clsString& text) { masterExtraWhere_ = text; }

// Makes sure a query is open, binds it anew to the master's query and lets the archive run it
// restricted. The result is the archive's, or -1 when there is no archive, no master or no open
// query.
int TOrvanteDataSet::ReloadFromMasterSources() {
  if (!archive_) return -1;
  int result = -1;
  if (!GetConnected() || sqlId_ < 0) {
    // A fresh query that the master sources restrict (also for a connected
    // detail whose query ended with the archive's reload); the one opened by
    // the previous connect goes first. It runs the detail's own statement, so
    // that it has the fields the master sources bind (an empty query has
    // none, and the archive refuses to bind a field the query lacks).
    if (sqlId_ >= 0) archive_->SqlClose(sqlId_);
    sqlId_ = -1;
    sqlId_ = archive_->SqlQuery(sql_, clsString());
  }
  // The bindings are built again on each call; without this, every move of the master would add
  // the same ones once more.
  ClearMasterSources();
  if (master_ && sqlId_ >= 0) {
    const int masterId = master_->GetSqlId();
    // A master without an open query adds no binding, and the reload below then runs without one.
    if (masterId >= 0) {
      clsCStrings pairs;
      pairs.SetText(masterFields_, ';');
      for (int i = 0; i < pairs.Count(); ++i) {
        const clsString* pair = pairs.GetItem(i);
        const clsString piece = pair ? *pair : clsString();
        const int comma = piece.Find(',');
        // Pairs are separated by semicolons, the two names by a comma. From "ID,ORDER_ID;YEAR" the
        // first piece has its comma at 2 and binds ID to ORDER_ID; the second has none, so YEAR
        // serves for both sides, as it would for "YEAR,".
        clsString masterField = comma < 0 ? piece : piece.Left(comma);
        clsString detailField = comma < 0 ? clsString() : piece.Mid(comma + 1);
        if (detailField.IsEmpty()) detailField = masterField;
        // The master's id is given to this data set's archive, so both data sets have to work on
        // the same one.
        AddMasterSource(orvante::clsMaster(masterId, masterField, detailField));
      }
    }
    result = archive_->SqlReloadFromMasterSources(sqlId_, sql_, masterExtraWhere_);
    // The restricted run may describe its columns differently, and the checks of the setters rely
    // on the local copy.
    ReloadTableInfo();
  }
  Refresh(NM_RELOAD);
  return result;
}

void TOrvanteDataSet::ClearMasterSources() {
  if (archive_) archive_->SqlClearMasterSources(sqlId_);
}

int TOrvanteDataSet::AddMasterSource(const orvante::clsMaster& master) {
  return archive_ ? archive_->SqlAddMasterSource(sqlId_, master) : -1;
}

int TOrvanteDataSet::GetMasterDestFields(clsCInts& columns) const {
  if (!archive_ || !GetConnected()) return 0;
  return archive_->SqlGetMasterDestFields(sqlId_, columns);
}

// ----- Handlers -----

void TOrvanteDataSet::DataChanged(const clsNotifyMessage*) {
  // Changed data is handled like a cursor move: the message is not broadcast but given straight to
  // the virtual CursorChanged, so a descendant's override sees both cases.
  const clsNotifyMessage message(this, NM_CURSOR_CHANGED, sqlId_, GetCurrentRow());
  CursorChanged(&message);
}

void TOrvanteDataSet::CursorChanged(const clsNotifyMessage*) {
  // The master may stand on another record now, so the detail rows are fetched first and
  // OnCursorChanged then finds the new ones.
  if (master_) ReloadFromMasterSources();
  if (OnCursorChanged) OnCursorChanged(this);
}
