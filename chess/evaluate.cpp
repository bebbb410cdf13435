// The static evaluation at the search horizon: a sum of count differences,
// each times one of the sixteen weights, plus the lone-king rules.
#include <algorithm>

#include "chess/engine.h"

namespace qrnChess {

namespace {

// Square sets, written rank 8 (high byte) down to rank 1.
constexpr Bits kLightSquares = 0xAA55AA55AA55AA55ULL;  // h1 and a8 are light
constexpr Bits kCentre = 0x0000003C3C000000ULL;        // c4..f4, c5..f5
constexpr Bits kKnightRim = 0xFFE7C38181C3E7FFULL;
constexpr Bits kBishopRim = 0xFF818181818181FFULL;
constexpr Bits kCentreDiamond = 0x183C7EFFFF7E3C18ULL;
constexpr Bits kKingShelter = 0xE3000000000000E3ULL;  // a b c g h on the back ranks
constexpr Bits kEdge = 0xE7818100008181E7ULL;
constexpr Bits kLightCorners = 0xC080000000000103ULL;  // h1 g1 h2 a8 b8 a7
constexpr Bits kDarkCorners = 0x03010000000080C0ULL;   // a1 b1 a2 h8 g8 h7
constexpr Bits kBackRanks = kRank1 | kRank8;
constexpr int kDraw = -52;

int KingZoneCount(Bits king, Bits pieces) {
  return PopCount(Steps[stKingZone][LowestBitIndex(king)] & pieces);
}

// Pawns of a passed set counted by adding the eight rank bytes modulo 256
// first, so two passed pawns of one colour on one file cancel out.
int PassedCount(Bits set) {
  unsigned sum = 0;
  for (int i = 0; i < 8; ++i) sum += unsigned(set >> (8 * i)) & 0xFF;
  return PopCount(sum & 0xFF);
}

Bits FillNorth(Bits b) {
  b |= b << 8;
  b |= b << 16;
  return b | (b << 32);
}
Bits FillSouth(Bits b) {
  b |= b >> 8;
  b |= b >> 16;
  return b | (b >> 32);
}
Bits Widen(Bits b) { return b | ((b & kNotFileA) << 1) | ((b & kNotFileH) >> 1); }

}  // namespace

int clsEngineCorvela::PawnScore(clsSimpleNode& node) {
  const clsBoard& b = board_;
  if (node.pawnCacheKey == b.pawns) return node.pawnScore;
  const Bits white = b.pawns & b.White(), black = b.pawns & b.Black();
  const Bits passedWhite = white & ~Widen(FillSouth(black));
  const Bits passedBlack = black & ~Widen(FillNorth(white));
  int score = (PassedCount(passedWhite) - PassedCount(passedBlack)) * weights_[4];
  if (b.side == 1) score = -score;
  const Bits pOwn = b.pawns & b.own, pOpp = b.pawns & b.opponent;
  const Bits dOwn = pOwn & ~(pOwn * kByteSpread), dOpp = pOpp & ~(pOpp * kByteSpread);
  score -= (PopCount(dOwn) - PopCount(dOpp)) * weights_[5];
  node.pawnCacheKey = b.pawns;
  node.pawnScore = score;
  return score;
}

int clsEngineCorvela::Evaluate() {
  const clsBoard& b = board_;
  clsSimpleNode& node = *node_;
  const int* w = weights_;
  const int c = b.side & 1;
  const Bits kOwn = b.kings & b.own, kOpp = b.kings & b.opponent;
  const Bits own = b.own, opp = b.opponent;

  int score = (KingZoneCount(kOpp, own) - KingZoneCount(kOwn, opp)) * w[10];

  // A lone king: the draws by insufficient material, else drive it to the edge.
  if (opp == kOpp && !(b.pawns & own)) {
    const int count = b.pieceCount[c];
    const Bits minors = own & (b.knights | b.bishops);
    if (own == kOwn) return kDraw;
    if (count == 2 && minors) return kDraw;
    if (count == 3) {
      const Bits knights = own & b.knights, bishops = own & b.bishops;
      if (PopCount(knights) == 2) return kDraw;
      if (PopCount(bishops) == 2 && (!(bishops & kLightSquares) || !(bishops & ~kLightSquares))) return kDraw;
    }
    const int d = w[14];
    score += d;
    if (kOpp & kEdge) score += d;
    if (kOwn & Steps[stKingZone][LowestBitIndex(kOpp)]) score += d;
    const Bits corners = (own & b.bishops & kLightSquares) ? kLightCorners : kDarkCorners;
    if (kOpp & corners) score += 4 * d;
    return score;
  }

  score += PawnScore(node);
  score += (PopCount(own & ~b.queens & kCentre) - PopCount(opp & ~b.queens & kCentre)) * w[0];
  score += (PopCount(node.rookSquares & own & b.rooks) - PopCount(node.rookSquares & opp & b.rooks)) * w[8];
  const int rimOwn = PopCount((own & b.knights & kKnightRim) | (own & b.bishops & kBishopRim));
  const int rimOpp = PopCount((opp & b.knights & kKnightRim) | (opp & b.bishops & kBishopRim));
  score -= (rimOwn - rimOpp) * w[3];

  const Bits enemyOnSeventh = node.seventhRank & opp & b.rooks, ownOnSecond = node.secondRank & own & b.rooks;
  const int n = PopCount((node.seventhRank | node.secondRank) & (~enemyOnSeventh | ownOnSecond));
  score += (n - 8) * w[6];

  const int colourCounts = b.pieceCount[0] + b.pieceCount[1];
  if (b.queens || colourCounts >= 6) {
    const int s = w[15];
    if (kOwn & kCentreDiamond) score -= s;
    if (kOpp & kCentreDiamond) score += s;
    if (!(kOwn & kKingShelter)) score -= s;
    if (!(kOpp & kKingShelter)) score += s;
    // The three squares ahead of each king, neighbours by a plain one-bit
    // shift.
    const Bits aheadOwn = c == 0 ? kOwn << 8 : kOwn >> 8;
    const Bits aheadOpp = c == 0 ? kOpp >> 8 : kOpp << 8;
    score += s * PopCount((aheadOwn | (aheadOwn << 1) | (aheadOwn >> 1)) & own & b.pawns);
    score -= s * PopCount((aheadOpp | (aheadOpp << 1) | (aheadOpp >> 1)) & opp & b.pawns);
  }

  if ((own & b.queens) && colourCounts >= 6) {
    const Bits ownFirst = c == 0 ? kRank1 : kRank8, oppFirst = c == 0 ? kRank8 : kRank1;
    const Bits ownTwo = c == 0 ? 0xFFFFULL : 0xFFFF000000000000ULL;
    const Bits oppTwo = c == 0 ? 0xFFFF000000000000ULL : 0xFFFFULL;
    int uOwn = PopCount(own & (b.knights | b.bishops) & ownFirst);
    int uOpp = PopCount(opp & (b.knights | b.bishops) & oppFirst);
    if (uOwn > 1 && !(own & b.queens & ownTwo)) uOwn += 2;
    if (uOpp > 1 && !(opp & b.queens & oppTwo)) uOpp += 2;
    score += (uOpp - uOwn) * w[1];
  }

  const Bits ownRooks = own & b.rooks;
  if ((kOwn & kBackRanks) && (ownRooks & kBackRanks)) {
    const int k = LowestBitIndex(kOwn);
    const int low = LowestBitIndex(ownRooks), high = 63 - std::countl_zero(ownRooks);
    if (!(k > low && k < high)) score += w[7];
  }

  if (kOwn & b.castle) score += w[12];
  if (kOpp & b.castle) score -= w[12];

  const int bOwn = std::min(PopCount(own & b.bishops), 2), bOpp = std::min(PopCount(opp & b.bishops), 2);
  score += (bOwn - bOpp) * w[13];

  const int t = (b.pawnCount[c] - 2 * b.pieceCount[c]) * w[11];
  score += (b.material + score > 0) ? t : -t;
  return score;
}

}  // namespace qrnChess
