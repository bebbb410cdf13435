// Staged pseudo-legal move generation and the attack test. Moves may leave
// the own king attacked; callers test the moves the node frame marks.
#include "chess/engine.h"

namespace qrnChess {

namespace {

// Squares of the castling moves, by colour.
struct CastlingSquares {
  // Short is the h-file side, long the a-file side. The cross square is both the one the king
  // passes over and the one the rook lands on; between holds the squares that must be empty.
  Bits king, shortRook, shortCross, shortKing, shortBetween, longRook, longCross, longKing, longBetween;
};
// Bit 0 is h1, so 0x08 is e1. White's long castling takes the king to c1 (0x20) and the rook from
// a1 (0x80) to d1 (0x10), with b1, c1 and d1 (0x70) empty. Black's row is the same on rank 8.
constexpr CastlingSquares kCastling[2] = {
    {0x08ULL, 0x01ULL, 0x04ULL, 0x02ULL, 0x06ULL, 0x80ULL, 0x10ULL, 0x20ULL, 0x70ULL},
    {0x08ULL << 56, 0x01ULL << 56, 0x04ULL << 56, 0x02ULL << 56, 0x06ULL << 56, 0x80ULL << 56, 0x10ULL << 56,
     0x20ULL << 56, 0x70ULL << 56},
};

// The nearest square of a ray's blockers: odd rays run toward higher bits.
inline Bits Nearest(int ray, Bits blockers) {
  // blockers must not be empty: with no bit set countl_zero gives 64 and the index would be -1.
  return (ray & 1) ? LowestBit(blockers) : SquareBit(63 - std::countl_zero(blockers));
}

}  // namespace

// Looks outward from the square: an attacker of some kind is found by taking that kind's steps
// from the square itself and seeing whether such a piece stands there.
bool clsEngineCorvela::IsAttacked(Bits square, bool bySideToMove) const {
  const clsBoard& b = board_;
  if (!square) return false;
  const int s = LowestBitIndex(square);
  const Bits attackers = bySideToMove ? b.own : b.opponent;
  const int attackerColour = bySideToMove ? b.side : (b.side ^ 1);
  // A pawn attacks s from where a pawn of the other colour on s would attack.
  const Bits pawnFrom = Steps[attackerColour == 1 ? stWhitePawnAttacks : stBlackPawnAttacks][s];
  if (pawnFrom & b.pawns & attackers) return true;
  if (Steps[stKnight][s] & b.knights & attackers) return true;
  if (Steps[stKing][s] & b.kings & attackers) return true;
  const Bits diagonal = (b.bishops | b.queens) & attackers;
  if (Steps[stBishop][s] & diagonal) {
    for (int ray = stNorthEast; ray <= stSouthWest; ++ray) {
      const Bits blockers = Steps[ray][s] & b.occupied;
      // Just the nearest piece on the ray counts, as it shields the square from whatever stands
      // behind it.
      if (blockers && (Nearest(ray, blockers) & diagonal)) return true;
    }
  }
  const Bits straight = (b.rooks | b.queens) & attackers;
  if (Steps[stRook][s] & straight) {
    for (int ray = stNorth; ray <= stSouth; ++ray) {
      const Bits blockers = Steps[ray][s] & b.occupied;
      if (blockers && (Nearest(ray, blockers) & straight)) return true;
    }
  }
  return false;
}

void clsEngineCorvela::PrepareFrame(clsSimpleNode& node) {
  const clsBoard& b = board_;
  // Forces PawnScore to compute afresh: 1 would mean a lone pawn on h1, where none can stand,
  // while 0 would match a board without pawns.
  node.pawnCacheKey = 1;
  node.ownKing = b.kings & b.own;
  // Collects squares from which a departing piece may expose the king. A ray holding an enemy
  // slider that moves along it is added whole, however many pieces stand between, so more than
  // true pins is marked. In check it stays the king's square alone.
  node.lineMask = node.ownKing;
  node.castling = b.castle;
  const int k = LowestBitIndex(node.ownKing);
  node.kingRing = Steps[stKing][k];
  node.inCheck = IsAttacked(node.ownKing, /*bySideToMove=*/false);
  if (!node.inCheck) {
    const Bits straight = (b.rooks | b.queens) & b.opponent;
    const Bits diagonal = (b.bishops | b.queens) & b.opponent;
    if (Steps[stRook][k] & straight)
      for (int ray = stNorth; ray <= stSouth; ++ray)
        if (Steps[ray][k] & straight) node.lineMask |= Steps[ray][k];
    if (Steps[stBishop][k] & diagonal)
      for (int ray = stNorthEast; ray <= stSouthWest; ++ray)
        if (Steps[ray][k] & diagonal) node.lineMask |= Steps[ray][k];
  }
}

inline void clsEngineCorvela::AddMove(int moving, Bits from, Bits to, int captured, uint8_t flags,
                                      Bits extra) {
  clsMove* m = write_++;
  m->pieces = uint8_t(moving | (captured << 4));
  m->promotion = 0;
  m->flags = flags;
  m->mateDistance = 0;
  m->gain = int16_t(kCaptureGain[captured]);
  m->score = 0;
  m->from = from;
  m->to = to;
  m->extra = extra;
}

void clsEngineCorvela::AddPromotions(Bits from, Bits to, int captured) {
  // Queen first, then knight, bishop, rook. A capturing promotion gains the
  // captured piece and the promotion both, so the running material stays
  // equal to the material on the board.
  static constexpr uint8_t kOrder[4] = {ptQueen, ptKnight, ptBishop, ptRook};
  for (uint8_t type : kOrder) {
    AddMove(ptPawn, from, to, captured, 0, 0);
    // AddMove has advanced write_, so the move to complete is one slot back. A pawn that takes a
    // rook and becomes a queen gains 500 + 835 = 1335.
    write_[-1].promotion = type;
    write_[-1].gain = int16_t(kCaptureGain[captured] + kPromotionGain[type]);
  }
}

void clsEngineCorvela::GenPawnCaptures() {
  const clsBoard& b = board_;
  const int table = b.side == 0 ? stWhitePawnAttacks : stBlackPawnAttacks;
  for (Bits pawns = b.pawns & b.own; pawns; pawns &= pawns - 1) {
    const int s = LowestBitIndex(pawns);
    const Bits from = SquareBit(s);
    for (Bits targets = Steps[table][s] & b.opponent; targets; targets &= targets - 1) {
      const Bits to = LowestBit(targets);
      const int captured = b.TypeAt(to);
      if (to & kPromotionSquares) {
        AddPromotions(from, to, captured);
      } else {
        AddMove(ptPawn, from, to, captured, 0, 0);
      }
    }
  }
}

void clsEngineCorvela::GenEnPassant() {
  const clsBoard& b = board_;
  if (!b.ep) return;
  // Our pawns that attack the passed square stand where an enemy pawn on it
  // would attack.
  const int e = LowestBitIndex(b.ep);
  // The pawn to remove is one rank past the target, not on it: after d7d5 ep is d6, white captures
  // from c5 or e5, and the pawn taken stands on d5.
  const Bits captured = b.side == 0 ? b.ep >> 8 : b.ep << 8;
  const Bits from = Steps[b.side == 0 ? stBlackPawnAttacks : stWhitePawnAttacks][e] & b.pawns & b.own;
  for (Bits f = from; f; f &= f - 1) AddMove(ptPawn, LowestBit(f), b.ep, ptPawn, mfEnPassant, captured);
}

void clsEngineCorvela::GenPawnPushes() {
  const clsBoard& b = board_;
  const Bits empty = ~b.occupied;
  const bool white = b.side == 0;
  const Bits thirdRank = white ? 0xFF0000ULL : 0xFF0000000000ULL;
  for (Bits pawns = b.pawns & b.own; pawns; pawns &= pawns - 1) {
    const Bits from = LowestBit(pawns);
    const Bits to = (white ? from << 8 : from >> 8) & empty;
    if (!to) continue;
    if (to & kPromotionSquares) {
      AddPromotions(from, to, 0);
      continue;
    }
    AddMove(ptPawn, from, to, 0, 0, 0);
    // A first step that lands on the third rank (the sixth for black) began on the pawn's home
    // rank, so only such a pawn may go on. Since to was already masked with the empty squares,
    // both squares must be free.
    const Bits twice = (white ? (to & thirdRank) << 8 : (to & thirdRank) >> 8) & empty;
    if (twice) AddMove(ptPawn, from, twice, 0, mfDoubleStep, 0);
  }
}

void clsEngineCorvela::GenSteps(int table, int type, bool captures) {
  const clsBoard& b = board_;
  for (Bits pieces = b.TypeSet(type) & b.own; pieces; pieces &= pieces - 1) {
    const int s = LowestBitIndex(pieces);
    const Bits from = SquareBit(s);
    if (captures) {
      for (Bits t = Steps[table][s] & b.opponent; t; t &= t - 1) {
        const Bits to = LowestBit(t);
        AddMove(type, from, to, b.TypeAt(to), 0, 0);
      }
    } else {
      for (Bits t = Steps[table][s] & ~b.occupied; t; t &= t - 1) AddMove(type, from, LowestBit(t), 0, 0, 0);
    }
  }
}

void clsEngineCorvela::GenSliders(int type, int firstRay, int lastRay, bool captures) {
  const clsBoard& b = board_;
  for (Bits pieces = b.TypeSet(type) & b.own; pieces; pieces &= pieces - 1) {
    const int s = LowestBitIndex(pieces);
    const Bits from = SquareBit(s);
    for (int ray = firstRay; ray <= lastRay; ++ray) {
      const Bits line = Steps[ray][s];
      const Bits blockers = line & b.occupied;
      if (captures) {
        if (!blockers) continue;
        const Bits first = Nearest(ray, blockers);
        if (first & b.opponent) AddMove(type, from, first, b.TypeAt(first), 0, 0);
      } else {
        Bits free = line;
        if (blockers) {
          const Bits first = Nearest(ray, blockers);
          // The ray from the first blocker covers all squares beyond it. For a rook on a1 with a
          // piece on a4, a2 to a8 loses a5 to a8 and a4 itself, leaving a2 and a3.
          free &= ~(Steps[ray][LowestBitIndex(first)] | first);
        }
        for (; free; free &= free - 1) AddMove(type, from, LowestBit(free), 0, 0, 0);
      }
    }
  }
}

void clsEngineCorvela::GenCastling() {
  const clsBoard& b = board_;
  const CastlingSquares& c = kCastling[b.side & 1];
  // The rights need the king and the rook on their squares: a FEN may claim
  // rights that its pieces do not allow.
  const Bits king = b.kings & b.own;
  if (!(b.castle & c.king) || king != c.king || node_->inCheck) return;
  const Bits rooks = b.rooks & b.own & b.castle;
  // Only the square crossed is tested for attack here. The king's target is left to the later
  // legality test, as for other king moves.
  if ((rooks & c.shortRook) && !(b.occupied & c.shortBetween) &&
      !IsAttacked(c.shortCross, /*bySideToMove=*/false))
    AddMove(ptKing, king, c.shortKing, 0, mfCastling, c.shortRook | c.shortCross);
  if ((rooks & c.longRook) && !(b.occupied & c.longBetween) &&
      !IsAttacked(c.longCross, /*bySideToMove=*/false))
    AddMove(ptKing, king, c.longKing, 0, mfCastling, c.longRook | c.longCross);
}

// Stage 0 must come first, as it resets the list and fills the frame that castling relies on;
// stages 1 to 5 append to it, and -1 makes everything at once. A later stage writes over the slots
// where the next node's list began, so the board must be back at this node and deeper lists
// finished with. Returns the length of the whole list, not of the stage.
int clsEngineCorvela::GenerateStage(int stage) {
  clsSimpleNode& node = *node_;
  if (stage == 0 || stage == -1) {
    PrepareFrame(node);
    node.moveCount = 0;
    node.searched = 0;
    node.current = nullptr;
    write_ = node.begin;
  } else {
    write_ = node.End();
  }
  clsMove* const start = write_;
  // Stage -1 enters at the top and falls through to the end of case 4, while a single stage leaves
  // at its own break.
  switch (stage) {
    case -1:
    case 0:
      GenPawnCaptures();
      GenEnPassant();
      if (stage == 0) break;
      [[fallthrough]];
    case 1:
      GenSteps(stKnight, ptKnight, /*captures=*/true);
      GenSliders(ptBishop, stNorthEast, stSouthWest, /*captures=*/true);
      if (stage == 1) break;
      [[fallthrough]];
    case 2:
      GenSliders(ptRook, stNorth, stSouth, /*captures=*/true);
      if (stage == 2) break;
      [[fallthrough]];
    case 3:
      GenSliders(ptQueen, stNorth, stSouth, /*captures=*/true);
      GenSliders(ptQueen, stNorthEast, stSouthWest, /*captures=*/true);
      GenSteps(stKing, ptKing, /*captures=*/true);
      if (stage == 3) break;
      [[fallthrough]];
    case 4:
      GenSteps(stKnight, ptKnight, /*captures=*/false);
      GenSliders(ptBishop, stNorthEast, stSouthWest, /*captures=*/false);
      GenSliders(ptRook, stNorth, stSouth, /*captures=*/false);
      if (stage == 4) break;
      GenSliders(ptQueen, stNorth, stSouth, /*captures=*/false);
      GenSliders(ptQueen, stNorthEast, stSouthWest, /*captures=*/false);
      GenSteps(stKing, ptKing, /*captures=*/false);
      GenPawnPushes();
      GenCastling();
      break;
    // Completes stage 4 with the remaining quiet moves; in staged use, promotions without capture
    // first appear here.
    case 5:
      GenSliders(ptQueen, stNorth, stSouth, /*captures=*/false);
      GenSliders(ptQueen, stNorthEast, stSouthWest, /*captures=*/false);
      GenPawnPushes();
      GenSteps(stKing, ptKing, /*captures=*/false);
      GenCastling();
      break;
    default: break;
  }
  // Points at this stage's first move, or at the closing illegal slot if the stage found none.
  node.current = start;
  node.moveCount = int(write_ - node.begin);
  (&node + 1)->begin = write_;
  write_->flags = mfIllegal;  // the slot past the end: no move
  return node.moveCount;
}

}  // namespace qrnChess
