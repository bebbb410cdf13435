// clsPCollection<T>: the library's plain growable array of item pointers.
//
// Serves both lists of objects (rows, fields, XML nodes, ...) and lists of
// plain values (int, double, clsString, ...), where every value is a heap
// object of its own. A slot may be empty (null). The owns flag, fixed at
// construction, decides whether the array deletes the items it drops.
//
// Growth: a full array grows to capacity * 5 / 4 + 1 slots and never shrinks
// while it exists. Positions outside 0..Count()-1 never fault: they give
// false, null, 0 / T() or -1, or change nothing.
//
// Not thread-safe: owners that share an array serialise access themselves.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "QarnBase/exception.h"
#include "QarnBase/string.h"

namespace qarnbase {

// Comparison function of Sort and BinarySearch: receives pointers to two
// slots (so each argument is a T* const*), qsort style.
using clsPCollectionCompare = int (*)(const void*, const void*);

namespace pcollection_detail {

// Three-way order of two items of an array: 1 greater, -1 smaller, 0 equal.
template <class T>
int ItemOrder(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    // An unordered pair (a NaN on either side) counts as smaller.
    if (a > b) return 1;
    if (a == b) return 0;
    return -1;
  } else if constexpr (std::is_same_v<T, char>) {
    // Signed whatever the platform's char is.
    return ItemOrder<int>(static_cast<signed char>(a), static_cast<signed char>(b));
  } else if constexpr (requires { a.Compare(b); }) {
    int d = a.Compare(b);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
  } else {
    if (a > b) return 1;
    if (a < b) return -1;
    return 0;
  }
}

// Equality used by IndexOf: byte equality for strings, T's == otherwise, and
// a three-way Compare of 0 for value types that have no ==.
template <class T>
bool ItemEquals(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, clsString>) {
    return a.Length() == b.Length() && (a.Length() == 0 || std::memcmp(a.Data(), b.Data(), a.Length()) == 0);
  } else if constexpr (requires { a == b; }) {
    return a == b;
  } else {
    return a.Compare(b) == 0;
  }
}

}  // namespace pcollection_detail

template <class T>
class clsPCollection {
 public:
  // The array owns its items exactly when owns == 1.
  explicit clsPCollection(int owns = 1) : owns_(owns == 1) {}
  // An owning copy holds new copies of the values (empty slots stay empty); a
  // non-owning copy holds the same pointers.
  clsPCollection(const clsPCollection& other) : owns_(other.owns_) { CopySlotsFrom(other); }
  clsPCollection(clsPCollection&& other) noexcept
      : data_(other.data_), count_(other.count_), capacity_(other.capacity_), owns_(other.owns_) {
    other.data_ = nullptr;
    other.count_ = other.capacity_ = 0;
  }
  virtual ~clsPCollection() { Clear(/*deleteItems=*/true, /*keepArray=*/false); }

  // Clear(true, false), then a copy of each non-empty value of the other
  // (gaps are closed). The owns flag is not copied.
  clsPCollection& operator=(const clsPCollection& other) {
    if (this == &other) return *this;
    Clear(/*deleteItems=*/true, /*keepArray=*/false);
    SetCapacity(other.count_);
    for (int i = 0; i < other.count_; ++i)
      if (other.data_[i]) AddNew(*other.data_[i]);
    return *this;
  }
  // Takes the other's slots (the owns flag stays this array's own).
  clsPCollection& operator=(clsPCollection&& other) noexcept {
    if (this == &other) return *this;
    Clear(/*deleteItems=*/true, /*keepArray=*/false);
    data_ = other.data_;
    count_ = other.count_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.count_ = other.capacity_ = 0;
    return *this;
  }

  // Number of slots in use, allocated slots, and the owns flag.
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool Owns() const { return owns_; }

  // Makes room for n slots; never shrinks. False when n is below the count or
  // memory cannot be had (the array then stays as it was).
  bool SetCapacity(int n) {
    if (data_) {
      if (n < count_) return false;
      if (n <= capacity_) return true;
    }
    if (n < 1) n = 1;
    if (static_cast<size_t>(n) > std::numeric_limits<size_t>::max() / sizeof(T*)) return false;
    // A first array comes zeroed from calloc, which skips clearing fresh
    // pages: a large one (a table about to read its rows) is then touched
    // once, as the rows come, instead of twice.
    void* p = data_ ? std::realloc(data_, static_cast<size_t>(n) * sizeof(T*))
                    : std::calloc(static_cast<size_t>(n), sizeof(T*));
    if (!p) return false;
    if (data_)
      for (int i = count_; i < n; ++i) static_cast<T**>(p)[i] = nullptr;
    data_ = static_cast<T**>(p);
    capacity_ = n;
    return true;
  }

  // Stores item at index, moving the items from there up one place; appends
  // when index is negative or not below the count. Returns the position, or
  // -1 when the array cannot grow (nothing changes then).
  int Add(T* item, int index = -1) {
    if (!data_ && !SetCapacity(index >= 1 ? index + 1 : 1)) return -1;
    if (count_ >= capacity_) {
      int64_t want = count_ == 0 ? 1 : int64_t{capacity_} * 5 / 4 + 1;
      if (want > std::numeric_limits<int>::max() || !SetCapacity(static_cast<int>(want))) return -1;
    }
    if (index >= 0 && index < count_) {
      std::memmove(data_ + index + 1, data_ + index, sizeof(T*) * (count_ - index));
    } else {
      index = count_;
    }
    data_[index] = item;
    ++count_;
    return index;
  }
  int Push(T* item) { return Add(item, -1); }

  // Appends n new copies of value; the position of the first, or -1 when n
  // <= 0 or an append fails (copies appended before the failure stay).
  int AddCopy(const T& value, int n = 1) {
    if (n <= 0) return -1;
    int first = -1;
    for (int i = 0; i < n; ++i) {
      int pos = AddNew(value);
      if (pos < 0) return -1;
      if (first < 0) first = pos;
    }
    return first;
  }

  // Appends a copy of each value of other that IndexOf does not find here; an
  // empty slot of other counts as T().
  clsPCollection& AddMissing(const clsPCollection& other) {
    const int n = other.count_;
    for (int i = 0; i < n; ++i) {
      // Re-read the slot every time: other may be this array, which grows.
      const T* item = other.data_[i];
      if (item) {
        if (IndexOf(*item) < 0) AddNew(*item);
      } else {
        T zero{};
        if (IndexOf(zero) < 0) AddNew(zero);
      }
    }
    return *this;
  }

  // Opens n empty slots at index (0..Count()). Nothing when n < 1, index is
  // outside that range, the array is empty or cannot grow.
  void InsertEmpty(int index, int n) {
    if (n < 1 || index < 0 || count_ == 0 || index > count_) return;
    if (n > std::numeric_limits<int>::max() - count_) return;
    if (count_ + n > capacity_ && !SetCapacity(count_ + n)) return;
    std::memmove(data_ + index + n, data_ + index, sizeof(T*) * (count_ - index));
    for (int i = index; i < index + n; ++i) data_[i] = nullptr;
    count_ += n;
  }

  // The item pointer at index; null outside 0..Count()-1 and for an empty slot.
  T* GetItem(int index) const {
    if (!data_ || index < 0 || index >= count_) return nullptr;
    return data_[index];
  }
  // A copy of the value at index; T() (0) when GetItem gives null.
  T GetValue(int index) const {
    const T* item = GetItem(index);
    return item ? *item : T{};
  }
  T* Last() const { return GetItem(count_ - 1); }

  // The first position whose item is non-empty and equal to value; -1 if none.
  int IndexOf(const T& value) const {
    for (int i = 0; i < count_; ++i)
      if (data_[i] && pcollection_detail::ItemEquals(*data_[i], value)) return i;
    return -1;
  }
  // The first position holding that very pointer; -1 for null or absent.
  int IndexOfItem(const T* item) const {
    if (!item) return -1;
    for (int i = 0; i < count_; ++i)
      if (data_[i] == item) return i;
    return -1;
  }

  // Copies value into the existing item at index; nothing when there is none.
  void SetItemValue(int index, const T& value) {
    if (T* item = GetItem(index)) *item = value;
  }
  // Appends copies of filler until index exists, then copies value into the
  // item there (a new item when the slot is empty). Nothing for index < 0.
  void SetItemValue(int index, const T& value, const T& filler) {
    if (index < 0) return;
    while (count_ <= index)
      if (AddNew(filler) < 0) return;
    if (data_[index])
      *data_[index] = value;
    else
      data_[index] = new T(value);
  }
  // Stores item at index; an owned item it replaces is deleted. At or beyond
  // the count: with grow, empty slots are appended up to index first; without
  // grow nothing changes. Nothing for index < 0.
  void SetItem(int index, T* item, bool grow) {
    if (index < 0) return;
    if (index >= count_) {
      if (!grow) return;
      while (count_ <= index)
        if (Add(/*item=*/nullptr) < 0) return;
    }
    if (owns_ && data_[index] && data_[index] != item) {
      T* old = data_[index];
      data_[index] = nullptr;
      delete old;
    }
    data_[index] = item;
  }

  // Empties the array. Owned non-empty items are deleted when deleteItems is
  // set; the slot array is released (capacity 0) unless keepArray is set.
  void Clear(bool deleteItems = true, bool keepArray = false) {
    if (data_) {
      // Count 0 first: an item's destructor must not see half-deleted slots.
      const int n = count_;
      count_ = 0;
      for (int i = 0; i < n; ++i) {
        T* item = data_[i];
        data_[i] = nullptr;
        if (owns_ && deleteItems && item) delete item;
      }
      if (!keepArray) {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
      }
    }
    count_ = 0;
  }

  // Deletes the owned item at index and empties its slot; with removeSlot the
  // slots above move down over it. Then trailing empty slots are dropped from
  // the count. False when index is outside 0..Count()-1.
  bool Delete(int index, bool removeSlot = true) {
    if (!data_ || index < 0 || index >= count_) return false;
    if (owns_ && data_[index]) {
      T* item = data_[index];
      data_[index] = nullptr;
      delete item;
    }
    if (removeSlot) {
      std::memmove(data_ + index, data_ + index + 1, sizeof(T*) * (count_ - index - 1));
      data_[--count_] = nullptr;
    }
    while (count_ > 0 && !data_[count_ - 1]) --count_;
    return true;
  }

  // The value of the last item, which is then removed (Delete(Count()-1,
  // true)); T() with nothing removed when empty or the last slot is empty.
  T Pop() {
    T* item = Last();
    if (!item) return T{};
    T value = *item;
    Delete(count_ - 1, /*removeSlot=*/true);
    return value;
  }
  // Takes the last item pointer out without deleting it; null when empty.
  T* PopItem() {
    if (count_ == 0) return nullptr;
    T* item = data_[count_ - 1];
    data_[--count_] = nullptr;
    return item;
  }

  // Moves the item at from to to, the items between shifting one place.
  bool Move(int from, int to) {
    if (from < 0 || from >= count_ || to < 0 || to >= count_ || from == to) return false;
    T* item = data_[from];
    if (from < to)
      std::memmove(data_ + from, data_ + from + 1, sizeof(T*) * (to - from));
    else
      std::memmove(data_ + to + 1, data_ + to, sizeof(T*) * (from - to));
    data_[to] = item;
    return true;
  }
  bool Swap(int a, int b) {
    if (a < 0 || a >= count_ || b < 0 || b >= count_) return false;
    T* t = data_[a];
    data_[a] = data_[b];
    data_[b] = t;
    return true;
  }

  // Sorts the slots with qsort (not stable). The library's comparators are
  // not strict weak orders (empty slots, NaNs), which qsort tolerates and
  // std::sort does not.
  void Sort(clsPCollectionCompare cmp) {
    if (!data_ || count_ == 0 || !cmp) return;
    std::qsort(data_, count_, sizeof(T*), cmp);
  }
  // bsearch over the sorted slots; cmp receives a pointer to a slot holding
  // key and a pointer to a slot of the array. The position or -1.
  int BinarySearch(const T* key, clsPCollectionCompare cmp) const {
    if (!data_ || count_ == 0 || !cmp) return -1;
    const void* hit = std::bsearch(&key, data_, count_, sizeof(T*), cmp);
    return hit ? static_cast<int>(static_cast<T* const*>(hit) - data_) : -1;
  }

  // Clear(true, true), then for each slot of other in order a new copy of its
  // value, or an empty slot (gaps are kept). Throws clsException("not enough
  // memory") when the room cannot be had.
  void Assign(const clsPCollection& other) {
    if (this == &other) return;
    Clear(/*deleteItems=*/true, /*keepArray=*/true);
    if (!SetCapacity(other.count_)) throw clsException("not enough memory");
    for (int i = 0; i < other.count_; ++i) {
      T* copy = other.data_[i] ? new T(*other.data_[i]) : nullptr;
      data_[count_++] = copy;
    }
  }

  // Position by position: an item against a missing one gives 1, a missing
  // one against an item -1, the first unequal pair decides. When all are
  // equal: 0 with prefixOnly, else -1 when this array is shorter, else 0.
  int Compare(const clsPCollection& other, bool prefixOnly = false) const {
    for (int i = 0; i < count_; ++i) {
      const T* a = data_[i];
      const T* b = other.GetItem(i);
      if (a && !b) return 1;
      if (!a && b) return -1;
      if (!a) continue;
      int d = pcollection_detail::ItemOrder(*a, *b);
      if (d != 0) return d;
    }
    if (prefixOnly) return 0;
    return count_ < other.count_ ? -1 : 0;
  }

 private:
  // Appends a new copy of value; -1 (and no leak) when the array cannot grow.
  int AddNew(const T& value) {
    T* item = new T(value);
    int pos = Add(item);
    if (pos < 0) delete item;
    return pos;
  }
  void CopySlotsFrom(const clsPCollection& other) {
    if (!other.data_) return;
    if (!SetCapacity(other.count_)) throw clsException("not enough memory");
    try {
      for (int i = 0; i < other.count_; ++i) {
        T* src = other.data_[i];
        data_[count_] = (owns_ && src) ? new T(*src) : src;
        ++count_;
      }
    } catch (...) {
      // A constructor that throws runs no destructor: free what was made.
      Clear(/*deleteItems=*/true, /*keepArray=*/false);
      throw;
    }
  }

  T** data_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  bool owns_ = true;
};

// Comparator of int arrays for Sort and BinarySearch: two items by signed
// value; an empty slot orders before an item; two empty slots are equal.
inline int CompareIntItems(const void* a, const void* b) {
  const int* x = *static_cast<const int* const*>(a);
  const int* y = *static_cast<const int* const*>(b);
  if (!x) return y ? -1 : 0;
  if (!y) return 1;
  return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

}  // namespace qarnbase
