// Ordering the rows of a row set by an ORDER BY text.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/statement_list.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tfield.h"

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

// An ordering key: a column of the rows' data.
struct SortKey {
  int column;
  bool descending;
};

// How many keys compared, or rows copied, between two looks at the statement
// budget: a sort or a copy of a million rows runs long, and must give way
// in its turn as a row loop does.
constexpr long long kBudgetStep = 4096;

// A row to sort and the data its keys are read from.
struct SortEntry {
  clsRow* row;
  const clsRowData* data;
};

// The value of a whole-number field (int or short); false for any other.
bool WholeNumber(const clsField* field, int32_t& value) {
  if (const auto* i = dynamic_cast<const clsTField<int>*>(field)) {
    value = *i->GetValuePtr();
    return true;
  }
  if (const auto* s = dynamic_cast<const clsTField<short>*>(field)) {
    value = *s->GetValuePtr();
    return true;
  }
  return false;
}

// The key words in ascending order of word, stable (equal words keep their
// order): a least-significant-digit radix sort, 16 bits a pass, that skips
// the passes in which every word has the same digit.
void RadixSort(std::vector<std::pair<uint64_t, uint32_t>>& items) {
  constexpr int kBits = 16;
  constexpr size_t kDigits = size_t{1} << kBits;
  if (items.size() < 2) return;
  uint64_t differ = 0;
  for (const auto& item : items) differ |= item.first ^ items.front().first;
  std::vector<std::pair<uint64_t, uint32_t>> other(items.size());
  std::vector<uint32_t> count(kDigits);
  for (int shift = 0; shift < 64; shift += kBits) {
    if (((differ >> shift) & (kDigits - 1)) == 0) continue;
    std::fill(count.begin(), count.end(), 0);
    for (const auto& item : items) ++count[(item.first >> shift) & (kDigits - 1)];
    uint32_t at = 0;
    for (uint32_t& c : count) at += std::exchange(c, at);
    for (const auto& item : items) other[count[(item.first >> shift) & (kDigits - 1)]++] = item;
    items.swap(other);
  }
}

// Orders rows by one or two whole-number keys read once per row, packed
// into one word whose unsigned order is the keys' order (each biased to
// unsigned, inverted when descending); the row's position breaks ties, as
// the stable comparison does. False, with nothing moved, when a key is not a
// whole-number field in every row.
bool SortByWholeNumbers(const std::vector<SortKey>& keys, std::vector<clsRow*>& rows) {
  if (keys.empty() || keys.size() > 2) return false;
  std::vector<std::pair<uint64_t, uint32_t>> packed;
  packed.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const clsRowData* data = rows[i]->GetRowData();
    uint64_t word = 0;
    for (size_t k = 0; k < 2; ++k) {
      uint32_t part = 0;
      if (k < keys.size()) {
        int32_t value = 0;
        clsFieldView view;
        if (!data || !WholeNumber(data->ViewField(keys[k].column, view), value)) return false;
        part = static_cast<uint32_t>(value) ^ 0x80000000u;
        if (keys[k].descending) part = ~part;
      }
      word = word << 32 | part;
    }
    packed.emplace_back(word, static_cast<uint32_t>(i));
  }
  RadixSort(packed);
  std::vector<clsRow*> sorted;
  sorted.reserve(rows.size());
  for (const auto& entry : packed) sorted.push_back(rows[entry.second]);
  rows.swap(sorted);
  return true;
}

}  // namespace

void clsRowSet::ReplaceRows(const std::vector<clsRow*>& rows) {
  ++slotChanges_;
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
  // Empty slots (rows removed at once) are closed up: the comparison is
  // defined for present rows only.
  std::vector<clsRow*> rows;
  rows.reserve(static_cast<size_t>(rows_.Count()));
  for (int i = 0; i < rows_.Count(); ++i)
    if (clsRow* row = rows_.GetItem(i)) rows.push_back(row);
  bool reordered = false;
  if (!OrderRows(ordering, rows, reordered)) return false;
  if (reordered) ReplaceRows(rows);
  cursor_ = 0;
  CheckInvariants();
  return true;
}

bool clsRowSet::AddOrdered(const clsString& ordering, std::vector<clsRow*>& selected) {
  bool reordered = false;
  const bool ordered = selected.size() < 2 || OrderRows(ordering, selected, reordered);
  ReserveRows(selected.size());
  clsBudgetSteps copied(archive_ && archive_->BudgetActive() ? archive_ : nullptr, kBudgetStep);
  for (clsRow* row : selected) {
    copied.Add();
    AddReference(row->GetRowData());
  }
  if (!ordered) return false;
  cursor_ = 0;
  CheckInvariants();
  return true;
}

bool clsRowSet::OrderRows(const clsString& ordering, std::vector<clsRow*>& rows, bool& reordered) {
  reordered = false;
  orderList_.Clear();
  // Each key is kept twice: in the order list and as a key of the sort,
  // whose column in the rows' data is resolved once, as the key is read
  // (the comparisons then skip the reference's column mapping).
  std::vector<SortKey> keys;
  clsStatementList items(ordering, archive_, static_cast<long long>(sizeof(int) + sizeof(SortKey)));
  for (clsString token; items.Next(token);) {
    token.Trim();
    const clsString name = token.BeforeFirst(' ');
    if (name.IsEmpty()) continue;
    const int column = GetFieldIndex(name);
    if (column < 0) return false;
    const bool descending = token.AfterFirst(' ', /*emptyIfAbsent=*/true).Lower().Compare("desc") == 0;
    orderList_.AddCopy(descending ? -(column + 1) : column + 1);
    int source = column;
    for (const clsRowSet* set = this; set->parent_ && source >= 0; set = set->parent_)
      source = set->GetSourceColumn(source);
    keys.push_back({source, descending});
  }
  if (keys.empty()) return true;
  reordered = true;
  // The sort's own copies of the rows, as a statement's work: its entries
  // and the buffer a stable sort takes beside them (or the packed keys of
  // whole numbers, their radix copy and the rows put back).
  if (archive_ && archive_->BudgetActive())
    archive_->Spend(0, static_cast<long long>(rows.size() * (2 * sizeof(SortEntry) + sizeof(clsRow*))));
  if (SortByWholeNumbers(keys, rows)) return true;
  std::vector<SortEntry> entries;
  entries.reserve(rows.size());
  for (clsRow* row : rows) entries.push_back({row, row->GetRowData()});
  // The entries are a copy: a budget passed during the sort leaves rows as
  // they were.
  clsBudgetSteps compared(archive_ && archive_->BudgetActive() ? archive_ : nullptr, kBudgetStep);
  // A comparison may go through every key: the keys it may compare count.
  auto less = [&](const SortEntry& a, const SortEntry& b) {
    compared.Add(static_cast<long long>(keys.size()));
    for (const SortKey& key : keys) {
      clsFieldView views[2];
      const clsField* x = a.data ? a.data->ViewField(key.column, views[0]) : nullptr;
      const clsField* y = b.data ? b.data->ViewField(key.column, views[1]) : nullptr;
      int c = x ? x->CompareValue(y) : (y ? -1 : 0);
      if (key.descending) c = -c;
      if (c != 0) return c < 0;
    }
    return false;
  };
  // Stable: rows equal on every key keep their order.
  std::stable_sort(entries.begin(), entries.end(), less);
  for (size_t i = 0; i < entries.size(); ++i) rows[i] = entries[i].row;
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
  clsStatementList names(listed, archive_, static_cast<long long>(sizeof(int)));
  for (clsString name; names.Next(name);) columns.push_back(GetFieldIndex(name.Trim()));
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
