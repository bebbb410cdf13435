// Tests of clsCollection<T>: growth, ownership, keys, sorting and finding.
#include "QarnBase/collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"

namespace qarnbase {
namespace {

// An item that counts live instances, to see which ones a collection deletes.
struct Tracked {
  static inline int alive = 0;
  explicit Tracked(int v = 0) : value(v) { ++alive; }
  ~Tracked() { --alive; }
  int value;
};

class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override { Tracked::alive = 0; }
  void TearDown() override { EXPECT_EQ(Tracked::alive, 0); }
};

// Keys "k00", "k01", ... (so that text order is number order) with items
// holding 0, 1, ...
clsString KeyOf(int k) {
  char text[16];
  std::snprintf(text, sizeof text, "k%02d", k);
  return clsString(text);
}

void Fill(clsCollection<Tracked>& c, const std::vector<int>& keys) {
  for (int k : keys) c.Add(KeyOf(k), new Tracked(k));
}

int FindKey(const clsCollection<Tracked>& c, int k) { return c.FindIndex(clsVariantString(KeyOf(k))); }

TEST_F(CollectionTest, CapacityDoublesAndKeepsAFreeSlot) {
  clsCollection<Tracked> c;
  EXPECT_EQ(c.Capacity(), 0);
  const int expected[] = {2, 4, 4, 8, 8, 8, 8, 16};
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(c.Add(new Tracked(n)), n - 1);
    EXPECT_EQ(c.Capacity(), expected[n - 1]) << n << " appends";
    EXPECT_LT(c.Count(), c.Capacity());
  }
  c.Clear(true);
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.Capacity(), 0);
  EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(CollectionTest, OwnershipFollowsFlagsAndNotOwnedArgument) {
  Tracked kept(7);
  {
    clsCollection<Tracked> owning(/*ownsItems=*/true, /*secondOption=*/false, /*descending=*/false, 0);
    owning.Add(new Tracked(1));
    owning.Add(&kept, /*notOwned=*/true);  // not owned: survives the collection
    EXPECT_EQ(Tracked::alive, 2);
  }
  EXPECT_EQ(Tracked::alive, 1);
  {
    clsCollection<Tracked> borrowing(/*ownsItems=*/false, /*secondOption=*/false, /*descending=*/false, 0);
    borrowing.Add(&kept);
  }
  EXPECT_EQ(Tracked::alive, 1);
}

TEST_F(CollectionTest, TextKeysIgnoreCaseAndKeylessNodesNeverMatch) {
  clsCollection<Tracked> c;
  c.Add(new Tracked(0));  // no key
  c.Add(clsString("Alpha"), new Tracked(1));
  c.Add(clsString(""), new Tracked(2));
  ASSERT_NE(c.Find("ALPHA"), nullptr);
  EXPECT_EQ(c.Find("alpha")->value, 1);
  EXPECT_EQ(c.FindIndex(clsVariantString(clsString(""))), 2);
  EXPECT_EQ(c.Find("beta"), nullptr);
  EXPECT_EQ(c.GetKey(0), nullptr);
  EXPECT_EQ(c.GetKeyText(0).Length(), 0);
  EXPECT_STREQ(c.GetKeyText(1).c_str(), "Alpha");
  EXPECT_EQ(c.GetItem(3), nullptr);
  EXPECT_EQ(c.GetItem(-1), nullptr);
  EXPECT_EQ(c.GetKeyText(9).Length(), 0);
}

// Text keys are compared inside the collection without going through
// clsVariantString::Compare; the order must stay exactly that Compare's.
TEST_F(CollectionTest, TextKeysOrderAsTheirVariantCompare) {
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  // Texts with a NUL inside compare up to it, like the variant's Compare.
  const std::string kTexts[] = {"",          "a",         "A",         "ab",       "B",          "abc",
                                "a b",       "\xE9",      "z",         "10",       "9",          " ",
                                {"a\0b", 3}, {"a\0c", 3}, {"ab\0", 3}, {"\0a", 2}, {"ab\0c", 4}, {"A\0", 2}};
  clsVariantInt number;
  number.Set(10);
  for (const std::string& x : kTexts) {
    clsNodo<Tracked> node;
    node.SetKey(clsVariantString(test::C(x)));
    for (const std::string& y : kTexts) {
      const clsVariantString other{test::C(y)};
      EXPECT_EQ(sign(node.CompareKey(other)), sign(clsVariantString(test::C(x)).Compare(other)))
          << "'" << x << "' vs '" << y << "'";
    }
    // A key of another kind still goes through the key's own Compare.
    EXPECT_EQ(sign(node.CompareKey(number)), sign(clsVariantString(test::C(x)).Compare(number))) << x;
  }
}

// Linear search returns the first equal key, a search by halving the one it
// probes first: equal keys show which one ran.
TEST_F(CollectionTest, SortedListSearchesByHalvingFromSixNodes) {
  for (int n : {5, 6, 7}) {
    clsCollection<Tracked> c;
    for (int i = 0; i < n; ++i) c.Add(clsString("same"), new Tracked(i));
    c.Sort();
    ASSERT_TRUE(c.IsSorted());
    const int index = c.FindIndex(clsVariantString(clsString("same")));
    EXPECT_EQ(index, n <= 5 ? 0 : (n - 1) / 2) << n << " nodes";
  }
}

TEST_F(CollectionTest, SortOrdersByKeyAndEveryAppendClearsTheFlag) {
  clsCollection<Tracked> c;
  c.Sort();
  EXPECT_TRUE(c.IsSorted());  // also for an empty list
  Fill(c, {5, 3, 9, 1, 7, 0, 8, 2, 6, 4});
  EXPECT_FALSE(c.IsSorted());
  c.Add(new Tracked(99));  // no key: orders first
  c.Sort();
  EXPECT_TRUE(c.IsSorted());
  EXPECT_EQ(c.GetItem(0)->value, 99);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(c.GetItem(i)->value, i - 1);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(FindKey(c, k), k + 1);
  EXPECT_EQ(FindKey(c, 10), -1);

  EXPECT_TRUE(c.SetKey(1, clsVariantString(clsString("zz"))));
  EXPECT_FALSE(c.IsSorted());
  c.Sort();
  EXPECT_EQ(c.AddUnique(KeyOf(3), nullptr), FindKey(c, 3));  // present: flag kept
  EXPECT_TRUE(c.IsSorted());
  Tracked* extra = new Tracked(11);
  EXPECT_EQ(c.Set(KeyOf(11), extra), 11);  // absent: appended
  EXPECT_FALSE(c.IsSorted());
}

// A descending or custom order must not send FindIndex to the search by
// halving, which assumes ascending keys: present keys would be missed.
int ByItemValueDescending(clsNodo<Tracked>* const* a, clsNodo<Tracked>* const* b) {
  return (*b)->GetItem()->value - (*a)->GetItem()->value;
}

TEST_F(CollectionTest, DescendingAndCustomSortsStillFindEveryKey) {
  clsCollection<Tracked> c;
  Fill(c, {4, 9, 0, 6, 2, 8, 1, 5, 3, 7});
  c.Sort();
  c.SortDescending();
  EXPECT_FALSE(c.IsSorted());
  EXPECT_FALSE(c.IsDescending());  // restored after the call
  EXPECT_EQ(c.GetItem(0)->value, 9);
  EXPECT_EQ(c.GetItem(9)->value, 0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(FindKey(c, k), 9 - k) << k;

  c.Sort(&ByItemValueDescending);
  EXPECT_FALSE(c.IsSorted());
  for (int k = 0; k < 10; ++k) EXPECT_EQ(FindKey(c, k), 9 - k) << k;

  clsCollection<Tracked> byDefault(/*ownsItems=*/true, /*secondOption=*/false, /*descending=*/true,
                                   0);  // descending by default
  Fill(byDefault, {1, 3, 2, 0, 5, 4, 6});
  byDefault.Sort();
  EXPECT_FALSE(byDefault.IsSorted());
  for (int k = 0; k < 7; ++k) EXPECT_EQ(FindKey(byDefault, k), 6 - k);
}

TEST_F(CollectionTest, HolesAreSkippedAndProbedAround) {
  clsCollection<Tracked> c;
  Fill(c, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  c.Sort();
  // Holes at the first slot, a run in the middle and the last slot.
  for (int hole : {0, 4, 5, 6, 7, 11}) EXPECT_EQ(c.RemoveAt(hole, false, false, false), 12);
  EXPECT_TRUE(c.IsSorted());
  EXPECT_EQ(Tracked::alive, 6);
  for (int k = 0; k < 12; ++k) {
    const bool removed = k == 0 || (k >= 4 && k <= 7) || k == 11;
    EXPECT_EQ(FindKey(c, k), removed ? -1 : k) << k;
  }
  EXPECT_EQ(c.GetItem(5), nullptr);
  Tracked* third = c.GetItem(3);
  EXPECT_EQ(c.IndexOf(third), 3);
  EXPECT_EQ(c.IndexOf(nullptr), -1);

  // Only holes left: nothing is found, nothing faults.
  for (int i : {1, 2, 3, 8, 9, 10}) c.RemoveAt(i, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
  EXPECT_EQ(FindKey(c, 3), -1);
  EXPECT_EQ(c.Pack(), 0);
  EXPECT_EQ(c.Count(), 0);
}

// Random patterns of holes: every present key is found at its slot, every
// removed one is not.
TEST_F(CollectionTest, SearchByHalvingFindsEveryKeyAroundAnyHoles) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    clsCollection<Tracked> c;
    std::vector<int> keys(40);
    for (int k = 0; k < 40; ++k) keys[k] = k;
    std::shuffle(keys.begin(), keys.end(), random);
    Fill(c, keys);
    c.Sort();
    std::vector<bool> present(40, true);
    for (int k = 0; k < 40; ++k)
      if (random() % 3 != 0) {
        present[k] = false;
        c.RemoveAt(k, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
      }
    for (int k = 0; k < 40; ++k) EXPECT_EQ(FindKey(c, k), present[k] ? k : -1) << round << " " << k;
  }
}

TEST_F(CollectionTest, RemoveAtShiftFillAndDetach) {
  clsCollection<Tracked> c;
  Fill(c, {0, 1, 2, 3, 4});
  EXPECT_EQ(c.RemoveAt(1, true, false, false), 4);  // shift keeps the order
  EXPECT_EQ(c.GetItem(1)->value, 2);
  EXPECT_EQ(c.RemoveAt(0, false, false, true), 3);  // the last node fills the slot
  EXPECT_EQ(c.GetItem(0)->value, 4);
  EXPECT_EQ(c.GetItem(3), nullptr);

  Tracked* survivor = c.GetItem(1);
  // detach with fillFromEnd: no node moves, shift alone decides.
  EXPECT_EQ(c.RemoveAt(1, false, true, true), 3);
  EXPECT_EQ(c.GetItem(1), nullptr);
  EXPECT_EQ(survivor->value, 2);
  delete survivor;

  EXPECT_EQ(c.RemoveAt(7, true, false, false), 3);
  EXPECT_EQ(c.Remove(clsVariantString(KeyOf(9)), true, false, false), 3);
  EXPECT_EQ(c.Remove(clsVariantString(KeyOf(4)), true, false, false), 2);
  Tracked stranger;
  EXPECT_EQ(c.Remove(&stranger, true, false, false), -1);
  EXPECT_EQ(c.Remove(c.GetItem(1), true, false, false), 1);
}

TEST_F(CollectionTest, RemoveFromTruncates) {
  clsCollection<Tracked> c;
  Fill(c, {0, 1, 2, 3, 4});
  EXPECT_EQ(c.RemoveFrom(5, true, false, false), 5);
  EXPECT_EQ(c.RemoveFrom(2, false, false, false), 2);
  EXPECT_EQ(Tracked::alive, 2);
  EXPECT_EQ(c.GetItem(1)->value, 1);
  EXPECT_EQ(c.RemoveFrom(0, false, false, false), 0);
  EXPECT_EQ(c.Capacity(), 0);
  EXPECT_EQ(Tracked::alive, 0);
}

// detach keeps the items alive for every index, the whole list included.
TEST_F(CollectionTest, RemoveFromWithDetachKeepsItems) {
  Tracked a(1), b(2), d(3);
  clsCollection<Tracked> c;
  c.Add(&a);
  c.Add(&b);
  c.Add(&d);
  EXPECT_EQ(c.RemoveFrom(1, false, true, false), 1);
  EXPECT_EQ(c.RemoveFrom(0, false, true, false), 0);
  EXPECT_EQ(Tracked::alive, 3);
}

TEST_F(CollectionTest, SetReplacesTheItemOfAPresentKey) {
  clsCollection<Tracked> c;
  Fill(c, {0, 1, 2});
  Tracked* same = c.GetItem(1);
  EXPECT_EQ(c.Set(clsString("K01"), same), 1);  // the same pointer is kept
  EXPECT_EQ(c.GetItem(1)->value, 1);
  EXPECT_STREQ(c.GetKeyText(1).c_str(), "K01");  // the key is set again
  EXPECT_EQ(c.Set(KeyOf(1), new Tracked(10)), 1);
  EXPECT_EQ(c.GetItem(1)->value, 10);
  EXPECT_EQ(Tracked::alive, 3);

  Tracked caller(5);
  EXPECT_EQ(c.AddUnique(KeyOf(2), &caller), 2);  // stays the caller's
  EXPECT_EQ(c.GetItem(2)->value, 2);
}

TEST_F(CollectionTest, NullItemsCountUntilPackOrSort) {
  clsCollection<Tracked> c;
  c.Add(clsString("a"), /*item=*/nullptr);
  Fill(c, {1});
  c.Add(clsString("b"), /*item=*/nullptr);
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.FindIndex(clsVariantString(clsString("b"))), 2);
  c.Sort();
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(c.GetItem(0)->value, 1);
}

TEST_F(CollectionTest, MoveShiftsTheNodesBetween) {
  clsCollection<Tracked> c;
  Fill(c, {0, 1, 2, 3});
  EXPECT_TRUE(c.Move(0, 2));
  EXPECT_TRUE(c.Move(3, 1));
  std::vector<int> order;
  for (int i = 0; i < c.Count(); ++i) order.push_back(c.GetItem(i)->value);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 0}));
  EXPECT_FALSE(c.Move(1, 1));
  EXPECT_FALSE(c.Move(-1, 0));
  EXPECT_FALSE(c.Move(0, 4));
}

TEST_F(CollectionTest, AddFromAnotherNodeSharesItemAndCopiesKey) {
  clsCollection<Tracked> owner;
  Fill(owner, {1});
  clsCollection<Tracked> view(/*ownsItems=*/false, /*secondOption=*/false, /*descending=*/false, 0);
  EXPECT_EQ(view.Add(owner.GetNode(0)), 0);
  EXPECT_EQ(view.Add(static_cast<const clsNodo<Tracked>*>(nullptr)), -1);
  EXPECT_EQ(view.GetItem(0), owner.GetItem(0));
  EXPECT_NE(view.GetKey(0), owner.GetKey(0));
  EXPECT_EQ(view.Find("k01"), owner.GetItem(0));
}

TEST_F(CollectionTest, InitMakesAnEmptyArray) {
  clsCollection<Tracked> c;
  Fill(c, {1, 2});
  EXPECT_TRUE(c.Init(0));
  EXPECT_EQ(c.Capacity(), 2);
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_TRUE(c.Init(5));
  Fill(c, {1, 2, 3, 4});
  EXPECT_EQ(c.Capacity(), 5);
}

TEST_F(CollectionTest, IntKeysCompareAsNumbers) {
  clsCollection<Tracked> c;
  for (int k : {30, 10, 20, 50, 40, 60, 0}) {
    clsVariantInt key;
    key.Set(k);
    c.Add(key, new Tracked(k));
  }
  c.Sort();
  for (int i = 0; i < c.Count(); ++i) EXPECT_EQ(c.GetItem(i)->value, i * 10);
  clsVariantDouble probe;
  probe.Set(40.0);
  EXPECT_EQ(c.FindIndex(probe), 4);
}

}  // namespace
}  // namespace qarnbase
