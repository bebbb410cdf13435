// Rows as lines of text: export of a row set to lines or a text file, and
// the merge of lines back into the table behind a set.
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

using qarnbase::clsCStrings;

namespace {

// The tab-separated tokens of a line, as a row's text reader cuts them for
// the fields of types (token i going to field i, or to map[i] with a map:
// only a text field's token may be quoted); at most limit of them (a line
// with more has too many for any table, and its tokens would cost many
// times the line).
std::vector<clsString> Tokens(const clsString& line, const clsString& types = clsString(),
                              const qarnbase::clsPCollection<int>* map = nullptr, size_t limit = SIZE_MAX) {
  std::vector<clsString> tokens;
  int pos = 0;
  while (pos >= 0 && tokens.size() < limit) {
    const int i = static_cast<int>(tokens.size());
    const int d = map ? map->GetValue(i) : i;
    tokens.push_back(
        NextTextToken(line, pos, QuotedTextKind(d >= 0 && d < types.Length() ? types[d] : '\0')));
  }
  return tokens;
}

// A key value must be a whole decimal number: anything else would silently
// read as 0 and turn an update into a new row.
bool IsWholeNumber(const clsString& text) {
  int i = text.Length() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i >= text.Length()) return false;
  for (; i < text.Length(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The key token as the merge reads it: unquoted, trimmed when asked.
clsString KeyText(clsString token, bool trim) {
  token.Unquote(/*strip=*/true, 0);
  if (trim) token.Trim(' ');
  return token;
}

}  // namespace

int clsRowSet::SaveToLines(const std::function<void(const clsString&)>& sink, bool trim, int mode,
                           const clsString& arraySeparator, bool listed, const clsCInts& rows, bool header) {
  if (header) {
    clsString line;
    for (int c = 0; c < GetColCount(); ++c) {
      if (c) line.Append('\t');
      line.Append(GetFieldName(c).Quote('"'));
    }
    sink(line);
  }
  const int count = listed ? rows.Count() : GetRowCount();
  for (int i = 0; i < count; ++i) {
    const clsRow* row = GetRow(listed ? rows.GetValue(i) : i);
    if (!row || row->IsTemporary()) continue;
    clsString line;
    row->ToText(line, trim, mode, arraySeparator);
    // Each line counts against the statement budget as it is made: its
    // making holds the caller's lock as a statement does (it gives way as
    // one does, too).
    if (archive_) archive_->Spend(1, 0);
    sink(line);
  }
  return 1;
}

int clsRowSet::SaveToList(clsStrings& out, bool trim, int mode, const clsString& arraySeparator, bool listed,
                          const clsCInts& rows, bool header) {
  // A list of two million rows holds hundreds of megabytes before anyone
  // sends or writes it: what it keeps counts as a statement's bytes do.
  return SaveToLines(
      [&](const clsString& line) {
        if (archive_) archive_->Spend(0, line.Length() + clsArchivio::kListEntryCost);
        out.Add(line);
      },
      trim, mode, arraySeparator, listed, rows, header);
}

int clsRowSet::SaveToTxt(const clsString& path, bool trim, int mode, const clsString& arraySeparator,
                         bool listed, const clsCInts& rows, bool header) {
  clsStrings lines;
  SaveToList(lines, trim, mode, arraySeparator, listed, rows, header);
  // A full disk or a missing folder must not pass for a finished export.
  return lines.SaveToFile(path) ? 1 : 0;
}

int clsRowSet::MergeFromList(const clsCStrings& lines, bool trim, const clsString& arraySeparator,
                             bool header, bool clearFirst, bool crossTable, int* badLine) {
  if (badLine) *badLine = 0;
  // The key column is the root table's auto-increment column as this set
  // shows it.
  const clsRowSet* root = GetRoot();
  const int rootKey = root->GetTableInfo().AutoIncIndex;
  const int keyColumn = rootKey >= 0 ? GetFieldIndex(root->GetFieldName(rootKey)) : -1;

  int next = 0;
  qarnbase::clsPCollection<int> map(1);
  int keyPosition = keyColumn;
  int columns = GetColCount();
  if (header) {
    std::vector<clsString> names = Tokens(lines.GetValue(next++));
    keyPosition = -1;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
      clsString name = names[i];
      name.Unquote(/*strip=*/true, '"');
      const int column = GetFieldIndex(name);
      map.AddCopy(column);
      if (column >= 0 && column == keyColumn && keyPosition < 0) keyPosition = i;
    }
    columns = map.Count();
  }
  std::vector<clsString> labels;
  if (crossTable) {
    labels = Tokens(lines.GetValue(next++));
    columns = static_cast<int>(labels.size());
  }
  // A cross-table line's cells, each a line of its own: label v, the key,
  // [label 0,] value v.
  auto cellLine = [&](const std::vector<clsString>& tokens, int v) {
    clsString cell(v < static_cast<int>(labels.size()) ? labels[v] : clsString());
    cell.Append('\t');
    cell.Append(tokens[0]);
    cell.Append('\t');
    if (!labels.empty() && !labels[0].IsEmpty()) {
      cell.Append(labels[0]);
      cell.Append('\t');
    }
    cell.Append(tokens[v]);
    return cell;
  };

  // Check every line before touching a row, so that a bad file changes
  // nothing. Each value is read as the field it goes to reads it, in the
  // table behind the set, where the rows live.
  const clsString types = root->GetTableInfo().FieldTypes;
  const clsPCollection<int>* lineMap = header ? &map : nullptr;
  for (int i = next; i < lines.Count(); ++i) {
    const clsString line = lines.GetValue(i);
    if (line.IsEmpty()) continue;
    // One token past the columns is enough to refuse the line.
    const std::vector<clsString> tokens =
        crossTable ? Tokens(line, clsString(), nullptr, static_cast<size_t>(columns) + 1)
                   : Tokens(line, types, lineMap, static_cast<size_t>(columns) + 1);
    // A NUL would have cut the line into more tokens than it has values.
    std::string why = NulFault(line, "it");
    int field = -1;
    if (!why.empty()) {
      // Said as it is.
    } else if (static_cast<int>(tokens.size()) > columns) {
      why = "it holds more values than there are columns";
    } else if (keyPosition >= 0 && keyPosition < static_cast<int>(tokens.size())) {
      const clsString key = KeyText(tokens[keyPosition], trim);
      if (!key.IsEmpty() && !IsWholeNumber(key))
        why = "its key '" + std::string(key.c_str()) + "' is not a whole number";
    }
    std::vector<clsRowValue> values;
    const int fields = root->GetColCount();
    for (int v = crossTable ? 1 : 0; why.empty() && v < (crossTable ? static_cast<int>(tokens.size()) : 1);
         ++v)
      why = ReadTextLine(crossTable ? cellLine(tokens, v) : line, types, fields, trim, arraySeparator, header,
                         lineMap, keyColumn, values, &field);
    if (!why.empty()) {
      if (field >= 0) why += " for the field " + std::string(root->GetFieldName(field).c_str());
      if (badLine) *badLine = i + 1;
      if (archive_)
        archive_->Fail(
            clsString(("MergeFromList: malformed line " + std::to_string(i + 1) + ": " + why).c_str()));
      return -1;
    }
  }

  if (clearFirst && GetRowCount() > 0) {
    clsRowSet* table = GetRoot();
    for (int i = GetRowCount() - 1; i >= 0; --i) RemoveRow(i);
    if (table != this)
      for (int i = table->GetRowCount() - 1; i >= 0; --i) table->RemoveRow(i);
  }

  // The rows by key, made once: a search of every row for every line would
  // make a long merge quadratic. A key maps to its first row, as a search
  // from the top would find it; rows added by the merge join the index.
  std::unordered_map<int, int> rowsByKey;
  const bool keyed = keyPosition >= 0 && keyColumn >= 0;
  const char keyType = keyed ? GetFieldType(keyColumn) : 0;
  const bool indexed = keyType == 'L';  // a 32-bit whole number, as keys are
  auto indexRow = [&](int index) {
    clsFieldView view;
    if (const clsRow* row = rows_.GetItem(index); indexed && row && row->ViewField(keyColumn, view))
      rowsByKey.emplace(row->AsInt(keyColumn), index);
  };
  if (keyed)
    for (int index = 0; index < rows_.Count(); ++index) indexRow(index);
  for (int i = next; i < lines.Count(); ++i) {
    const clsString line = lines.GetValue(i);
    if (line.IsEmpty()) continue;
    const std::vector<clsString> tokens = crossTable ? Tokens(line) : Tokens(line, types, lineMap);
    if (crossTable) {
      for (int v = 1; v < static_cast<int>(tokens.size()); ++v) {
        const int index = NewDataRow(false);
        if (clsRow* row = GetRow(index))
          row->FromText(cellLine(tokens, v), trim, arraySeparator, header, lineMap, keyColumn);
      }
      continue;
    }
    int index = -1;
    if (keyed && keyPosition < static_cast<int>(tokens.size())) {
      int key = 0;
      KeyText(tokens[keyPosition], trim).GetValue(key);
      if (!indexed)
        index = FindRowByIntColumn(keyColumn, key, /*fromNext=*/false, /*move=*/true);
      else if (const auto found = rowsByKey.find(key); found != rowsByKey.end())
        index = found->second;
    }
    if (index < 0) index = NewDataRow(false);
    clsRow* row = GetRow(index);
    if (!row) continue;
    row->FromText(line, trim, arraySeparator, header, lineMap, keyColumn);
    ApplyMasters(index);
    if (keyed) indexRow(index);
  }
  if (archive_) archive_->SetModified();
  return Reload();
}

int clsRowSet::MergeFromTxt(const clsString& path, bool trim, const clsString& arraySeparator, bool header,
                            bool clearFirst, bool crossTable, int* badLine) {
  // A record is one line, however long: a cut line's rest would be a record.
  // The file is read whole before anything changes: one that cannot be
  // opened or read to its end merges nothing (with clearFirst it would
  // otherwise empty the table), and says why.
  clsCStrings lines;
  errno = 0;
  if (!lines.LoadWholeLines(path)) {
    const int error = errno;
    if (badLine) *badLine = 0;
    if (archive_)
      archive_->Fail(clsString(("MergeFromTxt: cannot read the file " + std::string(path.c_str()) +
                                (error ? std::string(": ") + std::strerror(error) : std::string()))
                                   .c_str()));
    return -1;
  }
  return MergeFromList(lines, trim, arraySeparator, header, clearFirst, crossTable, badLine);
}

void clsRowSet::GetAllFieldValues(clsCStrings& out) const {
  if (const clsRow* row = GetRow(kCurrentRow)) row->GetTexts(out);
}

void clsRowSet::SetAllFieldValues(const clsCStrings& values) {
  clsRow* row = GetRow(kCurrentRow);
  if (!row) return;
  // The detail fields belong to the master rows, not to the values given.
  clsCInts skip;
  for (int i = 0; i < masters_.Count(); ++i)
    if (const clsMaster* master = masters_.GetItem(i)) skip.AddCopy(GetFieldIndex(master->DetailField));
  // A value its field cannot take leaves the row as it was, with the reason.
  const clsRowSet* root = GetRoot();
  std::vector<clsRowValue> read;
  int field = -1;
  const std::string why =
      ReadRowTexts(values, root->GetTableInfo().FieldTypes, root->GetColCount(), skip, read, &field);
  if (!why.empty()) {
    if (archive_)
      archive_->Fail(clsString(
          ("SetAllFieldValues: " + why + " for the field " + std::string(root->GetFieldName(field).c_str()))
              .c_str()));
    return;
  }
  row->SetFromTexts(values, skip);
  const int rootKey = root->GetTableInfo().AutoIncIndex;
  const int keyColumn = rootKey >= 0 ? GetFieldIndex(root->GetFieldName(rootKey)) : -1;
  if (keyColumn >= 0 && GetIntField(keyColumn, kCurrentRow, 0) == 0)
    SetIntField(keyColumn, root->GetTableInfo().AutoIncValue, kCurrentRow, 0);
}

}  // namespace orvante
