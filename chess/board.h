// The chess position as square sets, the fixed move tables every engine of
// the process shares, and the two position keys.
//
// Square numbering: bit k is the square on rank k / 8 + 1 and file 'h' minus
// k mod 8, so bit 0 is h1, bit 7 a1, bit 56 h8 and bit 63 a8. Shifting a set
// left by 8 moves every square one rank up, left by 1 one file toward a.
//
// The tables are built once, before main runs (BuildTables), and are
// read-only afterwards, so any number of threads may read them.
#pragma once

#include <bit>
#include <cstdint>

#include "QarnBase/string.h"

namespace qrnChess {

using Bits = uint64_t;

constexpr Bits kFileH = 0x0101010101010101ULL;
constexpr Bits kFileA = 0x8080808080808080ULL;
constexpr Bits kRank1 = 0xFFULL;
constexpr Bits kRank8 = 0xFF00000000000000ULL;
constexpr Bits kNotFileA = 0x7F7F7F7F7F7F7F7FULL;
constexpr Bits kNotFileH = 0xFEFEFEFEFEFEFEFEULL;
constexpr Bits kDiagonalH1A8 = 0x8040201008040201ULL;
constexpr Bits kDiagonalA1H8 = 0x0102040810204080ULL;
constexpr Bits kPromotionSquares = 0xFF000000000000FFULL;
constexpr Bits kByteSpread = 0x0101010101010101ULL;

// Castling rights: the king and rook squares that still may castle. A right
// exists while both of its bits are present.
constexpr Bits kWhiteKingSide = 0x09ULL;
constexpr Bits kWhiteQueenSide = 0x88ULL;
constexpr Bits kBlackKingSide = 0x0900000000000000ULL;
constexpr Bits kBlackQueenSide = 0x8800000000000000ULL;

// Piece types; the letter of type t is "--PNBRQK"[t].
enum tagPieceType : int {
  ptNone = 0,
  ptPawn = 2,
  ptKnight = 3,
  ptBishop = 4,
  ptRook = 5,
  ptQueen = 6,
  ptKing = 7
};
inline constexpr char kPieceLetters[] = "--PNBRQK";

// Material values in hundredths of a pawn, by piece type (the king counts 0).
inline constexpr int kPieceValue[8] = {0, 0, 105, 303, 303, 500, 940, 0};

// A position, stored from the side to move's point of view: own holds the
// pieces of the side to move. Copied whole to save and restore; all zero is
// the empty board.
struct clsBoard {
  Bits own;
  Bits opponent;
  Bits pawns;  // the six type sets hold both colours, in type order
  Bits knights;
  Bits bishops;
  Bits rooks;
  Bits queens;
  Bits kings;
  Bits castle;  // absolute: never flipped with the side to move
  Bits ep;      // the square a pawn passed over by its double step, or 0
  Bits occupied;
  uint64_t pieceKey;
  int32_t side;           // 0 white, 1 black to move
  int32_t material;       // own minus opponent material, in hundredths of a pawn
  int32_t pieceCount[2];  // per colour: pieces other than pawns, king included
  int32_t pawnCount[2];
  int32_t evalScratch[2];  // set and read only by the evaluation

  // The set of a piece type (ptPawn..ptKing).
  Bits& TypeSet(int type) { return (&pawns)[type - ptPawn]; }
  Bits TypeSet(int type) const { return (&pawns)[type - ptPawn]; }
  // White's and black's pieces.
  Bits White() const { return side == 0 ? own : opponent; }
  Bits Black() const { return side == 0 ? opponent : own; }
  // The piece type on a one-square set, ptNone when empty.
  int TypeAt(Bits square) const;
};

// Indexes of the step and ray table.
enum tagStepTable : int {
  stAll = 0,
  stNorth = 1,
  stEast = 2,
  stWest = 3,
  stSouth = 4,
  stNorthEast = 5,
  stSouthEast = 6,
  stNorthWest = 7,
  stSouthWest = 8,
  stRook = 9,
  stBishop = 10,
  stKnight = 11,
  stKing = 12,
  stKingZone = 13,
  stWhitePawnAttacks = 14,
  stBlackPawnAttacks = 15,
};

// Steps[table][square]. Rays never hold their own square and stop at the
// edge; the odd directions run toward higher bits, the even ones lower.
extern Bits Steps[16][64];
// The byte-pattern tables (each result repeated in all eight bytes).
extern Bits TopBit[256];
extern Bits BelowTop[256];
extern Bits AboveBottom[256];
// Zobrist keys: Z[square][slot][colour]; slots 0..5 pawn..king, 6 castle
// squares, 7 the en passant square. SideKey by side to move.
extern uint64_t Z[64][8][2];
extern uint64_t SideKey[2];

// Fills the tables; later calls do nothing. Runs during static
// initialisation, so callers never need it.
void BuildTables();

// The square number of a one-bit set.
inline int LowestBitIndex(Bits set) { return std::countr_zero(set); }
// The number of set bits.
inline int PopCount(Bits set) { return std::popcount(set); }
inline Bits LowestBit(Bits set) { return set & (0 - set); }
inline Bits SquareBit(int index) { return Bits{1} << index; }

// The square of text[0] ('a'..'h') and text[1] ('1'..'8'); 0 otherwise.
Bits ParseSquareText(const char* text, int length);
// The two characters of the square of a one-bit set.
void SquareCharsOf(Bits square, char* out);
qarnbase::clsString SquareNameOf(Bits square);

// The piece part of the position key, from scratch; stored in pieceKey too.
uint64_t ComputePieceKey(clsBoard& board);
// The key of the transposition table and of the search frames.
inline uint64_t PositionKey(const clsBoard& b) {
  return b.pieceKey ^ b.occupied ^ (b.ep - b.castle) ^ SideKey[b.side & 1];
}
// The key of opening-book entries.
uint64_t BookKey(const clsBoard& board);
// Material from the board's sets, side-to-move view.
int MaterialOf(const clsBoard& board);

}  // namespace qrnChess
