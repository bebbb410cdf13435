// The pointer-vector family: clsVCollection (untyped), clsTCollection<T>
// (typed) and the paged value array clsTArray<T> with its pages clsTPage<T>.
//
// This family is separate from clsPCollection and shares no code with it.
// No locks: each structure is used by one thread at a time; its owner
// serialises access. Positions outside the valid range never fault: they give
// false, null or -1, or change nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qarnbase {

// A growable vector of untyped pointers. When it owns its items it frees each
// dropped item through the deleter given at construction, whatever kind of
// object the item is. The vector grows by about a quarter of its count plus
// one slot: capacities 1, 2, 3, 5, 7, 10, 13, 17, 22, ...
class clsVCollection {
 public:
  // Receives the address of a non-empty slot, frees its item and empties it.
  using Deleter = void (*)(void** slot);
  // Receives the addresses of two slots; negative, 0 or positive.
  using Compare = int (*)(void* const* a, void* const* b);

  // Owns its items exactly when owns == 1. A new vector has one slot.
  explicit clsVCollection(int owns = 0, Deleter deleter = nullptr) : deleter_(deleter), owns_(owns == 1) {
    Reserve(1);
  }
  clsVCollection(const clsVCollection&) = delete;

  // Clear(true), then the other's item pointers are appended in order. The
  // items are shared, not copied: give an owning vector only pointers that
  // nothing else frees.
  virtual clsVCollection& operator=(const clsVCollection& other) {
    if (&other == this) return *this;
    Clear(true);
    for (int i = 0; i < other.count_; ++i) Add(other.data_[i]);
    return *this;
  }
  virtual ~clsVCollection() { clsVCollection::Clear(true); }

  // The address of the slot at a position; null outside 0..Count()-1.
  virtual void** ItemPtr(int index) { return index >= 0 && index < count_ ? data_ + index : nullptr; }

  // Makes room for n slots; never shrinks. False when the allocation failed
  // (the vector is then unchanged). New slots start empty.
  virtual bool Reserve(int n) {
    if (n <= capacity_) return true;
    void** grown = static_cast<void**>(std::realloc(data_, sizeof(void*) * static_cast<size_t>(n)));
    if (!grown) return false;
    for (int i = capacity_; i < n; ++i) grown[i] = nullptr;
    data_ = grown;
    capacity_ = n;
    return true;
  }

  // When the vector owns its items and deleteItems is set, frees every item;
  // then releases the slot array (count and capacity 0).
  virtual void Clear(bool deleteItems) {
    if (owns_ && deleteItems) {
      for (int i = 0; i < count_; ++i) FreeSlot(data_ + i);
    }
    std::free(data_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

  // Removes the item at a position; an owning vector frees it. With shift,
  // or at the last position, the slots above move down and the count drops;
  // otherwise the slot stays (empty when owning, still holding the item when
  // not). False outside 0..Count()-1.
  virtual bool RemoveAt(int index, bool shift) {
    if (index < 0 || index >= count_) return false;
    if (owns_) FreeSlot(data_ + index);
    if (shift || index == count_ - 1) {
      std::memmove(data_ + index, data_ + index + 1, sizeof(void*) * static_cast<size_t>(count_ - index - 1));
      --count_;
      data_[count_] = nullptr;
    }
    return true;
  }

  // Drops the empty slots below the count, keeping the order of the others.
  // Returns the new count.
  virtual int Pack() {
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
      if (data_[i]) data_[kept++] = data_[i];
    }
    for (int i = kept; i < count_; ++i) data_[i] = nullptr;
    count_ = kept;
    return count_;
  }

  // Exchanges two slots; false when either position is out of range.
  virtual bool Swap(int a, int b) {
    if (a < 0 || a >= count_ || b < 0 || b >= count_) return false;
    void* t = data_[a];
    data_[a] = data_[b];
    data_[b] = t;
    return true;
  }

  // Moves the item at from to position to; the items between shift one
  // place towards the vacated position. False when out of range or equal.
  virtual bool Move(int from, int to) {
    if (from < 0 || from >= count_ || to < 0 || to >= count_ || from == to) return false;
    void* item = data_[from];
    if (from < to) {
      std::memmove(data_ + from, data_ + from + 1, sizeof(void*) * static_cast<size_t>(to - from));
    } else {
      std::memmove(data_ + to + 1, data_ + to, sizeof(void*) * static_cast<size_t>(from - to));
    }
    data_[to] = item;
    return true;
  }

  // Stores an item at a position, shifting the ones from there up; a
  // negative position or one at or past the count appends. Returns the
  // position used, or -1 when the vector cannot grow.
  virtual int InsertAt(void* item, int index = -1) {
    if (count_ >= capacity_) {
      int64_t want = (static_cast<int64_t>(count_) * 5 + 1) / 4 + 1;
      if (want > INT32_MAX) want = INT32_MAX;
      if (count_ >= want || !Reserve(static_cast<int>(want))) return -1;
    }
    if (index < 0 || index >= count_) {
      index = count_;
    } else {
      std::memmove(data_ + index + 1, data_ + index, sizeof(void*) * static_cast<size_t>(count_ - index));
    }
    data_[index] = item;
    ++count_;
    return index;
  }

  // Replaces the item at a position; an owning vector frees the item it
  // replaces. With grow, a position at or past the count first appends empty
  // slots up to it. False when nothing was stored.
  virtual bool SetAt(int index, void* item, bool grow) {
    if (index < 0) return false;
    if (index < count_ && data_[index] == item) return true;
    if (index >= count_) {
      if (!grow) return false;
      while (count_ <= index) {
        if (InsertAt(/*item=*/nullptr, -1) < 0) return false;
      }
    }
    if (owns_ && data_[index] != item) FreeSlot(data_ + index);
    data_[index] = item;
    return true;
  }

  // The first position holding that very pointer; -1 for null or absent.
  virtual int IndexOf(const void* item) const {
    if (!item) return -1;
    for (int i = 0; i < count_; ++i) {
      if (data_[i] == item) return i;
    }
    return -1;
  }

  virtual int Add(void* item) { return InsertAt(item, -1); }

  // Packs, then sorts (not stable). cmp never sees an empty slot.
  virtual void Sort(Compare cmp) {
    if (count_ > 1) {
      Pack();
      QuickSort(0, count_ - 1, cmp);
    }
  }

  // The item at a position; null outside 0..Count()-1.
  void* GetItem(int index) const { return index >= 0 && index < count_ ? data_[index] : nullptr; }
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool Owns() const { return owns_; }

  // Frees the item of a non-empty slot through the deleter, if there is one.
  void FreeSlot(void** slot) {
    if (deleter_ && slot && *slot) deleter_(slot);
  }

  // Sorts positions low..high in place: three-way partition around the item
  // in the last slot. Loops on the larger part so the stack stays shallow
  // even on already sorted input.
  void QuickSort(int low, int high, Compare cmp) {
    if (low < 0 || high >= count_ || !cmp) return;
    while (high - low + 1 >= 2) {
      int n = high - low + 1;
      if (n == 2) {
        if (cmp(data_ + low, data_ + high) > 0) Exchange(low, high);
        return;
      }
      if (n == 3) {
        int a = low, b = low + 1, c = high;
        if (cmp(data_ + a, data_ + c) > 0) Exchange(a, c);
        if (cmp(data_ + b, data_ + c) > 0) Exchange(b, c);
        if (cmp(data_ + a, data_ + b) > 0) Exchange(a, b);
        return;
      }
      // [low, less) smaller, [less, equal) greater, [equal, high] equal to
      // the pivot at high, which never moves during the scan.
      int less = low, equal = high, i = low;
      while (i < equal) {
        int d = cmp(data_ + i, data_ + high);
        if (d < 0) {
          Exchange(i++, less++);
        } else if (d > 0) {
          ++i;
        } else {
          Exchange(i, --equal);
        }
      }
      int greater = equal - less, equals = high - equal + 1;
      int k = greater < equals ? greater : equals;
      for (int j = 0; j < k; ++j) Exchange(less + j, high - j);
      int lowEnd = less - 1;          // smaller part: low..lowEnd
      int highStart = less + equals;  // greater part: highStart..high
      if (lowEnd - low < high - highStart) {
        if (lowEnd - low >= 1) QuickSort(low, lowEnd, cmp);
        low = highStart;
      } else {
        if (high - highStart >= 1) QuickSort(highStart, high, cmp);
        high = lowEnd;
      }
    }
  }

 private:
  void Exchange(int a, int b) {
    void* t = data_[a];
    data_[a] = data_[b];
    data_[b] = t;
  }

  void** data_ = nullptr;
  Deleter deleter_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  bool owns_;
};

// clsVCollection holding pointers to T. Typed accessors only; the behaviour
// is the untyped vector's.
template <class T>
class clsTCollection : public clsVCollection {
 public:
  explicit clsTCollection(int owns = 0, Deleter deleter = nullptr) : clsVCollection(owns, deleter) {}
  ~clsTCollection() override {}

  T* Get(int index) const { return static_cast<T*>(GetItem(index)); }
  // A deleter for owning vectors of T that were allocated with new.
  static void DeleteItem(void** slot) {
    delete static_cast<T*>(*slot);
    *slot = nullptr;
  }
};

// One fixed-size page of a clsTArray: size values, allocated once and never
// moved. The values start uninitialised.
template <class T>
class clsTPage {
 public:
  explicit clsTPage(int size)
      : data_(size > 0 ? new (std::nothrow) T[size] : nullptr), size_(data_ ? size : 0) {}
  virtual ~clsTPage() { delete[] data_; }
  clsTPage(const clsTPage&) = delete;
  clsTPage& operator=(const clsTPage&) = delete;

  // The address of the value at a position; null outside 0..Size()-1.
  T* ItemPtr(int index) { return index >= 0 && index < size_ ? data_ + index : nullptr; }
  int Size() const { return size_; }

 private:
  T* data_;
  int32_t size_;
};

// A paged array of plain values: value i lives in page i / pageSize at
// position i % pageSize. Adding never moves or copies stored values, so the
// address Get returns stays valid until Clear or destruction.
template <class T>
class clsTArray {
 public:
  // A page size below 1 is taken as 1.
  explicit clsTArray(int pageSize)
      : pages_(1, &clsTCollection<clsTPage<T>>::DeleteItem), pageSize_(pageSize > 0 ? pageSize : 1) {}
  virtual ~clsTArray() {}
  clsTArray(const clsTArray&) = delete;
  clsTArray& operator=(const clsTArray&) = delete;

  // Appends a copy of the value; its position, or -1 when its page cannot
  // be made.
  int Add(const T& value) {
    if (count_ == INT32_MAX) return -1;
    int page = count_ / pageSize_;
    clsTPage<T>* p = pages_.Get(page);
    if (!p) {
      p = new (std::nothrow) clsTPage<T>(pageSize_);
      if (!p) return -1;
      if (p->Size() == 0 || pages_.Add(p) < 0) {
        delete p;
        return -1;
      }
    }
    *p->ItemPtr(count_ % pageSize_) = value;
    int at = count_++;
    if (count_ > size_) size_ = count_;
    return at;
  }

  // The address of the value at a position; null when the position is
  // negative or its page does not exist. A position inside the last page but
  // past the count gives the address of a value not yet set.
  T* Get(int index) {
    clsTPage<T>* p = GetPage(index);
    return p ? p->ItemPtr(index % pageSize_) : nullptr;
  }
  // The page that holds a position; null when it does not exist.
  clsTPage<T>* GetPage(int index) { return index < 0 ? nullptr : pages_.Get(index / pageSize_); }

  // The largest count reached since the last Clear.
  int Size() const { return size_; }
  int Count() const { return count_; }
  int PageSize() const { return pageSize_; }

  // Count and size become 0 and every page is deleted.
  void Clear() {
    pages_.Clear(true);
    count_ = 0;
    size_ = 0;
  }

 private:
  clsTCollection<clsTPage<T>> pages_;
  int32_t pageSize_;
  int32_t count_ = 0;
  int32_t size_ = 0;
};

}  // namespace qarnbase
