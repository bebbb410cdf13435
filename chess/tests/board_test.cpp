/*
 * Compares the bitboard lookup tables and helpers with values worked out by hand. Sq and Squares
 * turn square names into bit sets through ParseSquareText, so the numbering test is what ties the
 * expectations for rays and steps to bit indices. The last test takes boards from an engine and
 * compares their keys and material as the position changes.
 */
#include "chess/board.h"

#include <gtest/gtest.h>

#include "chess/engine.h"

namespace qrnChess {
namespace {

// The length is fixed at 2, so names must have two characters; a name that does not parse adds no
// square and raises no error.
Bits Sq(const char* name) { return ParseSquareText(name, 2); }

Bits Squares(std::initializer_list<const char*> names) {
  Bits set = 0;
  for (const char* n : names) set |= Sq(n);
  return set;
}

TEST(ChessBoard, SquareNamesFollowTheBitNumbering) {
  EXPECT_EQ(SquareNameOf(SquareBit(0)).c_str(), std::string("h1"));
  EXPECT_EQ(SquareNameOf(SquareBit(7)).c_str(), std::string("a1"));
  EXPECT_EQ(SquareNameOf(SquareBit(63)).c_str(), std::string("a8"));
  // Bits run from h to a, then up the ranks: e is 3 steps from h and rank 2 adds 8, giving 11.
  EXPECT_EQ(Sq("e2"), SquareBit(11));
  // The backquote and 0 come just before a and 1, i and 9 just after h and 8, so both ends of each
  // range are tried.
  for (const char* bad : {"i2", "e9", "e", "", "`1", "a0"})
    EXPECT_EQ(ParseSquareText(bad, int(strlen(bad))), 0u) << bad;
  EXPECT_EQ(LowestBitIndex(Sq("h1")), 0);
  EXPECT_EQ(LowestBitIndex(Sq("a8")), 63);
  EXPECT_EQ(PopCount(0), 0);
}

TEST(ChessBoard, RaysStopAtTheEdgeAndExcludeTheirSquare) {
  EXPECT_EQ(Steps[stNorth][0], 0x0101010101010100ULL);
  EXPECT_EQ(Steps[stSouth][63], Squares({"a1", "a2", "a3", "a4", "a5", "a6", "a7"}));
  EXPECT_EQ(Steps[stEast][LowestBitIndex(Sq("c3"))], Squares({"d3", "e3", "f3", "g3", "h3"}));
  EXPECT_EQ(Steps[stWest][LowestBitIndex(Sq("c3"))], Squares({"a3", "b3"}));
  EXPECT_EQ(Steps[stNorthEast][LowestBitIndex(Sq("f6"))], Squares({"g7", "h8"}));
  EXPECT_EQ(Steps[stSouthWest][LowestBitIndex(Sq("c2"))], Squares({"b1"}));
  EXPECT_EQ(Steps[stNorthWest][LowestBitIndex(Sq("b7"))], Squares({"a8"}));
  EXPECT_EQ(Steps[stSouthEast][LowestBitIndex(Sq("g2"))], Squares({"h1"}));
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(Steps[stAll][s] & SquareBit(s), 0u);
    EXPECT_EQ(PopCount(Steps[stRook][s]), 14);
    // Odd rays run toward higher bits, even rays toward lower.
    for (int ray = stNorth; ray <= stSouthWest; ++ray)
      if (Steps[ray][s]) {
        // The lowest bit settles the direction, since a ray lies wholly above or below its square;
        // an empty ray at the edge has none.
        EXPECT_EQ(ray % 2 == 1, LowestBitIndex(Steps[ray][s]) > s) << ray << " " << s;
      }
  }
}

TEST(ChessBoard, StepTablesOfCornersAndCentre) {
  EXPECT_EQ(Steps[stKnight][LowestBitIndex(Sq("a1"))], Squares({"b3", "c2"}));
  EXPECT_EQ(Steps[stKnight][LowestBitIndex(Sq("h8"))], Squares({"g6", "f7"}));
  EXPECT_EQ(PopCount(Steps[stKnight][LowestBitIndex(Sq("d4"))]), 8);
  EXPECT_EQ(Steps[stKing][LowestBitIndex(Sq("h1"))], Squares({"g1", "g2", "h2"}));
  // The 5 by 5 block without its corners, cut at the edge.
  EXPECT_EQ(Steps[stKingZone][LowestBitIndex(Sq("a1"))],
            Squares({"a1", "b1", "c1", "a2", "b2", "c2", "a3", "b3"}));
  // 25 squares less 4 corners, with e4 itself counted.
  EXPECT_EQ(PopCount(Steps[stKingZone][LowestBitIndex(Sq("e4"))]), 21);
  EXPECT_EQ(Steps[stWhitePawnAttacks][LowestBitIndex(Sq("a2"))], Sq("b3"));
  EXPECT_EQ(Steps[stWhitePawnAttacks][LowestBitIndex(Sq("e4"))], Squares({"d5", "f5"}));
  EXPECT_EQ(Steps[stBlackPawnAttacks][LowestBitIndex(Sq("h7"))], Sq("g6"));
  EXPECT_EQ(Steps[stBlackPawnAttacks][LowestBitIndex(Sq("a7"))], Sq("b6"));
}

TEST(ChessBoard, BytePatternTables) {
  struct Case {
    unsigned j;
    unsigned top, below, above;
  };
  // With several bits set, a run stops at the next set bit: 0x92 has bits 7, 4 and 1, so below its
  // top lie bits 6 and 5 (0x60), above its bottom bits 2 and 3 (0x0C).
  const Case cases[] = {
      {0, 0, 0, 0},
      {0x01, 0x01, 0x00, 0xFE},
      {0x04, 0x04, 0x03, 0xF8},  // one bit: every bit below it, bit 0 included
      {0x80, 0x80, 0x7F, 0x00},
      {0x41, 0x40, 0x3E, 0x3E},
      {0x92, 0x80, 0x60, 0x0C},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TopBit[c.j], c.top * kByteSpread) << c.j;
    EXPECT_EQ(BelowTop[c.j], c.below * kByteSpread) << c.j;
    EXPECT_EQ(AboveBottom[c.j], c.above * kByteSpread) << c.j;
  }
}

TEST(ChessBoard, KeysAndMaterialOfTheStartPosition) {
  clsEngineCorvela engine;
  // Held by value, because SetPosition changes the engine's board while the start position is
  // still needed for comparison.
  const clsBoard start = engine.Board();
  EXPECT_EQ(start.material, 0);
  clsBoard copy = start;
  EXPECT_EQ(ComputePieceKey(copy), start.pieceKey);
  EXPECT_EQ(BookKey(start), BookKey(start));
  // The side to move changes both keys even for identical placement.
  ASSERT_TRUE(engine.SetPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -"));
  EXPECT_NE(BookKey(engine.Board()), BookKey(start));
  EXPECT_NE(PositionKey(engine.Board()), PositionKey(start));
  // With one side a queen up, material is seen from the side to move.
  ASSERT_TRUE(engine.SetPosition("4k3/8/8/8/8/8/8/3QK3 b - -"));
  EXPECT_EQ(engine.Board().material, -940);
}

}  // namespace
}  // namespace qrnChess
