// Playing from the opening book and listing what the book knows of the root
// moves.
#include <cmath>

#include "QarnBase/numeric.h"
#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

// Tries each move of the node on the board and looks up the position it leads to. With generate
// false, the node must already hold its moves. The list's former entries are deleted first, and
// the board is back at its starting position on return.
int clsEngineCorvela::GetBookEntries(qarnbase::clsPCollection<clsBookEntryExt>& list, bool generate) {
  clsSimpleNode& node = *node_;
  node.saved = board_;
  list.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  if (generate) {
    PrepareRoot();
    GenerateAll();
  }
  for (const clsMove* m = node.begin; m != node.End(); ++m) {
    MakeMove(*m);
    if (!MoverInCheck()) {
      // BookKey covers the side to move and its own pieces, so the sides must be swapped before
      // the lookup; records are keyed by the position the opponent faces.
      SwapSides();
      if (const clsBookEntry* found = book_.FindKey(BookKey(board_))) {
        auto* entry = new clsBookEntryExt;
        Accumulate(*entry, *found);
        entry->move = MoveToText(m, /*longForm=*/true);
        list.Add(entry);
      }
    }
    board_ = node.saved;
  }
  // The entries compare by score, so the best scoring move comes last.
  list.Sort(CompareEntrySlots);
  return list.Count();
}

bool clsEngineCorvela::PlayBookMove() {
  clsSimpleNode& node = *node_;
  node.saved = board_;
  qarnbase::clsPCollection<clsBookEntryExt> list(1);
  bool played = false;
  if (GetBookEntries(list, /*generate=*/true) > 0) {
    // The total is taken before any entry is dropped, so every share refers to the full list.
    double total = 0;
    for (int i = 0; i < list.Count(); ++i) total += std::sqrt(double(list.GetItem(i)->Games()));
    // Rarely played moves leave the choice; records without games never
    // enter it (and a book of nothing but those offers no move).
    for (int i = list.Count() - 1; i >= 0; --i) {
      const clsBookEntryExt* e = list.GetItem(i);
      // With 10000 games and 1 game the roots are 100 and 1, so the second share is 1/101, below
      // 0.02, and that move goes. Testing Games() first also avoids dividing by a zero total.
      if (e->Games() <= 0 || std::sqrt(double(e->Games())) / total < 0.02)
        list.Delete(i, /*removeSlot=*/true);
    }
    if (list.Count() > 0) {
      // Score has no part in the choice: the index among the remaining moves is random.
      const clsBookEntryExt* pick = list.GetItem(GuardedRandom(0, list.Count()));
      for (const clsMove* m = node.begin; m != node.End(); ++m) {
        // An entry keeps its move only as text, so the node's moves are searched for the one with
        // the same text.
        if (MoveToText(m, /*longForm=*/true).Compare(pick->move) != 0) continue;
        SetBestMove(m);
        if (verbose_) OutputInfo(clsString(" book move ") + pick->move);
        qarnbase::SleepMs(50);
        played = true;
        break;
      }
    }
  }
  board_ = node.saved;
  return played;
}

bool clsEngineCorvela::PrintBookAnalysis() {
  // The loop below uses the root's move list and restores the board from node.saved; neither is
  // set here, so this call must come first.
  Perft(1, /*divide=*/false);
  clsSimpleNode& node = *root_;
  double best = 0.0;
  clsString bestLine;
  for (const clsMove* m = node.begin; m != node.End(); ++m) {
    MakeMove(*m);
    if (!MoverInCheck()) {
      SwapSides();
      const uint64_t key = BookKey(board_);
      clsString line = clsString().FormatInteger(key, /*negative=*/false, 16, 16, /*letters=*/false);
      line.Append(' ').Append(MoveToText(m, /*longForm=*/true));
      if (const clsBookEntry* e = book_.FindKey(key)) {
        // The division drops the fraction: 2 wins and 1 draw in 3 games give 2500 / 3 = 833, shown
        // as 83.3 %.
        const int games = e->Games();
        // A record without games has no result to show: 0 %.
        const double p = games > 0 ? double((e->draws * 500 + e->wins * 1000) / games) * 0.1 : 0.0;
        line.Append(clsString(" ") + e->wins + " " + e->draws + " " + e->losses + " ");
        line.Append(clsString().SetDouble(p, 2)).Append('%');
        // On a tie the earlier move stays. If no move exceeds 0 %, bestLine remains empty and the
        // last line shows only the marker.
        if (p > best) {
          best = p;
          bestLine = line;
        }
      } else {
        line.Append(" ???");
      }
      OutputInfo(line);
    }
    board_ = node.saved;
  }
  OutputLine(bestLine + " <--- best entry");
  return true;
}

}  // namespace qrnChess
