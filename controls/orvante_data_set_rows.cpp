// The query holder: rows, linked fields, descriptions, array fields and the
// exchange of rows as text.
#include <algorithm>
#include <cstring>
#include <exception>

#include "framework/utilitiescomuni.h"
#include "controls/orvante_data_set.h"
#include "platform/vcl/clipbrd.h"

using qarnbase::clsString;

// ----- Rows -----

int TOrvanteDataSet::NewDataRow(bool makeCurrent, bool rowFlag) {
  // The refusal comes before OnBeforeNewRecord, so handlers are not called when no row can be
  // made.
  if (!archive_ || !Writable()) return -1;
  if (OnBeforeNewRecord) OnBeforeNewRecord(this);
  // Sent while the old row is still current: a field edit answers by saving its typed text, which
  // would otherwise go into the new row.
  Refresh(NM_CURSOR_WILL_CHANGE);
  const int row = archive_->SqlNewDataRow(sqlId_, rowFlag);
  if (makeCurrent) {
    // Two announced moves, so that the move to the new row is told even
    // when the archive has put its cursor there already.
    SetCurrentRow(-2);
    SetCurrentRow(row);
  }
  // The cursor is placed before this notice and OnNewRecord, so with makeCurrent both already find
  // the new row current.
  Refresh(NM_NEW_RECORD);
  if (OnNewRecord) OnNewRecord(this);
  return row;
}

// Makes an empty row and copies the given one into it. Row -3 stands for the current row; any
// other negative number, or -3 with no current row, gives -1 before anything is made.
int TOrvanteDataSet::DuplicateRow(int row, bool reload, bool rowFlag) {
  if (!archive_ || !Writable()) return -1;
  if (row == -3) row = GetCurrentRow();
  if (row < 0) return -1;
  int fresh = archive_->SqlNewDataRow(sqlId_, rowFlag);
  if (fresh < 0) return -1;
  archive_->SqlCopyRow(sqlId_, row, fresh);
  if (reload) {
    // The id is taken before the reload, since the copy may come back under another number: made
    // as row 7, it may be found again as row 3. The search by id yields the number to select and
    // return.
    const unsigned id = archive_->SqlGetRowIdObj(sqlId_, fresh);
    Reload(true);
    Refresh(NM_NEW_RECORD);
    fresh = archive_ ? archive_->SqlFindRowByIdObj(sqlId_, id) : -1;
  }
  SetCurrentRow(fresh);
  return fresh;
}

// Remembers the current record by its id, runs the change, reloads and puts the cursor back on
// that record. Callers test archive_ first, because it is used here without a test.
int TOrvanteDataSet::ChangeRowsKeepingCursor(const std::function<int()>& change) {
  const int saved = GetCurrentRow();
  // A row number names another record once rows above it are gone.
  const int id = saved >= 0 ? static_cast<int>(archive_->SqlGetRowIdObj(sqlId_, saved)) : -1;
  const int result = change();
  Reload(true);
  int row = -1;
  if (archive_ && id >= 0) row = archive_->SqlFindRowByIdObj(sqlId_, static_cast<unsigned>(id));
  // When the record is not found, the cursor stays at the same number, cut to the last row: saved
  // 5 with 5 rows left gives 4, and with no rows left gives -1. If there was no current row
  // before, none is chosen now.
  if (row < 0 && saved >= 0) row = std::min(saved, GetRowCount() - 1);
  SetCurrentRow(row);
  return result;
}

// Shared by DeleteRow and DeleteRows, which pass the archive call that flags the rows. Unlike
// ChangeRowsKeepingCursor it does not look the old record up again, but takes the row number the
// holder reports afterwards.
int TOrvanteDataSet::DeleteInPlace(const std::function<int()>& remove) {
  // Editors write what is typed while its row is still there.
  AnnounceMove();
  const int result = remove();
  // The result drops the rows just flagged deleted, in one pass, rather
  // than running its select again; the controls reload what they show of
  // it (a detail its rows for the master row now current).
  if (result) archive_->SqlDropDeleted(sqlId_);
  // Follows the drop, so that controls read the shortened result. This notice and the cursor move
  // happen even when nothing was deleted. The move is passed as announced because AnnounceMove ran
  // at the top, before the rows went.
  Refresh(NM_RELOAD);
  MoveCursor(GetCurrentRow(), /*announced=*/true);
  return result;
}

// Overwrites the destination with the source. The result is the archive's own, or 0 when the
// holder takes no writes.
int TOrvanteDataSet::CopyRow(int source, int destination) {
  if (!archive_ || !Writable()) return 0;
  return ChangeRowsKeepingCursor([&] { return archive_->SqlCopyRow(sqlId_, source, destination); });
}

// OnBeforeDelete gets the row as a list of one, so one handler serves this method and DeleteRows.
// A handler that sets cancel ends the call with 0 before any editor is told of a move.
int TOrvanteDataSet::DeleteRow(int row) {
  if (!archive_ || !Writable()) return 0;
  clsCInts list;
  list.Add(new int(row));
  bool cancel = false;
  if (OnBeforeDelete) OnBeforeDelete(this, list, cancel);
  if (cancel) return 0;
  return DeleteInPlace([&] { return archive_->SqlDeleteRow(sqlId_, row); });
}

int TOrvanteDataSet::DeleteRows(const clsCInts& rows) {
  if (!archive_ || !Writable()) return 0;
  // The handler and the archive both work on this copy; the caller's list stays as it was.
  clsCInts copy(rows);
  bool cancel = false;
  if (OnBeforeDelete) OnBeforeDelete(this, copy, cancel);
  if (cancel) return 0;
  return DeleteInPlace([&] { return archive_->SqlDeleteRows(sqlId_, copy); });
}

bool TOrvanteDataSet::GetDeleted(int row) {
  if (!archive_ || !GetConnected()) return false;
  return archive_->SqlGetDeleted(sqlId_, row);
}

bool TOrvanteDataSet::MoveRow(int from, int to, const clsString& orderField) {
  if (!archive_ || !Writable()) return false;
  const bool result = archive_->SqlMoveRow(sqlId_, from, to, orderField);
  // The reload runs whatever the result, and the cursor is not looked up by id here as it is in
  // CopyRow.
  Reload(true);
  return result;
}

// ----- Text exchange -----

bool TOrvanteDataSet::MergeFromTxt(const clsString& file, bool b1, bool b2, bool b3, bool b4) {
  if (!archive_ || !Writable()) return false;
  const bool result = archive_->SqlMergeFromTxt(sqlId_, file, b1, b2, b3, b4);
  Reload(true);
  return result;
}

bool TOrvanteDataSet::MergeFromList(const clsCStrings& lines, bool b1, bool b2, bool b3, bool b4) {
  if (!archive_ || !Writable()) return false;
  const bool result = archive_->SqlMergeFromList(sqlId_, lines, b1, b2, b3, b4);
  Reload(true);
  return result;
}

// Splits the clipboard text into lines and leaves the merge, with its test for writing, to
// MergeFromList. A header passed in becomes the first line and switches the header flag on, even
// when hasHeader is false. An exception on the way is reported as false.
bool TOrvanteDataSet::MergeFromClipboard(bool b1, bool hasHeader, const clsString& header) {
  try {
    clsCStrings lines;
    vcl::TClipboard* clipboard = vcl::Clipboard();
    if (clipboard->HasFormat(vcl::CF_TEXT)) {
      clsString text = AnsiToClsString(clipboard->AsText());
      if (!text.IsEmpty()) {
        if (!header.IsEmpty()) text = header + "\r\n" + text;
        // Lines end with CR LF; text put there by other programs of this
        // system's platform may end them with LF alone.
        text = text.Replace(clsString("\r\n"), clsString("\x01"), /*firstOnly=*/false, /*matchCase=*/true);
        // Must follow the CR LF step: done first, it would leave a CR at the end of lines. Now
        // "a\r\nb\nc" splits into a, b and c.
        text = text.ReplaceChar('\n', '\x01');
        lines.SetText(text, '\x01');
      }
    }
    // Also reached with a header but no clipboard text, since the header is only put before text
    // that is not empty.
    if (lines.Count() == 0) return false;
    return MergeFromList(lines, b1, hasHeader || !header.IsEmpty(), /*b3=*/false, /*b4=*/false);
  } catch (const std::exception&) {
    return false;
  }
}

bool TOrvanteDataSet::SaveToList(clsStrings& lines, bool b1, int n, bool listedOnly, const clsCInts& rows,
                                 bool header) const {
  if (!archive_ || !GetConnected()) return false;
  return archive_->SqlSaveToList(sqlId_, lines, b1, n, listedOnly, rows, header);
}

bool TOrvanteDataSet::SaveToTxt(const clsString& file, bool b1, int n, bool listedOnly, const clsCInts& rows,
                                bool header) const {
  if (!archive_ || !GetConnected()) return false;
  return archive_->SqlSaveToTxt(sqlId_, file, b1, n, listedOnly, rows, header);
}

void TOrvanteDataSet::SetAllFieldValues(const clsCStrings& values) {
  // Read-only means read-only for every write, this one included.
  if (!archive_ || !Writable() || sqlId_ < 0) return;
  archive_->SqlSetAllFieldValues(sqlId_, values);
  // The asterisk takes the place of a field name, as the values of all fields were written at
  // once.
  if (OnAfterSaveField) OnAfterSaveField(this, clsString("*"));
}

bool TOrvanteDataSet::GetAllFieldValues(clsCStrings& values) const {
  if (!archive_ || !GetConnected()) return false;
  archive_->SqlGetAllFieldValues(sqlId_, values);
  return true;
}

// ----- Linked fields -----

void TOrvanteDataSet::SetLinkedFields(const clsString& text) {
  // The lengths are compared first, so that memcmp stays within both texts. The comparison is
  // exact: a change of case alone counts as a new text.
  const bool same = text.Length() == linkedFields_.Length() &&
                    std::memcmp(text.c_str(), linkedFields_.c_str(), text.Length()) == 0;
  if (same || !archive_ || !GetConnected()) return;
  archive_->SqlSetLinkedFields(sqlId_, text);
  // Keeps the text as the archive gives it back, not as it was passed in, so the next call is
  // compared with what the archive holds.
  linkedFields_ = archive_->SqlGetLinkedFields(sqlId_);
}

int TOrvanteDataSet::GetLinkedFields(clsStrings& list) const {
  return archive_ ? archive_->SqlGetLinkedFields(sqlId_, list) : 0;
}

clsString TOrvanteDataSet::GetLinkedFieldValue(const clsString& field, const clsString& key) const {
  return archive_ ? archive_->SqlGetLinkedFieldValue(sqlId_, field, key) : clsString();
}

clsString TOrvanteDataSet::GetLinkedFieldKey(const clsString& field, const clsString& value) const {
  return archive_ ? archive_->SqlGetLinkedFieldKey(sqlId_, field, value) : clsString();
}

int TOrvanteDataSet::GetLinkedFieldValues(const clsString& field, clsStrings& values) const {
  return archive_ ? archive_->SqlGetLinkedFieldValues(sqlId_, field, values) : 0;
}

int TOrvanteDataSet::ReloadLinkedField(const clsString& field, int n) {
  return archive_ ? archive_->SqlReloadLinkedField(sqlId_, field, n) : 0;
}

// ----- Table descriptions and columns -----

bool TOrvanteDataSet::GetTableInfo(clsTableInfo& info) const {
  if (!archive_ || !GetConnected()) return false;
  // Answers from the holder's own copy of the description. Methods that change the description in
  // the archive must therefore renew that copy, through ReloadTableInfo or a full reload.
  info = tableInfo_;
  return true;
}

bool TOrvanteDataSet::SetTableInfo(const clsTableInfo& info) {
  if (!archive_ || !Writable()) return false;
  if (!archive_->SqlSetTableInfo(sqlId_, info)) return false;
  return ReloadTableInfo();
}

bool TOrvanteDataSet::GetSourceTableInfo(clsTableInfo& info) const {
  if (!archive_ || !GetConnected()) return false;
  return archive_->SqlGetSourceTableInfo(sqlId_, info);
}

bool TOrvanteDataSet::SetSourceTableInfo(const clsTableInfo& info) {
  if (!archive_ || !Writable()) return false;
  const bool result = archive_->SqlSetSourceTableInfo(sqlId_, info);
  Reload(true);
  return result;
}

// Asks only for an archive, not for Writable, so a holder that refuses writes can still be given a
// local field.
int TOrvanteDataSet::AddLocalField(const clsString& name, const char type, const clsString& text, bool flag) {
  if (!archive_) return 0;
  const int result = archive_->SqlAddField(sqlId_, name, type, text, flag);
  ReloadTableInfo();
  return result;
}

int TOrvanteDataSet::ExchangeFields(int a, int b) {
  if (!archive_ || !Writable()) return 0;
  const int result = archive_->SqlExchangeFields(sqlId_, a, b);
  Reload(true);
  return result;
}

int TOrvanteDataSet::MoveField(int from, int to) {
  if (!archive_ || !Writable()) return 0;
  const int result = archive_->SqlMoveField(sqlId_, from, to);
  Reload(true);
  return result;
}

int TOrvanteDataSet::GetColWidth(int column) const {
  return archive_ ? archive_->SqlGetColWidth(sqlId_, column) : 0;
}

int TOrvanteDataSet::SetColWidth(int column, int width) {
  if (!archive_ || !Writable()) return 0;
  const int result = archive_->SqlSetColWidth(sqlId_, column, width);
  ReloadTableInfo();
  return result;
}

int TOrvanteDataSet::GetRowHeight(int row) const {
  if (!archive_ || !GetConnected()) return 0;
  return archive_->SqlGetRowHeight(sqlId_, row);
}

bool TOrvanteDataSet::SetRowHeight(int row, int height) {
  if (!archive_ || !Writable()) return false;
  archive_->SqlSetRowHeight(sqlId_, row, height);
  return true;
}

// ----- Array fields -----

bool TOrvanteDataSet::IsArray(int column) const { return archive_ && tableInfo_.IsArray(column); }

int TOrvanteDataSet::SetFieldArrayIndex(int column, int index) {
  if (!archive_) return 0;
  // Goes out before the index changes, so that typed text is saved into the array element being
  // left.
  Refresh(NM_CURSOR_WILL_CHANGE);
  const int result = archive_->SqlSetFieldArrayIndex(sqlId_, column, index);
  if (Notifier()) {
    // Field edits answer this message by loading the text of the element now chosen.
    const clsNotifyMessage message(this, NM_ARRAY_INDEX_CHANGED, 0, GetCurrentRow());
    Notifier()->Broadcast(&message);
  }
  return result;
}

int TOrvanteDataSet::GetFieldArrayIndex(int column) const {
  return archive_ ? archive_->SqlGetFieldArrayIndex(sqlId_, column) : 0;
}

int TOrvanteDataSet::GetFieldArrayCount(int column, int row) const {
  return archive_ ? archive_->SqlGetFieldArrayCount(sqlId_, column, row) : 0;
}

// ----- Statement texts -----

qarnbase::clsString TOrvanteDataSet::GetQuery() const {
  // The test covers both conditions, as && binds tighter than the conditional operator; without a
  // connection the text is empty.
  return archive_ && GetConnected() ? archive_->SqlGetQuery(sqlId_) : clsString();
}

qarnbase::clsString TOrvanteDataSet::GetQueryWhere() const {
  return archive_ && GetConnected() ? archive_->SqlGetQueryWhere(sqlId_) : clsString();
}
