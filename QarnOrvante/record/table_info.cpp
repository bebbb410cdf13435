// clsTableInfo: columns, types, widths, keys and links built from definitions.
#include "QarnOrvante/record/table_info.h"

#include <cstring>

#include "QarnBase/check.h"
#include "QarnBase/variant.h"

namespace orvante {

using qarnbase::CheckOnExit;
using qarnbase::clsCStrings;
using qarnbase::clsVariantString;

namespace {

// Index of the item keyed by name (letter case ignored); -1 when absent.
int KeyIndex(const clsStrings& list, const clsString& name) { return list.FindIndex(clsVariantString(name)); }

// Renames the item at index: item and key both become name.
void SetNameAt(clsStrings& list, int index, const clsString& name) {
  // Lookups go by the key and CheckInvariants compares it with the item, so the two must change
  // together; a new item under the old key would still be found by its former name.
  list.SetString(index, name);
  list.SetKey(index, clsVariantString(name));
}

// Whole comma-separated entries equal to from (letter case ignored) become
// to; with firstOnly only the first, and an empty to drops the entry.
clsString ReplaceEntries(const clsString& list, const clsString& from, const clsString& to, bool firstOnly) {
  clsString out;
  // Once done is set, later entries are copied unread; without firstOnly it stays false and every
  // match is replaced. Dropping the first "A" from "A,B,A" gives "B,A": first is still true when
  // "B" is reached, so no comma leads the result.
  bool done = false;
  bool first = true;
  int pos = 0;
  while (pos >= 0) {
    clsString entry = list.GetToken(',', pos);
    if (!done && entry.Compare(from) == 0) {
      done = firstOnly;
      if (to.IsEmpty()) continue;
      entry = to;
    }
    if (!first) out.Append(',');
    out.Append(entry);
    first = false;
  }
  return out;
}

}  // namespace

clsTableInfo::clsTableInfo(clsRowOwner* rowSet) : owner(rowSet) {}

clsTableInfo::~clsTableInfo() {
  Fields.Clear(true);
  TempFields.Clear(true);
  LinkFields.Clear(true);
  Formulas.Clear(true);
}

// Each entry of fields is a bare name or "name(type=link)". Letters in types come first and inline
// ones are appended behind them, so columns whose letter is in types must stand before those with
// an inline type. Members such as PrimaryKey and AutoIncIndex are set only after the type count
// has been found right.
clsTableInfo::clsTableInfo(clsRowOwner* rowSet, const char* tableName, const char* fields, const char* types,
                           const char* primaryKey, const char* orderBy, const clsString& filter,
                           uint8_t filtered, const int* widths, int folderId, int autoIncIndex,
                           int autoIncValue, uint8_t transient, const clsString& externalDB,
                           uint8_t originalQuery, const char* tempFields, const char* linkFields,
                           const char* fastGet, const char* formulas)
    : owner(rowSet), FolderId(folderId), TableName(tableName), FastGet(fastGet) {
  const CheckOnExit checked(*this);
  SetFields(clsString(fields));
  SetTempFields(clsString(tempFields));
  FieldTypes = types;
  clsString links(linkFields);

  for (int i = 0; i < Fields.Count(); ++i) {
    const clsString def = Fields.GetString(i);
    const int open = def.FindUnquoted(clsString("("), 0, '\'', 0);
    if (open < 0) continue;
    // Without a closing bracket the rest of the entry counts as its content.
    const int close = def.FindUnquoted(clsString(")"), open + 1, '\'', 0);
    const clsString inner = close < 0 ? def.Mid(open + 1) : def.Mid(open + 1, close - open - 1);
    if (inner.IsEmpty()) continue;
    // "Code(S=X)" splits into type "S" and link "X", and the column is renamed to "Code". Without
    // "=" the whole content is the type.
    const int eq = inner.Find('=');
    clsString type = eq < 0 ? inner : inner.Left(eq);
    const clsString link = eq < 0 ? clsString() : inner.Mid(eq + 1);
    // "+" marks an auto-increment column of type L and overrides the index and start value passed
    // in; if several columns have it, the last one wins.
    if (std::strcmp(type.c_str(), "+") == 0) {
      type = "L";
      autoIncIndex = i;
      autoIncValue = 0;
    }
    const clsString name = def.Left(open);
    SetNameAt(Fields, i, name);
    // The whole type text is appended, so one of two letters makes FieldTypes too long and fails
    // the count check below.
    FieldTypes.Append(type);
    // Inline links join those of linkFields as "name=link", so the one loop below reads both.
    if (!link.IsEmpty()) {
      if (!links.IsEmpty()) links.Append(',');
      links.Append(name + "=" + link);
    }
  }

  // Link specifications may hold commas inside single quotes.
  int pos = links.IsEmpty() ? -1 : 0;
  // In "A=x,B='p,q'" the comma inside the quotes does not end the second link. An entry lacking
  // its name or its specification is skipped.
  while (pos >= 0) {
    const clsString name = links.GetToken('=', pos);
    const clsString spec = links.GetToken(',', pos, /*honourQuotes=*/true, /*skipEmpty=*/false, '\'');
    if (!name.IsEmpty() && !spec.IsEmpty()) LinkFields.AddValue(name, spec);
  }
  const clsString formulaText(formulas);
  pos = formulaText.IsEmpty() ? -1 : 0;
  // Formulas end at a carriage return, so they may hold commas. Unlike a link, a formula may be
  // empty as long as it has a name.
  while (pos >= 0) {
    const clsString name = formulaText.GetToken('=', pos);
    const clsString formula = formulaText.GetToken('\r', pos);
    if (!name.IsEmpty()) Formulas.AddValue(name, formula);
  }

  // Names and types belong together by position alone. Three names with two letters cannot be
  // matched up, so the table is cleared instead of giving columns wrong types.
  if (FieldTypes.Length() != Fields.Count()) {
    Clear();
    return;
  }
  PrimaryKey = primaryKey;
  OrderBy = orderBy;
  AutoIncValue = autoIncValue;
  AutoIncIndex = autoIncIndex;
  Corrupted = 0;
  // A given widths array must hold one number for each field. With null the list stays empty and
  // GetColWidth answers kDefaultWidth.
  if (widths)
    for (int i = 0; i < Fields.Count(); ++i) DisplayWidths.AddCopy(widths[i]);
  Filter = filter;
  Filtered = filtered;
  Transient = transient;
  ExternalDB = externalDB;
  OriginalQuery = originalQuery;
}

void clsTableInfo::Clear() { *this = clsTableInfo(nullptr); }

void clsTableInfo::CheckInvariants() const {
  QARN_DCHECK(FieldTypes.Length() == Fields.Count());
  // -1 stands for no auto-increment column.
  QARN_DCHECK(AutoIncIndex >= -1 && AutoIncIndex < Fields.Count());
  // Every field is kept under its own name; a file can name a field with
  // the empty text, which exact matching never finds equal to itself.
  if constexpr (qarnbase::kChecksOn)
    for (int i = 0; i < Fields.Count(); ++i) {
      const clsString key = Fields.GetKeyText(i);
      const clsString name = Fields.GetString(i);
      QARN_DCHECK(key.Length() == name.Length() && (key.IsEmpty() || key.Match(name, qarnbase::scExact)));
    }
}

// A column's own name goes first, even if it begins with "@". Otherwise "@1..." means the column
// NuovoValore, or Valore when there is none, and any other "@" name means Valore; -1 when that is
// absent too.
int clsTableInfo::GetFieldColumn(const clsString& name) const {
  const int index = KeyIndex(Fields, name);
  if (index >= 0 || name.FirstChar() != '@') return index;
  if (name.Length() > 1 && name[1] == '1') {
    const int fresh = KeyIndex(Fields, clsString("NuovoValore"));
    if (fresh >= 0) return fresh;
  }
  return KeyIndex(Fields, clsString("Valore"));
}

char clsTableInfo::GetFieldType(const clsString& name) const {
  const int index = GetFieldColumn(name);
  return index >= 0 && index < FieldTypes.Length() ? FieldTypes[index] : 0;
}

bool clsTableInfo::IsArray(int index) const {
  if (index < 0 || index >= FieldTypes.Length()) return false;
  const char c = FieldTypes[index];
  // strchr also finds the terminating NUL, so without the test for 0 a NUL type would count as an
  // array.
  return c != 0 && std::strchr("bcdfhilstu", c) != nullptr;
}

int clsTableInfo::GetColWidth(int index) const {
  const int* width = DisplayWidths.GetItem(index);
  // A missing, zero or negative width reads as the default.
  return width && *width > 0 ? *width : kDefaultWidth;
}

int clsTableInfo::SetColWidth(int index, int width) {
  // An index past the last column stores nothing, though the width is returned all the same.
  if (index < GetColCount()) DisplayWidths.SetItemValue(index, width);
  return width;
}

int clsTableInfo::AddField(const clsString& name, char type, bool temporary) {
  const CheckOnExit checked(*this);
  // Names differing only in letter case count as duplicates. Types and widths are appended only
  // after Fields has taken the name, so a failed call leaves them as they were.
  if (KeyIndex(Fields, name) >= 0) return -1;
  const int index = Fields.AddValue(name, name);
  if (index < 0) return -1;
  FieldTypes.Append(type);
  DisplayWidths.AddCopy(kDefaultWidth);
  if (temporary) TempFields.AddValue(name, name);
  return index;
}

void clsTableInfo::RemoveField(const clsString& name) {
  const CheckOnExit checked(*this);
  const int a = KeyIndex(Fields, name);
  if (a < 0) return;
  Fields.RemoveAt(a, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
  FieldTypes.Delete(a, 1);
  DisplayWidths.Delete(a, /*removeSlot=*/true);
  if (!OrderBy.IsEmpty()) OrderBy = ReplaceEntries(OrderBy, name, clsString(), /*firstOnly=*/true);
  // With the auto-increment column at 3, removing column 1 moves it to 2, while removing column 3
  // itself leaves the table without one.
  if (a == AutoIncIndex) {
    AutoIncIndex = -1;
    AutoIncValue = -1;
  } else if (a < AutoIncIndex) {
    --AutoIncIndex;
  }
  // TempFields has its own positions, so the name is looked up again there.
  const int temp = KeyIndex(TempFields, name);
  if (temp >= 0) TempFields.RemoveAt(temp, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
}

bool clsTableInfo::RenameField(const clsString& oldName, const clsString& newName) {
  const CheckOnExit checked(*this);
  const int index = KeyIndex(Fields, oldName);
  // The lookup ignores letter case, so a new name that differs from the old one only in case is
  // refused as well.
  if (index < 0 || KeyIndex(Fields, newName) >= 0 || !Fields.GetItem(index)) return false;
  SetNameAt(Fields, index, newName);
  if (!OrderBy.IsEmpty()) OrderBy = ReplaceEntries(OrderBy, oldName, newName, /*firstOnly=*/false);
  if (!PrimaryKey.IsEmpty()) PrimaryKey = ReplaceEntries(PrimaryKey, oldName, newName, /*firstOnly=*/false);
  return true;
}

bool clsTableInfo::ExchangeFields(int a, int b) {
  const CheckOnExit checked(*this);
  const int n = FieldTypes.Length();
  if (a >= 0 && b >= 0 && a < n && b < n) {
    const char t = FieldTypes[a];
    FieldTypes[a] = FieldTypes[b];
    FieldTypes[b] = t;
  }
  if (DisplayWidths.GetItem(a) && DisplayWidths.GetItem(b)) DisplayWidths.Swap(a, b);
  if (a != b && Fields.GetItem(a) && Fields.GetItem(b)) {
    // A copy is needed because slot a is overwritten before slot b gets its name.
    const clsString nameA = Fields.GetString(a);
    SetNameAt(Fields, a, Fields.GetString(b));
    SetNameAt(Fields, b, nameA);
  }
  // The else matters: for a = 1 and b = 3 an index of 1 becomes 3, and a separate second test
  // would turn it back to 1.
  if (AutoIncIndex == a)
    AutoIncIndex = b;
  else if (AutoIncIndex == b)
    AutoIncIndex = a;
  return true;
}

bool clsTableInfo::MoveField(int from, int to) {
  const CheckOnExit checked(*this);
  // Fields moves first, and its refusal ends the call before types, widths or the auto-increment
  // index change.
  if (!Fields.Move(from, to)) return false;
  if (from < FieldTypes.Length() && to < FieldTypes.Length()) FieldTypes.MoveChar(from, to);
  if (DisplayWidths.GetItem(from) && DisplayWidths.GetItem(to)) DisplayWidths.Move(from, to);
  // The columns between the two places shift by one. Moving 1 to 4 takes an auto-increment index
  // of 3 to 2; moving 4 to 1 takes an index of 2 to 3.
  if (AutoIncIndex == from)
    AutoIncIndex = to;
  else if (from < to && AutoIncIndex > from && AutoIncIndex <= to)
    --AutoIncIndex;
  else if (to < from && AutoIncIndex >= to && AutoIncIndex < from)
    ++AutoIncIndex;
  return true;
}

void clsTableInfo::AddFieldPrefix(const clsString& prefix) {
  const CheckOnExit checked(*this);
  for (clsStrings* list : {&Fields, &TempFields})
    for (int i = 0; i < list->Count(); ++i)
      if (list->GetItem(i)) SetNameAt(*list, i, prefix + list->GetString(i));
  // With prefix "t." the list "a,b" becomes "t.a,t.b": the replacement serves each entry after a
  // comma, and the prefix in front serves the first.
  const clsString separated = clsString(",") + prefix;
  for (clsString* list : {&PrimaryKey, &OrderBy})
    if (!list->IsEmpty())
      *list = prefix + list->Replace(clsString(","), separated, /*firstOnly=*/false, /*matchCase=*/true);
}

clsString clsTableInfo::GetFields() const { return Fields.Join(clsString(",")); }
int clsTableInfo::SetFields(const clsString& text) { return Fields.SetDelimitedText(text, ',', 1); }
clsString clsTableInfo::GetTempFields() const { return TempFields.Join(clsString(",")); }
int clsTableInfo::SetTempFields(const clsString& text) { return TempFields.SetDelimitedText(text, ',', 1); }
clsString clsTableInfo::GetLinkFields() const {
  return LinkFields.Join(clsString(","), /*useSeparator=*/true, /*withKeys=*/true);
}
int clsTableInfo::SetLinkFields(const clsString& text) { return LinkFields.SetDelimitedText(text, ',', 2); }
clsString clsTableInfo::GetFormulas() const {
  // The separator is the one the constructor splits formulas on.
  return Formulas.Join(clsString("\r"), /*useSeparator=*/true, /*withKeys=*/true);
}
int clsTableInfo::SetFormulas(const clsString& text) { return Formulas.SetDelimitedText(text, '\r', 2); }

clsString clsTableInfo::GetDisplayWidths() const { return DisplayWidths.GetText(clsString(",")); }

int clsTableInfo::SetDisplayWidths(const clsString& text) {
  clsCStrings pieces;
  pieces.SetText(text, ',');
  // The number of widths must match the stored one, or nothing changes and the result is 0.
  if (pieces.Count() != DisplayWidths.Count()) return 0;
  for (int i = 0; i < pieces.Count(); ++i) {
    // Starting from 0 keeps one piece's number from carrying over to the next; a stored 0 reads as
    // the default width.
    int width = 0;
    pieces.GetValue(i).GetValue(width);
    DisplayWidths.SetItemValue(i, width);
  }
  return 1;
}

}  // namespace orvante
