// Linear searches over the rows of a set, row-by-row comparison of two sets
// and merging rows by object id.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>

#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

// True when the row's field at column equals value. The comparison checks
// the kinds: a value of another kind never matches (comparing the values of
// two kinds directly is not defined).
bool FieldEquals(const clsRow& row, int column, const clsField* value) {
  clsFieldView view;
  const clsField* field = row.ViewField(column, view);
  return field && value && field->Compare(value) == 0;
}

// A field of the column's own type, to compare a searched value with.
class clsProbe {
 public:
  explicit clsProbe(char type) : row_(/*owner=*/nullptr) { field_ = row_.AddField(type, clsString()); }
  clsField* Get() const { return field_; }

 private:
  clsRowData row_;
  clsField* field_;
};

}  // namespace

template <class Test>
int clsRowSet::FindRowWhere(int start, bool move, Test&& test) {
  int found = kPastLast;
  for (int i = start < 0 ? 0 : start; i < rows_.Count(); ++i) {
    const clsRow* row = rows_.GetItem(i);
    if (row && test(*row)) {
      found = i;
      break;
    }
  }
  if (move) cursor_ = found;
  return found;
}

int clsRowSet::FindRowByColumns(const clsCInts& columns, const clsCInts& values, bool fromNext, bool move) {
  return FindRowWhere(SearchStart(fromNext), move, [&](const clsRow& row) {
    for (int j = 0; j < columns.Count(); ++j)
      if (row.AsInt(columns.GetValue(j), -1) != values.GetValue(j)) return false;
    return true;
  });
}

int clsRowSet::FindRowByField(int column, const clsField* value, bool fromNext, bool move) {
  return FindRowWhere(SearchStart(fromNext), move,
                      [&](const clsRow& row) { return FieldEquals(row, column, value); });
}

int clsRowSet::FindRowByStrColumn(int column, const clsString& text, bool fromNext, bool move) {
  const clsProbe probe(GetFieldType(column));
  if (probe.Get()) probe.Get()->Set(text, 0);
  return FindRowByField(column, probe.Get(), fromNext, move);
}

int clsRowSet::FindRowByIntColumn(int column, int value, bool fromNext, bool move) {
  const clsProbe probe(GetFieldType(column));
  if (probe.Get()) probe.Get()->Set(value, 0);
  return FindRowByField(column, probe.Get(), fromNext, move);
}

int clsRowSet::FindRowByIntName(const clsString& name, int value, bool fromNext, bool move) {
  return FindRowByIntColumn(GetFieldIndex(name), value, fromNext, move);
}

int clsRowSet::FindRowByStrName(const clsString& name, const clsString& text, bool fromNext, bool move) {
  const int column = GetFieldIndex(name);
  switch (GetFieldType(column)) {
    case 'H':
    case 'I':
    case 'L': {
      // The text's leading decimal number, as atol reads it ("12abc" is 12).
      const long long value = std::strtoll(text.c_str(), nullptr, 10);
      const int clamped = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
      return FindRowByIntColumn(column, clamped, fromNext, move);
    }
    default: return FindRowByStrColumn(column, text, fromNext, move);
  }
}

int clsRowSet::FindRowByRange(const clsString& lowName, const clsString& highName, const clsField* value,
                              int /*unused*/, bool move) {
  const int low = GetFieldIndex(lowName);
  const int high = GetFieldIndex(highName);
  return FindRowWhere(0, move, [&](const clsRow& row) {
    clsFieldView views[2];
    const clsField* from = row.ViewField(low, views[0]);
    const clsField* to = row.ViewField(high, views[1]);
    // Compare gives 1 for a value of another kind, so such a row never
    // passes the low test.
    return from && to && value && from->Compare(value) <= 0 && to->Compare(value) >= 0;
  });
}

bool clsRowSet::SearchByValues(const clsString& fieldName, const clsStrings& values, clsCInts& rowIds,
                               qarnbase::tagStringCompare mode) {
  rowIds.Clear();
  const int named = fieldName.IsEmpty() ? -1 : GetFieldIndex(fieldName);
  if ((!fieldName.IsEmpty() && named < 0) || rows_.Count() == 0) return false;
  for (int v = 0; v < values.Count(); ++v) {
    const clsString value = values.GetString(v);
    int id = 0;
    bool hit = false;
    for (int i = 0; i < rows_.Count() && !hit; ++i) {
      const clsRow* row = rows_.GetItem(i);
      if (!row) continue;
      if (named >= 0) {
        hit = value.Match(GetTextField(named, i, GetFieldArrayIndex(named)), mode) != 0;
      } else {
        for (int column = 0; column < GetColCount() && !hit; ++column) {
          try {
            hit = GetTextField(column, i, GetFieldArrayIndex(column)).Match(value, mode) != 0;
          } catch (const std::exception&) {
            // A column that cannot be read is passed over.
          }
        }
      }
      if (hit) id = row->GetRowId();
    }
    if (!hit) return false;
    rowIds.AddCopy(id);
  }
  return true;
}

int clsRowSet::CompareTables(const clsRowSet& other) const {
  const int n = rows_.Count() < other.rows_.Count() ? rows_.Count() : other.rows_.Count();
  for (int i = 0; i < n; ++i) {
    const clsRow* a = rows_.GetItem(i);
    const clsRow* b = other.rows_.GetItem(i);
    if (!a || !b) continue;
    for (int column = 0; column < GetColCount(); ++column) {
      clsFieldView views[2];
      const clsField* fa = a->ViewField(column, views[0]);
      const clsField* fb = b->ViewField(column, views[1]);
      if (fa ? fa->Compare(fb) != 0 : fb != nullptr) return i;
    }
  }
  return kPastLast;
}

bool clsRowSet::MergeRows(const clsRowSet& other, bool copyId) {
  try {
    clsRowSet* root = GetRoot();
    const int autoInc = IntegerAutoIncColumn();
    for (int i = 0; i < other.rows_.Count(); ++i) {
      const clsRow* source = other.rows_.GetItem(i);
      if (!source) continue;
      clsRow* target = GetRow(FindRowByIdObj(source->GetRowId()));
      if (!target) target = NewRow();
      if (!target) return false;
      target->CopyFrom(source, 0, copyId);
      // The row brings its key along: a counter left behind it would give a
      // later new row the same key.
      if (autoInc >= 0 && target->AsInt(autoInc) > root->info_.AutoIncValue)
        root->info_.AutoIncValue = target->AsInt(autoInc);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int clsRowSet::GetMaxColumnWidth(int column) const {
  int widest = 0;
  for (int i = 0; i < rows_.Count(); ++i) {
    if (!rows_.GetItem(i)) continue;
    const int length = GetTextField(column, i, 0).Length();
    if (length > widest) widest = length;
  }
  return widest;
}

}  // namespace orvante
