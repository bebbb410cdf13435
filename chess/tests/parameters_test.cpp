// Parameter sets and the search statistics text.
#include <gtest/gtest.h>

#include "chess/engine.h"

namespace qrnChess {
namespace {

using qarnbase::clsString;

TEST(ChessParameters, PresetsByNameAndTheirText) {
  clsEngineCorvela e;
  EXPECT_STREQ(e.GetParameterText().c_str(), "7\t20\t20\t5\t5\t8\t8\t10\t10\t20\t5\t1\t5\t15\t5\t10\t");
  e.LoadParameterSet("gen_26_12_2");
  EXPECT_STREQ(e.ParameterSetName().c_str(), "GEN_26_12_2");
  EXPECT_STREQ(e.GetParameterText().c_str(), "7\t70\t20\t46\t46\t8\t8\t10\t10\t20\t5\t1\t5\t64\t5\t10\t");
  // An unknown name keeps the weights.
  e.LoadParameterSet("nobody");
  EXPECT_EQ(e.Weight(3), 46);
  // Empty: the "soul" option, then the "-soul" start option, then Simple5.
  e.StartOptions().AddValue(clsString("-soul"), clsString("GEN_28_18_1"), /*set=*/true);
  e.LoadParameterSet("");
  EXPECT_STREQ(e.ParameterSetName().c_str(), "GEN_28_18_1");
  e.SetOption("soul", "gen_26_12_3");
  e.LoadParameterSet("");
  EXPECT_STREQ(e.ParameterSetName().c_str(), "GEN_26_12_3");
  EXPECT_EQ(e.Weight(0), 33);
  e.LoadDefaultParameters();
  EXPECT_STREQ(e.ParameterSetName().c_str(), "Simple5");
  EXPECT_EQ(e.Weight(13), 15);
}

TEST(ChessParameters, MutationTakesMostWeightsFromTheOther) {
  clsEngineCorvela mine, same, other;
  int changed = 0;
  for (int round = 0; round < 50; ++round) {
    mine.LoadDefaultParameters();
    mine.MutateParameters(&same);
    for (int i = 0; i < clsEngineCorvela::kWeights; ++i) changed += mine.Weight(i) != same.Weight(i);
  }
  // Only the 2 % random draws change a weight (and may hit its own value).
  EXPECT_LT(changed, 50);
  other.LoadParameterSet("GEN_26_12_3");
  int taken = 0;
  for (int round = 0; round < 50; ++round) {
    mine.LoadDefaultParameters();
    mine.MutateParameters(&other);
    taken += mine.Weight(0) == 33;
    for (int i = 0; i < clsEngineCorvela::kWeights; ++i) {
      EXPECT_GE(mine.Weight(i), 0);
      EXPECT_LT(mine.Weight(i), 105);
    }
  }
  EXPECT_GT(taken, 15);  // about 60 %
  EXPECT_LT(taken, 48);  // about 30 % keep their own
}

// The counters are the engine's own; a test engine sets them directly.
class CountingEngine : public clsEngineCorvela {
 public:
  void SetCounters(uint64_t nodes, uint64_t hits) {
    nodes_ = nodes;
    tableHits_ = hits;
  }
};

TEST(ChessStatistics, Texts) {
  CountingEngine e;
  EXPECT_STREQ(e.GetStatistics(0).c_str(), "");
  e.SetCounters(3000000, 750000);
  EXPECT_STREQ(e.GetStatistics(1500).c_str(), "1500 ms 2000 Knps, TT hits: 750000 25.00%, Rept.Hits: 0");
  e.SetCounters(10, 0);
  EXPECT_STREQ(e.GetStatistics(0).c_str(), ", TT hits: 0 0.00%, Rept.Hits: 0");
  e.SetCounters(0, 0);
  EXPECT_STREQ(e.GetStatistics(7).c_str(), "7 ms 0 Knps");
}

TEST(ChessTable, GamePositionsCountAsHitsAndNeverEndANode) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/8/R3K3 w - -"));
  clsTableEntry* slot = e.Table()->Slot(PositionKey(e.Board()));
  EXPECT_EQ(slot->depth, 1000);
  EXPECT_EQ(slot->score, -52);
  EXPECT_EQ(slot->flags, uint32_t(tfGame));
  uint64_t nodes = 0;
  EXPECT_NE(e.SearchDepth(2, &nodes), -52);
  EXPECT_GE(e.TableHits(), 1u);
}

}  // namespace
}  // namespace qrnChess
