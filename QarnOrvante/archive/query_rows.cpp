// Row and column operations on one open query result, addressed by its
// query index, and the join that makes a new named result.
#include <functional>
#include <memory>

#include "QarnBase/exception.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsPCollection;

namespace {

// f on the result at query index q; bad when q names no query result.
template <class R, class F>
R OnQuery(const clsArchivio& archive, int q, R bad, F&& f) {
  // R is deduced from bad alone, so what f returns is converted to bad's type. f does not run on
  // an unknown index, so its side effects, such as SetModified in the merges, do not happen
  // either.
  clsRowSet* rs = archive.GetQuery(q);
  return rs ? f(*rs) : bad;
}

}  // namespace

// A result made from another set has no widths of its own to ask: the column is mapped up to the
// parent. With a column map of {2, 0}, column 1 reads the width of the parent's column 0. A column
// outside the map gets the default width, as an unknown query does.
int clsArchivio::SqlGetColWidth(int q, int column) const {
  return OnQuery(*this, q, clsTableInfo::kDefaultWidth,
                 [&](clsRowSet& rs) { return rs.GetColWidth(column); });
}

// 0 comes back in every case and does not tell whether a width was set. The width goes up to the
// root table, which needs at least one row to take it.
int clsArchivio::SqlSetColWidth(int q, int column, int width) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) {
    rs.SetColWidth(column, width);
    return 0;
  });
}

// The target row keeps its own integer auto-increment value: a row numbered 7 copied onto one
// numbered 9 leaves 9 there. -1 also when either row is missing.
int clsArchivio::SqlCopyRow(int q, int from, int to) {
  return OnQuery(*this, q, -1, [&](clsRowSet& rs) { return rs.CopyRow(from, to); });
}

// Returns the new row's index in this result, not in its table, and leaves the cursor on it. The
// source index is resolved before the new row moves the cursor, so the current row can be the one
// duplicated.
int clsArchivio::SqlDuplicateRow(int q, int row, bool transient) {
  return OnQuery(*this, q, -1, [&](clsRowSet& rs) { return rs.DuplicateRow(row, transient); });
}

// The row is only marked and keeps its slot until SqlDropDeleted, unless the root table is
// transient: then it leaves this set at once. False means that no row was there; a row already
// marked still gives true.
bool clsArchivio::SqlDeleteRow(int q, int row) {
  return OnQuery(*this, q, /*bad=*/false, [&](clsRowSet& rs) { return rs.DeleteRow(row) != 0; });
}

// True tells only that q names a result: indexes without a row are passed over silently.
bool clsArchivio::SqlDeleteRows(int q, const clsCInts& rows) {
  return OnQuery(*this, q, /*bad=*/false, [&](clsRowSet& rs) { return rs.DeleteRows(rows) != 0; });
}

// What shows a result (a grid of a million rows) loses its deleted rows
// without running its select again.
int clsArchivio::SqlDropDeleted(int q) {
  // Positions held by a caller are stale afterwards: of rows 0 to 4 with 1 and 3 deleted, rows 0,
  // 2 and 4 become 0, 1 and 2, and 2 is returned. A set without a parent drops nothing and returns
  // 0.
  return OnQuery(*this, q, -1, [&](clsRowSet& rs) { return rs.DropDeleted(); });
}

// A position without a row counts as deleted, but an unknown query gives false.
bool clsArchivio::SqlGetDeleted(int q, int row) const {
  return OnQuery(*this, q, /*bad=*/false, [&](clsRowSet& rs) { return rs.GetDeleted(row); });
}

int clsArchivio::SqlDistinctRows(int q, const clsString& fields, const clsString& mergeField,
                                 const clsString& separator, bool allRows, const clsCInts& rows) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) {
    return rs.DistinctRows(fields, mergeField, separator, allRows, rows);
  });
}

int clsArchivio::SqlFindRowByRange(int q, const clsString& lowField, const clsString& highField,
                                   const clsField* value, int unused, bool move) {
  return OnQuery(*this, q, -1,
                 [&](clsRowSet& rs) { return rs.FindRowByRange(lowField, highField, value, unused, move); });
}

int clsArchivio::SqlFindRowByIntColumn(int q, int column, int value, bool fromNext, bool move) {
  return OnQuery(*this, q, -1,
                 [&](clsRowSet& rs) { return rs.FindRowByIntColumn(column, value, fromNext, move); });
}

int clsArchivio::SqlFindRowByStrColumn(int q, int column, const clsString& text, bool fromNext, bool move) {
  return OnQuery(*this, q, -1,
                 [&](clsRowSet& rs) { return rs.FindRowByStrColumn(column, text, fromNext, move); });
}

int clsArchivio::SqlFindRowByIntName(int q, const clsString& field, int value, bool fromNext, bool move) {
  return OnQuery(*this, q, -1,
                 [&](clsRowSet& rs) { return rs.FindRowByIntName(field, value, fromNext, move); });
}

int clsArchivio::SqlFindRowByStrName(int q, const clsString& field, const clsString& text, bool fromNext,
                                     bool move) {
  return OnQuery(*this, q, -1,
                 [&](clsRowSet& rs) { return rs.FindRowByStrName(field, text, fromNext, move); });
}

int clsArchivio::SqlFindRowByColumns(int q, const clsCInts& columns, const clsCInts& values, bool fromNext,
                                     bool move) {
  return OnQuery(*this, q, -1,
                 [&](clsRowSet& rs) { return rs.FindRowByColumns(columns, values, fromNext, move); });
}

// A row stays when the integer part of its formula's result is not 0: "2" keeps it, "0.5" drops
// it. The cursor stays on its row if that row is kept, else it goes before the first.
int clsArchivio::SqlFilterRows(int q, const clsString& formula) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) { return rs.FilterRows(formula); });
}

// ----- Rows as text -----
// The merges and SetAllFieldValues write the table behind the result, so
// they mark the archive modified; the exports read only.

bool clsArchivio::SqlMergeFromTxt(int q, const clsString& file, bool trim, bool header, bool clearFirst,
                                  bool crossTable) {
  return OnQuery(*this, q, /*bad=*/false, [&](clsRowSet& rs) {
    // Marked before the merge, so one that throws or brings in nothing still leaves the archive
    // marked.
    SetModified();
    return rs.MergeFromTxt(file, trim, arraySeparator_, header, clearFirst, crossTable) > 0;
  });
}

bool clsArchivio::SqlMergeFromList(int q, const clsCStrings& lines, bool trim, bool header, bool clearFirst,
                                   bool crossTable) {
  return OnQuery(*this, q, /*bad=*/false, [&](clsRowSet& rs) {
    SetModified();
    return rs.MergeFromList(lines, trim, arraySeparator_, header, clearFirst, crossTable) > 0;
  });
}

bool clsArchivio::SqlSaveToTxt(int q, const clsString& file, bool trim, int mode, bool listed,
                               const clsCInts& rows, bool header) {
  return OnQuery(*this, q, /*bad=*/false, [&](clsRowSet& rs) {
    return rs.SaveToTxt(file, trim, mode, arraySeparator_, listed, rows, header) > 0;
  });
}

bool clsArchivio::SqlSaveToLines(int q, const std::function<void(const clsString&)>& sink, bool trim,
                                 int mode, bool listed, const clsCInts& rows, bool header) {
  return OnQuery(*this, q, /*bad=*/false, [&](clsRowSet& rs) {
    return rs.SaveToLines(sink, trim, mode, arraySeparator_, listed, rows, header) > 0;
  });
}

bool clsArchivio::SqlSaveToList(int q, clsStrings& lines, bool trim, int mode, bool listed,
                                const clsCInts& rows, bool header) {
  return OnQuery(*this, q, /*bad=*/false, [&](clsRowSet& rs) {
    return rs.SaveToList(lines, trim, mode, arraySeparator_, listed, rows, header) > 0;
  });
}

void clsArchivio::SqlSetAllFieldValues(int q, const clsCStrings& values) {
  if (clsRowSet* rs = GetQuery(q)) {
    SetModified();
    rs->SetAllFieldValues(values);
  }
}

void clsArchivio::SqlGetAllFieldValues(int q, clsCStrings& out) const {
  if (const clsRowSet* rs = GetQuery(q)) rs->GetAllFieldValues(out);
}

// Values are added to what out already holds, and the returned count includes those earlier
// entries.
int clsArchivio::SqlGetFieldValues(int q, const clsString& fields, clsStrings& out) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) { return rs.GetFieldValues(fields, out); });
}

int clsArchivio::SqlEachRecord(int q, const clsString& fields,
                               const std::function<void(const clsStrings&)>& sink) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) {
    int count = 0;
    // This walk moves the result's own cursor, which GetFieldValues reads from, so sink must not
    // move it; it ends past the last row. Only empty slots are skipped: rows marked deleted are
    // still handed on.
    for (rs.First(); !rs.Eof(); rs.Next()) {
      clsStrings record;
      rs.GetFieldValues(fields, record);
      // Counted as a statement's rows are, as it is made.
      Spend(1, 0);
      // Comes after Spend, which throws once a budget is passed, so the record that passes it is
      // never handed on.
      sink(record);
      ++count;
    }
    return count;
  });
}

int clsArchivio::SqlGetRecords(int q, const clsString& fields, clsPCollection<clsStrings>& out) {
  SqlEachRecord(q, fields, [&](const clsStrings& record) {
    // What the list keeps counts as a statement's bytes do.
    long long bytes = kListEntryCost;
    for (int i = 0; i < record.Count(); ++i)
      bytes += kListEntryCost + record.GetKeyText(i).Length() +
               (record.GetItem(i) ? record.GetItem(i)->Length() : 0);
    // The row itself was counted by SqlEachRecord, so only bytes are added here, and before the
    // copy is made.
    Spend(0, bytes);
    auto kept = std::make_unique<clsStrings>(record);
    // The list takes ownership only when Add accepts the copy; a refused one is freed here and the
    // walk goes on.
    if (out.Add(kept.get()) >= 0) kept.release();
  });
  return out.Count();
}

// The values lie flat, row after row: with 3 columns, column c of the k-th row given is at 3 * k +
// c. The return value is the start for the next batch, or -1 with out empty.
int clsArchivio::SqlGetRows(int q, int start, int count, clsCStrings& out) {
  out.Clear();
  const int next = SqlEachRowValue(q, start, count, [&](int, clsString& value) {
    auto kept = std::make_unique<clsString>(std::move(value));
    // Thrown inside the try of SqlEachRowValue, which logs it and returns -1; the partial batch is
    // then cleared below.
    if (out.Add(kept.get()) < 0) throw qarnbase::clsException("memory error");
    kept.release();
  });
  if (next < 0) out.Clear();
  return next;
}

// Reads by position and leaves the cursor alone. Returns the position after the last one visited,
// counting empty slots: with slot 1 empty, start 0 and count 2 give rows 0 and 2 and return 3.
int clsArchivio::SqlEachRowValue(int q, int start, int count,
                                 const std::function<void(int, clsString&)>& each) {
  const clsRowSet* rs = GetQuery(q);
  if (!rs || start < 0 || count < 0) return -1;
  const int columns = rs->GetColCount();
  const int positions = rs->GetRowCount();
  int at = start;
  try {
    long long size = 0;
    // The size is tested before a row, not after it, so a single row larger than the limit is
    // still given and a caller reading in batches always gets ahead.
    for (int given = 0; at < positions && given < count && size < kRowsBatchBytes; ++at) {
      if (!rs->GetRow(at)) continue;
      long long bytes = 0;
      for (int c = 0; c < columns; ++c) {
        clsString value = rs->GetTextField(c, at, /*element=*/-1);
        // Measured before the call, since each may move the text out of value.
        bytes += value.Length() + kRowsValueCost;
        each(c, value);
      }
      // The row's values are already with the caller when this throws, so on -1 a caller must
      // discard what it was given.
      Spend(1, bytes);
      size += bytes;
      ++given;
    }
  } catch (const qarnbase::clsException& e) {
    LogFailure(clsString("read of rows ") + start + " to " + (start + count) + " of a result",
               clsString(e.what()));
    return -1;
  }
  return at;
}

int clsArchivio::SqlGetMasterDestFields(int q, clsCInts& out) const {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) { return rs.GetMasterDestFields(out); });
}

void clsArchivio::SqlClearMasterSources(int q) {
  if (clsRowSet* rs = GetQuery(q)) rs->ClearMasterSources();
}

int clsArchivio::SqlAddMasterSource(int q, const clsMaster& master) {
  return OnQuery(*this, q, -1, [&](clsRowSet& rs) { return rs.AddMasterSource(master); });
}

int clsArchivio::SqlJoin(const clsString& name, int kind, const clsString& selectList,
                         const clsString& leftFields, const clsString& rightFields, const clsString& table) {
  // The table's name goes into a statement: only a table of the archive
  // is accepted.
  if (!FindRowSet(table)) return -1;
  // The result has to be open before Join can fill it, so a failed join closes it again and leaves
  // no empty result under the name.
  const int q = SqlQuery(clsString(), 2, name);
  clsRowSet* rs = GetQuery(q);
  if (!rs) return -1;
  if (rs->Join(kind, selectList, leftFields, rightFields, table) >= 0) return q;
  SqlClose(q);
  return -1;
}

// ----- Linked fields and master sources -----

int clsArchivio::SqlGetLinkedFields(int q, clsStrings& out) const {
  return OnQuery(*this, q, -1, [&](clsRowSet& rs) {
    // A comma inside quotes does not split an entry. The return value is 0 for success, not the
    // number of entries.
    out.SetDelimitedText(rs.GetLinkedFields(), ',', /*mode=*/3, /*trim=*/false, /*respectQuotes=*/true);
    return 0;
  });
}

clsString clsArchivio::SqlGetLinkedFields(int q) const {
  return OnQuery(*this, q, clsString(), [&](clsRowSet& rs) { return rs.GetLinkedFields(); });
}

int clsArchivio::SqlSetLinkedFields(int q, const clsString& text) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) {
    rs.SetLinkedFields(text);
    return 0;
  });
}

clsString clsArchivio::SqlGetLinkedFieldValue(int q, const clsString& field, const clsString& key) {
  return OnQuery(*this, q, clsString(), [&](clsRowSet& rs) { return rs.GetLinkedFieldValue(field, key); });
}

clsString clsArchivio::SqlGetLinkedFieldKey(int q, const clsString& field, const clsString& value) {
  return OnQuery(*this, q, clsString(), [&](clsRowSet& rs) { return rs.GetLinkedFieldKey(field, value); });
}

int clsArchivio::SqlReloadLinkedField(int q, const clsString& field, int row) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) { return rs.ReloadLinkedField(field, row); });
}

int clsArchivio::SqlGetLinkedFieldValues(int q, const clsString& field, clsStrings& out) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) { return rs.GetLinkedFieldValues(field, out); });
}

int clsArchivio::SqlMergeLinkedFields(int q, const clsString& text) {
  return OnQuery(*this, q, 0, [&](clsRowSet& rs) { return rs.MergeLinkedFields(text); });
}

// Without an open result at q, a scratch one does the work and is closed again, so only the count
// outlives the call.
int clsArchivio::SqlReloadFromMasterSources(int q, const clsString& statement, const clsString& condition) {
  if (clsRowSet* rs = GetQuery(q)) return rs->ReloadFromMasterSources(statement, condition);
  const int scratch = SqlQuery(clsString(), 0, clsString());
  clsRowSet* rs = GetQuery(scratch);
  if (!rs) return -1;
  const int count = rs->ReloadFromMasterSources(statement, condition);
  SqlClose(scratch);
  return count;
}

// ----- Current row values -----

int clsRowSet::GetFieldValues(const clsString& names, clsStrings& out) {
  if (!GetRow(cursor_)) return out.Count();
  // An empty list of names skips the loop, which otherwise runs until GetToken leaves pos
  // negative.
  int pos = names.IsEmpty() ? -1 : 0;
  while (pos >= 0) {
    clsString name = names.GetToken(',', pos);
    const bool formula = name.FirstChar() == '=';
    // The mark is cut off before the lookup, so "=Total" reads the field Total, solves its text as
    // a formula and adds the answer under "Total".
    if (formula) name = name.Mid(1);
    clsString value;
    if (name.Compare("DummyROWID") == 0) {
      value.SetInt(GetRowIdObj(cursor_));
    } else {
      // An unknown name gives column -1, which reads as an empty text, so its entry is still
      // added. An array field gives its chosen element, the first when none was chosen.
      const int column = GetFieldIndex(name);
      value = GetTextField(column, cursor_, GetFieldArrayIndex(column));
    }
    if (formula)
      value = archive_ ? archive_->SolveText(value, /*substitute=*/false, /*newState=*/false) : clsString();
    out.AddValue(name, value);
  }
  return out.Count();
}

}  // namespace orvante
