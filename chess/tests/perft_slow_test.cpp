// Deeper perft counts: minutes in a checking build, so outside the default run.
#include <gtest/gtest.h>

#include "chess/engine.h"

namespace qrnChess {
namespace {

TEST(ChessPerftSlow, StartDepth5) {
  clsEngineCorvela e;
  EXPECT_EQ(e.Perft(5, false), 4865609u);
}

TEST(ChessPerftSlow, KiwipeteDepth4) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.SetPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
  EXPECT_EQ(e.Perft(4, false), 4085603u);
}

TEST(ChessPerftSlow, Position3Depth6) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.SetPosition("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"));
  EXPECT_EQ(e.Perft(6, false), 11030083u);
}

}  // namespace
}  // namespace qrnChess
