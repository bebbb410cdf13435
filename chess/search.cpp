// The engine's thinking: iterative deepening over the root moves and an
// alpha-beta search over the node frames, moves ordered by generation stage.
//
// A node's window comes from the frames above it: its alpha is the best
// score of the frame two plies up (its own side), its beta the negated best
// of its parent. The transposition table stores each finished node's score
// with the kind of bound it is, and a probe uses a score only where that
// bound decides the node.
#include <algorithm>

#include "QarnBase/timer.h"
#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

namespace {

constexpr int kNoScore = -15000;
constexpr int kMated = -10000;
constexpr int kStalemate = -52;
constexpr int kWon = 5000;

}  // namespace

bool clsEngineCorvela::Stop() {
  stop_.store(true);
  const bool joined = !Join();
  // The next Run starts unstopped, whether or not this one ever began.
  stop_.store(false);
  return joined;
}

void clsEngineCorvela::SortByGain() {
  std::stable_sort(root_->begin, root_->End(),
                   [](const clsMove& a, const clsMove& b) { return a.gain > b.gain; });
}

void clsEngineCorvela::SortByScore() {
  std::stable_sort(root_->begin, root_->End(),
                   [](const clsMove& a, const clsMove& b) { return a.score > b.score; });
}

int clsEngineCorvela::Search(int limit) {
  clsSimpleNode& node = *node_;
  clsSimpleNode* const parent = node_ - 1;
  node.saved = board_;
  // The root has no frame two plies up: it starts without a score.
  const int alpha = node.ply >= 2 ? (node_ - 2)->best : kNoScore;
  node.best = alpha;
  node.moveCount = 0;
  node.stage = 0;
  node.current = nullptr;
  node.key = PositionKey(board_);
  const int remaining = limit - node.ply;
  const int beta = parent->best == kNoScore ? -kNoScore : -parent->best;

  clsTableEntry* const entry = table_->Slot(node.key);
  node.entry = entry;
  if (entry->key == node.key) {
    Bump(tableHits_);
    if ((entry->flags & tfSearched) && entry->depth >= remaining &&
        ((entry->flags & tfExact) || ((entry->flags & tfLower) && entry->score >= beta) ||
         ((entry->flags & tfUpper) && entry->score <= alpha))) {
      node.best = entry->score;
      return node.best;
    }
  } else {
    *entry = clsTableEntry{node.key, 0, -1, kNoScore, 0};
  }

  uint32_t bound = 0;  // tfLower after a cut-off
  for (int stage = 0; stage <= 5 && !bound; ++stage) {
    node.stage = stage;
    GenerateStage(stage);
    for (clsMove* m = node.current; m != node.End(); ++m) {
      node.current = m;
      MakeMove(*m);
      // Legality before anything else: an illegal move that takes the last
      // piece must not pass for a bare-kings draw.
      if (NeedsTest(node, *m) && MoverInCheck()) {
        m->flags |= mfIllegal;
        board_ = node.saved;
        continue;
      }
      Bump(nodes_);
      ++node.searched;
      if (board_.occupied == board_.kings) {
        m->score = 0;
      } else if (node.ply < limit) {
        entry->flags |= tfOnPath;
        SwapSides();
        node_ = &node + 1;
        node_->searched = 0;
        const int child = Search(limit);
        node_ = &node;
        if (stop_.load(std::memory_order_relaxed)) {
          if (entry->key == node.key) entry->flags &= ~tfOnPath;
          board_ = node.saved;
          return node.best;
        }
        m->score = int16_t(-child);
      } else {
        m->score = int16_t(Evaluate() + board_.material);
      }
      board_ = node.saved;
      if (m->score > node.best) {
        node.best = m->score;
        if (parent->best != kNoScore && node.best >= -parent->best) {
          parent->current->flags |= mfRefuted;
          bound = tfLower;
          break;
        }
        if (m->score >= kWon) {
          bound = tfLower;
          break;
        }
      }
    }
  }
  if (node.searched == 0) node.best = node.inCheck ? kMated : kStalemate;
  if (!bound) bound = (node.searched > 0 && node.best <= alpha) ? tfUpper : tfExact;

  if (entry->key == node.key) {
    entry->flags &= ~tfOnPath;
    if (!(entry->flags & tfSearched) || remaining >= entry->depth) {
      entry->depth = remaining;
      entry->score = node.best;
      entry->flags = (entry->flags & tfGame) | tfSearched | bound;
    }
  }
  board_ = node.saved;
  return node.best;
}

int clsEngineCorvela::SearchRoot(int limit) {
  SortByScore();
  Bump(nodes_);
  clsSimpleNode& root = *root_;
  root.best = kNoScore;
  root.saved = board_;
  for (clsMove* m = root.begin; m != root.End(); ++m) {
    if (!(m->flags & mfLost)) m->score = kNoScore;
    m->flags &= ~mfRefuted;
  }
  for (clsMove* m = root.begin; m != root.End() && !stop_.load(); ++m) {
    root.current = m;
    if (m->Captured() == ptKing) {
      m->flags |= mfWins;
      SetBestMove(m);
      return 9999;
    }
    int score = m->score;
    if (!(m->flags & mfLost)) {
      ++root.searched;
      MakeMove(*m);
      SwapSides();
      node_ = root_ + 1;
      node_->searched = 0;
      score = stop_.load() ? kNoScore : -Search(limit);
      node_ = root_;
      board_ = root.saved;
    }
    if (stop_.load()) return root.best;
    if (m->flags & mfRefuted) continue;
    m->score = int16_t(score);
    const bool isBest =
        m->from == bestMove_.from && m->to == bestMove_.to && m->Promoted() == bestMove_.Promoted();
    if (score <= -kWon) m->flags |= mfLost;
    if (score > root.best || isBest) {
      root.best = score;
      if (score > bestMove_.score || isBest) SetBestMove((m->flags & mfIllegal) ? nullptr : m);
      if (root.best >= kWon) break;
    }
  }
  return root.best;
}

int clsEngineCorvela::SearchDepth(int depth, uint64_t* nodes) {
  ClearStaleTable();
  ResetNodes();
  nodes_ = 0;
  tableHits_ = 0;
  repetitionHits_ = 0;
  int score = 0;
  if (depth > 0) {
    SetMaxDepth(depth);
    score = Search(limit_);
  }
  if (nodes) *nodes = nodes_.load();
  return score;
}

bool clsEngineCorvela::Run() {
  if (verbose_) OutputInfo(clsString(" engine's running"));
  if (bestMoveMutex_.Lock()) {
    bestMove_.flags |= mfIllegal;
    bestMove_.score = kNoScore;
    bestMoveMutex_.Unlock();
  }
  repetitionHits_ = 0;
  tableHits_ = 0;
  nodes_ = 0;
  clockStart_ = qarnbase::clsTimer::GetClock();
  clockStop_ = -1;
  const bool random = HasOption("-random"), timed = HasOption("-timed"),
             proportional = HasOption("-proportional");
  const clsString percentText = options_.GetValue(clsString("-proportional"));
  const int percentage = percentText.Length() == 0 ? 60 : percentText.ToInt();
  int maxDepth = FixedDepth ? FixedDepth : ((random && !timed && !proportional) ? 2 : 127);
  maxDepth = std::min(maxDepth, kMaxLimit);

  // The root frames take the side to move now, whatever the last position set.
  ClearStaleTable();
  ResetNodes();
  if (SinglePass || !PlayBookMove()) {
    ComputeMaterial();
    root_->saved = board_;
    root_->searched = 0;
    PrepareRoot();
    if (GenerateAll() == 0 || FilterLegal() == 0) {
      clockStop_ = qarnbase::clsTimer::GetClock();
      return IsAttacked(board_.kings & board_.own, /*bySideToMove=*/false);
    }
    SortByGain();
    if (verbose_) OutputInfo(clsString(" ") + root_->moveCount + " moves to analyze");
    // A move to answer with even when a stop comes before the first result.
    clsMove first = *root_->begin;
    first.score = kNoScore;
    SetBestMove(&first);
    for (int limit = std::min(FixedDepth ? FixedDepth : 2, kMaxLimit); limit <= maxDepth && !stop_.load();
         limit += 2) {
      currentDepth_ = limit;
      SearchRoot(limit);
      SortByScore();
      int bestScore = 0, distance = limit / 2 - 1;
      if (bestMoveMutex_.Lock()) {
        bestMove_.mateDistance = uint8_t(distance);
        bestScore = bestMove_.score;
        if (bestScore >= kWon) bestMove_.flags |= mfWins;
        if (bestScore <= -kWon) bestMove_.flags |= mfLost;
        bestMoveMutex_.Unlock();
      }
      if (bestScore >= kWon) {
        if (verbose_)
          OutputInfo(clsString("I'll win in ") + distance + " moves playing " +
                     GetBestMove(/*consume=*/false, /*score=*/nullptr));
        break;
      }
      if (bestScore <= -kWon) {
        if (verbose_) OutputInfo(clsString("I'll lose in ") + distance + " moves");
        break;
      }
      if (SinglePass) break;
    }
    clockStop_ = qarnbase::clsTimer::GetClock();
    if (random) {
      const int count = FilterLegal();
      const clsMove* chosen = nullptr;
      if (proportional) {
        for (const clsMove* m = root_->begin; m != root_->End() && !chosen; ++m)
          if (GuardedRandom(0, 100) <= percentage && m->score > -940) chosen = m;
      } else if (count > 0) {
        chosen = root_->begin + GuardedRandom(0, count);
      }
      if (chosen) SetBestMove(chosen);
    }
  }
  clockStop_ = qarnbase::clsTimer::GetClock();
  if (verbose_) OutputInfo(clsString(" engine stopped"));
  return true;
}

}  // namespace qrnChess
