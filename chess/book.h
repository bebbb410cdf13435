// Opening-book records: game statistics of a position, keyed by BookKey.
// The book is built by its owner in memory; the engine reads no book file.
#pragma once

#include <cstdint>

#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"

namespace qrnChess {

class clsBookEntry {
 public:
  virtual ~clsBookEntry() = default;
  // Keys equal.
  virtual bool IsEqual(const clsBookEntry& other) const { return key == other.key; }
  // This key is greater, as unsigned numbers.
  virtual bool IsGreater(const clsBookEntry& other) const { return key > other.key; }

  int32_t wins = 0;  // games won after this position by the side that reached it
  int32_t losses = 0;
  int32_t draws = 0;
  int32_t unused = 0;
  uint64_t key = 0;

  int Games() const { return wins + losses + draws; }
};

// A record with the move that leads to it, ordered by score instead of key.
class clsBookEntryExt : public clsBookEntry {
 public:
  // Thousandths: (wins * 1000 + draws * 500) / games; a record without games
  // scores 0 rather than dividing by zero.
  int Score() const;
  bool IsEqual(const clsBookEntry& other) const override;
  bool IsGreater(const clsBookEntry& other) const override;

  qarnbase::clsString move;
};

// Records sorted by ascending key; owns them.
class clsBook : public qarnbase::clsPCollection<clsBookEntry> {
 public:
  clsBook() : qarnbase::clsPCollection<clsBookEntry>(1) {}
  // Sorts by key (CompareEntries).
  void SortByKey();
  // The record with this key, null when none (bisection).
  const clsBookEntry* FindKey(uint64_t key) const;
};

// Three-way order for sorting and bisection: null first; then IsEqual (0),
// IsGreater (1), else -1. Virtual, so one routine orders books by key and
// extended records by score.
int CompareEntries(const clsBookEntry* a, const clsBookEntry* b);
// The same, with the slot-pointer arguments of clsPCollection::Sort.
int CompareEntrySlots(const void* a, const void* b);
// Adds entry's counts to total and takes its key.
void Accumulate(clsBookEntryExt& total, const clsBookEntry& entry);

}  // namespace qrnChess
