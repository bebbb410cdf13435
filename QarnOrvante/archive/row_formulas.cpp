// Formulas evaluated row by row (counting, filtering, filling a column) and
// the column changes that move values together with the description.
#include <cstdlib>
#include <exception>
#include <unordered_set>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/record/field_text.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

// A formula's text read as a decimal integer: digits after a decimal point
// do not count and a text that does not begin with a number is 0, so only
// a result whose integer part is not 0 is true.
bool IsTrue(const clsString& text) {
  const char* p = text.c_str();
  char* end = nullptr;
  return std::strtoll(p, &end, 10) != 0;
}

// The row indexes a walk visits: every slot present now, or the listed ones.
std::vector<int> WalkedRows(int count, bool allRows, const clsCInts& rows) {
  std::vector<int> walk;
  if (allRows) {
    for (int i = 0; i < count; ++i) walk.push_back(i);
  } else {
    for (int i = 0; i < rows.Count(); ++i) walk.push_back(rows.GetValue(i));
  }
  return walk;
}

}  // namespace

int clsRowSet::CountIf(const clsString& formula, bool stopAtFirst) {
  if (!archive_) return 0;
  int count = 0;
  for (int i = 0; i < rows_.Count(); ++i) {
    if (!rows_.GetItem(i)) continue;
    AddVariables(info_.TableName, i);
    if (!IsTrue(archive_->SolveText(formula, /*substitute=*/false, /*newState=*/true))) continue;
    ++count;
    if (stopAtFirst) break;
  }
  return count;
}

int clsRowSet::FilterRows(const clsString& formula) {
  std::vector<int> dropped;
  for (int i = 0; i < rows_.Count(); ++i) {
    if (!rows_.GetItem(i)) continue;
    AddVariables(info_.TableName, i);
    const bool keep =
        archive_ && IsTrue(archive_->SolveText(formula, /*substitute=*/false, /*newState=*/true));
    if (!keep) dropped.push_back(i);
  }
  const clsRow* current = GetRow(cursor_);
  for (int i : dropped)
    if (rows_.GetItem(i) == current) current = nullptr;
  RemoveRows(dropped);
  std::vector<clsRow*> kept;
  for (int i = 0; i < rows_.Count(); ++i)
    if (clsRow* r = rows_.GetItem(i)) kept.push_back(r);
  ReplaceRows(kept);
  // The cursor stays on its row when that row is kept.
  cursor_ = kBeforeFirst;
  for (int i = 0; current && i < rows_.Count(); ++i)
    if (rows_.GetItem(i) == current) cursor_ = i;
  CheckInvariants();
  return GetRowCount();
}

int clsRowSet::UpdateField(const clsString& name, const clsString& formula, bool allRows, bool quote,
                           bool rowNumber, const clsCInts& rows) {
  const int column = GetFieldIndex(name);
  clsUser* user = archive_ ? archive_->GetCurrentUser() : nullptr;
  struct Write {
    int row;
    clsString text;
  };
  // Every value is computed before any row changes: a formula that fails on
  // one row leaves the column as it was.
  std::vector<Write> writes;
  int position = 0;
  for (int row : WalkedRows(rows_.Count(), allRows, rows)) {
    if (!GetRow(row) || row < 0) continue;
    clsString text = formula;
    if (rowNumber) text.SetInt(position, 10, 0, /*letters=*/false);
    ++position;
    if (!quote) {
      if (!user) return 0;
      AddVariables(info_.TableName, row);
      clsString result;
      if (user->Solve(text, result, /*substitute=*/false, /*newState=*/true) != 0) return 0;
      text = result;
    }
    // The value as the field's type reads it: a text given (quote) must
    // be one the field can take, a formula's result is taken as a formula
    // update's is; one it cannot take fails the update before any row
    // changed, with the reason.
    if (column >= 0) {
      clsFieldText read = ReadFieldText(GetFieldType(column), text, /*literal=*/quote);
      if (!read.why.empty()) {
        if (archive_)
          archive_->Fail(clsString(
              ("UpdateField: " + read.why + " for the field " + std::string(name.c_str())).c_str()));
        return 0;
      }
      text = std::move(read.text);
    }
    // Under a budget every row computed counts, with the bytes kept for it
    // until the writes (and the time). A budget passed fails the update
    // before any row changed (the engine's log names the limit).
    try {
      if (archive_) archive_->Spend(1, static_cast<long long>(sizeof(Write)) + text.Length());
    } catch (const std::exception&) {
      return 0;
    }
    writes.push_back({row, text});
  }
  if (column >= 0)
    for (const Write& w : writes) SetTextField(column, w.text, w.row);
  return 1;
}

int clsRowSet::SplitColumn(const clsString& name, char separator, bool allRows, const clsCInts& rows) {
  const int column = GetFieldIndex(name);
  if (column < 0) return 1;
  for (int row : WalkedRows(rows_.Count(), allRows, rows)) {
    if (row < 0 || !GetRow(row)) continue;
    const clsString text = GetTextField(column, row);
    std::vector<clsString> pieces(1);
    for (int i = 0; i < text.Length(); ++i) {
      if (text[i] == separator)
        pieces.emplace_back();
      else
        pieces.back().Append(text[i]);
    }
    if (pieces.size() < 2) continue;
    SetTextField(column, pieces[0], row);
    for (size_t k = 1; k < pieces.size(); ++k) {
      const int copy = DuplicateRow(row);
      if (copy >= 0) SetTextField(column, pieces[k], copy);
    }
  }
  return 1;
}

bool clsRowSet::TrimAll() {
  for (int i = 0; i < rows_.Count(); ++i)
    if (clsRow* r = rows_.GetItem(i)) r->TrimTextFields();
  return true;
}

bool clsRowSet::RenameField(const clsString& oldName, const clsString& newName) {
  return GetRoot()->info_.RenameField(oldName, newName);
}

bool clsRowSet::ExchangeFields(int a, int b) { return RearrangeColumns(a, b, /*exchange=*/true); }

bool clsRowSet::MoveField(int from, int to) { return RearrangeColumns(from, to, /*exchange=*/false); }

bool clsRowSet::RearrangeColumns(int a, int b, bool exchange) {
  if (parent_) {
    const int sa = GetSourceColumn(a);
    const int sb = GetSourceColumn(b);
    return sa >= 0 && sb >= 0 && parent_->RearrangeColumns(sa, sb, exchange);
  }
  if (!(exchange ? info_.ExchangeFields(a, b) : info_.MoveField(a, b))) return false;
  for (int i = 0; i < rows_.Count(); ++i) {
    clsRow* r = rows_.GetItem(i);
    if (!r) continue;
    if (exchange)
      r->ExchangeFields(a, b);
    else
      r->MoveField(a, b);
  }
  CheckInvariants();
  return true;
}

}  // namespace orvante
