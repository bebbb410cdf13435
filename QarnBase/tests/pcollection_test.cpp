// Tests of clsPCollection<T>: growth, positions and ownership.
#include "QarnBase/pcollection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace qarnbase;

namespace {

// Counts live instances, to see which items an array deletes.
struct Tracked {
  static int alive;
  int value;
  explicit Tracked(int v = 0) : value(v) { ++alive; }
  Tracked(const Tracked& o) : value(o.value) { ++alive; }
  ~Tracked() { --alive; }
  bool operator==(const Tracked& o) const { return value == o.value; }
};
int Tracked::alive = 0;

// The int array as text: values, "_" for an empty slot.
std::string Dump(const clsPCollection<int>& a) {
  std::string s;
  for (int i = 0; i < a.Count(); ++i) {
    if (i) s += ",";
    const int* p = a.GetItem(i);
    s += p ? std::to_string(*p) : "_";
  }
  return s;
}

// An owning int array from values; INT32_MIN stands for an empty slot.
void Fill(clsPCollection<int>& a, std::initializer_list<int> values) {
  for (int v : values) a.Add(v == INT32_MIN ? nullptr : new int(v));
}
constexpr int kGap = INT32_MIN;

}  // namespace

TEST(PCollection, GrowthSequence) {
  clsPCollection<int> a(1);
  EXPECT_EQ(a.Capacity(), 0);
  std::vector<int> caps;
  for (int i = 0; i < 29; ++i) {
    a.Push(new int(i));
    if (caps.empty() || caps.back() != a.Capacity()) caps.push_back(a.Capacity());
  }
  EXPECT_EQ(caps, (std::vector<int>{1, 2, 3, 4, 6, 8, 11, 14, 18, 23, 29}));
  EXPECT_EQ(a.Count(), 29);
  EXPECT_FALSE(a.SetCapacity(10));  // below the count
  EXPECT_TRUE(a.SetCapacity(29));
  EXPECT_EQ(a.Capacity(), 29);
}

TEST(PCollection, AddPositions) {
  clsPCollection<int> a(1);
  EXPECT_EQ(a.Add(new int(1)), 0);
  EXPECT_EQ(a.Add(new int(3), 1), 1);   // index == count appends
  EXPECT_EQ(a.Add(new int(4), 10), 2);  // above the count appends too
  EXPECT_EQ(a.Add(new int(2), 1), 1);   // inside: the rest moves up
  EXPECT_EQ(a.Add(new int(0), 0), 0);
  EXPECT_EQ(Dump(a), "0,1,2,3,4");
  EXPECT_EQ(*a.Last(), 4);
  EXPECT_EQ(a.GetItem(5), nullptr);
  EXPECT_EQ(a.GetItem(-1), nullptr);
  EXPECT_EQ(a.GetValue(9), 0);

  clsPCollection<int> b(1);
  b.Add(new int(7), 3);  // a first add at index 3 reserves 4 slots
  EXPECT_EQ(b.Capacity(), 4);
  EXPECT_EQ(Dump(b), "7");
}

TEST(PCollection, OwnershipFlag) {
  Tracked::alive = 0;
  {
    Tracked keep1(1), keep2(2);
    clsPCollection<Tracked> borrowed(2);  // any value but 1 does not own
    EXPECT_FALSE(borrowed.Owns());
    borrowed.Add(&keep1);
    borrowed.Add(&keep2);
    borrowed.Clear(/*deleteItems=*/true, /*keepArray=*/false);
    borrowed.Add(&keep1);
    borrowed.Delete(0, /*removeSlot=*/true);
    EXPECT_EQ(Tracked::alive, 2);

    clsPCollection<Tracked> owned(1);
    owned.Add(new Tracked(1));
    owned.Add(new Tracked(2));
    owned.Add(new Tracked(3));
    EXPECT_EQ(Tracked::alive, 5);
    owned.SetItem(0, new Tracked(9), /*grow=*/false);  // replaces and deletes the old one
    EXPECT_EQ(Tracked::alive, 5);
    owned.SetItem(0, owned.GetItem(0), /*grow=*/false);  // the same pointer is not deleted
    EXPECT_EQ(owned.GetItem(0)->value, 9);
    owned.Delete(1, /*removeSlot=*/false);
    EXPECT_EQ(Tracked::alive, 4);
    Tracked* taken = owned.PopItem();
    EXPECT_EQ(taken->value, 3);
    delete taken;
    EXPECT_EQ(Tracked::alive, 3);
  }
  EXPECT_EQ(Tracked::alive, 0);  // the destructor deleted the rest
}

TEST(PCollection, DeleteDropsTrailingEmptySlots) {
  clsPCollection<int> a(1);
  Fill(a, {1, 2, 3, 4});
  a.Delete(1, /*removeSlot=*/false);
  EXPECT_EQ(Dump(a), "1,_,3,4");
  a.Delete(2, /*removeSlot=*/true);
  EXPECT_EQ(Dump(a), "1,_,4");
  a.Delete(2, /*removeSlot=*/false);  // the last item goes, and the empty slot below it
  EXPECT_EQ(Dump(a), "1");
  EXPECT_FALSE(a.Delete(1, true));
  EXPECT_FALSE(a.Delete(-1, true));

  int x = 1, y = 2, z = 3;
  clsPCollection<int> b(0);
  b.Add(&x);
  b.Add(&y);
  b.Add(/*item=*/nullptr);
  b.Add(&z);
  b.Delete(0, /*removeSlot=*/false);  // non-owning: nothing
  EXPECT_EQ(Dump(b), "1,2,_,3");
  b.SetItem(3, /*item=*/nullptr, /*grow=*/false);
  b.Delete(1, /*removeSlot=*/false);  // slots above 1 are all empty: they go
  EXPECT_EQ(Dump(b), "1,2");
}

TEST(PCollection, PopMoveSwapInsertEmpty) {
  clsPCollection<int> a(1);
  EXPECT_EQ(a.Pop(), 0);
  EXPECT_EQ(a.PopItem(), nullptr);
  Fill(a, {10, 11, 12});
  a.InsertEmpty(1, 2);
  EXPECT_EQ(Dump(a), "10,_,_,11,12");
  a.InsertEmpty(5, 1);  // at the count: appends empty slots
  EXPECT_EQ(Dump(a), "10,_,_,11,12,_");
  a.InsertEmpty(7, 1);
  a.InsertEmpty(1, 0);
  EXPECT_EQ(a.Count(), 6);
  a.Delete(5, /*removeSlot=*/true);
  EXPECT_EQ(a.Pop(), 12);
  EXPECT_EQ(Dump(a), "10,_,_,11");
  EXPECT_TRUE(a.Move(0, 3));
  EXPECT_EQ(Dump(a), "_,_,11,10");
  EXPECT_TRUE(a.Move(3, 0));
  EXPECT_EQ(Dump(a), "10,_,_,11");
  EXPECT_FALSE(a.Move(1, 1));
  EXPECT_FALSE(a.Move(0, 4));
  EXPECT_TRUE(a.Swap(0, 3));
  EXPECT_EQ(Dump(a), "11,_,_,10");
  EXPECT_FALSE(a.Swap(0, 4));
  clsPCollection<int> empty(1);
  empty.InsertEmpty(0, 2);
  EXPECT_EQ(empty.Count(), 0);
}

TEST(PCollection, ValueHelpers) {
  clsPCollection<int> a(1);
  a.SetItemValue(5, 7, 0);
  EXPECT_EQ(Dump(a), "0,0,0,0,0,7");
  a.SetItemValue(2, 9);
  a.SetItemValue(6, 9);  // no item there: nothing
  EXPECT_EQ(Dump(a), "0,0,9,0,0,7");
  EXPECT_EQ(a.AddCopy(4, 2), 6);
  EXPECT_EQ(a.AddCopy(4, 0), -1);
  EXPECT_EQ(a.IndexOf(4), 6);
  EXPECT_EQ(a.IndexOf(5), -1);
  EXPECT_EQ(a.IndexOfItem(a.GetItem(2)), 2);
  EXPECT_EQ(a.IndexOfItem(nullptr), -1);

  clsPCollection<int> b(1);
  Fill(b, {1, kGap, 2});
  b.SetItem(4, new int(5), /*grow=*/true);  // grows with empty slots
  EXPECT_EQ(Dump(b), "1,_,2,_,5");
  b.SetItemValue(3, 8, 0);  // an empty slot gets a new item
  EXPECT_EQ(Dump(b), "1,_,2,8,5");
  int outside = 1;
  b.SetItem(9, &outside, /*grow=*/false);  // beyond the count without grow: nothing
  EXPECT_EQ(b.Count(), 5);
  EXPECT_EQ(b.IndexOfItem(&outside), -1);

  clsPCollection<int> c(1);
  Fill(c, {2, 3});
  c.AddMissing(b);  // the empty slot of b counts as 0
  EXPECT_EQ(Dump(c), "2,3,1,0,8,5");
  c.AddMissing(c);
  EXPECT_EQ(c.Count(), 6);
}

TEST(PCollection, CopyAndAssign) {
  clsPCollection<int> src(1);
  Fill(src, {1, kGap, 3});
  clsPCollection<int> eq(0);
  eq = src;  // gap-free copy; the owns flag stays
  EXPECT_EQ(Dump(eq), "1,3");
  EXPECT_FALSE(eq.Owns());
  clsPCollection<int> as(1);
  Fill(as, {9, 9, 9, 9});
  as.Assign(src);  // gaps kept
  EXPECT_EQ(Dump(as), "1,_,3");
  EXPECT_NE(as.GetItem(0), src.GetItem(0));
  as.Assign(as);
  EXPECT_EQ(Dump(as), "1,_,3");

  clsPCollection<int> copy(src);
  EXPECT_EQ(Dump(copy), "1,_,3");
  EXPECT_NE(copy.GetItem(0), src.GetItem(0));
  clsPCollection<int> moved(std::move(copy));
  EXPECT_EQ(Dump(moved), "1,_,3");
  EXPECT_EQ(copy.Count(), 0);

  // eq does not own its copies: free them here.
  for (int i = 0; i < eq.Count(); ++i) delete eq.GetItem(i);
}

TEST(PCollection, CompareArrays) {
  struct Case {
    std::initializer_list<int> a, b;
    int full, prefix;
  } cases[] = {
      {{1, 2}, {1, 2, 3}, -1, 0}, {{1, 2, 3}, {1, 2}, 1, 1},    {{1, 2}, {1, 2}, 0, 0},
      {{1, 5}, {1, 2, 3}, 1, 1},  {{-1}, {1}, -1, -1},          {{kGap, 1}, {0, 1}, -1, -1},
      {{0, 1}, {kGap, 1}, 1, 1},  {{kGap, 1}, {kGap, 1}, 0, 0}, {{1, kGap}, {1}, 0, 0},
  };
  for (const Case& c : cases) {
    clsPCollection<int> a(1), b(1);
    Fill(a, c.a);
    Fill(b, c.b);
    EXPECT_EQ(a.Compare(b, false), c.full) << Dump(a) << " vs " << Dump(b);
    EXPECT_EQ(a.Compare(b, true), c.prefix) << Dump(a) << " vs " << Dump(b);
  }

  clsPCollection<double> d1(1), d2(1);
  d1.Add(new double(NAN));
  d2.Add(new double(1.0));
  EXPECT_EQ(d1.Compare(d2), -1);
  EXPECT_EQ(d2.Compare(d1), -1);  // unordered counts as smaller both ways

  clsPCollection<clsString> s1(1), s2(1);
  s1.Add(new clsString("ABC"));
  s2.Add(new clsString("abc"));
  EXPECT_EQ(s1.Compare(s2), 0);  // strings compare without regard to case
  s2.Add(new clsString("x"));
  EXPECT_EQ(s1.Compare(s2), -1);
  EXPECT_EQ(s1.IndexOf(clsString("abc")), -1);  // IndexOf is byte equality
  EXPECT_EQ(s1.IndexOf(clsString("ABC")), 0);

  clsPCollection<char> c1(1), c2(1);
  c1.Add(new char(static_cast<char>(0xE9)));
  c2.Add(new char('a'));
  EXPECT_EQ(c1.Compare(c2), -1);  // char compares signed
}

TEST(PCollection, SortAndBinarySearch) {
  clsPCollection<int> a(1);
  Fill(a, {5, kGap, -3, 9, kGap, 0, 5});
  a.Sort(CompareIntItems);
  EXPECT_EQ(Dump(a), "_,_,-3,0,5,5,9");
  int key = 9;
  EXPECT_EQ(a.BinarySearch(&key, CompareIntItems), 6);
  key = 0;
  EXPECT_EQ(a.BinarySearch(&key, CompareIntItems), 3);
  key = 4;
  EXPECT_EQ(a.BinarySearch(&key, CompareIntItems), -1);
  EXPECT_EQ(a.BinarySearch(&key, nullptr), -1);
  a.Sort(nullptr);
  clsPCollection<int> empty(1);
  empty.Sort(CompareIntItems);
  EXPECT_EQ(empty.BinarySearch(&key, CompareIntItems), -1);
}

TEST(PCollection, StringArraysAndClearKeepArray) {
  clsPCollection<clsString> a(1);
  a.AddCopy(clsString("x"), 3);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_STREQ(a.Pop().c_str(), "x");
  EXPECT_STREQ(a.GetValue(7).c_str(), "");
  int cap = a.Capacity();
  a.Clear(/*deleteItems=*/true, /*keepArray=*/true);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), cap);
  a.Clear();
  EXPECT_EQ(a.Capacity(), 0);
}
