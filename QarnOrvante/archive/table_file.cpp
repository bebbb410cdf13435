// The table block: how one table lies in an archive file (file_codes.h holds
// the codes that frame it), its writer, its reader with resynchronisation,
// and the row change stream.
#include <exception>
#include <memory>

#include "QarnBase/exception.h"
#include "QarnBase/file.h"
#include "QarnOrvante/archive/file_codes.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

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

[[noreturn]] void Fail(const char* message) { throw qarnbase::clsException(message); }

// Every count read from the file is checked against the bytes that are left,
// at minimumBytes bytes an item: a damaged count must not drive an
// allocation or a long loop.
void CheckCount(clsFile& file, long long count, int minimumBytes) {
  const long long left = file.Remaining();
  if (count < 0 || (left >= 0 && count * minimumBytes > left))
    Fail("clsRowSet: count beyond the end of the file");
}

clsString ReadText(clsFile& file, long long key) {
  clsString text;
  if (!file.ReadString(key, text)) Fail("clsRowSet: bad text");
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
  if (info_.TableName.IsEmpty()) return 0;
  const long long wideKey = key;
  auto written = [&](const clsRow* r) {
    if (!r || r->IsTemporary()) return false;
    return modifiedOnly ? r->IsModified() : !r->IsDeleted();
  };
  try {
    int rowCount = 0;
    if (!structureOnly)
      for (int i = 0; i < rows_.Count(); ++i) rowCount += written(rows_.GetItem(i)) ? 1 : 0;
    if (modifiedOnly && rowCount == 0) return file.WriteVarInt(kTableSkip) > 0 ? 1 : 0;

    const clsString linkFields = info_.GetLinkFields();
    const clsString formulas = info_.GetFormulas();
    int flags = kHasWidths;
    if (!info_.OrderBy.IsEmpty()) flags |= kHasOrderBy;
    if (info_.AutoIncIndex >= 0) flags |= kHasAutoInc;
    if (!info_.PrimaryKey.IsEmpty()) flags |= kHasPrimaryKey;
    if (info_.Filtered) flags |= kHasFilter;
    if (!info_.ExternalDB.IsEmpty()) flags |= kHasExternalDB;
    if (info_.OriginalQuery) flags |= kOriginalQuery;
    if (!linkFields.IsEmpty()) flags |= kHasLinkFields;
    if (!info_.FastGet.IsEmpty()) flags |= kHasFastGet;
    if (!formulas.IsEmpty()) flags |= kHasFormulas;

    bool ok = file.WriteVarInt(kTableStart) > 0 && file.WriteVarInt(flags) > 0 &&
              file.WriteString(wideKey, info_.TableName) && file.WriteVarInt(GetColCount()) > 0 &&
              file.WriteVarInt(rowCount) > 0 && file.WriteString(wideKey, info_.GetFields()) &&
              file.WriteString(wideKey, info_.FieldTypes);
    for (int i = 0; ok && i < rows_.Count() && rowCount > 0; ++i) {
      const clsRow* r = rows_.GetItem(i);
      if (written(r)) ok = r->Write(wideKey, file, /*writeDeleted=*/true);
    }
    ok = ok && file.WriteVarInt(info_.FolderId) > 0;
    if (ok && (flags & kHasOrderBy)) ok = file.WriteString(wideKey, info_.OrderBy);
    for (int i = 0; ok && i < GetColCount(); ++i) {
      const int width =
          i < info_.DisplayWidths.Count() ? info_.DisplayWidths.GetValue(i) : clsTableInfo::kDefaultWidth;
      ok = file.WriteVarInt(SaneWidth(width)) > 0;
    }
    if (ok && (flags & kHasAutoInc))
      ok = file.WriteVarInt(info_.AutoIncIndex) > 0 && file.WriteVarInt(info_.AutoIncValue) > 0;
    if (ok && (flags & kHasPrimaryKey)) ok = file.WriteString(wideKey, info_.PrimaryKey);
    if (ok && (flags & kHasFilter)) ok = file.WriteString(wideKey, info_.Filter);
    if (ok && (flags & kHasExternalDB)) ok = file.WriteString(wideKey, info_.ExternalDB);
    if (ok && (flags & kHasLinkFields)) ok = file.WriteString(wideKey, linkFields);
    if (ok && (flags & kHasFastGet)) ok = file.WriteString(wideKey, info_.FastGet);
    if (ok && (flags & kHasFormulas)) ok = file.WriteString(wideKey, formulas);
    ok = ok && file.WriteVarInt(kTableEnd) > 0;
    return ok ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// ----- Reader -----

int clsRowSet::ReadTable(clsFile& file, long long key, int formatVersion) {
  if (formatVersion <= 6) Fail("ARCHIVE TOO OLD!");
  int code = file.ReadVarInt();
  if (code != kTableStart) return code;
  int flags = file.ReadVarInt();
  while (flags == kTableStart) flags = file.ReadVarInt();
  if (flags < 0) Fail("clsRowSet: bad flags");
  // Files before format 27 kept their texts plain; formulas were always
  // scrambled.
  const long long textKey = formatVersion >= 27 ? key : 0;

  info_.TableName = ReadText(file, textKey);
  const int fieldCount = file.ReadVarInt();
  info_.RowCount = file.ReadVarInt();
  info_.SetFields(ReadText(file, textKey));
  if (fieldCount != info_.GetColCount()) Fail("clsRowSet: field count differs from the fields");
  info_.FieldTypes = ReadText(file, textKey);
  if (info_.FieldTypes.Length() != fieldCount) Fail("clsRowSet: bad field type!");
  for (int i = 0; i < fieldCount; ++i) {
    char& letter = info_.FieldTypes[i];
    if (formatVersion < 16 && letter == 'D') letter = 'F';
    if (!IsTypeLetter(letter)) {
      info_.Corrupted = 1;
      Fail("clsRowSet: bad field type!");
    }
  }
  info_.DisplayWidths.Clear();
  for (int i = 0; i < fieldCount; ++i) info_.DisplayWidths.AddCopy(clsTableInfo::kDefaultWidth);

  // A row record takes at least two bytes (kind and id, or kind and end).
  const int rowCount = info_.RowCount;
  CheckCount(file, rowCount, 2);
  info_.RowCount = 0;
  // Room for the rows at once, when the file's size bounds their count.
  if (file.Remaining() >= 0) {
    rows_.SetCapacity(rowCount);
    RowArena()->Reserve(static_cast<size_t>(rowCount), clsRowData::PackedBytes(info_));
  }
  const bool statusByte = (flags & kRowStatusByte) != 0;
  for (int i = 0; i < rowCount; ++i) {
    clsRowData* row = NewRow();
    if (!row || !row->Read(textKey, file, statusByte) || file.HasFormatError()) {
      info_.Corrupted = 1;
      Fail("clsRowSet: bad row");
    }
    row->ClearModified();
  }

  const int folder = file.ReadVarInt();
  info_.FolderId = folder <= 0 ? 1 : folder;
  info_.OrderBy = (flags & kHasOrderBy) ? ReadText(file, textKey) : clsString();
  if (flags & kHasWidths)
    for (int i = 0; i < fieldCount; ++i) info_.DisplayWidths.SetItemValue(i, SaneWidth(file.ReadVarInt()));
  if (flags & kHasAutoInc) {
    const int index = formatVersion > 8 ? file.ReadVarInt() : 0;
    int value = file.ReadVarInt();
    // A counter behind the rows would hand out a value that a row holds.
    if (index >= 0 && index < fieldCount && GetFieldType(index) == 'L')
      for (int i = 0; i < rows_.Count(); ++i)
        if (const clsRow* r = rows_.GetItem(i); r && r->AsInt(index) > value) value = r->AsInt(index);
    SetAutoInc(index, value);
  }
  if (flags & kHasMasters) {
    const int masters = file.ReadVarInt();
    CheckCount(file, masters, 2);
    for (int i = 0; i < 2 * masters; ++i) file.ReadVarInt();
  }
  if (flags & kHasPrimaryKey) info_.PrimaryKey = ReadText(file, textKey);
  const bool filterStored = formatVersion >= 17 ? (flags & kHasFilter) != 0 : formatVersion >= 14;
  if (filterStored) info_.Filter = ReadText(file, textKey);
  info_.Filtered = (flags & kHasFilter) && !info_.Filter.IsEmpty() ? 1 : 0;
  if (flags & kHasExternalDB) info_.ExternalDB = ReadText(file, textKey);
  info_.OriginalQuery = (flags & kOriginalQuery) ? 1 : 0;
  if (flags & kHasLinkFields) info_.SetLinkFields(ReadText(file, textKey));
  if (flags & kHasFastGet) info_.FastGet = ReadText(file, textKey);
  if (flags & kHasFormulas) info_.SetFormulas(ReadText(file, key));

  if (file.ReadVarInt() != kTableEnd || file.HasFormatError()) {
    info_.Corrupted = 1;
    Fail("clsRowSet: table end missing");
  }
  return kTableStart;
}

int clsRowSet::LoadTable(clsFile& file, int keyLow, int keyHigh, int formatVersion, bool recover) {
  Clear();
  info_.owner = this;
  int result = 0;
  try {
    result = ReadTable(file, JoinKey(keyLow, keyHigh), formatVersion);
  } catch (const std::exception&) {
    result = 0;
  }
  // The tables-end code where a table could start ends the list: no damage
  // to recover from.
  if (result != kTableStart && result != kTableSkip && result != kTablesEnd) {
    info_.Corrupted = 1;
    // Before format 23 a broken blob table was skipped whatever the options.
    const bool oldBlobs = formatVersion < 23 && info_.TableName.Compare("ZSYSBLOBS") == 0;
    if (recover || oldBlobs) {
      // Scan forward one byte at a time for the end of the broken block.
      bool atEnd = false;
      for (long long start = file.Tell(); start >= 0 && !atEnd; ++start) {
        if (!file.Seek(start)) break;
        result = ScanVarInt(file, atEnd);
        if (!atEnd && result == kTableEnd) {
          ForgetFormatError(file);
          break;
        }
      }
      if (atEnd) result = 0;
    }
  }
  if (file.Handle() && std::feof(file.Handle())) result = 0;
  return result;
}

bool clsRowSet::LoadRowChanges(clsFile& file, int keyLow, int keyHigh) {
  const long long key = JoinKey(keyLow, keyHigh);
  try {
    for (;;) {
      const int kind = file.GetByte();
      if (kind == kChangeRowsEnd) return true;
      if (kind != kChangeRow) return false;
      const int id = file.ReadVarInt();
      const int at = FindRowByIdObj(id);
      clsRow* row = at >= 0 ? GetRow(at) : NewRow();
      if (!row || !row->Read(key, file, false) || file.HasFormatError()) return false;
      row->ClearModified();
    }
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace orvante
