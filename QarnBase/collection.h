// clsCollection<T>: the library's general keyed list.
//
// An ordered array of slots, each empty or holding one node (clsNodo<T>). A
// node carries an optional key (a clsVariant, compared through the key's own
// Compare, so text keys ignore letter case), a pointer to an item of type T
// and a flag that says whether the node owns (deletes) that item. Items are
// found by position, by key or by item pointer.
//
// Ownership: the collection owns every node in its slot array; a node owns its
// key always and its item when its owned flag is set. An item has at most one
// owner; adding to an owning collection an item that somebody else also
// deletes is the caller's error, the collection does not check it.
//
// Finding by key scans the slots in order, except when the list is sorted by
// key in ascending order and holds more than five nodes: then it searches by
// halving. Only Sort by key in ascending order sets the sorted flag; every
// append and SetKey clear it.
//
// Growth: the first append makes 2 slots, later ones double the array, which
// always keeps at least one free slot above the count. Slots at or above the
// count are always empty. Positions outside 0..Count()-1 never fault: they
// give false, null, an empty text or -1, or change nothing.
//
// Not thread-safe: callers that share a collection serialise access.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>

#include "QarnBase/ascii.h"
#include "QarnBase/string.h"
#include "QarnBase/variant.h"

namespace qarnbase {

// The key-holding base of every collection node. The node owns its key: it is
// always a copy made by Clone, deleted when replaced and with the node.
class clsNodoBase {
 public:
  clsNodoBase() = default;
  clsNodoBase(const clsNodoBase&) = delete;
  clsNodoBase& operator=(const clsNodoBase&) = delete;
  virtual ~clsNodoBase() { delete key_; }

  // Stores a copy of key; nothing when key is the stored key itself.
  void SetKey(const clsVariant& key) {
    if (&key == key_) return;
    // Clone before deleting: a throwing Clone leaves the old key in place.
    clsVariant* copy = key.Clone();
    delete key_;
    key_ = copy;
  }
  // The same; null leaves the node without a key.
  void SetKey(const clsVariant* key) {
    if (key) {
      SetKey(*key);
    } else {
      delete key_;
      key_ = nullptr;
    }
  }
  // The stored key; null when the node has none.
  clsVariant* GetKey() const { return key_; }

  // The stored key's Compare with key (negative, 0, positive); -1 without key.
  int CompareKey(const clsVariant& key) const { return key_ ? CompareKeys(*key_, key) : -1; }

  // CompareKey(key) where text is key's own text and key a text key: a
  // search by halving tests the searched key's kind once, not at every probe.
  int CompareKeyText(const clsVariant& key, const clsString& text) const {
    if (!key_) return -1;
    if (&typeid(*key_) == &typeid(clsVariantString))
      return CompareTexts(static_cast<const clsVariantString&>(*key_).Value(), text);
    return key_->Compare(key);
  }

  // a.Compare(b). Two text keys, the common case, are compared on their
  // texts directly: clsVariantString::Compare copies the other key's text on
  // every call. The rule is Compare's own (an empty text is the smallest,
  // otherwise Match(scCompare)); a test pins the two together. A type_info
  // that is not unique in the program only sends a pair the ordinary way.
  static int CompareKeys(const clsVariant& a, const clsVariant& b) {
    const std::type_info* text = &typeid(clsVariantString);
    if (&typeid(a) == text && &typeid(b) == text)
      return CompareTexts(static_cast<const clsVariantString&>(a).Value(),
                          static_cast<const clsVariantString&>(b).Value());
    return a.Compare(b);
  }
  // Kept out of line: inlined where a key of another kind is known, the
  // compiler would warn about the branch that type test never takes.
  // One pass over both texts decides the common case; a NUL byte inside
  // either text (Match reads up to the first one) or a text that is a prefix
  // of the other goes to Match itself, so the result is always Match's.
  [[gnu::noinline]] static int CompareTexts(const clsString& x, const clsString& y) {
    const int nx = x.Length();
    const int ny = y.Length();
    if (nx == 0 || ny == 0) return (ny == 0) - (nx == 0);
    const char* p = x.Data();
    const char* q = y.Data();
    const int n = nx < ny ? nx : ny;
    int i = 0;
    for (; i < n; ++i) {
      const int a = AsciiFold(p[i]);
      const int b = AsciiFold(q[i]);
      if (a == 0 || b == 0) break;
      if (a != b) return a - b;
    }
    if (i == n && nx == ny) return 0;
    return x.Match(y, scCompare);
  }

  // Default order of two nodes by key: the first node's CompareKey with the
  // second's key. A node without key orders before every node with one (two
  // such nodes are equal); a null node orders before any node.
  static int CompareNodes(const clsNodoBase* a, const clsNodoBase* b) {
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    if (!a->key_) return b->key_ ? -1 : 0;
    if (!b->key_) return 1;
    int c = CompareKeys(*a->key_, *b->key_);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // The default sort callbacks of clsCollection<T>::Sort; each receives
  // pointers to two slots of the array.
  template <class Node>
  static int CompareNodeKeys(Node* const* a, Node* const* b) {
    return CompareNodes(*a, *b);
  }
  template <class Node>
  static int CompareNodeKeysDescending(Node* const* a, Node* const* b) {
    return -CompareNodes(*a, *b);
  }

 private:
  clsVariant* key_ = nullptr;
};

template <class T>
class clsCollection;

// One node of a clsCollection<T>: a key (from clsNodoBase), an item pointer
// that may be null, and whether the node owns the item.
template <class T>
class clsNodo : public clsNodoBase {
 public:
  clsNodo() = default;
  // Detaches the item and deletes it when owned; the key goes after.
  ~clsNodo() override { ReleaseItem(); }

  T* GetItem() const { return item_; }
  bool IsOwned() const { return owned_; }

  // Puts item into the node. The old item is deleted when the node owned it
  // and it is not item itself.
  void SetItem(T* item, bool owned) {
    if (item_ != item) ReleaseItem();
    item_ = item;
    owned_ = owned;
  }
  // Gives up the item without deleting it; returns it.
  T* Detach() {
    T* item = item_;
    item_ = nullptr;
    owned_ = false;
    return item;
  }

 private:
  void ReleaseItem() {
    T* item = item_;
    bool owned = owned_;
    item_ = nullptr;
    owned_ = false;
    if (owned) delete item;
  }

  T* item_ = nullptr;
  bool owned_ = false;
};

template <class T>
class clsCollection {
 public:
  using Node = clsNodo<T>;
  // A caller's node order for Sort: receives pointers to two slots (either
  // may hold null) and returns negative, 0 or positive.
  using tCompare = int (*)(Node* const* a, Node* const* b);

  // No slot array yet. ownsItems is the default ownership of added items;
  // secondOption and setting are kept for the caller and read by no operation
  // here; descending is the default sort direction.
  explicit clsCollection(bool ownsItems = true, bool secondOption = false, bool descending = false,
                         int setting = 0)
      : flags_(static_cast<uint8_t>((ownsItems ? kOwnsItems : 0) | (secondOption ? kSecondOption : 0) |
                                    (descending ? kDescending : 0))),
        setting_(setting) {}
  clsCollection(const clsCollection&) = delete;
  clsCollection& operator=(const clsCollection&) = delete;

  // The virtual operations keep this order in every instance.

  virtual ~clsCollection() { Clear(true); }

  // Appends item without key; notOwned keeps it the caller's. The new index,
  // or -1 when the array cannot grow.
  virtual int Add(T* item, bool notOwned = false) {
    return Add(static_cast<const clsVariant*>(nullptr), item, notOwned);
  }
  // Appends the item and a copy of the key of another node, owned as this
  // collection's default says; the item pointer is then shared. -1 for null.
  virtual int Add(const Node* node) {
    if (!node) return -1;
    return Add(node->GetKey(), node->GetItem(), /*notOwned=*/false);
  }
  // The general append: a copy of key (none for null), the item, owned when
  // the collection owns items and notOwned is false. Clears the sorted flag.
  // The new index, or -1 (list unchanged) when the array cannot grow.
  virtual int Add(const clsVariant* key, T* item, bool notOwned = false) {
    if (!items_ && !Init(capacity_)) return -1;
    if (count_ + 1 >= capacity_ && !Grow()) return -1;
    Node*& slot = items_[count_];
    if (!slot) {
      slot = new (std::nothrow) Node();
      if (!slot) return -1;
    } else {
      slot->SetItem(/*item=*/nullptr, /*owned=*/false);
    }
    slot->SetKey(key);
    slot->SetItem(item, !notOwned && OwnsItems());
    flags_ &= static_cast<uint8_t>(~kSorted);
    return count_++;
  }
  virtual int Add(const clsVariant& key, T* item, bool notOwned = false) { return Add(&key, item, notOwned); }
  // The key is a text, stored as a clsVariantString.
  virtual int Add(const clsString& key, T* item, bool notOwned = false) {
    clsVariantString text(key);
    return Add(static_cast<const clsVariant*>(&text), item, notOwned);
  }

  // When FindIndex finds key, returns that index and stores nothing (item
  // stays the caller's, the sorted flag is untouched); otherwise Add.
  virtual int AddUnique(const clsVariant& key, T* item, bool notOwned = false) {
    int index = FindIndex(key);
    if (index >= 0) return index;
    return Add(key, item, notOwned);
  }
  virtual int AddUnique(const clsString& key, T* item, bool notOwned = false) {
    clsVariantString text(key);
    return AddUnique(static_cast<const clsVariant&>(text), item, notOwned);
  }

  // When key is found, that node takes item (its old owned item is deleted
  // unless it is item itself), a fresh copy of key and the collection's
  // default ownership; the sorted flag is kept. Otherwise appends. The index.
  virtual int Set(const clsVariant& key, T* item) {
    int index = FindIndex(key);
    if (index < 0) return Add(key, item, /*notOwned=*/false);
    Node* node = items_[index];
    node->SetItem(item, OwnsItems());
    node->SetKey(key);
    return index;
  }
  virtual int Set(const clsString& key, T* item) {
    clsVariantString text(key);
    return Set(static_cast<const clsVariant&>(text), item);
  }

  // Moves the node at from to to; the nodes between shift one place towards
  // the vacated position. False when either is outside 0..Count()-1 or equal.
  virtual bool Move(int from, int to) {
    if (from < 0 || from >= count_ || to < 0 || to >= count_ || from == to) return false;
    Node* node = items_[from];
    if (from < to)
      std::memmove(items_ + from, items_ + from + 1, sizeof(Node*) * (to - from));
    else
      std::memmove(items_ + to + 1, items_ + to, sizeof(Node*) * (from - to));
    items_[to] = node;
    return true;
  }

  // RemoveAt(FindIndex(key), ...); the count (unchanged when key is absent).
  virtual int Remove(const clsVariant& key, bool shift, bool detach, bool fillFromEnd) {
    int index = FindIndex(key);
    if (index < 0) return count_;
    return RemoveAt(index, shift, detach, fillFromEnd);
  }

  // Deletes the node at index (its key, and its item when owned; detach keeps
  // the item alive). Then: fillFromEnd without detach moves the last node into
  // the slot; else shift closes the gap; else the slot stays an empty hole and
  // the count is unchanged. Returns the count; the sorted flag is kept.
  virtual int RemoveAt(int index, bool shift, bool detach, bool fillFromEnd) {
    if (!items_ || index < 0 || index >= count_) return count_;
    Node* node = items_[index];
    items_[index] = nullptr;
    DeleteNode(node, detach);
    if (fillFromEnd && !detach) {
      items_[index] = items_[count_ - 1];
      items_[--count_] = nullptr;
    } else if (shift) {
      std::memmove(items_ + index, items_ + index + 1, sizeof(Node*) * (count_ - index - 1));
      items_[--count_] = nullptr;
    }
    return count_;
  }

  // RemoveAt(IndexOf(item), ...); -1 when no node holds item.
  virtual int Remove(T* item, bool shift, bool detach, bool fillFromEnd) {
    int index = IndexOf(item);
    if (index < 0) return -1;
    return RemoveAt(index, shift, detach, fillFromEnd);
  }

  // Keeps the first index nodes: the others are deleted (owned items with
  // them unless detach is set). index <= 0 clears the list (and releases the
  // array); an index at or beyond the count changes nothing. The count.
  virtual int RemoveFrom(int index, bool shift, bool detach, bool fillFromEnd) {
    (void)shift;
    (void)fillFromEnd;  // removing a whole tail leaves nothing to move
    if (index <= 0) {
      // detach must keep the items alive here too, as it does for index > 0.
      if (detach && items_)
        for (int i = 0; i < count_; ++i)
          if (items_[i]) items_[i]->Detach();
      Clear(true);
      return count_;
    }
    if (!items_ || index >= count_) return count_;
    for (int i = count_ - 1; i >= index; --i) {
      Node* node = items_[i];
      items_[i] = nullptr;
      count_ = i;
      DeleteNode(node, detach);
    }
    return count_;
  }

  // Drops empty slots and deletes the nodes that hold no item, keeping the
  // order of the rest. Returns the new count.
  virtual int Pack() {
    if (!items_) return count_;
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
      Node* node = items_[i];
      items_[i] = nullptr;
      if (!node) continue;
      if (!node->GetItem()) {
        delete node;
        continue;
      }
      items_[kept++] = node;
    }
    count_ = kept;
    return count_;
  }

  // Deletes every node (owned items and all keys with them) and releases the
  // slot array; count and capacity become 0; the flags stay. With deleteNodes
  // clear the nodes go as well but their items are kept (detached).
  virtual void Clear(bool deleteNodes) {
    if (items_) {
      Node** items = items_;
      const int capacity = capacity_;
      items_ = nullptr;
      count_ = 0;
      capacity_ = 0;
      for (int i = 0; i < capacity; ++i) {
        Node* node = items[i];
        items[i] = nullptr;
        DeleteNode(node, !deleteNodes);
      }
      delete[] items;
    }
    count_ = 0;
    capacity_ = 0;
  }

  // Packs, then sorts the nodes with cmp, or by key when cmp is null
  // (descending when the descending flag is set). The sorted flag is set only
  // by the ascending key sort: finding by halving assumes ascending keys, so
  // any other order clears it.
  virtual void Sort(tCompare cmp = nullptr) {
    Pack();
    const bool descending = flags_ & kDescending;
    if (count_ >= 2) {
      tCompare order = cmp ? cmp
                           : (descending ? &clsNodoBase::CompareNodeKeysDescending<Node>
                                         : &clsNodoBase::CompareNodeKeys<Node>);
      // A merge sort: it never reads outside the range even when a caller's
      // order or a key's Compare is inconsistent (NaN keys, mixed kinds).
      std::stable_sort(items_, items_ + count_,
                       [order](Node* const& a, Node* const& b) { return order(&a, &b) < 0; });
    }
    if (!cmp && !descending)
      flags_ |= kSorted;
    else
      flags_ &= static_cast<uint8_t>(~kSorted);
  }

  // Sort with the descending flag set for the call only.
  virtual void SortDescending(tCompare cmp = nullptr) {
    const uint8_t saved = flags_ & kDescending;
    flags_ |= kDescending;
    Sort(cmp);
    flags_ = static_cast<uint8_t>((flags_ & ~kDescending) | saved);
  }

  // Non-virtual operations.

  // Clear(true), then a zeroed slot array of capacity slots (2 when <= 0).
  // Whether an array exists afterwards.
  bool Init(int capacity) {
    Clear(true);
    const int n = capacity <= 0 ? 2 : capacity;
    items_ = new (std::nothrow) Node*[n]();
    if (items_) capacity_ = n;
    return items_ != nullptr;
  }

  // Index of a node whose key compares equal to key; -1 when none. A node
  // without key never matches; empty slots are skipped. With several equal
  // keys a scan returns the first, a search by halving the one it meets first.
  int FindIndex(const clsVariant& key) const {
    if (!items_) return -1;
    if (!(flags_ & kSorted) || count_ <= kLinearFindLimit) {
      for (int i = 0; i < count_; ++i)
        if (items_[i] && items_[i]->CompareKey(key) == 0) return i;
      return -1;
    }
    const clsString* text = SearchText(key);
    int low = 0;
    while (low < count_ && !items_[low]) ++low;
    int high = count_ - 1;
    while (low <= high) {
      const int middle = low + (high - low) / 2;
      int probe = middle;
      if (!items_[probe]) {
        // The nearest node in the range, downwards first.
        probe = middle - 1;
        while (probe >= low && !items_[probe]) --probe;
        if (probe < low) {
          probe = middle + 1;
          while (probe <= high && !items_[probe]) ++probe;
          if (probe > high) return -1;
        }
      }
      const int c = text ? items_[probe]->CompareKeyText(key, *text) : items_[probe]->CompareKey(key);
      if (c == 0) return probe;
      if (c < 0)
        low = probe + 1;
      else
        high = probe - 1;
    }
    return -1;
  }

  // The item of the node that FindIndex finds; null when absent.
  T* Find(const clsVariant& key) const {
    const int index = FindIndex(key);
    return index < 0 ? nullptr : items_[index]->GetItem();
  }
  // The same with a text key.
  T* Find(const char* key) const {
    clsVariantString text{clsString(key)};
    return Find(static_cast<const clsVariant&>(text));
  }

  // Position of the first node holding that very item; -1 for null or absent.
  int IndexOf(const T* item) const {
    if (!item || !items_) return -1;
    for (int i = 0; i < count_; ++i)
      if (items_[i] && items_[i]->GetItem() == item) return i;
    return -1;
  }

  // The item at index; null out of range, without array or for an empty slot.
  T* GetItem(int index) const {
    const Node* node = GetNode(index);
    return node ? node->GetItem() : nullptr;
  }
  // The key at index (may be null); null out of range or for an empty slot.
  clsVariant* GetKey(int index) const {
    const Node* node = GetNode(index);
    return node ? node->GetKey() : nullptr;
  }
  // The key at index as text; empty when there is no key.
  clsString GetKeyText(int index) const {
    const clsVariant* key = GetKey(index);
    return key ? key->AsString() : clsString();
  }
  // Replaces the key at index by a copy of key and clears the sorted flag.
  // False out of range or for an empty slot.
  bool SetKey(int index, const clsVariant& key) {
    Node* node = GetNode(index);
    if (!node) return false;
    node->SetKey(key);
    flags_ &= static_cast<uint8_t>(~kSorted);
    return true;
  }

  // The node at index; null out of range or for an empty slot.
  Node* GetNode(int index) const {
    if (!items_ || index < 0 || index >= count_) return nullptr;
    return items_[index];
  }

  // Slots in use (positions 0..Count()-1, holes included) and slots allocated.
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool OwnsItems() const { return flags_ & kOwnsItems; }
  bool SecondOption() const { return flags_ & kSecondOption; }
  bool IsSorted() const { return flags_ & kSorted; }
  bool IsDescending() const { return flags_ & kDescending; }
  int Setting() const { return setting_; }

 private:
  enum : uint8_t { kOwnsItems = 1, kSecondOption = 2, kSorted = 4, kDescending = 8 };
  // Up to this many nodes a scan beats halving, sorted or not.
  static constexpr int kLinearFindLimit = 5;
  // The text of a text key; null for a key of another kind.
  [[gnu::noinline]] static const clsString* SearchText(const clsVariant& key) {
    return &typeid(key) == &typeid(clsVariantString) ? &static_cast<const clsVariantString&>(key).Value()
                                                     : nullptr;
  }

  // Deletes a node already taken out of its slot; detach keeps its item.
  static void DeleteNode(Node* node, bool detach) {
    if (!node) return;
    if (detach) node->Detach();
    delete node;
  }

  // Doubles the slot array (2 slots when there are none); false, and the old
  // array kept as it was, when the memory cannot be had.
  bool Grow() {
    if (capacity_ > std::numeric_limits<int>::max() / 2) return false;
    const int n = capacity_ <= 0 ? 2 : capacity_ * 2;
    Node** items = new (std::nothrow) Node*[n]();
    if (!items) return false;
    if (items_) {
      std::memcpy(items, items_, sizeof(Node*) * count_);
      delete[] items_;
    }
    items_ = items;
    capacity_ = n;
    return true;
  }

  Node** items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  uint8_t flags_ = 0;
  int32_t setting_ = 0;
};

}  // namespace qarnbase
