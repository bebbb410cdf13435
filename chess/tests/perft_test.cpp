#include <gtest/gtest.h>

#include "chess/engine.h"

namespace qrnChess {
namespace {

const char kKiwipete[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

struct PerftCase {
  const char* name;
  const char* fen;
  int depth;
  uint64_t nodes;
};

// The standard public counts, to depths that run in a blink.
const PerftCase kCases[] = {
    {"start1", "", 1, 20},
    {"start2", "", 2, 400},
    {"start3", "", 3, 8902},
    {"start4", "", 4, 197281},
    {"kiwipete1", kKiwipete, 1, 48},
    {"kiwipete2", kKiwipete, 2, 2039},
    {"kiwipete3", kKiwipete, 3, 97862},
    // En passant with a rook pin along the rank, checks and promotions.
    {"position3_4", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 4, 43238},
    {"position3_5", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
    {"position4_3", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
    {"position4b_3", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3, 9467},
    {"position5_3", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    {"position6_3", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
    // Castling rights and castling through or out of check.
    {"castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 13744},
    {"promotion", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4, 182838},
    {"discovered_ep", "8/8/3k4/8/3pP3/8/8/3KR3 b - e3 0 1", 3, 663},
    // Diagonal exposure by the en passant capture (the captured pawn
    // leaves the bishop's diagonal).
    {"diagonal_ep", "8/1b6/8/3pP3/8/8/6K1/k7 w - d6 0 1", 1, 9},
};

class PerftTable : public ::testing::TestWithParam<PerftCase> {};

TEST_P(PerftTable, MatchesTheStandardCount) {
  const PerftCase& c = GetParam();
  clsEngineCorvela engine;
  ASSERT_TRUE(engine.SetPosition(c.fen));
  const clsBoard before = engine.Board();
  EXPECT_EQ(engine.Perft(c.depth, false), c.nodes);
  // Perft leaves the position as it found it.
  EXPECT_EQ(0, memcmp(&before, &engine.Board(), sizeof before));
}

INSTANTIATE_TEST_SUITE_P(Chess, PerftTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrnChess
