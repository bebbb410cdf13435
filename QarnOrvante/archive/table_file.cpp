// The table block: how one table lies in an archive file (file_codes.h holds
// the codes that frame it), its writer, its reader with resynchronisation,
// and the row change stream.
#include "QarnOrvante/archive/table_file.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "QarnBase/check.h"
#include "QarnBase/exception.h"
#include "QarnBase/file.h"
#include "QarnOrvante/archive/file_codes.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/texts_in_file.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_arena.h"

namespace orvante {

namespace {

// Bits of the flags item.
enum : int {
  kHasOrderBy = 0x001,
  kHasWidths = 0x002,
  kRowStatusByte = 0x004,
  kHasAutoInc = 0x008,
  kHasMasters = 0x010,
  kHasPrimaryKey = 0x020,
  kHasFilter = 0x040,
  kHasExternalDB = 0x080,
  kOriginalQuery = 0x100,
  kHasLinkFields = 0x200,
  kHasFastGet = 0x400,
  kHasFormulas = 0x800,
};

constexpr int kMaxWidth = 700;

// Widths outside 0..700 are not widths a user could have set: they show as
// the default.
int SaneWidth(int width) { return width < 0 || width > kMaxWidth ? clsTableInfo::kDefaultWidth : width; }

// A row record takes at least two bytes (kind and id, or kind and end).
constexpr int kMinRowBytes = 2;
// The rows' memory a table sizes its arena for is at most this many bytes per
// byte of the file still to read: a count that overstates (a damaged header)
// then sizes it for no more than such a file could fill.
constexpr size_t kMostBytesPerFileByte = 16;

// Every count read from the file is checked against the bytes that are left,
// at minimumBytes bytes an item: a damaged count must not drive an
// allocation or a long loop.
void CheckCount(clsFile& file, long long count, int minimumBytes) {
  const long long left = file.Remaining();
  if (count < 0 || (left >= 0 && count * minimumBytes > left))
    file.Corrupt("count beyond the end of the file");
}

clsString ReadText(clsFile& file, long long key) {
  clsString text;
  if (!file.ReadString(key, text)) file.Corrupt("bad text");
  return text;
}

bool IsTypeLetter(char c) {
  switch (c) {
    case '=':
    case 'B':
    case 'C':
    case 'D':
    case 'F':
    case 'H':
    case 'I':
    case 'L':
    case 'S':
    case 'T':
    case 'U':
    case 'b':
    case 'c':
    case 'd':
    case 'f':
    case 'h':
    case 'i':
    case 'l':
    case 's':
    case 't':
    case 'u': return true;
    default: return false;
  }
}

// A varint read a byte at a time without touching the file's format error:
// the resynchronisation scan tries every offset of damaged data, and a run
// of six continuation bytes there is just not a code.
int ScanVarInt(clsFile& file, bool& atEnd) {
  unsigned value = 0;
  for (int shift = 0; shift <= 28; shift += 7) {
    const int c = file.GetByte();
    if (c < 0) {
      atEnd = true;
      return 0;
    }
    value |= static_cast<unsigned>(c & 0x7F) << shift;
    if ((c & 0x80) == 0) return static_cast<int>(value);
  }
  return 0;
}

// The damage found in a broken block must not poison the blocks after it:
// the file's format error is sticky until the file is opened again, so the
// reader reopens it at the same position.
void ForgetFormatError(clsFile& file) {
  if (!file.HasFormatError()) return;
  const long long at = file.Tell();
  const clsString path = file.Path();
  // Opening clears the file's date form too: it belongs to the archive's version.
  const bool oldDates = file.OldDateFormat();
  if (file.Open(path, "rb")) {
    file.SetOldDateFormat(oldDates);
    file.Seek(at);
  }
}

long long JoinKey(int keyLow, int keyHigh) {
  return static_cast<long long>((static_cast<unsigned long long>(static_cast<unsigned>(keyHigh)) << 32) |
                                static_cast<unsigned>(keyLow));
}

}  // namespace

// ----- Writer -----

int clsRowSet::SaveTable(clsFile& file, int key, bool structureOnly, bool modifiedOnly) {
  return clsTableFileWriter(file, key).Write(*this, structureOnly, modifiedOnly);
}

int clsTableFileWriter::Write(const clsRowSet& table, bool structureOnly, bool modifiedOnly) {
  const clsTableInfo& info = table.info_;
  const clsPCollection<clsRow>& rows = table.rows_;
  clsFile& file = file_;
  if (info.TableName.IsEmpty()) return 0;
  const long long wideKey = key_;
  auto written = [&](const clsRow* r) {
    if (!r || r->IsTemporary()) return false;
    return modifiedOnly ? r->IsModified() : !r->IsDeleted();
  };
  try {
    int rowCount = 0;
    if (!structureOnly)
      for (int i = 0; i < rows.Count(); ++i) rowCount += written(rows.GetItem(i)) ? 1 : 0;
    if (modifiedOnly && rowCount == 0) return file.WriteVarInt(kTableSkip) > 0 ? 1 : 0;

    const clsString linkFields = info.GetLinkFields();
    const clsString formulas = info.GetFormulas();
    int flags = kHasWidths;
    if (!info.OrderBy.IsEmpty()) flags |= kHasOrderBy;
    if (info.AutoIncIndex >= 0) flags |= kHasAutoInc;
    if (!info.PrimaryKey.IsEmpty()) flags |= kHasPrimaryKey;
    if (info.Filtered) flags |= kHasFilter;
    if (!info.ExternalDB.IsEmpty()) flags |= kHasExternalDB;
    if (info.OriginalQuery) flags |= kOriginalQuery;
    if (!linkFields.IsEmpty()) flags |= kHasLinkFields;
    if (!info.FastGet.IsEmpty()) flags |= kHasFastGet;
    if (!formulas.IsEmpty()) flags |= kHasFormulas;

    const int columns = table.GetColCount();
    bool ok = file.WriteVarInt(kTableStart) > 0 && file.WriteVarInt(flags) > 0 &&
              file.WriteString(wideKey, info.TableName) && file.WriteVarInt(columns) > 0 &&
              file.WriteVarInt(rowCount) > 0 && file.WriteString(wideKey, info.GetFields()) &&
              file.WriteString(wideKey, info.FieldTypes);
    for (int i = 0; ok && i < rows.Count() && rowCount > 0; ++i) {
      const clsRow* r = rows.GetItem(i);
      if (written(r)) ok = r->Write(wideKey, file, /*writeDeleted=*/true);
    }
    ok = ok && file.WriteVarInt(info.FolderId) > 0;
    if (ok && (flags & kHasOrderBy)) ok = file.WriteString(wideKey, info.OrderBy);
    for (int i = 0; ok && i < columns; ++i) {
      const int width =
          i < info.DisplayWidths.Count() ? info.DisplayWidths.GetValue(i) : clsTableInfo::kDefaultWidth;
      ok = file.WriteVarInt(SaneWidth(width)) > 0;
    }
    if (ok && (flags & kHasAutoInc))
      ok = file.WriteVarInt(info.AutoIncIndex) > 0 && file.WriteVarInt(info.AutoIncValue) > 0;
    if (ok && (flags & kHasPrimaryKey)) ok = file.WriteString(wideKey, info.PrimaryKey);
    if (ok && (flags & kHasFilter)) ok = file.WriteString(wideKey, info.Filter);
    if (ok && (flags & kHasExternalDB)) ok = file.WriteString(wideKey, info.ExternalDB);
    if (ok && (flags & kHasLinkFields)) ok = file.WriteString(wideKey, linkFields);
    if (ok && (flags & kHasFastGet)) ok = file.WriteString(wideKey, info.FastGet);
    if (ok && (flags & kHasFormulas)) ok = file.WriteString(wideKey, formulas);
    ok = ok && file.WriteVarInt(kTableEnd) > 0;
    return ok ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// ----- Reader -----

int clsTableFileReader::Read(clsRowSet& into) {
  if (version_ <= 6) throw qarnbase::clsException("ARCHIVE TOO OLD!");
  clsFile& file = file_;
  clsTableInfo& info = into.info_;
  last_ = Block();
  last_.start = file.Tell();
  if (const long long left = file.Remaining(); left >= 0 && last_.start >= 0)
    last_.fileSize = last_.start + left;

  int code = file.ReadVarInt();
  if (code != kTableStart) return code;
  int flags = file.ReadVarInt();
  while (flags == kTableStart) flags = file.ReadVarInt();
  if (flags < 0) file.Corrupt("bad flags");
  // Files before format 27 kept their texts plain; formulas were always
  // scrambled.
  const long long textKey = version_ >= 27 ? key_ : 0;

  info.TableName = ReadText(file, textKey);
  const int fieldCount = file.ReadVarInt();
  info.RowCount = file.ReadVarInt();
  info.SetFields(ReadText(file, textKey));
  if (fieldCount != info.GetColCount()) file.Corrupt("field count differs from the fields");
  info.FieldTypes = ReadText(file, textKey);
  if (info.FieldTypes.Length() != fieldCount) file.Corrupt("clsRowSet: bad field type!");
  for (int i = 0; i < fieldCount; ++i) {
    char& letter = info.FieldTypes[i];
    if (version_ < 16 && letter == 'D') letter = 'F';
    if (!IsTypeLetter(letter)) file.Corrupt("clsRowSet: bad field type!");
  }
  info.DisplayWidths.Clear();
  for (int i = 0; i < fieldCount; ++i) info.DisplayWidths.AddCopy(clsTableInfo::kDefaultWidth);

  const int rowCount = info.RowCount;
  CheckCount(file, rowCount, kMinRowBytes);
  last_.rowsDeclared = rowCount;
  info.RowCount = 0;
  // Room for the rows at once, when the file's size bounds their count, and
  // for their texts, which lie beside them and take about the file's bytes.
  long long remaining = file.Remaining();
  // A look at the start reserves for no more than it reads.
  if (readUpTo_ > 0 && remaining >= 0)
    remaining = std::min(remaining, std::max<long long>(readUpTo_ - file.Tell(), 0));
  // Rows that pass to a taker stay one at a time: nothing to reserve.
  if (remaining >= 0 && !take_) {
    // An eighth more for the rows added after loading (see ReserveRows).
    into.ReserveRows(static_cast<size_t>(rowCount));
    const size_t bytes = std::max<size_t>(clsRowData::PackedBytes(info), 1);
    const size_t bound = static_cast<size_t>(remaining) * kMostBytesPerFileByte / bytes;
    // Texts left in the file take no room beside the rows.
    into.RowArena()->Reserve(std::min(static_cast<size_t>(rowCount), bound), bytes,
                             texts_ ? 0 : static_cast<size_t>(remaining));
  }
  const bool statusByte = (flags & kRowStatusByte) != 0;
  {
    // The chunks made ahead for the rows go back once they are in, or the
    // file failed.
    struct EndReservation {
      clsRowArena* arena;
      ~EndReservation() { arena->EndReservation(); }
    } end{into.RowArena()};
    for (int i = 0; i < rowCount; ++i) {
      if (readUpTo_ > 0 && file.Tell() >= readUpTo_) {
        stopped_ = true;
        return kTableStart;
      }
      if (texts_) texts_->RowStart();
      clsRowData* row = into.NewRow();
      if (!row || !row->Read(textKey, file, statusByte) || file.HasFormatError()) file.Corrupt("bad row");
      row->ClearModified();
      if (texts_) texts_->RowTaken(into, row->GetRowId(), textKey);
      Offered(into, /*change=*/false);
      if ((++last_.rowsMade & 0xFFF) == 0) end.arena->RowsIn(static_cast<size_t>(last_.rowsMade));
    }
  }

  const int folder = file.ReadVarInt();
  info.FolderId = folder <= 0 ? 1 : folder;
  info.OrderBy = (flags & kHasOrderBy) ? ReadText(file, textKey) : clsString();
  if (flags & kHasWidths)
    for (int i = 0; i < fieldCount; ++i) info.DisplayWidths.SetItemValue(i, SaneWidth(file.ReadVarInt()));
  if (flags & kHasAutoInc) {
    const int index = version_ > 8 ? file.ReadVarInt() : 0;
    int value = file.ReadVarInt();
    // A counter behind the rows would hand out a value that a row holds.
    if (index >= 0 && index < fieldCount && into.GetFieldType(index) == 'L')
      for (int i = 0; i < into.rows_.Count(); ++i)
        if (const clsRow* r = into.rows_.GetItem(i); r && r->AsInt(index) > value) value = r->AsInt(index);
    into.SetAutoInc(index, value);
  }
  if (flags & kHasMasters) {
    const int masters = file.ReadVarInt();
    CheckCount(file, masters, 2);
    for (int i = 0; i < 2 * masters; ++i) file.ReadVarInt();
  }
  if (flags & kHasPrimaryKey) info.PrimaryKey = ReadText(file, textKey);
  const bool filterStored = version_ >= 17 ? (flags & kHasFilter) != 0 : version_ >= 14;
  if (filterStored) info.Filter = ReadText(file, textKey);
  info.Filtered = (flags & kHasFilter) && !info.Filter.IsEmpty() ? 1 : 0;
  if (flags & kHasExternalDB) info.ExternalDB = ReadText(file, textKey);
  info.OriginalQuery = (flags & kOriginalQuery) ? 1 : 0;
  if (flags & kHasLinkFields) info.SetLinkFields(ReadText(file, textKey));
  if (flags & kHasFastGet) info.FastGet = ReadText(file, textKey);
  if (flags & kHasFormulas) info.SetFormulas(ReadText(file, key_));

  if (file.ReadVarInt() != kTableEnd || file.HasFormatError()) file.Corrupt("table end missing");
  last_.end = file.Tell();
  CheckInvariants();
  return kTableStart;
}

void clsTableFileReader::CheckInvariants() const {
  if constexpr (!qarnbase::kChecksOn) return;
  QARN_DCHECK(last_.start >= 0 && last_.end > last_.start);
  QARN_DCHECK(last_.fileSize < 0 || last_.end <= last_.fileSize);
  QARN_DCHECK(last_.rowsDeclared >= 0 && last_.rowsMade == last_.rowsDeclared);
  QARN_DCHECK(static_cast<long long>(last_.rowsDeclared) * kMinRowBytes <= last_.end - last_.start);
}

int clsRowSet::LoadTable(clsFile& file, int keyLow, int keyHigh, int formatVersion, bool recover) {
  return clsTableFileReader(file, JoinKey(keyLow, keyHigh), formatVersion).Load(*this, recover);
}

int clsTableFileReader::Load(clsRowSet& into, bool recover) {
  into.Clear();
  into.info_.owner = &into;
  int result = 0;
  clsString refusal;
  try {
    result = Read(into);
  } catch (const std::bad_alloc&) {
    // Memory ran out, which is no damage of the file: said as the load says it.
    result = 0;
    refusal = kAllocationError;
  } catch (const std::exception& e) {
    result = 0;
    refusal = e.what();
  }
  // The tables-end code where a table could start ends the list: no damage
  // to recover from.
  if (result != kTableStart && result != kTableSkip && result != kTablesEnd) {
    into.info_.Corrupted = 1;
    // Damage the file saw carries its own report; a refusal above it (a
    // format too old, memory, a code that starts no block) is named here.
    if (file_.HasFormatError())
      damage_.Record(file_.Damage());
    else
      damage_.Record(qarnbase::clsDamage(refusal.IsEmpty() ? clsString("not a table block") : refusal,
                                         file_.Tell(), qarnbase::SourceLocation::current()));
    // Before format 23 a broken blob table was skipped whatever the options.
    const bool oldBlobs = version_ < 23 && into.info_.TableName.Compare("ZSYSBLOBS") == 0;
    if (recover || oldBlobs) {
      // Scan forward one byte at a time for the end of the broken block.
      bool atEnd = false;
      for (long long start = file_.Tell(); start >= 0 && !atEnd; ++start) {
        if (!file_.Seek(start)) break;
        result = ScanVarInt(file_, atEnd);
        if (!atEnd && result == kTableEnd) {
          ForgetFormatError(file_);
          break;
        }
      }
      if (atEnd) result = 0;
    }
  }
  if (file_.Handle() && file_.AtEnd()) result = 0;
  return result;
}

bool clsRowSet::LoadRowChanges(clsFile& file, int keyLow, int keyHigh) {
  // The rows of a change stream are read the same in every format.
  return clsTableFileReader(file, JoinKey(keyLow, keyHigh), /*formatVersion=*/0).LoadRowChanges(*this);
}

bool clsTableFileReader::LoadRowChanges(clsRowSet& into, std::unordered_map<int, int>* index) {
  // Without an index of the caller's, one for this stream: a row found by a
  // scan of the table per record would make a long stream quadratic.
  std::unordered_map<int, int> own;
  if (!index) {
    index = &own;
    for (int i = 0; i < into.GetRowCount(); ++i)
      if (const clsRow* r = into.GetRow(i)) own.emplace(r->GetRowId(), i);  // the first of an id
  }
  try {
    for (;;) {
      const int kind = file_.GetByte();
      if (kind == kChangeRowsEnd) return true;
      if (kind != kChangeRow) file_.Corrupt("bad row change");
      const int id = file_.ReadVarInt();
      const auto found = index->find(id);
      const int at = found == index->end() ? -1 : found->second;
      // Each record is read into a row of its own first: a record cut short
      // (a writer killed in the middle of a block) leaves no half row, and
      // the row it would replace stays as it was.
      if (texts_) texts_->RowStart();
      clsRow* row = into.NewRow();
      if (!row || !row->Read(key_, file_, /*statusByte=*/false) || file_.HasFormatError()) {
        if (row) into.RemoveRow(into.GetRowCount() - 1);
        file_.Corrupt("bad row");
      }
      row->ClearModified();
      int taken = row->GetRowId();
      // A taker replaces the row of the id itself; the texts go by the row's
      // id as it is offered.
      if (take_ && texts_) texts_->RowTaken(into, taken, key_);
      if (Offered(into, /*change=*/true)) continue;
      if (at >= 0) {
        into.CopyRow(into.GetRowCount() - 1, at);
        into.RemoveRow(into.GetRowCount() - 1);
        if (clsRow* kept = into.GetRow(at)) {
          kept->ClearModified();
          taken = kept->GetRowId();
        }
      } else {
        index->emplace(id, into.GetRowCount() - 1);
      }
      if (texts_ && !take_) texts_->RowTaken(into, taken, key_);
    }
  } catch (const std::bad_alloc&) {
    damage_.Record(qarnbase::clsDamage(kAllocationError, file_.Tell(), qarnbase::SourceLocation::current()));
    return false;
  } catch (const std::exception&) {
    damage_.Record(file_.Damage());
    return false;
  }
}

bool clsTableFileReader::Offered(clsRowSet& into, bool change) {
  if (!take_) return false;
  const int last = into.GetRowCount() - 1;
  const clsRow* row = into.GetRow(last);
  if (!row || !(*take_)(into, *row, change)) return false;
  into.RemoveRow(last);
  return true;
}

bool clsTableFileReader::CheckRowChanges(clsRowSet& into) {
  // The rows go into the table only to be checked: the id counter their
  // making raises goes back, so that a block refused takes no ids.
  const int counter = into.info_.AutoIncValue;
  const bool whole = CheckRowChangesOf(into);
  into.info_.AutoIncValue = counter;
  return whole;
}

bool clsTableFileReader::CheckRowChangesOf(clsRowSet& into) {
  try {
    for (;;) {
      const int kind = file_.GetByte();
      if (kind == kChangeRowsEnd) return true;
      if (kind != kChangeRow) file_.Corrupt("bad row change");
      file_.ReadVarInt();
      // Read as the load reads it, into a row that goes at once. No writer
      // of change blocks writes a deleted row (a block holds the rows of its
      // table as they stand): one would drop rows read before without a word.
      if (texts_) texts_->RowStart();
      clsRow* row = into.NewRow();
      const bool read = row && row->Read(key_, file_, /*statusByte=*/false) && !file_.HasFormatError();
      const bool deleted = read && row->IsDeleted();
      if (row) into.RemoveRow(into.GetRowCount() - 1);
      if (!read) file_.Corrupt("bad row");
      if (deleted) file_.Corrupt("a change block deletes a row");
    }
  } catch (const std::bad_alloc&) {
    damage_.Record(qarnbase::clsDamage(kAllocationError, file_.Tell(), qarnbase::SourceLocation::current()));
    return false;
  } catch (const std::exception&) {
    damage_.Record(file_.Damage());
    return false;
  }
}

}  // namespace orvante
