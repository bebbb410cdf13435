// clsLessonIndex: the small index of a played lesson's rows.
#include "app/lesson_index.h"

#include <algorithm>
#include <climits>

#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace {

// The column names of the fields read by number, in tagField's order.
constexpr const char* kFieldNames[] = {"MouseX", "MouseY", "MouseFlags", "LinkedFrame", "X",
                                       "Y",      "W",      "H",          "TxtStart",    "TxtTicks"};

}  // namespace

// Indexes the name table directly, with no range check. A field added to tagField needs its name
// at the same place in the table, and kTxtTicks has to stay last because Take's loop and the size
// of fields_ end at it.
const char* clsLessonIndex::FieldName(tagField field) { return kFieldNames[field]; }

bool clsLessonIndex::Take(const orvante::clsRowSet& table, const orvante::clsRow& row, bool change) {
  // The table is known again by its address, so the name check and the column lookups are not
  // repeated for each row of "Frames".
  if (&table != table_) {
    if (table.GetName().Compare("Frames") != 0) return false;
    table_ = &table;
    timer_ = table.GetFieldIndex("Timer");
    idFrame_ = table.GetFieldIndex("idFrame");
    type_ = table.GetFieldIndex("Type");
    frame_ = table.GetFieldIndex("Frame");
    text_ = table.GetFieldIndex("Text");
    for (int i = 0; i <= kTxtTicks; ++i)
      fields_[i] = table.GetFieldIndex(FieldName(static_cast<tagField>(i)));
  }
  // No writer of lessons stores a deleted row; the frame query would not
  // show one.
  if (row.IsDeleted()) return true;
  // A column with a negative index reads as 0, so a lesson whose table lacks one of these columns
  // still gives rows.
  auto number = [&row](int column) { return column >= 0 ? row.AsInt(column) : 0; };
  tagRow taken;
  taken.id = row.GetRowId();
  taken.time = number(timer_);
  taken.order = number(idFrame_);
  taken.kind = KindOf(type_ >= 0 ? row.AsString(type_) : qarnbase::clsString());
  taken.mouseX = number(fields_[kMouseX]);
  taken.mouseY = number(fields_[kMouseY]);
  // Cut to the byte tagRow has for it: 0x101 is kept as 1.
  taken.flags = static_cast<uint8_t>(number(fields_[kMouseFlags]) & 0xFF);
  taken.linked = number(fields_[kLinkedFrame]);
  // A caption row, or one holding a short text itself, keeps the rest
  // beside it; every other row is only what tagRow holds.
  const qarnbase::clsString text = text_ >= 0 ? row.AsString(text_) : qarnbase::clsString();
  const qarnbase::clsString frame = frame_ >= 0 ? row.AsString(frame_) : qarnbase::clsString();
  // Looked up before the extra is stored, because a replaced row may already own a place in
  // extras_ that can be written over.
  const int slot = change ? SlotOf(taken.id) : -1;
  const bool caption = kinds_[taken.kind].Compare("txt") == 0;
  if (caption || !text.IsEmpty() || !frame.IsEmpty()) {
    tagExtra extra;
    extra.x = number(fields_[kX]);
    extra.y = number(fields_[kY]);
    extra.w = number(fields_[kW]);
    extra.h = number(fields_[kH]);
    extra.txtStart = number(fields_[kTxtStart]);
    extra.txtTicks = number(fields_[kTxtTicks]);
    extra.text = text;
    extra.frame = frame;
    // A row taken again reuses its extra.
    const int32_t kept = slot >= 0 ? rows_[static_cast<size_t>(slot)].extra : -1;
    if (kept >= 0) {
      extras_[static_cast<size_t>(kept)] = std::move(extra);
      taken.extra = kept;
    } else {
      extras_.push_back(std::move(extra));
      taken.extra = static_cast<int32_t>(extras_.size() - 1);
    }
  }
  if (slot >= 0) {
    // Overwrites in place. The id is the same, so neither the rising order SlotOf searches by nor
    // the slots in the map are disturbed.
    rows_[static_cast<size_t>(slot)] = taken;
    return true;
  }
  // An equal id ends the rising order too. With ids 5, 7, 7 the third row brings the map in,
  // holding 5 at slot 0 and 7 at slot 1; the emplace below then leaves 7 at slot 1, so SlotOf
  // keeps finding the first row of that id.
  if (taken.id <= lastId_ && rising_) {
    // The first id out of order: from now on every row is found by its id.
    rising_ = false;
    slots_.reserve(rows_.size() + 1);
    for (size_t i = 0; i < rows_.size(); ++i) slots_.emplace(rows_[i].id, static_cast<int32_t>(i));
  }
  if (!rising_) slots_.emplace(taken.id, static_cast<int32_t>(rows_.size()));
  lastId_ = std::max(lastId_, taken.id);
  rows_.push_back(taken);
  return true;
}

int clsLessonIndex::SlotOf(int id) {
  if (!rising_) {
    const auto found = slots_.find(id);
    return found == slots_.end() ? -1 : found->second;
  }
  if (rows_.empty() || id > lastId_) return -1;
  // Needs rows_ in id order, which holds until Finish sorts by time. With ids 3, 8, 9 a search for
  // 5 stops at 8, whose id differs, and gives -1.
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), id,
                                   [](const tagRow& row, int wanted) { return row.id < wanted; });
  return at != rows_.end() && at->id == id ? static_cast<int>(at - rows_.begin()) : -1;
}

uint8_t clsLessonIndex::KindOf(const qarnbase::clsString& kind) {
  for (size_t i = 0; i < kinds_.size(); ++i)
    if (kinds_[i].Compare(kind) == 0) return static_cast<uint8_t>(i);
  // The kind is a byte, so indices 0 to 255 are usable: the 7 kinds set at the start leave room
  // for 249 more, and a new one after those gets index 0, the empty kind.
  if (kinds_.size() > UINT8_MAX) return 0;
  kinds_.push_back(kind);
  return static_cast<uint8_t>(kinds_.size() - 1);
}

void clsLessonIndex::Finish() {
  // Extras need no move, since each row carries its index into extras_ along. Slots found before
  // the sort no longer match, which is why no Take may follow.
  std::sort(rows_.begin(), rows_.end(), [](const tagRow& a, const tagRow& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
  rows_.shrink_to_fit();
  extras_.shrink_to_fit();
  // Swapping with a temporary gives the map's memory back, where clear() could keep its buckets.
  std::unordered_map<int32_t, int32_t>().swap(slots_);
}

const qarnbase::clsString& clsLessonIndex::Kind(int row) const {
  return InRange(row) ? kinds_[rows_[static_cast<size_t>(row)].kind] : kinds_[0];
}

int clsLessonIndex::IntAt(int row, tagField field) const {
  if (!InRange(row)) return 0;
  const tagRow& r = rows_[static_cast<size_t>(row)];
  switch (field) {
    case kMouseX: return r.mouseX;
    case kMouseY: return r.mouseY;
    case kMouseFlags: return r.flags;
    case kLinkedFrame: return r.linked;
    default: break;
  }
  if (r.extra < 0) return 0;
  const tagExtra& e = extras_[static_cast<size_t>(r.extra)];
  // Listed in tagField's order from kX on, so kW gives index 2 and kTxtTicks index 5.
  const int32_t values[] = {e.x, e.y, e.w, e.h, e.txtStart, e.txtTicks};
  return values[field - kX];
}

const qarnbase::clsString& clsLessonIndex::HeldText(int row, bool frame) const {
  // The result is a reference, so "no text" has to be a string that outlives the call; the empty
  // kind serves as one.
  if (!InRange(row) || rows_[static_cast<size_t>(row)].extra < 0) return kinds_[0];
  const tagExtra& e = extras_[static_cast<size_t>(rows_[static_cast<size_t>(row)].extra)];
  return frame ? e.frame : e.text;
}

long long clsLessonIndex::Bytes() const {
  // Counts capacity rather than size, as that is what the vectors hold; Finish brings the two
  // closer.
  long long bytes =
      static_cast<long long>(rows_.capacity() * sizeof(tagRow) + extras_.capacity() * sizeof(tagExtra) +
                             kinds_.capacity() * sizeof(qarnbase::clsString));
  for (const tagExtra& e : extras_) bytes += e.text.Length() + e.frame.Length();
  return bytes;
}
