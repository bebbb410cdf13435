// Opening-book records: scoring and comparing entries, sorting and finding them by key.
#include "chess/book.h"

namespace qrnChess {

int clsBookEntryExt::Score() const {
  int games = Games();
  return games > 0 ? (wins * 1000 + draws * 500) / games : 0;
}

// Score comparisons: a plain record has no score, so it compares as 0.
static int ScoreOf(const clsBookEntry& entry) {
  auto* ext = dynamic_cast<const clsBookEntryExt*>(&entry);
  return ext ? ext->Score() : 0;
}

bool clsBookEntryExt::IsEqual(const clsBookEntry& other) const { return Score() == ScoreOf(other); }
bool clsBookEntryExt::IsGreater(const clsBookEntry& other) const { return Score() > ScoreOf(other); }

int CompareEntries(const clsBookEntry* a, const clsBookEntry* b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  if (a->IsEqual(*b)) return 0;
  return a->IsGreater(*b) ? 1 : -1;
}

int CompareEntrySlots(const void* a, const void* b) {
  return CompareEntries(*static_cast<const clsBookEntry* const*>(a),
                        *static_cast<const clsBookEntry* const*>(b));
}

void Accumulate(clsBookEntryExt& total, const clsBookEntry& entry) {
  total.key = entry.key;
  total.wins += entry.wins;
  total.losses += entry.losses;
  total.draws += entry.draws;
}

void clsBook::SortByKey() { Sort(CompareEntrySlots); }

const clsBookEntry* clsBook::FindKey(uint64_t key) const {
  int low = 0, high = Count() - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    const clsBookEntry* e = GetItem(mid);
    // Null slots sort first, so they lie below every record.
    if (!e || e->key < key) {
      low = mid + 1;
    } else if (e->key > key) {
      high = mid - 1;
    } else {
      return e;
    }
  }
  return nullptr;
}

}  // namespace qrnChess
