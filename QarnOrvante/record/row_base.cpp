// clsRow: identity, flags, tags and the typed getters every kind of row
// answers through its fields.
#include "QarnOrvante/record/row.h"

#include <atomic>

namespace orvante {

namespace {

// What read answers of the field at index, seen through a view; none when
// the row has no field there.
template <class Result, class Read>
Result ReadViewed(const clsRow& row, int index, Result none, Read read) {
  // The view stays alive until read has run, since the field returned may be built in it.
  clsFieldView view;
  const clsField* f = row.ViewField(index, view);
  return f ? read(*f) : none;
}

}  // namespace

// Making a row with an owner uses up an id of the archive's counter, even when the id is replaced
// later, as a record's id or SetRowId does. A row without an owner gets -1.
clsRow::clsRow(clsRowOwner* owner) : owner_(owner), rowId_(owner ? owner->NextId() : -1) {}

// The id is stored in either case; the result only tells whether the counter moved. With the
// counter at 10, id 15 raises it to 15 and returns true, so that NextId does not hand out 15
// again; id 7 is stored with false.
bool clsRow::SetRowId(int id) {
  const bool raised = owner_ && owner_->RaiseNextId(id);
  rowId_ = id;
  return raised;
}

// The empty id is static because callers get a reference, which must outlast the call.
const clsBlobID& clsRow::GetBlobId() const {
  static const clsBlobID kEmpty;
  return kEmpty;
}

// -1 tells an absent field from one that holds no items.
int clsRow::GetFieldItemCount(int index) const {
  return ReadViewed(*this, index, -1, [](const clsField& f) { return f.GetCount(); });
}

bool clsRow::IsModified() const { return flags_ & kModified; }
void clsRow::SetModified() { flags_ |= kModified; }
void clsRow::ClearModified() { flags_ &= ~kModified; }
namespace {
// One count for the rows of all tables: a new value says that some row was deleted or undeleted,
// not which one.
std::atomic<unsigned> deletionEpoch{0};
}  // namespace

// Relaxed order makes the count itself atomic but publishes nothing else: a thread that sees a new
// value may not rely on seeing the row's flags.
unsigned clsRow::DeletionEpoch() { return deletionEpoch.load(std::memory_order_relaxed); }
bool clsRow::IsDeleted() const { return flags_ & kDeleted; }
// Deleting counts as a change, so kModified is set with it. The epoch moves even when the row was
// deleted before.
void clsRow::SetDeleted() {
  flags_ |= kDeleted | kModified;
  deletionEpoch.fetch_add(1, std::memory_order_relaxed);
}
// Moves the epoch as SetDeleted does, since what was derived from the deletion state is stale
// either way.
void clsRow::Undelete() {
  flags_ = (flags_ & ~kDeleted) | kModified;
  deletionEpoch.fetch_add(1, std::memory_order_relaxed);
}
bool clsRow::IsTemporary() const { return flags_ & kTemporary; }
void clsRow::SetTemporary() { flags_ |= kTemporary | kModified; }
void clsRow::ClearTemporary() { flags_ = (flags_ & ~kTemporary) | kModified; }
int clsRow::GetTag() const { return tag_; }
void clsRow::SetTag(int tag) { tag_ = tag; }

// Result is spelled out because nullptr alone would make it std::nullptr_t.
clsVariant* clsRow::AsVariant(int index, int element) const {
  return ReadViewed<clsVariant*>(*this, index, nullptr,
                                 [&](const clsField& f) { return f.AsVariant(element); });
}
clsString clsRow::AsString(int index, int element) const {
  return ReadViewed(*this, index, clsString(), [&](const clsField& f) { return f.AsString(element); });
}
int clsRow::AsInt(int index, int element) const {
  return ReadViewed(*this, index, 0, [&](const clsField& f) { return f.AsInt(element); });
}
char clsRow::AsChar(int index, int element) const {
  return ReadViewed(*this, index, char{0}, [&](const clsField& f) { return f.AsChar(element); });
}
bool clsRow::AsBool(int index, int element) const {
  return ReadViewed(*this, index, false, [&](const clsField& f) { return f.AsBool(element); });
}
// The type of the fallback fixes the result type: a plain 0 here would cut the value to int.
unsigned long long clsRow::AsUInt64(int index, int element) const {
  return ReadViewed(*this, index, 0ULL, [&](const clsField& f) { return f.AsUInt64(element); });
}
double clsRow::AsDouble(int index, int element) const {
  return ReadViewed(*this, index, 0.0, [&](const clsField& f) { return f.AsDouble(element); });
}
clsCurrency clsRow::AsCurrency(int index, int element) const {
  return ReadViewed(*this, index, clsCurrency(), [&](const clsField& f) { return f.AsCurrency(element); });
}
clsDateTime clsRow::AsDateTime(int index, int element) const {
  return ReadViewed(*this, index, clsDateTime(), [&](const clsField& f) { return f.AsDateTime(element); });
}

}  // namespace orvante
