// clsStrings and clsIntegers: construction, copying and access by index and key.
// Text forms are in strings_text.cpp, file forms in strings_file.cpp, the
// split at a character in strings_arrays.cpp.
#include "QarnBase/strings.h"

#include <utility>

namespace qarnbase {

clsStrings::clsStrings()
    : clsCollection<clsString>(/*ownsItems=*/true, /*secondOption=*/false, /*descending=*/false, 0) {}

// Delegating to the default constructor first means the list is a complete object before items go
// in, so if an Add throws, the destructor still runs. A null array or an n of 0 or less leaves the
// list empty.
clsStrings::clsStrings(const char** texts, int n) : clsStrings() {
  if (!texts) return;
  for (int i = 0; i < n; ++i) Add(texts[i], -1);
}

clsStrings::clsStrings(const clsCollection<clsString>& other) : clsStrings() {
  AddFrom(other, /*addAll=*/true);
}

clsStrings::clsStrings(const clsStrings& other) : clsStrings() { AddFrom(other, /*addAll=*/true); }

clsStrings::~clsStrings() { Clear(true); }

clsStrings& clsStrings::Assign(const clsCollection<clsString>& other) {
  // Without this test, Clear would empty the source before AddFrom could copy it.
  if (&other == this) return *this;
  Clear(true);
  return AddFrom(other, /*addAll=*/true);
}

clsStrings& clsStrings::AddFrom(const clsCollection<clsString>& other, bool addAll) {
  // Fixed up front: other may be this list, which grows while we walk it.
  const int n = other.Count();
  for (int i = 0; i < n; ++i) {
    const clsString* item = other.GetItem(i);
    if (!item) continue;
    const clsVariant* key = other.GetKey(i);
    // FindIndex searches this list as it grows, so without addAll a key repeated in other is taken
    // once: adding keys a, b, b to a list that holds a appends only the first b.
    if (addAll || !key || FindIndex(*key) < 0) AppendCopy(key, *item);
  }
  return *this;
}

int clsStrings::AppendOwned(const clsVariant* key, std::unique_ptr<clsString> item) {
  const int index = clsCollection<clsString>::Add(key, item.get(), /*notOwned=*/false);
  // The pointer gives up the item only once a valid index shows that the list has taken it; on -1
  // it still owns the item and frees it on return.
  if (index >= 0) item.release();
  return index;
}

int clsStrings::Add(const char* text, int n) {
  auto item = std::make_unique<clsString>();
  item->Assign(n, text);
  return AppendOwned(/*key=*/nullptr, std::move(item));
}

int clsStrings::Add(const clsString& text) { return AppendCopy(/*key=*/nullptr, text); }

int clsStrings::AddValue(const clsString& key, const clsString& text, bool set, bool unique) {
  const clsVariantString k(key);
  // unique is tested first, so set has no effect when both are true. With a=1 at index 0, adding
  // a=2 returns 0 and keeps 1 under unique, replaces the item under set, and appends a second a
  // when neither is given.
  if (unique) {
    const int index = FindIndex(k);
    if (index >= 0) return index;
    return AppendCopy(&k, text);
  }
  if (set) {
    auto item = std::make_unique<clsString>(text);
    const int index = Set(static_cast<const clsVariant&>(k), item.get());
    if (index >= 0) item.release();
    return index;
  }
  return AppendCopy(&k, text);
}

int clsStrings::AddValue(const char* key, const clsString& text, bool set, bool unique) {
  return AddValue(clsString(key), text, set, unique);
}

clsString clsStrings::GetString(int index) const {
  const clsString* item = GetItem(index);
  return item ? *item : clsString();
}

bool clsStrings::SetString(int index, const clsString& text) {
  clsString* item = GetItem(index);
  if (!item) return false;
  *item = text;
  return true;
}

clsString clsStrings::GetValue(const clsString& key) const {
  const clsString* item = Find(static_cast<const clsVariant&>(clsVariantString(key)));
  return item ? *item : clsString();
}

clsString clsStrings::ExtractValue(const clsString& key) {
  const int index = FindIndex(clsVariantString(key));
  if (index < 0) return clsString();
  // The copy has to be taken before RemoveAt deletes the item.
  clsString value = GetString(index);
  // Without shifting, the other entries keep their indexes.
  RemoveAt(index, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
  return value;
}

int clsStrings::Find(const clsString& text, tagStringCompare mode) const {
  for (int i = 0; i < Count(); ++i) {
    const clsString* item = GetItem(i);
    if (item && item->Match(text, mode) != 0) return i;
  }
  return -1;
}

int clsStrings::RemoveAll(const clsString& text, bool shift) {
  int removed = 0;
  // The step is in the body because a removal with shift must test the same index again. Removing
  // x from x, x, y with shift stays at 0 twice and leaves y; without it, i visits 0, 1 and 2 and
  // the two slots stay empty.
  for (int i = 0; i < Count();) {
    const clsString* item = GetItem(i);
    if (item && item->Match(text, scEqual) != 0) {
      RemoveAt(i, shift, /*detach=*/false, /*fillFromEnd=*/false);
      ++removed;
      if (shift) continue;  // the next item moved into this slot
    }
    ++i;
  }
  return removed;
}

void clsStrings::RemoveEmpty(bool blanksToo) {
  // Walking from the end means that closing a gap moves only items already checked, so none is
  // skipped.
  for (int i = Count() - 1; i >= 0; --i) {
    const clsString* item = GetItem(i);
    if (!item || item->IsEmpty() || (blanksToo && item->IsBlank()))
      RemoveAt(i, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
  }
}

// ---------------------------------------------------------------------------

clsIntegers::clsIntegers()
    : clsCollection<int>(/*ownsItems=*/true, /*secondOption=*/false, /*descending=*/false, 0) {}

clsIntegers::~clsIntegers() { Clear(true); }

int clsIntegers::AddValue(const clsString& key, int value) {
  auto item = std::make_unique<int>(value);
  const int index = clsCollection<int>::Add(key, item.get(), /*notOwned=*/false);
  // Same handover as in AppendOwned: the int is freed here unless the list accepted it.
  if (index >= 0) item.release();
  return index;
}

int clsIntegers::GetInt(int index) const {
  const int* item = GetItem(index);
  return item ? *item : 0;
}

// A stored 0 and an absent key give the same result; FindIndex tells them apart.
int clsIntegers::GetValue(const clsString& key) const {
  const int* item = Find(static_cast<const clsVariant&>(clsVariantString(key)));
  return item ? *item : 0;
}

clsString clsIntegers::GetKey(int index) const { return GetKeyText(index); }

}  // namespace qarnbase
