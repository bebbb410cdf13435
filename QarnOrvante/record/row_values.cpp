// clsRowData's bare values: a packed row's values kept without field objects,
// read and changed through fields made for the moment.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_arena.h"
#include "QarnOrvante/record/row_kinds.h"
#include "QarnOrvante/record/value_convert.h"

namespace orvante {

using row_kinds::Bare;
using row_kinds::BareText;
using row_kinds::ForKind;
using row_kinds::LoadText;
using row_kinds::StoreText;

namespace {

// Puts the bare value at into field. A text is borrowed, not copied: the
// field must not outlive the value.
template <class T>
void LoadValue(clsTField<T>& field, const char* at) {
  if constexpr (Bare<clsTField<T>>::kText) {
    const BareText text = LoadText(at);
    field.GetValuePtr()->Borrow(text.data, text.length);
  } else {
    std::memcpy(static_cast<void*>(field.GetValuePtr()), at, sizeof(T));
  }
}

// The arena's buffer for a text that a file record holds, taken back unless
// the row keeps it.
class clsTextTaker final : public qarnbase::clsStringStore {
 public:
  explicit clsTextTaker(clsRowArena* arena) : arena_(arena) {}
  ~clsTextTaker() {
    if (taken_) arena_->Free(taken_, bytes_);
  }
  char* TakeText(size_t bytes) override {
    if (bytes > clsRowArena::kLargestText) return nullptr;
    taken_ = static_cast<char*>(arena_->Allocate(bytes));
    bytes_ = bytes;
    return taken_;
  }
  // The buffer when text is the whole of it (its length asked it), which the
  // row then keeps; null otherwise.
  char* Keep(const clsString& text) {
    if (!taken_ || text.Data() != taken_ ||
        static_cast<size_t>(text.Length()) + clsString::kBufferSlack != bytes_)
      return nullptr;
    char* kept = taken_;
    taken_ = nullptr;
    return kept;
  }

 private:
  clsRowArena* arena_;
  char* taken_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace

// The bytes of a bare text: the length, a NUL and the slack a string's
// buffer has, so that a text read from a file keeps the arena's buffer it was
// read into. Short ones come from the arena, long ones from the heap, so the
// length alone tells where they are.
char* clsRowData::NewText(int length) {
  const size_t bytes = static_cast<size_t>(length) + clsString::kBufferSlack;
  if (bytes <= clsRowArena::kLargestText) return static_cast<char*>(arena_->Allocate(bytes));
  void* text = std::malloc(bytes);
  if (!text) throw std::bad_alloc();
  return static_cast<char*>(text);
}

void clsRowData::FreeText(char* text, int length) {
  if (!text) return;
  const size_t bytes = static_cast<size_t>(length) + clsString::kBufferSlack;
  if (bytes <= clsRowArena::kLargestText)
    arena_->Free(text, bytes);
  else
    std::free(text);
}

void clsRowData::KeepText(char* at, const clsString& value) {
  const BareText old = LoadText(at);
  if (value.Data() != old.data || value.Length() != old.length) ReplaceText(at, value.Data(), value.Length());
}

void clsRowData::ReplaceText(char* at, const char* text, int length) {
  const BareText old = LoadText(at);
  char* fresh = nullptr;
  if (length > 0) {
    fresh = NewText(length);
    std::memcpy(fresh, text, static_cast<size_t>(length));
    fresh[length] = 0;
  }
  FreeText(old.data, old.length);
  StoreText(at, BareText{fresh, fresh ? length : 0});
}

void clsRowData::ClearValues() {
  for (int i = 0; i < fieldCount_; ++i) {
    char* at = ValueAt(i);
    ForKind(LetterAt(i), [&](auto kind) {
      using F = typename decltype(kind)::Field;
      if constexpr (Bare<F>::kHas) {
        if constexpr (Bare<F>::kText) {
          StoreText(at, BareText{nullptr, 0});
        } else {
          const typename F::ValueType empty{};
          std::memcpy(at, &empty, sizeof(empty));
        }
      }
    });
  }
}

void clsRowData::DropValues() {
  for (int i = 0; i < fieldCount_; ++i)
    if (row_kinds::IsBareText(LetterAt(i))) {
      const BareText text = LoadText(ValueAt(i));
      FreeText(text.data, text.length);
    }
}

const clsField* clsRowData::ViewField(int index, clsFieldView& view) const {
  if (!Compact()) return FieldItem(index);
  if (!HoldsBare(index)) return nullptr;
  const char* at = ValueAt(index);
  return ForKind(LetterAt(index), [&](auto kind) -> const clsField* {
    using F = typename decltype(kind)::Field;
    if constexpr (Bare<F>::kHas) {
      F* field = view.Make<F>();
      LoadValue(*field, at);
      return field;
    } else {
      return nullptr;  // never: a bare layout holds only letters with bare values
    }
  });
}

// A text answers with a copy of itself, an int with itself, a double with
// what its text form reads back as: what their fields' getters give.
clsString clsRowData::AsString(int index, int element) const {
  if (HoldsBare(index) && row_kinds::IsBareText(LetterAt(index))) {
    const BareText text = LoadText(ValueAt(index));
    clsString copy;
    if (text.length > 0) copy.Assign(text.length, text.data);
    return copy;
  }
  return clsRow::AsString(index, element);
}

int clsRowData::AsInt(int index, int element) const {
  if (HoldsBare(index) && LetterAt(index) == 'L') {
    int value;
    std::memcpy(&value, ValueAt(index), sizeof(value));
    return value;
  }
  return clsRow::AsInt(index, element);
}

double clsRowData::AsDouble(int index, int element) const {
  if (HoldsBare(index) && LetterAt(index) == 'F') {
    double value;
    std::memcpy(&value, ValueAt(index), sizeof(value));
    return convert::DoubleOf(value);
  }
  return clsRow::AsDouble(index, element);
}

template <class Change>
void clsRowData::ChangeValue(int index, Change&& change) {
  char* at = ValueAt(index);
  ForKind(LetterAt(index), [&](auto kind) {
    using F = typename decltype(kind)::Field;
    if constexpr (Bare<F>::kHas) {
      F field;
      LoadValue(field, at);
      change(static_cast<clsField&>(field));
      const auto* value = field.GetValuePtr();
      if constexpr (Bare<F>::kText) {
        KeepText(at, *value);
      } else {
        std::memcpy(at, static_cast<const void*>(value), sizeof(*value));
      }
    }
  });
}

void clsRowData::ReadValues(long long key, clsFile& file) {
  qarnbase::clsLongTexts* left = file.LongTexts();
  for (int i = 0; i < fieldCount_; ++i) {
    if (left) left->SetField(i);
    char* at = ValueAt(i);
    if (!row_kinds::IsBareText(LetterAt(i))) {
      // The field's own read, on the value in place.
      ForKind(LetterAt(i), [&](auto kind) {
        using F = typename decltype(kind)::Field;
        if constexpr (Bare<F>::kHas && !Bare<F>::kText) {
          typename F::ValueType value;
          std::memcpy(static_cast<void*>(&value), at, sizeof(value));
          ReadFileForm(file, key, value);
          std::memcpy(at, static_cast<const void*>(&value), sizeof(value));
        }
      });
      continue;
    }
    // A text read into a value without bytes lands in an arena buffer of
    // its length, which the value then keeps without a copy.
    clsTextTaker store(arena_);
    clsTField<clsString> field;
    LoadValue(field, at);
    field.ReadStored(key, file, &store);
    const clsString& value = *field.GetValuePtr();
    if (char* kept = store.Keep(value)) {
      StoreText(at, BareText{kept, value.Length()});  // the value had no bytes
      continue;
    }
    KeepText(at, value);
  }
}

bool clsRowData::Expand(int capacity) {
  const int n = fieldCount_;
  capacity = std::max(capacity, n);
  void* words = std::malloc(ListBytes(capacity));
  if (!words) return false;
  clsField** data = StartList(words, capacity);
  int made = 0;
  try {
    for (; made < n; ++made) {
      const char* at = ValueAt(made);
      data[made] = ForKind(LetterAt(made), [&](auto kind) -> clsField* {
        using F = typename decltype(kind)::Field;
        if constexpr (Bare<F>::kHas) {
          auto field = std::make_unique<F>();
          if constexpr (Bare<F>::kText) {
            const BareText text = LoadText(at);
            if (text.length > 0) field->GetValuePtr()->Assign(text.length, text.data);
          } else {
            LoadValue(*field, at);
          }
          return field.release();
        } else {
          return nullptr;
        }
      });
    }
  } catch (const std::bad_alloc&) {
    for (int i = 0; i < made; ++i) delete data[i];
    std::free(words);
    return false;
  }
  DropValues();
  fields_.data = data;
  shape_ = kListed;
  return true;
}

template <class T>
void clsRowData::SetTyped(int index, const T& value, int element) {
  if (Compact()) {
    if (!HoldsBare(index)) return;
    SetModified();
    ChangeValue(index, [&](clsField& field) { field.Set(value, element); });
    return;
  }
  clsField* f = GetField(index);
  if (!f) return;
  SetModified();
  f->Set(value, element);
}

void clsRowData::SetField(int index, const clsString& value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, int value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, char value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, unsigned char value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, unsigned long long value, int element) {
  SetTyped(index, value, element);
}
void clsRowData::SetField(int index, double value, int element) { SetTyped(index, value, element); }
void clsRowData::SetField(int index, const clsCurrency& value, int element) {
  SetTyped(index, value, element);
}
void clsRowData::SetField(int index, const clsDateTime& value, int element) {
  SetTyped(index, value, element);
}

void clsRowData::SetFromTexts(const clsCStrings& values, const clsCInts& skip) {
  // Every value is read before the first field changes.
  std::vector<clsRowValue> read;
  if (!ReadRowTexts(values, owner_ ? owner_->GetTableInfo().FieldTypes : clsString(), fieldCount_, skip, read)
           .empty())
    return;
  for (const clsRowValue& v : read) {
    if (Compact()) {
      ChangeValue(v.field, [&](clsField& field) { field.Set(v.text, 0); });
      continue;
    }
    if (clsField* f = FieldItem(v.field)) f->Set(v.text, 0);
  }
}

}  // namespace orvante
