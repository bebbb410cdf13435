// Tests of rows held in a table's arena: the block arena itself, and rows
// made in one block with their fields, whose fields later change shape.
#include "QarnOrvante/record/row_arena.h"

#include <gtest/gtest.h>

#include "QarnBase/address_checker.h"
#if defined(QARN_ADDRESS_CHECKER)
#include <sanitizer/asan_interface.h>
#endif

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "QarnOrvante/record/field_collection.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tfield.h"
#include "QarnOrvante/record/tests/test_row_owner.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

// The arena deletes itself; a test detaches it on the way out.
struct ArenaHolder {
  clsRowArena* arena = new clsRowArena;
  ~ArenaHolder() {
    if (arena) arena->Detach();
  }
};

TEST(RowArena, GivenBackBlocksServeTheNextOfTheirSize) {
  ArenaHolder hold;
  clsRowArena& arena = *hold.arena;
  void* a = arena.Allocate(100);
  void* b = arena.Allocate(100);
  void* other = arena.Allocate(40);
  EXPECT_NE(a, b);
  EXPECT_EQ(arena.LiveBlocks(), 3u);
  arena.Free(a, 100);
  void* second = arena.Allocate(40);
  EXPECT_EQ(second, static_cast<void*>(static_cast<char*>(other) + 40))
      << "a block of another size is not reused";
  void* again = arena.Allocate(100);
  EXPECT_EQ(again, a);
  EXPECT_EQ(arena.ChunkCount(), 1u);
  // Every block back, so the detached arena goes with the last.
  arena.Free(again, 100);
  arena.Free(b, 100);
  arena.Free(other, 40);
  arena.Free(second, 40);
}

TEST(RowArena, ReservationIsBoundedWhateverTheCount) {
  ArenaHolder hold;
  // A row count read from a damaged file: the product overflows.
  hold.arena->Reserve(size_t{1} << 62, 1024, size_t{1} << 62);
  void* block = hold.arena->Allocate(64);
  ASSERT_NE(block, nullptr);
  hold.arena->Free(block, 64);
}

#if defined(QARN_ADDRESS_CHECKER)
// The checker still sees a row used after it went, or a write past its block:
// the memory the arena keeps stays poisoned.
TEST(RowArena, MemoryNotHandedOutStaysPoisoned) {
  ArenaHolder hold;
  auto* block = static_cast<char*>(hold.arena->Allocate(64));
  EXPECT_FALSE(__asan_address_is_poisoned(block));
  EXPECT_FALSE(__asan_address_is_poisoned(block + 63));
  EXPECT_TRUE(__asan_address_is_poisoned(block + 64)) << "the rest of the chunk";
  hold.arena->Free(block, 64);
  EXPECT_TRUE(__asan_address_is_poisoned(block));
}
#endif

TEST(RowArena, TakesShortTextsOnly) {
  ArenaHolder hold;
  EXPECT_EQ(hold.arena->TakeText(clsRowArena::kLargestText + 1), nullptr);
  char* text = hold.arena->TakeText(clsRowArena::kLargestText);
  ASSERT_NE(text, nullptr);
  std::memset(text, 'x', clsRowArena::kLargestText);
  EXPECT_EQ(hold.arena->LiveBlocks(), 0u) << "a text is not a block given back";
}

TEST(RowArena, LivesUntilTheLastBlockAfterDetach) {
  auto* arena = new clsRowArena;
  TestRowOwner owner("a,b", "LT");
  clsRowData* row = clsRowData::NewPacked(&owner, arena);
  row->SetField(1, clsString("kept"), 0);
  arena->Detach();  // the table let go; the row still reads
  EXPECT_STREQ(row->AsString(1, 0).c_str(), "kept");
  delete row;  // frees the arena (the leak checker sees it otherwise)
}

// The memory of an arena that went serves the next arenas, never one that
// still holds blocks, and no two blocks share bytes: every block keeps what
// was written to it.
TEST(RowArena, MemoryOfAGoneArenaNeverServesALiveOne) {
  constexpr size_t kBytes = 64;
  constexpr size_t kBlocks = (size_t{12} << 20) / kBytes;  // past the largest chunks
  struct Filled {
    clsRowArena* arena = new clsRowArena;
    std::vector<void*> blocks;
    Filled(unsigned char mark) {
      for (size_t i = 0; i < kBlocks; ++i)
        blocks.push_back(std::memset(arena->Allocate(kBytes), Mark(mark, i), kBytes));
    }
    // Blocks a chunk apart get different marks too.
    static int Mark(unsigned char mark, size_t block) {
      return static_cast<unsigned char>(mark + ((block * 2654435761u) >> 13));
    }
    bool Holds(unsigned char mark) const {
      for (size_t b = 0; b < blocks.size(); ++b)
        for (size_t i = 0; i < kBytes; ++i)
          if (static_cast<unsigned char*>(blocks[b])[i] != Mark(mark, b)) return false;
      return true;
    }
    void Go() {
      arena->Detach();
      for (void* block : blocks) arena->Free(block, kBytes);
      blocks.clear();
    }
  };
  Filled first(1), second(100);
  first.Go();
  Filled third(3);
  EXPECT_TRUE(second.Holds(100));
  EXPECT_TRUE(third.Holds(3));
  second.Go();
  third.Go();
}

// A reservation for many rows: the chunks after the current one are made
// ahead as the rows fill theirs, never more than kMostAhead, nor more than the
// rows have used, nor more than the promise still needs; the rows written
// across them hold; and what is made ahead goes back when the reservation
// ends.
struct ReservedRows {
  static constexpr size_t kBytes = 64;
  ArenaHolder hold;
  std::vector<void*> rows;
  size_t mostAhead = 0;
  bool withinBounds = true;

  // Makes count rows, telling the arena every 4096 when tell is set.
  void Make(size_t count, bool tell) {
    clsRowArena& arena = *hold.arena;
    for (size_t i = 0; i < count; ++i) {
      rows.push_back(std::memset(arena.Allocate(kBytes), Mark(rows.size()), kBytes));
      if (tell && (i + 1) % 4096 == 0) arena.RowsIn(i + 1);
      mostAhead = std::max(mostAhead, arena.ChunksAhead());
      withinBounds =
          withinBounds && arena.ChunksAhead() <= std::min(clsRowArena::kMostAhead, arena.ChunkCount());
    }
  }
  static int Mark(size_t row) { return static_cast<unsigned char>(row * 2654435761u >> 11); }
  bool Hold() const {
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t i = 0; i < kBytes; ++i)
        if (static_cast<unsigned char*>(rows[r])[i] != Mark(r)) return false;
    return true;
  }
  ~ReservedRows() {
    for (void* row : rows) hold.arena->Free(row, kBytes);
  }
};

TEST(RowArena, ChunksAreMadeAheadOfTheRowsOfAReservation) {
  constexpr size_t kRows = (size_t{80} << 20) / ReservedRows::kBytes;  // twenty grown chunks
  ReservedRows table;
  table.hold.arena->Reserve(kRows, ReservedRows::kBytes);
  table.Make(kRows, false);
  EXPECT_TRUE(table.withinBounds);
  EXPECT_EQ(table.mostAhead, clsRowArena::kMostAhead);
  EXPECT_EQ(table.hold.arena->ChunksAhead(), 0u) << "the last rows fit: nothing more is made";
  EXPECT_TRUE(table.Hold());
}

TEST(RowArena, WhatTheRowsTookCorrectsAReservationThatOverstates) {
  // The guess counts 64 MB of texts that never come (a file's bytes).
  constexpr size_t kRows = (size_t{24} << 20) / ReservedRows::kBytes;
  for (const bool tell : {false, true}) {
    ReservedRows table;
    table.hold.arena->Reserve(kRows, ReservedRows::kBytes, size_t{64} << 20);
    table.Make(kRows, tell);
    EXPECT_TRUE(table.withinBounds);
    if (tell)
      EXPECT_EQ(table.hold.arena->ChunksAhead(), 0u);
    else
      EXPECT_GT(table.hold.arena->ChunksAhead(), 0u) << "the guess alone makes chunks no row takes";
    table.hold.arena->EndReservation();
    EXPECT_EQ(table.hold.arena->ChunksAhead(), 0u);
    table.Make(1000, false);  // rows after the reservation come as before
    EXPECT_EQ(table.hold.arena->ChunksAhead(), 0u);
    EXPECT_TRUE(table.Hold());
  }
}

TEST(RowArena, ACountThatOverstatesMakesNoMoreAheadThanTheRowsUsed) {
  ReservedRows table;
  table.hold.arena->Reserve(size_t{1} << 24, ReservedRows::kBytes);  // a gigabyte promised
  table.Make((size_t{6} << 20) / ReservedRows::kBytes, false);       // two chunks taken
  EXPECT_EQ(table.hold.arena->ChunkCount(), 2u);
  EXPECT_EQ(table.hold.arena->ChunksAhead(), 2u);
  EXPECT_TRUE(table.Hold());
}

// Bytes of the process's private mappings that are writable (what the
// system charges against its commit limit), or that allow no access at all
// (address space only).
size_t PrivateBytes(bool writable) {
  std::ifstream maps("/proc/self/maps");
  size_t total = 0;
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[3] != 'p') continue;
    if (writable ? perms[0] == 'r' && perms[1] == 'w' : std::string(perms, 3) == "---") total += to - from;
  }
  return total;
}

TEST(RowArena, AReservationCostsNoCommitChargeUntilItsRowsCome) {
  // A file that promises 2^31-1 rows, and a promise of 4 GB that a system
  // would grant at once: address space only, until rows take their chunks;
  // and what the rows did not take goes back when the reservation ends.
  for (const size_t count : {size_t{0x7FFFFFFF}, (size_t{4} << 30) / ReservedRows::kBytes}) {
    ReservedRows table;
    const size_t before = PrivateBytes(/*writable=*/true), spaceBefore = PrivateBytes(/*writable=*/false);
    table.hold.arena->Reserve(count, ReservedRows::kBytes);
    EXPECT_LT(PrivateBytes(/*writable=*/true), before + (size_t{64} << 20)) << count;
    EXPECT_GT(PrivateBytes(/*writable=*/false), spaceBefore + (size_t{2} << 30)) << count;
    table.Make((size_t{6} << 20) / ReservedRows::kBytes, false);
    EXPECT_GT(table.hold.arena->ChunksAhead(), 0u) << "chunks ahead still come from the reservation";
    EXPECT_TRUE(table.Hold());
    table.hold.arena->EndReservation();
    EXPECT_LT(PrivateBytes(/*writable=*/false), spaceBefore + (size_t{64} << 20)) << count;
  }
}

// The same under a limit the system itself holds: the private writable
// memory a process may map (RLIMIT_DATA, `prlimit --data`), which is what a
// strict commit limit charges, set to what the process maps already plus
// what the rows need and a margin. A reservation that were memory would be
// refused and make no chunk ahead. (A limit on the address space would
// refuse address space alone as well, so it cannot tell the two apart.)
// Run in a process of its own: 0 when the rows came with chunks made ahead
// from their reservation under the limit.
int ReserveUnderADataLimit() {
  std::ifstream status("/proc/self/status");
  size_t dataKb = 0;
  for (std::string line; std::getline(status, line);)
    if (std::sscanf(line.c_str(), "VmData: %zu kB", &dataKb) == 1) break;
  const rlim_t limit = (dataKb << 10) + (size_t{512} << 20);
  const rlimit data{limit, limit};
  if (dataKb == 0 || setrlimit(RLIMIT_DATA, &data) != 0) return 2;
  ReservedRows table;
  table.hold.arena->Reserve(0x7FFFFFFF, ReservedRows::kBytes);  // 128 GB promised
  table.Make((size_t{6} << 20) / ReservedRows::kBytes, false);
  return table.hold.arena->ChunksAhead() > 0 && table.Hold() ? 0 : 1;
}

TEST(RowArena, AReservationFitsUnderALimitOnPrivateMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no chunk waits in the cache
  EXPECT_EXIT(std::_Exit(ReserveUnderADataLimit()), testing::ExitedWithCode(0), "");
}

// Every field kind, so each is built in the block and destroyed there.
constexpr const char* kNames = "l,t,f,c,d,b,h,i,s,u,A,B,C,D,F,H,I,L,S,U,T,X";
constexpr const char* kTypes = "ltfcdbhisuABCDFHILSUTX";

TEST(PackedRow, HoldsTheSameFieldsAsARowMadeAlone) {
  TestRowOwner owner(kNames, kTypes);
  ArenaHolder hold;
  std::unique_ptr<clsRowData> packed(clsRowData::NewPacked(&owner, hold.arena));
  std::unique_ptr<clsRowData> heap(clsRowData::NewPacked(&owner, /*arena=*/nullptr));
  clsRowData alone(&owner, /*createFields=*/true);
  const auto* self = reinterpret_cast<const char*>(packed.get());
  const size_t bytes = clsRowData::PackedBytes(owner.GetTableInfo());
  ASSERT_EQ(packed->GetColCount(), alone.GetColCount());
  for (int i = 0; i < alone.GetColCount(); ++i) {
    const clsField* f = packed->GetField(i);
    EXPECT_EQ(typeid(*f), typeid(*alone.GetField(i))) << i;
    EXPECT_EQ(typeid(*heap->GetField(i)), typeid(*f)) << i;
    EXPECT_STREQ(f->AsString(0).c_str(), alone.GetField(i)->AsString(0).c_str()) << i;
    const auto* at = reinterpret_cast<const char*>(f);
    EXPECT_TRUE(at > self && at < self + bytes) << "field " << i << " outside the row's block";
  }
  EXPECT_TRUE(packed->IsModified());
}

// A large table is mostly its rows: the row's own part, before its fields,
// stays within one cache line, and the fields of a short row follow it.
TEST(PackedRow, RowPartFitsOneCacheLine) {
  EXPECT_LE(sizeof(clsRowData), 56u);
  TestRowOwner owner("a,b,c", "LTF");
  // Scalars only: the values lie bare behind the row, a text as the place
  // and length of its bytes.
  EXPECT_EQ(clsRowData::PackedBytes(owner.GetTableInfo()),
            sizeof(clsRowData) + sizeof(int) + sizeof(char*) + sizeof(int32_t) + sizeof(double));
  TestRowOwner arrays("a,b", "Lt");
  EXPECT_EQ(clsRowData::PackedBytes(arrays.GetTableInfo()),
            sizeof(clsRowData) + sizeof(clsTField<int>) + sizeof(clsFieldCollection<clsString>));
}

// Fields replaced, removed, added and reordered after the row was made:
// block fields are destroyed in place, heap ones freed, and the list leaves
// the block when it outgrows it. The address checker sees a wrong free.
TEST(PackedRow, FieldsChangeShapeAsInARowMadeAlone) {
  TestRowOwner owner("a,b,c", "LTF");
  TestRowOwner wider("a,b,c,d,e", "TTTTT");
  ArenaHolder hold;
  std::unique_ptr<clsRowData> packed(clsRowData::NewPacked(&owner, hold.arena));
  clsRowData alone(&owner, /*createFields=*/true);
  for (clsRowData* row : {packed.get(), &alone}) {
    row->SetField(0, 7, 0);
    row->SetField(1, clsString("text"), 0);
    row->SetField(2, 2.5, 0);
    clsTField<clsString> replacement;
    replacement.Set(clsString("copied"), 0);
    row->CopyFieldFrom(1, &replacement);
    row->AddField('L', clsString());
    row->AddField('T', clsString());
    EXPECT_TRUE(row->ExchangeFields(0, 2));
    EXPECT_TRUE(row->MoveField(4, 0));
    EXPECT_TRUE(row->RemoveField(1));
    EXPECT_FALSE(row->RemoveField(9));
  }
  ASSERT_EQ(packed->GetColCount(), alone.GetColCount());
  for (int i = 0; i < alone.GetColCount(); ++i)
    EXPECT_STREQ(packed->AsString(i, 0).c_str(), alone.AsString(i, 0).c_str()) << i;

  // Made again from the same description the block serves again; from a
  // wider one the fields past the block go on the heap.
  for (const TestRowOwner* from : {&owner, &wider}) {
    packed->Clear();
    EXPECT_EQ(packed->GetColCount(), 0);
    EXPECT_EQ(packed->CreateFields(from->GetTableInfo()), from->GetColCount());
    packed->SetField(from->GetColCount() - 1, 9, 0);
    EXPECT_STREQ(packed->AsString(from->GetColCount() - 1, 0).c_str(), "9");
  }
}

// Type letters differ by case alone between plain and array fields: each
// text of types has its own layout, or one row's fields would be laid over
// the other's.
TEST(PackedRow, TypesThatDifferOnlyInLetterCaseGetLayoutsOfTheirOwn) {
  TestRowOwner arrays("a,b,c,d", "ltfs");
  TestRowOwner plain("a,b,c,d", "LTFS");
  for (TestRowOwner* order : {&arrays, &plain}) {
    // A fresh arena each time: the first text of types seen keeps its layout.
    ArenaHolder hold;
    TestRowOwner* other = order == &arrays ? &plain : &arrays;
    for (TestRowOwner* owner : {order, other}) {
      std::unique_ptr<clsRowData> packed(clsRowData::NewPacked(owner, hold.arena));
      clsRowData alone(owner, /*createFields=*/true);
      for (clsRowData* row : {packed.get(), &alone})
        for (int c = 0; c < 4; ++c) row->SetField(c, 5 + c, 0);
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(typeid(*packed->GetField(c)), typeid(*alone.GetField(c))) << c;
        EXPECT_STREQ(packed->AsString(c, 0).c_str(), alone.AsString(c, 0).c_str()) << c;
      }
    }
  }
}

// A table whose types change keeps rows of both descriptions in its arena:
// each row finds its own fields, before and after its list changes shape.
TEST(PackedRow, RowsOfTwoDescriptionsInOneArenaEachFindTheirFields) {
  TestRowOwner before("a,b,c", "LTF");
  TestRowOwner after("a,b,c,d", "TFLT");
  ArenaHolder hold;
  std::vector<std::unique_ptr<clsRowData>> rows;
  for (int i = 0; i < 4; ++i) {
    TestRowOwner& owner = i % 2 ? after : before;
    rows.emplace_back(clsRowData::NewPacked(&owner, hold.arena));
    for (int c = 0; c < owner.GetColCount(); ++c) rows.back()->SetField(c, 10 * i + c, 0);
  }
  EXPECT_TRUE(rows[2]->ExchangeFields(0, 2));
  ASSERT_NE(rows[3]->AddField('L', clsString()), nullptr);
  rows[3]->SetField(4, 34, 0);
  for (int i = 0; i < 4; ++i) {
    const int count = i == 3 ? 5 : i % 2 ? 4 : 3;
    ASSERT_EQ(rows[i]->GetColCount(), count) << i;
    for (int c = 0; c < count; ++c) {
      const int from = i == 2 && c != 1 ? 2 - c : c;
      EXPECT_EQ(rows[i]->AsInt(c, 0), 10 * i + from) << "row " << i << " column " << c;
    }
  }
}

}  // namespace
