// Ordering the rows of a row set by an ORDER BY text.
#include <algorithm>
#include <memory>
#include <vector>

#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

// Three-way comparison of two rows under an order list (column + 1
// ascending, -(column + 1) descending); a missing row sorts first.
int CompareByKeys(const clsCInts& keys, const clsRow* a, const clsRow* b) {
  if (a == b) return 0;
  int result = 0;
  for (int k = 0; k < keys.Count() && result == 0; ++k) {
    const int key = keys.GetValue(k);
    const int column = key > 0 ? key - 1 : -key - 1;
    if (!b)
      result = 1;
    else if (!a)
      result = -1;
    else
      result = a->CompareField(column, b, column);
    if (key < 0) result = -result;
  }
  return result;
}

}  // namespace

void clsRowSet::ReplaceRows(const std::vector<clsRow*>& rows) {
  rows_.Clear(/*deleteItems=*/false, /*keepArray=*/true);
  rows_.SetCapacity(static_cast<int>(rows.size()));
  for (clsRow* row : rows)
    if (rows_.Add(row) < 0) delete row;
  // Trailing empty slots never stay.
  while (rows_.Count() > 0 && !rows_.GetItem(rows_.Count() - 1))
    rows_.Delete(rows_.Count() - 1, /*removeSlot=*/true);
}

bool clsRowSet::Sort(const clsString& ordering) {
  if (ordering.IsEmpty() || rows_.Count() < 2) {
    cursor_ = 0;
    return true;
  }
  orderList_.Clear();
  clsPCollection<clsString> tokens(1);
  ordering.Tokenize(",", tokens, /*keepQuoted=*/false, '\'', '"');
  for (int i = 0; i < tokens.Count(); ++i) {
    const clsString* token = tokens.GetItem(i);
    if (!token || token->IsEmpty() || token->Compare(",") == 0) continue;
    const clsString name = token->BeforeFirst(' ');
    if (name.IsEmpty()) continue;
    const int column = GetFieldIndex(name);
    if (column < 0) return false;
    const bool descending = token->AfterFirst(' ', /*emptyIfAbsent=*/true).Lower().Compare("desc") == 0;
    orderList_.AddCopy(descending ? -(column + 1) : column + 1);
  }
  if (orderList_.Count() > 0) {
    // Empty slots (rows removed at once) are closed up: the comparison is
    // defined for present rows only.
    // Each row's data and the keys' columns in it are resolved once: the
    // comparisons then skip the reference's column mapping.
    struct Key {
      int column;
      bool descending;
    };
    std::vector<Key> keys;
    for (int k = 0; k < orderList_.Count(); ++k) {
      const int key = orderList_.GetValue(k);
      int column = key > 0 ? key - 1 : -key - 1;
      for (const clsRowSet* set = this; set->parent_ && column >= 0; set = set->parent_)
        column = set->GetSourceColumn(column);
      keys.push_back({column, key < 0});
    }
    struct Entry {
      clsRow* row;
      const clsRowData* data;
    };
    std::vector<Entry> rows;
    rows.reserve(rows_.Count());
    for (int i = 0; i < rows_.Count(); ++i)
      if (clsRow* row = rows_.GetItem(i)) rows.push_back({row, row->GetRowData()});
    auto less = [&keys](const Entry& a, const Entry& b) {
      for (const Key& key : keys) {
        const clsField* x = a.data ? a.data->GetField(key.column) : nullptr;
        const clsField* y = b.data ? b.data->GetField(key.column) : nullptr;
        int c = x ? x->CompareValue(y) : (y ? -1 : 0);
        if (key.descending) c = -c;
        if (c != 0) return c < 0;
      }
      return false;
    };
    // Stable: rows equal on every key keep their table order.
    std::stable_sort(rows.begin(), rows.end(), less);
    std::vector<clsRow*> sorted;
    sorted.reserve(rows.size());
    for (const Entry& e : rows) sorted.push_back(e.row);
    ReplaceRows(sorted);
  }
  cursor_ = 0;
  CheckInvariants();
  return true;
}

int clsRowSet::CompareRows(const clsRow* a, const clsRow* b) const {
  if (a == b) return 0;
  const clsRowSet* owner = a ? dynamic_cast<const clsRowSet*>(a->GetRowSet()) : nullptr;
  if (!owner) return 0;
  return CompareByKeys(owner->orderList_, a, b);
}

int clsRowSet::DistinctRows(const clsString& fields, const clsString& mergeField, const clsString& separator,
                            bool allRows, const clsCInts& rows) {
  // Object ids, since the sort below moves the listed rows.
  std::vector<int> ids;
  if (!allRows) {
    for (int i = 0; i < rows.Count(); ++i)
      if (const clsRow* row = GetRow(rows.GetValue(i))) ids.push_back(row->GetRowId());
    std::sort(ids.begin(), ids.end());
  }
  const clsString listed = fields.IsEmpty() || fields.Compare("*") == 0 ? GetFields() : fields;
  clsString ordering = listed;
  if (!mergeField.IsEmpty()) ordering.Append(",").Append(mergeField);
  // Equal rows that the sort could not bring together are simply not folded.
  Sort(ordering);
  std::vector<int> columns;
  for (int pos = 0; pos >= 0;) {
    clsString name = listed.GetToken(',', pos, /*honourQuotes=*/true);
    columns.push_back(GetFieldIndex(name.Trim()));
  }
  const int mergeColumn = mergeField.IsEmpty() ? -1 : GetFieldIndex(mergeField);
  clsRow* kept = nullptr;
  for (int i = 0; i < rows_.Count(); ++i) {
    clsRow* row = rows_.GetItem(i);
    if (!row || (!allRows && !std::binary_search(ids.begin(), ids.end(), row->GetRowId()))) continue;
    bool equal = kept != nullptr;
    for (size_t k = 0; k < columns.size() && equal; ++k)
      equal = row->CompareField(columns[k], kept, columns[k]) == 0;
    if (!equal) {
      kept = row;
      continue;
    }
    if (mergeColumn >= 0) {
      clsString text = kept->AsString(mergeColumn);
      text.Append(separator).Append(row->AsString(mergeColumn));
      kept->SetField(mergeColumn, text, 0);
    }
    row->SetDeleted();
  }
  return rows_.Count();
}

int clsRowSet::MergeColumn(const clsString& field, const clsString& separator, bool allRows,
                           const clsCInts& rows) {
  clsString names;
  for (int c = 0; c < GetColCount(); ++c) {
    const clsString name = GetFieldName(c);
    if (name.Lower().Compare(field.Lower()) == 0) continue;
    if (!names.IsEmpty()) names.Append(",");
    names.Append(name);
  }
  return DistinctRows(names, field, separator, allRows, rows);
}

bool clsRowSet::MoveRow(int from, int to, const clsString& orderField) {
  const int column = orderField.IsEmpty() ? -1 : GetFieldIndex(orderField);
  if (column < 0) return true;
  for (int i = 0; i < rows_.Count(); ++i) {
    if (!rows_.GetItem(i)) continue;
    int value = i;
    if (i == from)
      value = to;
    else if ((i < from && i < to) || (i > from && i > to))
      value = i;
    else
      value = to < from ? i + 1 : i - 1;
    SetIntField(column, value, i, 0);
  }
  return true;
}

}  // namespace orvante
