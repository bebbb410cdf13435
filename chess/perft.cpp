// Counting legal move paths: the check of the move generator.
#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

uint64_t clsEngineCorvela::Perft(int depth, bool divide) {
  ResetNodes();
  nodes_ = 0;
  tableHits_ = 0;
  repetitionHits_ = 0;
  if (depth <= 0) return 0;
  SetMaxDepth(depth);
  divide_ = divide;
  // The frames bound the depth: PerftCount(d) reaches frame root + d.
  return PerftCount(limit_ - 1);
}

uint64_t clsEngineCorvela::PerftCount(int d) {
  clsSimpleNode* const node = node_;
  node->saved = board_;
  node->castling = board_.castle;
  GenerateAll();
  uint64_t count = 0;
  for (clsMove* m = node->begin; m != node->End(); ++m) {
    // The side to move could take the king: the position cannot arise.
    if (m->Captured() == ptKing) return 0;
  }
  for (clsMove* m = node->begin; m != node->End(); ++m) {
    const bool test = NeedsTest(*node, *m);
    if (d == 0 && !test) {
      // A move of a piece off the king's lines, not in check: legal, and a
      // leaf needs no board.
      ++count;
      continue;
    }
    MakeMove(*m);
    if (test && MoverInCheck()) {
      m->flags |= mfIllegal;
    } else if (d > 0) {
      node->current = m;
      SwapSides();
      node_ = node + 1;
      const uint64_t n = PerftCount(d - 1);
      node_ = node;
      count += n;
      if (node == root_ && divide_) {
        const clsString line = MoveToText(m, /*longForm=*/true) + " " +
                               clsString().FormatInteger(n, /*negative=*/false, 10, 0, /*letters=*/false);
        qarnbase::ConsoleOutput().Write(line, /*endLine=*/true);
        Push(line);
      }
    } else {
      ++count;
    }
    board_ = node->saved;
  }
  return count;
}

}  // namespace qrnChess
