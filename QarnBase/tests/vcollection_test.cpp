// Tests of the pointer-vector family.
#include "QarnBase/vcollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace qarnbase {
namespace {

// Items are ints; an owning vector frees them through this deleter, which
// also records what it freed.
std::vector<int> freed;
void FreeInt(void** slot) {
  // The value must be recorded before the delete, since the item cannot be read afterwards.
  freed.push_back(*static_cast<int*>(*slot));
  delete static_cast<int*>(*slot);
  *slot = nullptr;
}
// The arguments point at slots, hence the double indirection. Plain subtraction cannot overflow
// here because the sorted values lie between 0 and 999999.
int CompareInts(void* const* a, void* const* b) { return *static_cast<int*>(*a) - *static_cast<int*>(*b); }

// The values held, -1 for an empty slot.
std::vector<int> Values(const clsVCollection& v) {
  std::vector<int> out;
  for (int i = 0; i < v.Count(); ++i) {
    void* item = v.GetItem(i);
    out.push_back(item ? *static_cast<int*>(item) : -1);
  }
  return out;
}

// The caller owns the returned vector and must delete it; the tests hand it to a unique_ptr.
clsVCollection* MakeOwning(std::initializer_list<int> values) {
  auto* v = new clsVCollection(1, FreeInt);
  for (int x : values) v->Add(new int(x));
  return v;
}

// The new capacity is the needed count plus a quarter of it, rounded down. A full vector of 3
// needs 4 and gets 4 + 1 = 5; a full one of 28 needs 29 and gets 29 + 7 = 36.
TEST(VCollection, GrowsByAQuarterPlusOne) {
  clsVCollection v;
  EXPECT_EQ(v.Capacity(), 1);
  std::vector<int> seen;
  int dummy;
  for (int i = 0; i < 30; ++i) {
    v.Add(&dummy);
    // Only changes of capacity are recorded, so 30 additions leave 11 entries.
    if (seen.empty() || seen.back() != v.Capacity()) seen.push_back(v.Capacity());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 5, 7, 10, 13, 17, 22, 28, 36}));
  v.Clear(false);
  EXPECT_EQ(v.Capacity(), 0);
  EXPECT_EQ(v.Add(&dummy), 0);
  EXPECT_EQ(v.Capacity(), 1);
}

TEST(VCollection, InsertMoveSwapAndRanges) {
  std::unique_ptr<clsVCollection> v(MakeOwning({1, 2, 3}));
  EXPECT_EQ(v->InsertAt(new int(9), 0), 0);
  EXPECT_EQ(Values(*v), (std::vector<int>{9, 1, 2, 3}));
  // An index past the end appends, and the result is the index really used.
  EXPECT_EQ(v->InsertAt(new int(8), 99), 4);
  // The target is the item's index after the move: 9 leaves index 0, the items between slide down,
  // and it ends at index 3.
  EXPECT_TRUE(v->Move(0, 3));
  EXPECT_EQ(Values(*v), (std::vector<int>{1, 2, 3, 9, 8}));
  EXPECT_TRUE(v->Move(4, 1));
  EXPECT_EQ(Values(*v), (std::vector<int>{1, 8, 2, 3, 9}));
  EXPECT_TRUE(v->Swap(0, 4));
  EXPECT_EQ(Values(*v), (std::vector<int>{9, 8, 2, 3, 1}));
  EXPECT_FALSE(v->Move(1, 1));
  EXPECT_FALSE(v->Move(-1, 2));
  EXPECT_FALSE(v->Swap(0, 5));
  EXPECT_FALSE(v->RemoveAt(5, true));
  EXPECT_EQ(v->GetItem(5), nullptr);
  EXPECT_EQ(v->ItemPtr(-1), nullptr);
  EXPECT_EQ(v->IndexOf(nullptr), -1);
  EXPECT_EQ(v->IndexOf(v->GetItem(2)), 2);
}

TEST(VCollection, RemoveWithoutShiftLeavesTheSlot) {
  // The list is shared by all tests, and owning vectors of earlier tests have added to it.
  freed.clear();
  std::unique_ptr<clsVCollection> owning(MakeOwning({1, 2, 3}));
  EXPECT_TRUE(owning->RemoveAt(1, false));
  EXPECT_EQ(Values(*owning), (std::vector<int>{1, -1, 3}));
  EXPECT_EQ(freed, std::vector<int>{2});
  EXPECT_TRUE(owning->RemoveAt(2, false));  // the last slot goes in any case
  EXPECT_EQ(Values(*owning), (std::vector<int>{1, -1}));
  EXPECT_EQ(owning->Pack(), 1);
  EXPECT_TRUE(owning->RemoveAt(0, true));
  EXPECT_EQ(owning->Count(), 0);
  EXPECT_EQ(freed, (std::vector<int>{2, 3, 1}));

  int a = 1, b = 2, c = 3;
  clsVCollection plain;
  plain.Add(&a);
  plain.Add(&b);
  plain.Add(&c);
  // Without an owner's deleter the middle slot keeps its pointer, so the call succeeds yet changes
  // nothing visible. Only the last slot or a shift shortens the vector.
  EXPECT_TRUE(plain.RemoveAt(1, false));
  EXPECT_EQ(Values(plain), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(plain.RemoveAt(2, false));
  EXPECT_EQ(Values(plain), (std::vector<int>{1, 2}));
  EXPECT_TRUE(plain.RemoveAt(0, true));
  EXPECT_EQ(Values(plain), (std::vector<int>{2}));
}

TEST(VCollection, SetAtGrowsOnlyWhenAsked) {
  freed.clear();
  clsVCollection v(1, FreeInt);
  int outside = 7;
  // The refused call must not store the pointer: it is a local variable, which FreeInt would later
  // delete.
  EXPECT_FALSE(v.SetAt(5, &outside, false));
  EXPECT_EQ(v.Count(), 0);
  int* x = new int(7);
  // Growing to index 5 makes six slots, the five skipped ones empty.
  EXPECT_TRUE(v.SetAt(5, x, true));
  EXPECT_EQ(Values(v), (std::vector<int>{-1, -1, -1, -1, -1, 7}));
  EXPECT_TRUE(v.SetAt(5, x, false));  // the same item: nothing freed
  EXPECT_TRUE(freed.empty());
  EXPECT_TRUE(v.SetAt(5, new int(8), false));
  EXPECT_EQ(freed, std::vector<int>{7});
  EXPECT_FALSE(v.SetAt(-1, x, true));
}

TEST(VCollection, AssignmentSharesItems) {
  int a = 1, b = 2;
  clsVCollection v, w;
  v.Add(&a);
  v.Add(&b);
  // An item held beforehand shows that assignment replaces the content instead of appending to it.
  w.Add(&b);
  w = v;
  EXPECT_EQ(w.Count(), 2);
  EXPECT_EQ(w.GetItem(0), &a);
  EXPECT_EQ(w.GetItem(1), &b);
}

TEST(VCollection, SortPacksAndOrdersWithDuplicates) {
  std::unique_ptr<clsVCollection> v(MakeOwning({3, 1, 2, 3, 3, 0}));
  v->Sort(CompareInts);
  EXPECT_EQ(Values(*v), (std::vector<int>{0, 1, 2, 3, 3, 3}));

  std::unique_ptr<clsVCollection> holes(MakeOwning({5, 4, 6}));
  holes->RemoveAt(1, /*shift=*/false);
  holes->Sort(CompareInts);  // would dereference the empty slot without Pack
  EXPECT_EQ(Values(*holes), (std::vector<int>{5, 6}));
}

TEST(VCollection, SortMatchesStdSortOnManyShapes) {
  std::mt19937 rng(42);
  for (int n : {2, 3, 4, 5, 17, 100, 1000}) {
    // Range 1 makes all values equal, 3 gives many duplicates, and 1000000 leaves them mostly
    // distinct.
    for (int range : {1, 3, 1000000}) {
      std::vector<int> values(n);
      for (int& x : values) x = static_cast<int>(rng() % range);
      clsTCollection<int> v(1, &clsTCollection<int>::DeleteItem);
      for (int x : values) v.Add(new int(x));
      v.Sort(CompareInts);
      std::sort(values.begin(), values.end());
      EXPECT_EQ(Values(v), values) << "n=" << n << " range=" << range;
    }
  }
}

TEST(TArray, PagesAreFixedAndNeverMove) {
  clsTArray<unsigned int> ids(10000);
  unsigned int* first = nullptr;
  for (unsigned i = 0; i < 10000; ++i) {
    ASSERT_EQ(ids.Add(i * 3), static_cast<int>(i));
    if (i == 0) first = ids.Get(0);
  }
  // GetPage takes an item index, not a page number: with 10000 items a page, 9999 is still on the
  // first page and 10000 opens the second.
  EXPECT_EQ(ids.GetPage(9999), ids.GetPage(0));
  EXPECT_EQ(ids.Get(10000), nullptr);
  EXPECT_EQ(ids.Add(30000), 10000);
  ASSERT_NE(ids.Get(10000), nullptr);
  EXPECT_EQ(*ids.Get(10000), 30000u);
  EXPECT_NE(ids.GetPage(10000), ids.GetPage(9999));
  EXPECT_EQ(ids.Get(0), first);  // adding a page moved nothing
  EXPECT_EQ(*ids.Get(9999), 29997u);
  EXPECT_EQ(ids.Get(-1), nullptr);
  EXPECT_EQ(ids.Size(), 10001);

  ids.Clear();
  EXPECT_EQ(ids.Size(), 0);
  EXPECT_EQ(ids.Get(0), nullptr);
  EXPECT_EQ(ids.Add(7), 0);
  EXPECT_EQ(*ids.Get(0), 7u);
}

TEST(TArray, PageSizeBelowOneIsOne) {
  // With one item a page, the second Add already needs a new page.
  clsTArray<int> a(0);
  EXPECT_EQ(a.Add(1), 0);
  EXPECT_EQ(a.Add(2), 1);
  EXPECT_EQ(*a.Get(1), 2);
}

}  // namespace
}  // namespace qarnbase
