// The row set's core: construction, invariants, columns and their source, navigation, typed field access.
#include "QarnOrvante/archive/row_set.h"

#include <sys/mman.h>
#include <unistd.h>

#include <limits>
#include <new>
#include <memory>
#include <unordered_set>
#include <vector>

#include "QarnBase/check.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/linked_field.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_reference.h"

namespace orvante {

namespace {

// A chain of derivations is a few sets long; this bounds a walk even if a
// cycle slipped in.
constexpr int kMaxChain = 1000;

}  // namespace

clsRowSet::clsRowSet(clsArchivio* archive) : archive_(archive), info_(this) {
  id_ = NextId();
  CheckInvariants();
}

clsRowSet::~clsRowSet() {
  Clear();
  masters_.Clear();
}

void clsRowSet::Clear() {
  ++slotChanges_;
  rows_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  if (rowArena_) {
    rowArena_->Detach();
    rowArena_ = nullptr;
  }
  parent_ = nullptr;
  columnMap_.Clear();
  orderList_.Clear();
  arrayIndexes_.Clear();
  info_ = clsTableInfo(nullptr);
  cursor_ = kBeforeFirst;
  CheckInvariants();
}

void clsRowSet::CheckInvariants() const {
  if constexpr (!qarnbase::kChecksOn) return;
  QARN_DCHECK(info_.FieldTypes.Length() == info_.GetColCount());
  QARN_DCHECK(info_.owner == this || info_.owner == nullptr);
  QARN_DCHECK(rows_.Count() == 0 || rows_.GetItem(rows_.Count() - 1) != nullptr);
  QARN_DCHECK(cursor_ >= kPastLast);
  QARN_DCHECK(queryIndex_ >= -1);
  int hops = 0;
  for (const clsRowSet* set = parent_; set && hops <= kMaxChain; set = set->parent_) {
    QARN_DCHECK(set != this);
    ++hops;
  }
  QARN_DCHECK(hops <= kMaxChain);
  for (int i = 0; i < linkedFields_.Count(); ++i) {
    const clsLinkedField* link = linkedFields_.GetItem(i);
    QARN_DCHECK(link != nullptr);
    link->CheckInvariants(this);
  }
}

// ----- Description -----

char clsRowSet::GetFieldType(int column) const {
  if (column < 0 || column >= info_.FieldTypes.Length()) return 'T';
  return info_.FieldTypes[column];
}

char clsRowSet::GetFieldType(const clsString& name) const {
  if (name.Compare("DummyROWID") == 0) return 'L';
  // By name as by column: an absent name is column -1, which reads as 'T'.
  return GetFieldType(GetFieldIndex(name));
}

int clsRowSet::GetSourceColumn(int column) const {
  if (columnMap_.Count() == 0) return column;
  if (column < 0 || column >= columnMap_.Count()) return -1;
  return columnMap_.GetValue(column);
}

int clsRowSet::GetColWidth(int column) const {
  const int source = GetSourceColumn(column);
  if (source < 0) return clsTableInfo::kDefaultWidth;
  if (parent_) return parent_->GetColWidth(source);
  return info_.GetColWidth(source);
}

int clsRowSet::SetColWidth(int column, int width) {
  const int source = GetSourceColumn(column);
  if (source < 0) return 0;
  if (parent_) return parent_->SetColWidth(source, width);
  // The table sets its width through a row, as every row answers for its
  // description's widths.
  clsRow* first = nullptr;
  for (int i = 0; i < rows_.Count() && !first; ++i) first = rows_.GetItem(i);
  return first ? first->SetColWidth(source, width) : 0;
}

int clsRowSet::GetFieldArrayIndex(int column) const {
  if (column < 0 || column >= arrayIndexes_.Count()) return 0;
  return arrayIndexes_.GetValue(column);
}

int clsRowSet::SetFieldArrayIndex(int column, int index) {
  if (column >= 0 && column < arrayIndexes_.Count()) arrayIndexes_.SetItemValue(column, index);
  return 1;
}

int clsRowSet::GetFieldArrayCount(int column, int row) const {
  const clsRow* r = GetRow(row);
  return r ? r->GetFieldItemCount(column) : -1;
}

int clsRowSet::GetTableInfo(clsTableInfo& out) const {
  out = info_;
  return 1;
}

int clsRowSet::SetTableInfo(const clsTableInfo& info) {
  if (info.GetColCount() != info.FieldTypes.Length()) return 0;
  info_.Fields = info.Fields;
  info_.TableName = info.TableName;
  info_.FolderId = info.FolderId;
  info_.OrderBy = info.OrderBy;
  info_.FieldTypes = info.FieldTypes;
  info_.LinkFields = info.LinkFields;
  info_.Formulas = info.Formulas;
  info_.FastGet = info.FastGet;
  info_.PrimaryKey = info.PrimaryKey;
  info_.Filter = info.Filter;
  info_.Filtered = info.Filtered;
  info_.AutoIncValue = info.AutoIncValue;
  info_.AutoIncIndex = info.AutoIncIndex;
  info_.DisplayWidths = info.DisplayWidths;
  info_.Transient = info.Transient;
  info_.ExternalDB = info.ExternalDB;
  info_.OriginalQuery = info.OriginalQuery;
  CheckInvariants();
  return 1;
}

// ----- Derivation -----

bool clsRowSet::SetParent(clsRowSet* parent, const clsCInts& columnMap) {
  // A cycle would make every walk to the root endless.
  int hops = 0;
  for (const clsRowSet* set = parent; set; set = set->parent_)
    if (set == this || ++hops > kMaxChain) return false;
  parent_ = parent;
  columnMap_ = columnMap;
  CheckInvariants();
  return true;
}

clsRowSet* clsRowSet::GetRoot() { return const_cast<clsRowSet*>(std::as_const(*this).GetRoot()); }

const clsRowSet* clsRowSet::GetRoot() const {
  const clsRowSet* set = this;
  for (int hops = 0; set->parent_ && hops < kMaxChain; ++hops) set = set->parent_;
  return set;
}

int clsRowSet::GetRootColumn(int column) const {
  const clsRowSet* set = this;
  for (int hops = 0; set->parent_ && hops < kMaxChain; ++hops) {
    column = set->GetSourceColumn(column);
    set = set->parent_;
  }
  return column;
}

int clsRowSet::AddVariables(const clsString& prefix, int row) {
  clsUser* user = archive_ ? archive_->GetCurrentUser() : nullptr;
  if (!user) return 0;
  clsString head = prefix;
  if (!head.IsEmpty() && head[head.Length() - 1] != '.') head.Append(".");
  const int index = ResolveRow(row);
  clsString name = head;
  name.Append("$ROW_INDEX");
  clsString number;
  number.SetInt(index, 10, 0, /*letters=*/false);
  user->AddVariable2(name, clsOperando(number));
  for (int column = 0; column < GetColCount(); ++column) {
    if (GetFieldType(column) == '=') continue;
    name = head;
    name.Append(GetFieldName(column));
    user->AddVariable2(name, clsOperando(GetTextField(column, index, GetFieldArrayIndex(column))));
  }
  return GetColCount();
}

void clsRowSet::AddMaster(const clsMaster& master) { masters_.Add(new clsMaster(master)); }

// ----- Cursor -----

int clsRowSet::First() {
  cursor_ = 0;
  if (!rows_.GetItem(0)) return Next();
  return cursor_;
}

int clsRowSet::Next() {
  if (cursor_ == kBeforeFirst) return First();
  if (cursor_ == kPastLast) return cursor_;
  int i = cursor_ + 1;
  while (i < rows_.Count() && !rows_.GetItem(i)) ++i;
  cursor_ = i < rows_.Count() ? i : kPastLast;
  // A result's rows lie wherever their table holds them, in an order of the
  // result's own (an ordered result: any order at all): a reader going
  // through it would wait on memory for each row and each text. Rows ahead
  // are fetched while this one is read: a row's block first, the bytes of
  // its texts when it comes nearer (finding them reads the block).
  if (i < rows_.Count()) {
    if (const clsRow* ahead = rows_.GetItem(i + 2 * kReadAhead)) ahead->Prefetch(/*values=*/false);
    if (const clsRow* ahead = rows_.GetItem(i + kReadAhead)) ahead->Prefetch(/*values=*/true);
  }
  return cursor_;
}

int clsRowSet::Last() {
  cursor_ = rows_.Count() - 1;
  if (cursor_ < 0 || !rows_.GetItem(cursor_)) return Previous();
  return cursor_;
}

int clsRowSet::Previous() {
  if (cursor_ == kPastLast) return Last();
  int i = cursor_ - 1;
  while (i >= 0 && !rows_.GetItem(i)) --i;
  cursor_ = i >= 0 ? i : kBeforeFirst;
  return cursor_;
}

int clsRowSet::SetCurrentRow(int row) {
  if (row == kBeforeFirst || row == kPastLast) {
    cursor_ = row;
  } else if (row == kCurrentRow) {
    if (!GetRow(cursor_)) cursor_ = kBeforeFirst;
  } else if (GetRow(row)) {
    cursor_ = row;
  } else {
    cursor_ = row < 0 ? kBeforeFirst : kPastLast;
  }
  return cursor_;
}

clsRow* clsRowSet::GetRow(int row) const { return rows_.GetItem(ResolveRow(row)); }

// ----- Typed access -----

const clsRow* clsRowSet::FieldRow(int column, int row) const {
  if (column < 0 || column >= GetColCount()) return nullptr;
  return GetRow(row);
}

clsString clsRowSet::GetTextField(int column, int row, int element) const {
  const clsRow* r = FieldRow(column, row);
  if (!r) return clsString();
  if (element < 0 && column >= arrayIndexes_.Count()) {
    // No element chosen for the column: the whole value, an array in its
    // text form.
    if (IsArray(column)) {
      clsFieldView view;
      const clsField* f = r->ViewField(column, view);
      return f ? f->ToText(archive_ ? archive_->GetArraySeparator() : clsString("\n")) : clsString();
    }
    return r->AsString(column, 0);
  }
  return r->AsString(column, ResolveElement(column, element));
}

int clsRowSet::GetIntField(int column, int row, int element) const {
  const clsRow* r = FieldRow(column, row);
  return r ? r->AsInt(column, ResolveElement(column, element)) : 0;
}

unsigned long long clsRowSet::GetU64Field(int column, int row, int element) const {
  const clsRow* r = FieldRow(column, row);
  return r ? r->AsUInt64(column, ResolveElement(column, element)) : 0;
}

double clsRowSet::GetDoubleField(int column, int row, int element) const {
  const clsRow* r = FieldRow(column, row);
  return r ? r->AsDouble(column, ResolveElement(column, element)) : 0.0;
}

clsCurrency clsRowSet::GetCurrField(int column, int row, int element) const {
  const clsRow* r = FieldRow(column, row);
  return r ? r->AsCurrency(column, ResolveElement(column, element)) : clsCurrency();
}

clsDateTime clsRowSet::GetDateField(int column, int row, int element) const {
  const clsRow* r = FieldRow(column, row);
  return r ? r->AsDateTime(column, ResolveElement(column, element)) : clsDateTime();
}

clsString clsRowSet::GetTextField(const clsString& name, int row, int element) const {
  return GetTextField(GetFieldIndex(name), row, element);
}
int clsRowSet::GetIntField(const clsString& name, int row, int element) const {
  return GetIntField(GetFieldIndex(name), row, element);
}
unsigned long long clsRowSet::GetU64Field(const clsString& name, int row, int element) const {
  return GetU64Field(GetFieldIndex(name), row, element);
}
double clsRowSet::GetDoubleField(const clsString& name, int row, int element) const {
  return GetDoubleField(GetFieldIndex(name), row, element);
}
clsCurrency clsRowSet::GetCurrField(const clsString& name, int row, int element) const {
  return GetCurrField(GetFieldIndex(name), row, element);
}
clsDateTime clsRowSet::GetDateField(const clsString& name, int row, int element) const {
  return GetDateField(GetFieldIndex(name), row, element);
}

template <class T>
int clsRowSet::SetTyped(int column, const T& value, int row, int element) {
  clsRow* r = GetRow(row);
  if (!r) return -1;
  if (column >= 0 && column < GetColCount()) r->SetField(column, value, ResolveElement(column, element));
  return 0;
}

int clsRowSet::SetTextField(int column, const clsString& value, int row, int element) {
  return SetTyped(column, value, row, element);
}
int clsRowSet::SetIntField(int column, int value, int row, int element) {
  return SetTyped(column, value, row, element);
}
int clsRowSet::SetU64Field(int column, unsigned long long value, int row, int element) {
  return SetTyped(column, value, row, element);
}
int clsRowSet::SetDoubleField(int column, double value, int row, int element) {
  return SetTyped(column, value, row, element);
}
int clsRowSet::SetCurrField(int column, const clsCurrency& value, int row, int element) {
  return SetTyped(column, value, row, element);
}
int clsRowSet::SetDateField(int column, const clsDateTime& value, int row, int element) {
  return SetTyped(column, value, row, element);
}
int clsRowSet::SetTextField(const clsString& name, const clsString& value, int row, int element) {
  return SetTextField(GetFieldIndex(name), value, row, element);
}
int clsRowSet::SetIntField(const clsString& name, int value, int row, int element) {
  return SetIntField(GetFieldIndex(name), value, row, element);
}
int clsRowSet::SetU64Field(const clsString& name, unsigned long long value, int row, int element) {
  return SetU64Field(GetFieldIndex(name), value, row, element);
}
int clsRowSet::SetDoubleField(const clsString& name, double value, int row, int element) {
  return SetDoubleField(GetFieldIndex(name), value, row, element);
}
int clsRowSet::SetCurrField(const clsString& name, const clsCurrency& value, int row, int element) {
  return SetCurrField(GetFieldIndex(name), value, row, element);
}
int clsRowSet::SetDateField(const clsString& name, const clsDateTime& value, int row, int element) {
  return SetDateField(GetFieldIndex(name), value, row, element);
}

int clsRowSet::GetRowHeight(int row) const {
  const clsRow* r = GetRow(row);
  return r ? r->GetTag() : 0;
}

int clsRowSet::SetRowHeight(int height, int row) {
  clsRow* r = GetRow(row);
  if (!r) return -1;
  r->SetTag(height);
  return 0;
}

// ----- Rows -----

int clsRowSet::IntegerAutoIncColumn() const {
  const clsRowSet* root = GetRoot();
  const int column = root->info_.AutoIncIndex;
  return column >= 0 && root->GetFieldType(column) == 'L' ? column : -1;
}

long long clsRowSet::MemoryBytes() const {
  const long long slots = static_cast<long long>(rows_.Capacity()) * static_cast<long long>(sizeof(clsRow*));
  const long long columns = static_cast<long long>(GetColCount()) * kColumnBytes;
  return slots + columns + (rowArena_ ? static_cast<long long>(rowArena_->HeldBytes()) : 0);
}

clsRowArena* clsRowSet::RowArena() {
  if (!rowArena_) rowArena_ = new clsRowArena;
  return rowArena_;
}

clsRowData* clsRowSet::NewRow() {
  clsRowSet* root = GetRoot();
  std::unique_ptr<clsRowData> row(clsRowData::NewPacked(root, root->RowArena()));
  if (const int autoInc = IntegerAutoIncColumn(); autoInc >= 0)
    row->SetField(autoInc, root->NewAutoIncValue(), 0);
  clsRowData* made = row.get();
  const int index = root->rows_.Add(made);
  if (index < 0) return nullptr;
  row.release();
  root->cursor_ = index;
  root->CheckInvariants();
  return made;
}

bool clsRowSet::AddRow(const char* record, int length) {
  if (!record || length <= 0) return false;
  // The record reader reads a file: a private in-memory file over a copy of
  // the bytes, whose end is the record's end.
  const int fd = ::memfd_create("row record", MFD_CLOEXEC);
  if (fd < 0) return false;
  bool written = true;
  for (int done = 0; done < length && written;) {
    const ssize_t n = ::write(fd, record + done, static_cast<size_t>(length - done));
    written = n > 0;
    done += n > 0 ? static_cast<int>(n) : 0;
  }
  qarnbase::clsFile file;
  const bool open = written && ::lseek(fd, 0, SEEK_SET) == 0 && file.OpenDescriptor(fd, "rb", clsString());
  ::close(fd);
  if (!open) return false;
  clsRowSet* root = GetRoot();
  clsRowData* row = NewRow();
  if (!row) return false;
  const int index = root->cursor_;
  bool read = false;
  try {
    read = row->Read(0, file, /*statusByte=*/false) && !file.HasFormatError();
  } catch (const std::bad_alloc&) {
    root->RemoveRow(index);  // no half-read row stays behind
    throw;
  }
  if (read) return true;
  root->RemoveRow(index);
  return false;
}

int clsRowSet::NewDataRow(bool transient) {
  clsRowData* row = NewRow();
  int index = -1;
  // A table (no parent) is its own root: NewRow appended the row here.
  if (row) index = parent_ ? AddReference(row) : rows_.Count() - 1;
  clsRow* made = rows_.GetItem(index);
  if (made) {
    if (transient)
      made->SetTemporary();
    else
      made->ClearTemporary();
  }
  cursor_ = index;
  if (made) ApplyMasters(index);
  CheckInvariants();
  return index;
}

void clsRowSet::ApplyMasters(int row) {
  if (!archive_ || !GetRow(row)) return;
  for (int i = 0; i < masters_.Count(); ++i) {
    const clsMaster* master = masters_.GetItem(i);
    if (!master) continue;
    const clsRowSet* source = archive_->GetQuery(master->MasterQuery);
    const int value = source ? source->GetIntField(master->MasterField) : 0;
    SetIntField(master->DetailField, value, row);
  }
}

int clsRowSet::AddReference(clsRowData* row) {
  if (!row) return -1;
  // A result of a million rows keeps a million references and their slots:
  // a statement's work, counted where it is made.
  if (archive_ && archive_->BudgetActive())
    archive_->Spend(0, static_cast<long long>(sizeof(clsRowReference) + sizeof(clsRow*)));
  const int index = AppendRow(clsRowReference::New(this, row, RowArena()));
  CheckInvariants();
  return index;
}

void clsRowSet::ReserveRows(size_t more) {
  // Only a hint: a count that cannot be had leaves the slots to grow as rows
  // come. An eighth more is room for the rows a person adds: without it the
  // first one copies the whole list (8 MB at a million rows) into fresh
  // pages.
  const size_t want = static_cast<size_t>(rows_.Count()) + more + more / 8 + 16;
  if (want <= static_cast<size_t>(std::numeric_limits<int>::max())) rows_.SetCapacity(static_cast<int>(want));
}

int clsRowSet::AppendRow(clsRow* row) {
  if (!row) return -1;
  const int index = rows_.Add(row);
  if (index < 0) delete row;
  return index;
}

int clsRowSet::CopyRow(int from, int to) {
  const clsRow* source = GetRow(from);
  clsRow* target = GetRow(to);
  if (!source || !target) return -1;
  // The target keeps the auto-increment value its own creation drew: two
  // rows must never share one, and the newest counter value may already
  // belong to another row.
  const int autoInc = IntegerAutoIncColumn();
  clsRowData* data = target->GetRowData();
  const int kept = data && autoInc >= 0 ? data->AsInt(autoInc) : 0;
  target->CopyFrom(source, 0, /*copyId=*/false);
  if (data && autoInc >= 0) data->SetField(autoInc, kept, 0);
  return 0;
}

int clsRowSet::DuplicateRow(int row, bool transient) {
  const int source = ResolveRow(row);
  if (!GetRow(source)) return -1;
  const int index = NewDataRow(transient);
  if (index >= 0) CopyRow(source, index);
  return index;
}

int clsRowSet::DeleteRow(int row) {
  clsRow* r = GetRow(row);
  if (!r) return 0;
  clsRowSet* root = GetRoot();
  if (root->info_.Transient) return RemoveRow(row);
  const bool was = r->IsDeleted();
  const int index = ResolveRow(row);
  const unsigned before = clsRow::DeletionEpoch();
  r->SetDeleted();
  const bool alone = clsRow::DeletionEpoch() == before + 1;
  // The table's count of rows not deleted follows, when it was kept and no
  // other row changed meanwhile. Only a row among those it counted lowers
  // it: the next count reaches a later one and finds it deleted. A result
  // does not know where its row sits in the table, which is certain only
  // when the count went over every row.
  clsLiveCount& count = root->liveCount_;
  if (count.listed >= 0 && count.epoch == before && alone) {
    const bool counted = this == root ? index < count.listed : count.listed == root->rows_.Count();
    if (counted || this == root) {
      if (!was && counted) --count.live;
      count.epoch = before + 1;
    } else {
      count.listed = -1;
    }
  }
  // So does what DropDeleted knows of this set: one row deleted through it
  // since it was known to list none.
  if (drop_.known && drop_.epoch == before && drop_.slots == slotChanges_ && drop_.pending < 0 && !was &&
      alone) {
    drop_.pending = index;
    drop_.epoch = before + 1;
  } else {
    drop_.known = false;
  }
  return 1;
}

int clsRowSet::LiveRowCount() const {
  clsLiveCount& count = liveCount_;
  const int listed = rows_.Count();
  if (count.listed < 0 || count.epoch != clsRow::DeletionEpoch() || count.slots != slotChanges_ ||
      listed < count.listed) {
    count = clsLiveCount{0, 0, clsRow::DeletionEpoch(), slotChanges_};
  }
  for (int i = count.listed; i < listed; ++i)
    if (!GetDeleted(i)) ++count.live;
  count.listed = listed;
  return count.live;
}

int clsRowSet::DeleteRows(const clsCInts& rows) {
  for (int i = 0; i < rows.Count(); ++i) DeleteRow(rows.GetValue(i));
  return 1;
}

int clsRowSet::DropDeleted() {
  if (!parent_) return 0;
  // Known to list no deleted row but the one deleted through it since: that
  // slot alone goes, without a pass over the result.
  if (drop_.known && drop_.epoch == clsRow::DeletionEpoch() && drop_.slots == slotChanges_) {
    const int dropped = drop_.pending;
    if (dropped < 0) return 0;
    ++slotChanges_;
    rows_.Delete(dropped, /*removeSlot=*/true);
    if (cursor_ > dropped) --cursor_;
    if (cursor_ >= rows_.Count()) cursor_ = rows_.Count() > 0 ? rows_.Count() - 1 : kBeforeFirst;
    drop_ = clsDropState{true, clsRow::DeletionEpoch(), slotChanges_, -1};
    CheckInvariants();
    return 1;
  }
  // One pass closes up the result: the rows it keeps move up by the number
  // dropped before them, and the cursor goes with its row (or, on a dropped
  // one, to the row that takes its place).
  // The slots are closed up in place, each kept row swapped down over the
  // emptied ones: a new list of a million rows per delete cost more than
  // the pass itself (fresh pages each time).
  const int count = rows_.Count();
  int cursor = cursor_;
  int kept = 0;
  ++slotChanges_;
  for (int i = 0; i < count; ++i) {
    clsRow* row = rows_.GetItem(i);
    if (i == cursor_) cursor = kept;
    if (row && !row->IsDeleted()) {
      if (kept != i) rows_.Swap(kept, i);
      ++kept;
    } else if (row) {
      rows_.SetItem(i, /*item=*/nullptr, /*grow=*/false);  // the reference goes
    }
  }
  drop_ = clsDropState{true, clsRow::DeletionEpoch(), slotChanges_, -1};
  if (kept == count) return 0;
  // Every slot from kept on is empty now: deleting the last one drops them
  // all from the count.
  rows_.Delete(count - 1, /*removeSlot=*/false);
  const int dropped = count - kept;
  if (cursor >= rows_.Count()) cursor = rows_.Count() > 0 ? rows_.Count() - 1 : kBeforeFirst;
  cursor_ = cursor;
  CheckInvariants();
  return dropped;
}

int clsRowSet::RemoveRow(int row) {
  const int index = ResolveRow(row);
  clsRow* r = rows_.GetItem(index);
  if (!r) return 0;
  // Results hold references to the table's rows: none may outlive the row.
  if (archive_ && r->GetRowData() == r) {
    const std::unordered_set<const clsRow*> removed{r};
    archive_->CloseDependentResults(this, &removed);
  }
  rows_.Delete(index, /*removeSlot=*/false);
  ++slotChanges_;
  CheckInvariants();
  return 1;
}

int clsRowSet::RemoveRows(const std::vector<int>& indexes) {
  // Rows this set owns are freed: the results showing them go first, in one
  // pass over the open results.
  std::unordered_set<const clsRow*> owned;
  for (const int i : indexes)
    if (clsRow* r = rows_.GetItem(i); r && r->GetRowData() == r) owned.insert(r);
  if (archive_ && !owned.empty()) archive_->CloseDependentResults(this, &owned);
  int removed = 0;
  for (const int i : indexes) removed += rows_.Delete(i, /*removeSlot=*/false) ? 1 : 0;
  ++slotChanges_;
  CheckInvariants();
  return removed;
}

bool clsRowSet::GetDeleted(int row) const {
  const clsRow* r = GetRow(row);
  return !r || r->IsDeleted();
}

bool clsRowSet::IsTransient(int row) const {
  const clsRow* r = GetRow(row);
  return !r || r->IsTemporary();
}

// ----- Ids -----

int clsRowSet::NextId() { return archive_ ? archive_->NextId() : 0; }

bool clsRowSet::RaiseNextId(int id) { return archive_ && archive_->RaiseNextId(id); }

int clsRowSet::GetRowIdObj(int row) const {
  const clsRow* r = GetRow(row);
  return r ? r->GetRowId() : 0;
}

int clsRowSet::FindRowByIdObj(int id) const {
  for (int i = 0; i < rows_.Count(); ++i)
    if (const clsRow* r = rows_.GetItem(i); r && r->GetRowId() == id) return i;
  return -1;
}

bool clsRowSet::SetAutoIncValue(int value) {
  if (value < -1) return false;
  info_.AutoIncValue = value;
  return true;
}

bool clsRowSet::SetAutoIncIndex(int column) {
  if (column < 0 || column >= GetColCount()) return false;
  info_.AutoIncIndex = column;
  return true;
}

int clsRowSet::SetAutoInc(int column, int value) {
  const bool index = SetAutoIncIndex(column);
  const bool counter = SetAutoIncValue(value);
  return index && counter ? 1 : 0;
}

}  // namespace orvante
