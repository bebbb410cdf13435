// Making, undoing, filtering and playing moves.
#include "QarnBase/check.h"
#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

void clsEngineCorvela::MakeMove(const clsMove& m) {
  clsBoard& b = board_;
  const int c = b.side & 1, o = c ^ 1;
  const int moving = m.Moving(), captured = m.Captured(), promoted = m.Promoted();
  uint64_t key = b.pieceKey;
  // Rights end when their king or rook leaves (the castling rook too) or is
  // captured. The piece key holds the castle squares that carry a piece, so
  // those squares leave it with their rights.
  const Bits ending = b.castle & (m.from | m.to | ((m.flags & mfCastling) ? m.extra : 0));
  if (ending) {
    for (Bits s = ending; s; s &= s - 1) {
      const Bits square = LowestBit(s);
      if (square & b.own) key ^= Z[LowestBitIndex(square)][6][c];
      if (square & b.opponent) key ^= Z[LowestBitIndex(square)][6][o];
    }
    b.castle &= ~ending;
  }
  if (captured) {
    const Bits square = (m.flags & mfEnPassant) ? m.extra : m.to;
    b.opponent ^= square;
    b.TypeSet(captured) ^= square;
    key ^= Z[LowestBitIndex(square)][captured - ptPawn][o];
    if (captured == ptPawn) {
      --b.pawnCount[o];
    } else {
      --b.pieceCount[o];
    }
  }
  const int placed = promoted ? promoted : moving;
  b.own ^= m.from | m.to;
  b.TypeSet(moving) ^= m.from;
  b.TypeSet(placed) ^= m.to;
  key ^= Z[LowestBitIndex(m.from)][moving - ptPawn][c] ^ Z[LowestBitIndex(m.to)][placed - ptPawn][c];
  if (promoted) {
    --b.pawnCount[c];
    ++b.pieceCount[c];
  }
  if (m.flags & mfCastling) {
    b.own ^= m.extra;
    b.rooks ^= m.extra;
    for (Bits s = m.extra; s; s &= s - 1) key ^= Z[LowestBitIndex(s)][ptRook - ptPawn][c];
  }
  b.occupied = b.own | b.opponent;
  b.material += m.gain;
  b.pieceKey = key;
  SetEnPassantFromMove(m);
  // Taking a king counts 5000 for the search, which the board does not hold.
  QARN_DCHECK(m.Captured() == ptKing || b.material == MaterialOf(b));
  QARN_DCHECK([&] {
    clsBoard copy = b;
    return ComputePieceKey(copy) == b.pieceKey;
  }());
}

void clsEngineCorvela::SetEnPassantFromMove(const clsMove& m) {
  if (m.flags & mfDoubleStep) {
    board_.ep = board_.side == 0 ? m.to >> 8 : m.to << 8;
  } else {
    board_.ep = 0;
  }
}

void clsEngineCorvela::SwapSides() {
  std::swap(board_.own, board_.opponent);
  board_.side ^= 1;
  board_.material = -board_.material;
}

int clsEngineCorvela::FilterLegal() {
  clsSimpleNode& node = *root_;
  clsMove* kept = node.begin;
  for (clsMove* m = node.begin; m != node.End(); ++m) {
    MakeMove(*m);
    const bool legal = !MoverInCheck();
    board_ = node.saved;
    if (legal) {
      *kept++ = *m;
    } else {
      m->flags |= mfIllegal;
    }
  }
  node.moveCount = int(kept - node.begin);
  (&node + 1)->begin = kept;
  kept->flags = mfIllegal;
  if (node.current && node.current > kept) node.current = kept;
  return node.moveCount;
}

bool clsEngineCorvela::PlayMoveSquares(Bits from, Bits to, char promotion) {
  node_ = root_;
  PrepareRoot();
  if (GenerateAll() == 0 || FilterLegal() == 0) return false;
  int type = ptNone;
  switch (promotion) {
    case 'B':
    case 'S':
    case 'b':
    case 's': type = ptBishop; break;
    case 'M':
    case 'Q':
    case 'm':
    case 'q': type = ptQueen; break;
    case 'N':
    case 'n': type = ptKnight; break;
    case 'R':
    case 'r': type = ptRook; break;
    default: break;
  }
  for (clsMove* m = root_->begin; m != root_->End(); ++m) {
    if ((m->flags & mfIllegal) || m->from != from || m->to != to || m->Promoted() != type) continue;
    // A position where the king can be taken arises from no game; taking it
    // would leave a board without a king, which nothing here can hold.
    if (m->Captured() == ptKing) return false;
    const clsMove move = *m;
    MakeMove(move);
    SwapSides();
    // The new position is the root of the next search.
    root_->begin[0].flags = mfIllegal;
    (root_ + 1)->begin = root_->begin;
    root_->moveCount = 0;
    PrepareRoot();
    return true;
  }
  return false;
}

bool clsEngineCorvela::PlayMove(const clsString& text) {
  if (!clsEngineInterface::PlayMove(text)) return false;
  RecordGamePosition();
  return true;
}

clsString clsEngineCorvela::MoveListText(bool longForm) {
  clsString text;
  if (node_ != root_) return text;
  if (root_->End() == root_->begin) GenerateAll();
  for (const clsMove* m = root_->begin; m != root_->End(); ++m)
    text.Append(MoveToText(m, longForm)).Append(' ');
  return text;
}

void clsEngineCorvela::PrintMoves(int) {
  clsEngineInterface::Trace(clsString(" __moves__"));
  for (const clsMove* m = root_->begin; m != root_->End(); ++m) {
    clsString line = MoveToText(m, /*longForm=*/true) + " a(" + m->score + ") v(" + m->gain + ")";
    if (m->flags & mfIllegal) line.Append(" *");
    if (m->flags & mfLost) line.Append(" ?");
    if (m->flags & mfWins) line.Append(" #");
    if (m->flags & mfRefuted) line.Append(" \\");
    clsEngineInterface::Trace(line);
  }
  clsEngineInterface::Trace(clsString(" ^^^"));
}

}  // namespace qrnChess
