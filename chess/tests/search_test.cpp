// Thinking: mates found, mate and stalemate reported, verbose lines, the
// stop request, and the evaluation's draw rules.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <streambuf>

#include "chess/engine.h"
#include "test_output.h"

namespace qrnChess {
namespace {

using qarnbase::clsString;
using qrnChess::test::CapturedOutput;

struct MateCase {
  const char* name;
  const char* fen;
  const char* move;
};

// Mates whose first move is the only one that mates that fast.
const MateCase kMates[] = {
    {"back_rank_in_1", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8"},
    // The queen mates next to the king that cannot take it: taking would be
    // illegal, not a bare-kings draw.
    {"king_and_queen_in_1", "k7/8/2K5/8/8/8/8/1Q6 w - -", "b1b7"},
    {"king_and_rook_in_2", "k7/8/2K5/8/8/8/8/1R6 w - -", "c6c7"},
    {"king_and_queen_in_3", "4Q3/8/8/k7/8/3K4/8/8 w - -", "e8b8"},
    {"black_mates_in_1", "r5k1/8/8/8/8/8/5PPP/6K1 b - -", "a8a1"},
};

class Mates : public ::testing::TestWithParam<MateCase> {};

TEST_P(Mates, FindsTheOnlyMatingMove) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.SetPosition(GetParam().fen));
  EXPECT_TRUE(e.Run());
  int score = 0;
  EXPECT_STREQ(e.GetBestMove(false, &score).c_str(), GetParam().move);
  EXPECT_GE(score, 5000);
  // The position is the root again.
  clsEngineCorvela fresh;
  fresh.SetPosition(GetParam().fen);
  EXPECT_STREQ(e.GetPosition().c_str(), fresh.GetPosition().c_str());
}

INSTANTIATE_TEST_SUITE_P(Chess, Mates, ::testing::ValuesIn(kMates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChessSearch, MateAndStalemateAreReportedWithoutABestMove) {
  CapturedOutput out;
  clsEngineCorvela e;
  e.SetOutput(&out.sink);
  ASSERT_TRUE(e.SetPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - -"));
  EXPECT_TRUE(e.Run());  // mated: in check
  EXPECT_STREQ(e.GetBestMove(false, nullptr).c_str(), "");
  ASSERT_TRUE(e.SetPosition("k7/2Q5/1K6/8/8/8/8/8 b - -"));
  EXPECT_FALSE(e.Run());  // stalemated
  EXPECT_STREQ(e.GetBestMove(false, nullptr).c_str(), "");
  EXPECT_TRUE(out.Lines().empty());
}

TEST(ChessSearch, VerboseLines) {
  CapturedOutput out;
  clsEngineCorvela e;
  e.SetOutput(&out.sink);
  e.SetVerbose(true);
  ASSERT_TRUE(e.SetPosition("k7/8/2K5/8/8/8/8/1R6 w - -"));
  EXPECT_TRUE(e.Run());
  const std::vector<std::string> expected = {"#  engine's running", "#  21 moves to analyze",
                                             "# I'll win in 1 moves playing c6c7", "#  engine stopped"};
  EXPECT_EQ(out.Lines(), expected);
  const std::string info = e.GetBestMoveInfo().c_str();
  EXPECT_EQ(info.rfind("4 100001  ", 0), 0u) << info;
  EXPECT_NE(info.find(" Kc6-c7"), std::string::npos) << info;
}

TEST(ChessSearch, FixedDepthAndSinglePass) {
  clsEngineCorvela e;
  e.FixedDepth = 3;
  e.SinglePass = true;
  EXPECT_TRUE(e.Run());
  EXPECT_NE(e.GetBestMove(false, nullptr).Length(), 0);
  EXPECT_GT(e.Nodes(), 100u);
  // A capture of a hanging queen is the obvious answer at any depth.
  ASSERT_TRUE(e.SetPosition("4k3/8/8/3q4/8/4N3/8/4K3 w - -"));
  EXPECT_TRUE(e.Run());
  EXPECT_STREQ(e.GetBestMove(true, nullptr).c_str(), "e3d5");
}

// The search's signature, as strong engines print one: the nodes of
// fixed-depth searches of a few positions. A change to the window, the
// cut-offs, the move order or the table's use changes it; a change meant to
// leave the search as it is must leave it too.
TEST(ChessSearch, NodeCountSignature) {
  const char* positions[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "4k3/8/8/3q4/8/4N3/8/4K3 w - -",
  };
  uint64_t total = 0;
  for (const char* fen : positions) {
    clsEngineCorvela e;
    ASSERT_TRUE(e.SetPosition(fen)) << fen;
    uint64_t nodes = 0;
    e.SearchDepth(4, &nodes);
    total += nodes;
  }
  EXPECT_EQ(total, 14705u);
}

TEST(ChessSearch, SearchDepthCountsNodesAndScoresTheRoot) {
  clsEngineCorvela e;
  uint64_t nodes = 0;
  EXPECT_EQ(e.SearchDepth(0, &nodes), 0);
  EXPECT_EQ(nodes, 0u);
  ASSERT_TRUE(e.SetPosition("4k3/8/8/3q4/8/4N3/8/4K3 w - -"));
  const int score = e.SearchDepth(2, &nodes);
  EXPECT_GT(nodes, 0u);
  EXPECT_GT(score, 200);  // a knight up after taking the queen
  // Depths beyond the frames are clamped, not overrun. Mates carry no
  // distance, so one pass that deep takes the first mate it meets.
  ASSERT_TRUE(e.SetPosition("k7/8/2K5/8/8/8/8/1Q6 w - -"));
  e.FixedDepth = 500;
  EXPECT_TRUE(e.Run());
  int mate = 0;
  EXPECT_EQ(e.GetBestMove(false, &mate).Length(), 4);
  EXPECT_GE(mate, 5000);
  EXPECT_EQ(std::string(e.GetBestMoveInfo().c_str()).rfind("126 ", 0), 0u);
  EXPECT_EQ(e.SearchDepth(1000, &nodes), 10000);
}

// A stream that wakes a waiter when a line holding a given text arrives.
class LineSignal : public std::streambuf {
 public:
  explicit LineSignal(std::string text) : text_(std::move(text)) {}
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return seen_cv_.wait_for(lock, timeout, [&] { return seen_; });
  }

 protected:
  int overflow(int c) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (c == '\n') {
      if (line_.find(text_) != std::string::npos) {
        seen_ = true;
        seen_cv_.notify_all();
      }
      line_.clear();
    } else if (c != EOF) {
      line_ += char(c);
    }
    return c;
  }

 private:
  std::string text_, line_;
  std::mutex mutex_;
  std::condition_variable seen_cv_;
  bool seen_ = false;
};

TEST(ChessSearch, StopEndsAnOpenEndedRunPromptlyWithABestMove) {
  LineSignal signal("moves to analyze");
  std::ostream stream(&signal);
  qarnbase::clsTSafeOutput sink(/*direct=*/true, &stream);
  clsEngineCorvela e;
  e.SetOutput(&sink);
  e.SetVerbose(true);
  ASSERT_TRUE(e.SetPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -"));
  const clsString before = e.GetPosition();
  ASSERT_TRUE(e.Resume());
  ASSERT_TRUE(signal.WaitFor(std::chrono::seconds(10)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(e.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(e.GetBestMove(false, nullptr).Length(), 4);
  EXPECT_STREQ(e.GetPosition().c_str(), before.c_str());
  // A stop asked before the thread runs ends nothing it has not begun, and
  // the next run is not stopped by it.
  EXPECT_TRUE(e.Stop());
  e.FixedDepth = 2;
  EXPECT_TRUE(e.Run());
}

TEST(ChessSearch, RandomChoiceStaysAmongTheLegalMoves) {
  clsEngineCorvela e;
  e.SetOption("-random", "");
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/4N3/4K3 w - - "));
  EXPECT_TRUE(e.Run());
  const std::string move = e.GetBestMove(/*consume=*/false, /*score=*/nullptr).c_str();
  EXPECT_TRUE(move.rfind("e1", 0) == 0 || move.rfind("e2", 0) == 0) << move;
}

TEST(ChessEvaluation, LoneKingDraws) {
  struct Case {
    const char* fen;  // white has just moved; the mover is white
    bool draw;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 b - -", true},    {"4k3/8/8/8/8/8/8/3NK3 b - -", true},
      {"4k3/8/8/8/8/8/8/3BK3 b - -", true},   {"4k3/8/8/8/8/8/8/2NNK3 b - -", true},
      {"4k3/8/8/8/8/8/8/B1B1K3 b - -", true},  // both bishops on dark squares
      {"4k3/8/8/8/8/8/8/2BBK3 b - -", false},  // bishops of both colours
      {"4k3/8/8/8/8/8/8/2BNK3 b - -", false}, {"4k3/8/8/8/8/8/8/3RK3 b - -", false},
  };
  for (const Case& c : cases) {
    clsEngineCorvela e;
    ASSERT_TRUE(e.SetPosition(c.fen));
    e.SwapSides();  // the evaluation sees the board before the swap
    EXPECT_EQ(e.Evaluate() == -52, c.draw) << c.fen;
  }
}

TEST(ChessEvaluation, MatingDriveRewardsTheEdgeAndTheBishopsCorner) {
  clsEngineCorvela e;
  const int d = e.Weight(14);
  // Rook against a bare king on a8: the near-king term, 2 d for the edge,
  // and d more with the kings close; a8 is no corner for a rook.
  ASSERT_TRUE(e.SetPosition("k7/8/1K6/8/8/8/8/7R b - -"));
  e.SwapSides();
  EXPECT_EQ(e.Evaluate(), 3 * d);  // both kings in each other's zone: no near-king term
  // A light-squared bishop and knight drive to the light corners (a8 is one).
  ASSERT_TRUE(e.SetPosition("k7/8/8/8/8/8/8/4KBN1 b - -"));
  e.SwapSides();
  EXPECT_EQ(e.Evaluate(), 2 * d + 4 * d);
}

TEST(ChessEvaluation, PawnTermsAreComputedOncePerPawnSet) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/P7/4K3 b - -"));
  e.SwapSides();
  const int first = e.Evaluate();
  EXPECT_EQ(e.Current()->pawnCacheKey, e.Board().pawns);
  e.Current()->pawnScore += 1000;  // the cache, not a recomputation, answers
  EXPECT_EQ(e.Evaluate(), first + 1000);
}

}  // namespace
}  // namespace qrnChess
