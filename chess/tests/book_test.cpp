/*
 * Checks book records on their own, without an engine: how they compare, score, sort, get found
 * and add up. CompareEntries orders plain records by key, null lowest, and extended ones by score.
 * A clsBook is filled first, then sorted, and only then searched by key.
 */
#include "chess/book.h"

#include <gtest/gtest.h>

namespace qrnChess {
namespace {

clsBookEntryExt Ext(int wins, int losses, int draws) {
  clsBookEntryExt e;
  e.wins = wins;
  e.losses = losses;
  e.draws = draws;
  return e;
}

TEST(ChessBook, KeysCompareUnsigned) {
  clsBookEntry high, low;
  // The two keys differ in the top bit: read as signed numbers, high would be negative and sort
  // below low.
  high.key = 0x8000000000000000ULL;
  low.key = 0x7FFFFFFFFFFFFFFFULL;
  EXPECT_EQ(CompareEntries(&high, &low), 1);
  EXPECT_EQ(CompareEntries(&low, &high), -1);
  EXPECT_EQ(CompareEntries(&low, &low), 0);
  EXPECT_EQ(CompareEntries(nullptr, &low), -1);
  EXPECT_EQ(CompareEntries(&low, nullptr), 1);
  EXPECT_EQ(CompareEntries(nullptr, nullptr), 0);
}

TEST(ChessBook, ExtendedRecordsOrderByScore) {
  // A draw counts half, in thousandths: 3 wins and 1 draw give 3500 / 4 = 875, and four draws
  // equal one win and one loss at 500.
  const clsBookEntryExt even = Ext(1, 1, 0), drawn = Ext(0, 0, 4), won = Ext(3, 0, 1), none = Ext(0, 0, 0);
  EXPECT_EQ(even.Score(), 500);
  EXPECT_EQ(drawn.Score(), 500);
  EXPECT_EQ(won.Score(), 875);
  EXPECT_EQ(CompareEntries(&even, &drawn), 0);
  EXPECT_EQ(CompareEntries(&won, &even), 1);
  // A record without games scores 0 instead of dividing by zero.
  EXPECT_EQ(none.Score(), 0);
  EXPECT_EQ(CompareEntries(&none, &even), -1);
}

TEST(ChessBook, SortsByKeyNullsFirstAndFindsByBisection) {
  clsBook book;
  for (uint64_t key : {0x90ULL, 0x10ULL, 0xFFFFFFFFFFFFFFF0ULL, 0x50ULL}) {
    auto* e = new clsBookEntry;
    e->key = key;
    e->wins = int(key & 0xFF);
    book.Add(e);
  }
  book.Add(/*item=*/nullptr);
  book.SortByKey();
  EXPECT_EQ(book.GetItem(0), nullptr);
  EXPECT_EQ(book.GetItem(1)->key, 0x10u);
  EXPECT_EQ(book.GetItem(4)->key, 0xFFFFFFFFFFFFFFF0ULL);
  ASSERT_NE(book.FindKey(0x90), nullptr);
  EXPECT_EQ(book.FindKey(0x90)->wins, 0x90);
  EXPECT_EQ(book.FindKey(0x91), nullptr);
  // The null entry at index 0 must not pass for a record with key 0.
  EXPECT_EQ(book.FindKey(0), nullptr);
}

TEST(ChessBook, AccumulateAddsCountsAndTakesTheKey) {
  clsBookEntryExt total = Ext(1, 2, 3);
  clsBookEntry e;
  e.wins = 10;
  e.losses = 20;
  e.draws = 30;
  e.key = 77;
  Accumulate(total, e);
  EXPECT_EQ(total.wins, 11);
  EXPECT_EQ(total.losses, 22);
  EXPECT_EQ(total.draws, 33);
  EXPECT_EQ(total.key, 77u);
}

}  // namespace
}  // namespace qrnChess
