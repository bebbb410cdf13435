// The transposition table's upkeep and the search statistics.
#include <cstring>
#include <new>

#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

// The calloc memory starts all zero, the same state Clear restores. slotCount stays 0 until the
// allocation is known to have succeeded.
clsTranspositionTable::clsTranspositionTable(uint64_t slots)
    : slotCount(0), entries(static_cast<clsTableEntry*>(std::calloc(slots, sizeof(clsTableEntry)))) {
  if (!entries) throw std::bad_alloc();
  slotCount = slots;
}

void clsTranspositionTable::Clear() {
  std::memset(static_cast<void*>(entries.get()), 0, sizeof(clsTableEntry) * slotCount);
}

// The flag spares a memset over the whole table when nothing made it stale. SearchDepth and Run
// call this before they search.
void clsEngineCorvela::ClearStaleTable() {
  if (!tableStale_) return;
  table_->Clear();
  tableStale_ = false;
}

void clsEngineCorvela::RecordGamePosition() {
  clsTableEntry* e = table_ ? table_->Slot(PositionKey(board_)) : nullptr;
  if (!e) return;
  e->key = PositionKey(board_);
  e->reserved = 0;
  e->depth = 1000;
  e->score = -52;
  // With tfGame alone, Search's probe, which needs tfSearched, passes over this score; a later
  // store by Search keeps the tfGame bit.
  e->flags = tfGame;
  root_->entry = e;
}

clsString clsEngineCorvela::GetStatistics(int elapsedMs) {
  clsString text;
  const uint64_t nodes = nodes_.load(), hits = tableHits_.load();
  if (elapsedMs != 0) {
    text = clsString() + elapsedMs + " ms ";
    // Nodes per millisecond equal thousands per second: 500000 nodes in 250 ms print as 2000 Knps,
    // any fraction dropped.
    text.Append(clsString().FormatInteger(nodes / static_cast<uint64_t>(static_cast<unsigned>(elapsedMs)),
                                          /*negative=*/false, 10, 0, /*letters=*/false));
    text.Append(" Knps");
  }
  if (nodes != 0) {
    text.Append(", TT hits: ")
        .Append(clsString().FormatInteger(hits, /*negative=*/false, 10, 0, /*letters=*/false))
        .Append(' ');
    text.Append(clsString().SetDouble(double(hits) * 100.0 / double(nodes), 2)).Append('%');
    text.Append(", Rept.Hits: ")
        .Append(
            clsString().FormatInteger(repetitionHits_.load(), /*negative=*/false, 10, 0, /*letters=*/false));
  }
  return text;
}

}  // namespace qrnChess
