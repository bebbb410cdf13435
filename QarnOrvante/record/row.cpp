// clsRowData: the field factory, row creation in one block and field access.
#include "QarnOrvante/record/row.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "QarnBase/exception.h"
#include "QarnOrvante/record/field_collection.h"
#include "QarnOrvante/record/formula_field.h"
#include "QarnOrvante/record/row_arena.h"
#include "QarnOrvante/record/row_kinds.h"
#include "QarnOrvante/record/row_reference.h"
#include "QarnOrvante/record/tfield.h"

namespace orvante {

using qarnbase::clsException;
using row_kinds::ForKind;

// ----- clsRowData -----

clsRowData::clsRowData(clsRowOwner* owner, bool createFields) : clsRow(owner) {
  if (createFields && owner) CreateFields(owner->GetTableInfo());
  SetModified();
}

clsRowData::clsRowData(clsRowOwner* owner, clsRowArena* arena, uint32_t bytes)
    : clsRow(owner), blockUnits_(static_cast<uint16_t>(bytes / kBlockUnit)), arena_(arena) {
  if (owner) CreateFields(owner->GetTableInfo());
  SetModified();
}

clsRowData::~clsRowData() {
  while (references_) references_->Clear();
  DropFields();
}

namespace {

// Bytes a field of the letter takes in a row's block.
size_t FieldBytes(char letter) {
  return ForKind(letter, [](auto kind) {
    using F = typename decltype(kind)::Field;
    static_assert(alignof(F) <= clsRowArena::kAlign);
    return (sizeof(F) + clsRowArena::kAlign - 1) & ~(clsRowArena::kAlign - 1);
  });
}

// Rows wider than this keep their fields on the heap: the block's size is
// held in 16 bits, in units of 8 bytes, and a table description can come
// from a file.
constexpr size_t kMostPacked = size_t{0xFFFF} * 8;

}  // namespace

clsField* clsRowData::MakeField(char letter, const clsString& formula, void* where) {
  return ForKind(letter, [&](auto kind) -> clsField* {
    using F = typename decltype(kind)::Field;
    void* at = where ? where : ::operator new(sizeof(F));
    clsField* f;
    try {
      if constexpr (std::is_same_v<F, clsTFormulaField<clsString>>)
        f = ::new (at) F(this, formula);
      else
        f = ::new (at) F;
    } catch (...) {
      if (!where) ::operator delete(at);
      throw;
    }
    return f;
  });
}

namespace {

// Bytes of a row's block with field objects of the types.
size_t ObjectBytes(const clsString& types) {
  size_t bytes = sizeof(clsRowData);
  for (int i = 0; i < types.Length(); ++i) bytes += FieldBytes(types[i]);
  return bytes;
}

// Bytes of a row's block with bare values of the types; 0 when a type has
// none (or there are no types).
size_t BareRowBytes(const clsString& types) {
  size_t bytes = sizeof(clsRowData);
  for (int i = 0; i < types.Length(); ++i) {
    const size_t value = row_kinds::BareBytes(types[i]);
    if (value == 0) return 0;
    bytes += value;
  }
  return types.IsEmpty() ? 0 : bytes;
}

}  // namespace

size_t clsRowData::PackedBytes(const clsTableInfo& info) {
  const size_t bare = BareRowBytes(info.FieldTypes);
  return bare ? bare : ObjectBytes(info.FieldTypes);
}

clsRowData* clsRowData::NewPacked(clsRowOwner* owner, clsRowArena* arena) {
  size_t bytes = sizeof(clsRowData);
  // Bare values need the arena's layout; without an arena the fields and
  // their list lie in the block.
  if (owner && arena)
    bytes = PackedBytes(owner->GetTableInfo());
  else if (owner)
    bytes =
        ObjectBytes(owner->GetTableInfo().FieldTypes) + ListBytes(owner->GetTableInfo().FieldTypes.Length());
  bytes = (bytes + kBlockUnit - 1) & ~(kBlockUnit - 1);
  if (bytes > kMostPacked) bytes = sizeof(clsRowData);
  void* block = clsRowArena::BlockFrom(arena, bytes);
  try {
    return ::new (block) clsRowData(owner, arena, static_cast<uint32_t>(bytes));
  } catch (...) {
    clsRowArena::ReturnBlock(arena, block, bytes);
    throw;
  }
}

void clsRowData::operator delete(clsRowData* row, std::destroying_delete_t) {
  clsRowArena* arena = row->arena_;
  const size_t bytes = row->BlockBytes();
  row->~clsRowData();
  clsRowArena::ReturnBlock(arena, row, bytes);
}

void clsRowData::DropField(clsField* field) {
  if (!field) return;
  if (InBlock(field))
    field->~clsField();
  else
    delete field;
}

void clsRowData::DropFields() {
  // A row being made has none yet.
  if (!fields_.data) return;
  if (Compact()) DropValues();  // reads the values' letters by their count
  const int n = fieldCount_;
  fieldCount_ = 0;
  if (LaidOut()) {
    for (int i = 0; i < n; ++i) FieldAt(i)->~clsField();
  } else if (!Compact()) {
    for (int i = 0; i < n; ++i) {
      clsField* f = fields_.data[i];
      fields_.data[i] = nullptr;
      DropField(f);
    }
    if (!InBlock(fields_.data - 1)) std::free(fields_.data - 1);
  }
  fields_.data = nullptr;
  shape_ = kListed;
}

bool clsRowData::Unpack(int capacity) {
  if (Compact()) return Expand(capacity);
  if (!LaidOut()) return true;
  const int n = fieldCount_;
  capacity = std::max(capacity, n);
  void* words = std::malloc(ListBytes(capacity));
  if (!words) return false;
  clsField** data = StartList(words, capacity);
  for (int i = 0; i < n; ++i) data[i] = FieldAt(i);
  fields_.data = data;
  shape_ = kListed;
  return true;
}

bool clsRowData::ReserveFields(int n) {
  if (LaidOut() || Compact()) return Unpack(n);
  if (n <= ListCapacity()) return true;
  if (n < 0 || n >= std::numeric_limits<int>::max()) return false;
  const size_t bytes = ListBytes(n);
  void* words;
  if (!fields_.data || InBlock(fields_.data - 1)) {
    words = std::malloc(bytes);
    if (words && fieldCount_)
      std::memcpy(static_cast<clsField**>(words) + 1, fields_.data, sizeof(clsField*) * fieldCount_);
  } else {
    words = std::realloc(fields_.data - 1, bytes);
  }
  if (!words) return false;
  fields_.data = StartList(words, n);
  return true;
}

int clsRowData::PushField(clsField* field) {
  if ((LaidOut() || Compact()) && !Unpack(fieldCount_ + 1)) return -1;
  if (fieldCount_ >= ListCapacity()) {
    const int64_t want = int64_t{ListCapacity()} * 5 / 4 + 1;
    if (want > std::numeric_limits<int>::max() || !ReserveFields(static_cast<int>(want))) return -1;
  }
  fields_.data[fieldCount_] = field;
  return fieldCount_++;
}

clsField* clsRowData::AddField(char letter, const clsString& formula) {
  SetModified();
  clsField* f = MakeField(letter, formula, /*where=*/nullptr);
  if (PushField(f) < 0) {
    delete f;
    return nullptr;
  }
  return f;
}

clsField* clsRowData::GetField(int index) {
  // The caller may keep the field and change it: bare values become field
  // objects for good.
  if (HoldsBare(index) && !Expand(0)) throw std::bad_alloc();
  return FieldItem(index);
}

void clsRowData::Prefetch(bool values) const {
  if (values && Compact()) {
    for (int i = 0; i < fieldCount_; ++i)
      if (row_kinds::IsBareText(LetterAt(i))) __builtin_prefetch(row_kinds::LoadText(ValueAt(i)).data);
    return;
  }
  if (values) {
    for (int i = 0; i < fieldCount_; ++i)
      if (const clsField* field = FieldAt(i)) field->PrefetchValue();
    return;
  }
  // The row and the fields of a row of a few columns, which lie behind it
  // in its block; fetching past the block costs nothing and never faults.
  constexpr size_t kLine = 64;
  constexpr size_t kLines = 4;
  const char* at = reinterpret_cast<const char*>(this);
  for (size_t line = 0; line < kLines; ++line) __builtin_prefetch(at + line * kLine);
}

clsField* clsRowData::GetField(const clsString&) const {
  throw clsException("clsRowData: Error in GetField");
}

int clsRowData::SetFromFormula(clsRowOwner* rowSet, const clsString& /*name*/, char type,
                               const clsString& formula, bool addField, bool quoteCurrent, int index) {
  clsField* field = addField ? AddField(type, clsString()) : GetField(index);
  if (!field) return -1;
  clsString value;
  if (quoteCurrent)
    value = field->AsString(0).Quote('"');
  else if (!formula.IsEmpty() && rowSet)
    rowSet->SolveFormula(formula, value);  // the text stands whatever the outcome
  SetModified();
  field->Set(value, 0);
  return index;
}

void clsRowData::Clear() {
  SetModified();
  DropFields();
}

bool clsRowData::CopyFrom(const clsRow* source, int first, bool copyId) {
  if (!source) return false;
  SetModified();
  if (source->IsDeleted()) {
    SetDeleted();
  } else {
    // The copy changes this row into field objects first, before it takes a
    // view of the source: the source may be this row, or refer to it, and a
    // view of bare values would read bytes the change gives back.
    if (!Unpack(0)) throw std::bad_alloc();
    const int n = source->GetColCount();
    for (int i = 0; i < n; ++i) {
      const int target = first + i;
      clsFieldView view;
      CopyFieldFrom(target, source->ViewField(i, view));
    }
  }
  if (copyId) rowId_ = source->GetRowId();
  return true;
}

void clsRowData::CopyFieldFrom(int index, const clsField* from) {
  if (index < 0 || index >= fieldCount_) return;
  // The clone comes first: from may be a view of this row's bare values,
  // which the row's turning into field objects below gives back.
  std::unique_ptr<clsField> copy(from ? from->Clone() : nullptr);
  clsField* field = GetField(index);
  if (!field) return;
  SetModified();
  if (copy) {
    if (!Unpack(0)) throw std::bad_alloc();
    fields_.data[index] = nullptr;
    DropField(field);
    fields_.data[index] = copy.release();
  } else
    field->Set(clsString(), 0);
}

int clsRowData::AddField(clsField* field) {
  SetModified();
  const int index = PushField(field);
  if (index < 0) delete field;
  return index;
}

bool clsRowData::RemoveField(int index) {
  SetModified();
  if (index < 0 || index >= fieldCount_ || !Unpack(0)) return false;
  clsField** data = fields_.data;
  clsField* gone = data[index];
  data[index] = nullptr;
  DropField(gone);
  std::memmove(data + index, data + index + 1, sizeof(clsField*) * (fieldCount_ - index - 1));
  data[--fieldCount_] = nullptr;
  // Empty slots left at the end go too.
  while (fieldCount_ > 0 && !data[fieldCount_ - 1]) --fieldCount_;
  return true;
}

int clsRowData::GetTexts(clsPCollection<clsString>& out) const {
  for (int i = 0; i < fieldCount_; ++i) {
    clsFieldView view;
    if (const clsField* f = ViewField(i, view)) out.AddCopy(f->AsString(0));
  }
  return fieldCount_;
}

int clsRowData::GetColWidth(int index) const {
  return owner_ ? owner_->GetTableInfo().GetColWidth(index) : clsTableInfo::kDefaultWidth;
}

int clsRowData::SetColWidth(int index, int width) {
  return owner_ ? owner_->GetTableInfo().SetColWidth(index, width) : width;
}

int clsRowData::CreateFields(const clsTableInfo& info) {
  SetModified();
  const clsString& types = info.FieldTypes;
  const int n = types.Length();
  DropFields();
  if (const uint32_t* bare = LayoutFor(types, /*bare=*/true)) {
    fields_.layout = bare;
    shape_ = kCompact;
    fieldCount_ = n;
    ClearValues();
    return n;
  }
  const uint32_t* layout = LayoutFor(types, /*bare=*/false);
  // A packed row's block has room past the row for the fields of its table,
  // and for their list when it has no layout; what does not fit there (the
  // table's types changed since) goes on the heap.
  char* next = reinterpret_cast<char*>(this) + sizeof(clsRowData);
  char* const end = reinterpret_cast<char*>(this) + BlockBytes();
  const size_t listBytes = ListBytes(n);
  if (layout) {
    fields_.layout = layout;
    shape_ = kLaidOut;
  } else if (n > 0 && static_cast<size_t>(end - next) >= listBytes) {
    fields_.data = StartList(next, n);
    next += listBytes;
  } else {
    ReserveFields(n);
  }
  // Only a formula field carries a text: the others share one empty text
  // instead of each making and dropping one, for every row a table makes.
  static const clsString kNoFormula;
  clsString formulaText;
  for (int i = 0; i < n; ++i) {
    const char letter = types[i];
    const clsString& formula =
        letter == '=' ? (formulaText = info.Formulas.GetValue(info.GetFieldName(i))) : kNoFormula;
    if (layout) {
      // Counted as they are made: a field that throws leaves the ones before.
      MakeField(letter, formula, FieldAt(i));
      ++fieldCount_;
      continue;
    }
    const size_t bytes = FieldBytes(letter);
    void* where = nullptr;
    if (static_cast<size_t>(end - next) >= bytes) {
      where = next;
      next += bytes;
    }
    SetModified();
    clsField* f = MakeField(letter, formula, where);
    if (PushField(f) < 0) DropField(f);
  }
  return fieldCount_;
}

const uint32_t* clsRowData::LayoutFor(const clsString& types, bool bare) {
  if (!arena_ || types.IsEmpty()) return nullptr;
  // Offsets from the field list, which lies at the same place in every row:
  // the fields follow the row. A bare layout's entries carry the type
  // letter in their low byte.
  const int shift = bare ? 8 : 0;
  const auto* list = reinterpret_cast<const char*>(&fields_);
  const uint32_t* layout = arena_->FindLayout(types, bare);
  if (!layout) {
    if (bare && BareRowBytes(types) == 0) return nullptr;
    const int n = types.Length();
    auto offsets = std::make_unique<uint32_t[]>(static_cast<size_t>(n) + 1);
    size_t at = static_cast<size_t>(reinterpret_cast<const char*>(this) + sizeof(clsRowData) - list);
    for (int i = 0; i < n; ++i) {
      offsets[i] = bare ? static_cast<uint32_t>(at << shift | static_cast<uint8_t>(types[i]))
                        : static_cast<uint32_t>(at);
      at += bare ? row_kinds::BareBytes(types[i]) : FieldBytes(types[i]);
      if (at > kMostPacked) return nullptr;
    }
    offsets[n] = static_cast<uint32_t>(at << shift);
    layout = arena_->KeepLayout(types, bare, std::move(offsets));
  }
  const auto* end = reinterpret_cast<const char*>(this) + BlockBytes();
  return (layout[types.Length()] >> shift) <= static_cast<size_t>(end - list) ? layout : nullptr;
}

bool clsRowData::TrimTextFields() {
  SetModified();
  if (Compact() && !Expand(0)) throw std::bad_alloc();
  for (int i = 0; i < fieldCount_; ++i) {
    clsField* f = FieldItem(i);
    if (!dynamic_cast<clsTField<clsString>*>(f)) continue;
    clsString text = f->AsString(0);
    f->Set(text.TrimRight(' '), 0);
  }
  return true;
}

bool clsRowData::ExchangeFields(int a, int b) {
  SetModified();
  const int n = fieldCount_;
  if (a < 0 || a >= n || b < 0 || b >= n || !Unpack(0)) return false;
  std::swap(fields_.data[a], fields_.data[b]);
  return true;
}

bool clsRowData::MoveField(int from, int to) {
  SetModified();
  const int n = fieldCount_;
  if (from < 0 || from >= n || to < 0 || to >= n || from == to || !Unpack(0)) return false;
  clsField** data = fields_.data;
  if (from < to)
    std::rotate(data + from, data + from + 1, data + to + 1);
  else
    std::rotate(data + to, data + from, data + from + 1);
  return true;
}

int clsRowData::GetTextSignature(int index) const {
  clsFieldView view;
  const clsField* f = ViewField(index, view);
  if (!f) return 0;
  clsString text = f->AsString(0);
  return static_cast<int>(text.Trim(' ').TextSignature());
}

}  // namespace orvante
