// Book keys, book play and analysis, and moves in algebraic notation.
#include <gtest/gtest.h>

#include "chess/engine.h"
#include "test_output.h"

namespace qrnChess {
namespace {

using qarnbase::clsString;
using qrnChess::test::CapturedOutput;

// Both keys are pinned as exact numbers because stored book records are found by them: a change in
// how a key is built would leave old records unreachable.
TEST(ChessBookKey, ValuesOfKnownPositions) {
  clsEngineCorvela e;
  EXPECT_EQ(e.GetBookKey(), 0x9F1EB9923BA0402FULL);
  ASSERT_TRUE(e.PlayMove("e2e4"));
  EXPECT_EQ(e.GetBookKey(), 0x98A8776C1A9B3E65ULL);
}

// An engine at the start position whose book knows the positions after
// some first moves, with wins, losses and draws each.
struct BookFixture {
  struct Line {
    const char* move;
    int wins, losses, draws;
  };
  explicit BookFixture(std::initializer_list<Line> lines) {
    for (const Line& l : lines) {
      clsEngineCorvela probe;
      probe.PlayMove(l.move);
      auto* entry = new clsBookEntry;
      entry->key = probe.GetBookKey();
      entry->wins = l.wins;
      entry->losses = l.losses;
      entry->draws = l.draws;
      engine.Book().Add(entry);
    }
    // The records arrive in the order of the moves, not of their keys, so the sort must follow the
    // last Add and come before any lookup.
    engine.Book().SortByKey();
    engine.SetOutput(&out.sink);
  }
  clsEngineCorvela engine;
  CapturedOutput out;
};

TEST(ChessBookPlay, EntriesSortByScoreAndAnalysisLines) {
  BookFixture f({{"e2e4", 3, 0, 1}, {"d2d4", 1, 1, 0}, {"g1f3", 0, 0, 0}});
  qarnbase::clsPCollection<clsBookEntryExt> list(1);
  // The list ascends by score in thousandths, a draw counting half: g1f3 has 0, d2d4 has 1000 / 2
  // = 500 and e2e4 has 3500 / 4 = 875, so the best move comes last.
  ASSERT_EQ(f.engine.GetBookEntries(list, true), 3);
  EXPECT_STREQ(list.GetItem(0)->move.c_str(), "Ng1-f3");  // no games: score 0
  EXPECT_STREQ(list.GetItem(1)->move.c_str(), "Pd2-d4");
  EXPECT_STREQ(list.GetItem(2)->move.c_str(), "Pe2-e4");

  EXPECT_TRUE(f.engine.PrintBookAnalysis());
  const std::vector<std::string> lines = f.out.Lines();
  // One line for each of the 20 legal first moves, then the best entry; 20 less the three known
  // moves leaves 17 marked as unknown.
  ASSERT_EQ(lines.size(), 21u);
  int unknown = 0;
  for (size_t i = 0; i < 20; ++i) unknown += lines[i].find(" ???") != std::string::npos;
  EXPECT_EQ(unknown, 17);
  // The counts print as wins, draws, losses, while the fixture takes wins, losses, draws: {3, 0,
  // 1} shows as 3 1 0.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "# 98A8776C1A9B3E65 Pe2-e4 3 1 0 87.50%"), lines.end());
  EXPECT_EQ(lines[20], "98A8776C1A9B3E65 Pe2-e4 3 1 0 87.50% <--- best entry");
  // A record without games shows 0 % instead of dividing by zero.
  bool zero = false;
  for (const std::string& l : lines) zero |= l.find("Ng1-f3 0 0 0 0.00%") != std::string::npos;
  EXPECT_TRUE(zero);
}

// By score alone a2a3 and d2d3, at 1000 each, would beat e2e4 at 6000000 / 10000 = 600. It must
// still come out in all five runs, because the others have one game each against its 10000.
TEST(ChessBookPlay, RarelyPlayedMovesLeaveTheChoice) {
  BookFixture f({{"a2a3", 1, 0, 0},
                 {"b2b3", 0, 1, 0},
                 {"c2c3", 0, 0, 1},
                 {"d2d3", 1, 0, 0},
                 {"e2e4", 5000, 3000, 2000}});
  f.engine.SetVerbose(true);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(f.engine.Run());
    EXPECT_STREQ(f.engine.GetBestMove(true, nullptr).c_str(), "e2e4");
  }
  EXPECT_EQ(f.out.Lines()[1], "#  book move Pe2-e4");
  // Without a book position the search decides.
  BookFixture none({});
  EXPECT_FALSE(none.engine.PlayBookMove());
  EXPECT_TRUE(none.engine.PrintBookAnalysis());
  EXPECT_EQ(none.out.Lines().back(), " <--- best entry");
}

struct SanCase {
  const char* fen;
  const char* san;
  const char* move;
};

TEST(ChessSan, Table) {
  const char* kStart = "";
  const char* kCastles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
  const char* kPromote = "3r3k/4P3/8/8/8/8/8/K7 w - -";
  // Both pawns can take on d5, so the file letter decides. Each knight target used here is within
  // reach of one knight only, so the extra letter or digit is redundant and still accepted.
  const char* kCaptures = "4k3/8/8/3p4/2P1P3/8/1N1N4/4K3 w - -";
  // Surrounding spaces and a trailing + or # do not matter, castling needs the capital letter O,
  // and a promotion without a piece letter becomes a queen. An empty move means that no legal move
  // fits the text.
  const SanCase cases[] = {
      {kStart, "e4", "e2e4"},
      {kStart, "Nf3", "g1f3"},
      {kStart, " Nc3+ ", "b1c3"},
      {kStart, "Nf6", ""},
      {kStart, "", ""},
      {kCastles, "O-O", "e1g1"},
      {kCastles, "O-O-O", "e1c1"},
      {kCastles, "o-o", ""},
      {kCastles, "0-0", ""},
      {kCastles, "O-O-O-O", ""},
      {kCastles, "Rxa8+", "a1a8"},
      {kPromote, "e8=Q", "e7e8q"},
      {kPromote, "e8=q", "e7e8q"},
      {kPromote, "e8Q", "e7e8q"},
      {kPromote, "e8", "e7e8q"},
      {kPromote, "exd8Q", "e7d8q"},
      {kPromote, "e8=N#", "e7e8n"},
      {kPromote, "exd8=R", "e7d8r"},
      {kCaptures, "exd5", "e4d5"},
      {kCaptures, "cxd5", "c4d5"},
      {kCaptures, "Nbd3", "b2d3"},
      {kCaptures, "Ndb3", "d2b3"},
      {kCaptures, "N2f3", "d2f3"},
      // The knight on g1 is pinned: only the other knight answers.
      {"k7/8/8/8/8/8/3N4/3r2NK w - -", "Nf3", "d2f3"},
      {"k7/8/8/8/8/8/8/3r2NK w - -", "Nf3", ""},
  };
  for (const SanCase& c : cases) {
    clsEngineCorvela e;
    ASSERT_TRUE(e.SetPosition(c.fen)) << c.fen;
    EXPECT_STREQ(e.SanToMove(c.san, true).c_str(), c.move) << c.fen << " " << c.san;
    // Without regenerating, the list is counted on first use all the same.
    clsEngineCorvela fresh;
    fresh.SetPosition(c.fen);
    EXPECT_STREQ(fresh.SanToMove(c.san, false).c_str(), c.move) << c.fen << " " << c.san;
  }
}

}  // namespace
}  // namespace qrnChess
