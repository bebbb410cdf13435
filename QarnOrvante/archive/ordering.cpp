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
  while (rows_.Count() > 0 && !rows_.GetItem(rows_.Count() - 1)) rows_.Delete(rows_.Count() - 1, true);
}

bool clsRowSet::Sort(const clsString& ordering) {
  if (ordering.IsEmpty() || rows_.Count() < 2) {
    cursor_ = 0;
    return true;
  }
  orderList_.Clear();
  clsPCollection<clsString> tokens(1);
  ordering.Tokenize(",", tokens, false, '\'', '"');
  for (int i = 0; i < tokens.Count(); ++i) {
    const clsString* token = tokens.GetItem(i);
    if (!token || token->IsEmpty() || token->Compare(",") == 0) continue;
    const clsString name = token->BeforeFirst(' ');
    if (name.IsEmpty()) continue;
    const int column = GetFieldIndex(name);
    if (column < 0) return false;
    const bool descending = token->AfterFirst(' ', true).Lower().Compare("desc") == 0;
    orderList_.AddCopy(descending ? -(column + 1) : column + 1);
  }
  if (orderList_.Count() > 0) {
    // Empty slots (rows removed at once) are closed up: the comparison is
    // defined for present rows only.
    std::vector<clsRow*> rows;
    rows.reserve(rows_.Count());
    for (int i = 0; i < rows_.Count(); ++i)
      if (clsRow* row = rows_.GetItem(i)) rows.push_back(row);
    // Stable: rows equal on every key keep their table order.
    std::stable_sort(rows.begin(), rows.end(), [this](const clsRow* a, const clsRow* b) {
      return CompareByKeys(orderList_, a, b) < 0;
    });
    ReplaceRows(rows);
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

}  // namespace orvante
