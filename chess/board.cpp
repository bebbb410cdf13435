// The chess position as square sets, the shared move tables and the position keys.
#include "chess/board.h"

#include <cstdlib>
#include <mutex>

namespace qrnChess {

Bits Steps[16][64];
Bits TopBit[256];
Bits BelowTop[256];
Bits AboveBottom[256];
uint64_t Z[64][8][2];
uint64_t SideKey[2];

namespace {

// Walks from (file, rank) by (df, dr) until the edge; files count from h
// (0) to a (7) so that square = rank * 8 + file.
Bits Ray(int file, int rank, int df, int dr) {
  Bits set = 0;
  for (int f = file + df, r = rank + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr)
    set |= SquareBit(r * 8 + f);
  return set;
}

// Squares at the given offsets from (file, rank), cut at the edge.
template <size_t N>
Bits Jumps(int file, int rank, const int (&offsets)[N][2]) {
  Bits set = 0;
  for (const auto& o : offsets) {
    int f = file + o[0], r = rank + o[1];
    if (f >= 0 && f < 8 && r >= 0 && r < 8) set |= SquareBit(r * 8 + f);
  }
  return set;
}

Bits HighestOf(unsigned j) { return j ? Bits{1} << (31 - std::countl_zero(j)) : 0; }

// A fixed, repeatable fill for the key tables (splitmix64): keys must not
// change between runs, so book and table keys stay comparable.
uint64_t NextKey(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void FillTables() {
  // File offsets are toward the a-file when positive (higher bits).
  static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (int s = 0; s < 64; ++s) {
    int file = s % 8, rank = s / 8;
    Bits b = SquareBit(s);
    Steps[stNorth][s] = Ray(file, rank, 0, 1);
    Steps[stEast][s] = Ray(file, rank, -1, 0);
    Steps[stWest][s] = Ray(file, rank, 1, 0);
    Steps[stSouth][s] = Ray(file, rank, 0, -1);
    Steps[stNorthEast][s] = Ray(file, rank, -1, 1);
    Steps[stSouthEast][s] = Ray(file, rank, -1, -1);
    Steps[stNorthWest][s] = Ray(file, rank, 1, 1);
    Steps[stSouthWest][s] = Ray(file, rank, 1, -1);
    Steps[stRook][s] = Steps[stNorth][s] | Steps[stEast][s] | Steps[stWest][s] | Steps[stSouth][s];
    Steps[stBishop][s] =
        Steps[stNorthEast][s] | Steps[stSouthEast][s] | Steps[stNorthWest][s] | Steps[stSouthWest][s];
    Steps[stAll][s] = Steps[stRook][s] | Steps[stBishop][s];
    Steps[stKnight][s] = Jumps(file, rank, knight);
    Steps[stKing][s] = Jumps(file, rank, king);
    // The 5 by 5 block round s without its corners, s included, cut at the
    // edge: every square one orthogonal step from a king step.
    Bits zone = 0;
    for (int df = -2; df <= 2; ++df)
      for (int dr = -2; dr <= 2; ++dr) {
        int f = file + df, r = rank + dr;
        if (std::abs(df) == 2 && std::abs(dr) == 2) continue;
        if (f >= 0 && f < 8 && r >= 0 && r < 8) zone |= SquareBit(r * 8 + f);
      }
    Steps[stKingZone][s] = zone;
    Steps[stWhitePawnAttacks][s] = ((b & kNotFileA) << 9) | ((b & kNotFileH) << 7);
    Steps[stBlackPawnAttacks][s] = ((b >> 9) & kNotFileA) | ((b & kNotFileA) >> 7);
  }
  for (unsigned j = 0; j < 256; ++j) {
    Bits h = HighestOf(j), h2 = HighestOf(j & ~unsigned(h));
    Bits l = j & (0u - j);
    unsigned rest = j & ~unsigned(l);
    Bits l2 = rest ? (rest & (0u - rest)) : 256;
    TopBit[j] = h * kByteSpread;
    // Every bit below the highest when j has one bit (bit 0 included).
    BelowTop[j] = (h2 ? ((h - h2) & ~h2) : (h ? h - 1 : 0)) * kByteSpread;
    AboveBottom[j] = (j ? ((l2 - l) & ~l & 0xFF) : 0) * kByteSpread;
  }
  uint64_t state = 0x51C0FFEE2024ULL;
  for (auto& square : Z)
    for (auto& slot : square)
      for (auto& key : slot) key = NextKey(state);
  SideKey[0] = NextKey(state);
  SideKey[1] = NextKey(state);
}

// Before main: every engine finds the tables ready.
const bool tablesBuilt = (BuildTables(), true);

}  // namespace

void BuildTables() {
  static std::once_flag done;
  std::call_once(done, FillTables);
}

int clsBoard::TypeAt(Bits square) const {
  if (!(occupied & square)) return ptNone;
  for (int t = ptPawn; t <= ptKing; ++t)
    if (TypeSet(t) & square) return t;
  return ptNone;
}

Bits ParseSquareText(const char* text, int length) {
  if (!text || length < 2) return 0;
  int f = text[0] - 'a', r = text[1] - '1';
  if (f < 0 || f > 7 || r < 0 || r > 7) return 0;
  return SquareBit(r * 8 + 7 - f);
}

void SquareCharsOf(Bits square, char* out) {
  int k = LowestBitIndex(square);
  out[0] = char('a' + 7 - (k % 8));
  out[1] = char('1' + k / 8);
}

qarnbase::clsString SquareNameOf(Bits square) {
  if (!square) return qarnbase::clsString();
  char name[3] = {0, 0, 0};
  SquareCharsOf(square, name);
  return qarnbase::clsString(name);
}

uint64_t ComputePieceKey(clsBoard& b) {
  uint64_t key = 0;
  for (int c = 0; c < 2; ++c) {
    Bits colour = c == 0 ? b.White() : b.Black();
    const Bits slots[8] = {b.pawns, b.knights, b.bishops, b.rooks, b.queens, b.kings, b.castle, b.ep};
    for (int j = 0; j < 8; ++j)
      for (Bits s = slots[j] & colour; s; s &= s - 1) key ^= Z[LowestBitIndex(s)][j][c];
  }
  b.pieceKey = key;
  return key;
}

uint64_t BookKey(const clsBoard& b) {
  uint64_t s0 = 0xA10E014701010401ULL, s1 = 0x00002C070202CDE2ULL;
  auto next = [&]() {
    uint64_t x = s0, y = s1;
    s0 = y;
    x ^= x << 23;
    x ^= x >> 17;
    x ^= y ^ (y >> 26);
    s1 = x;
    return x + y;
  };
  const uint64_t values[9] = {b.kings,
                              b.queens,
                              b.rooks,
                              b.bishops,
                              b.knights,
                              b.pawns,
                              static_cast<uint64_t>(static_cast<int64_t>(b.side)),
                              b.own,
                              b.ep - b.castle};
  uint64_t key = b.occupied;
  for (uint64_t v : values) {
    s0 ^= v;
    key ^= next();
  }
  return key;
}

int MaterialOf(const clsBoard& b) {
  int m = 0;
  for (int t = ptPawn; t <= ptQueen; ++t)
    m += kPieceValue[t] * (PopCount(b.TypeSet(t) & b.own) - PopCount(b.TypeSet(t) & b.opponent));
  return m;
}

}  // namespace qrnChess
