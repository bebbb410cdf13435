// clsRowArena: the memory a table's rows live in, carved from a few chunks.
//
// A table hands out its rows' blocks from here instead of allocating each
// row on its own: making a million rows then costs a few allocations, the
// rows lie packed side by side, and a table's rows go back to the system as
// a few chunks. A block given back waits in a free list of its size for the
// next row of that size.
//
// Rows may outlive their table's hold on the arena (a result can still own
// a row after its table was cleared), so the arena lives while blocks are
// out: the owner lets go with Detach, and the last block given back then
// frees it.
//
// The texts of rows read from a file lie here too, beside their rows (the
// arena is their clsStringStore): a text's space is not reused before the
// arena goes, which bounds it by what was read. The rows' fields hold the
// texts, so they go before the arena does.
//
// A table reading many rows reserves for them; the chunks after the current
// one are then made ahead, a few at a time, each one's pages made by a short
// thread of its own, while the rows of the current one are written.
// The first write to a fresh page costs a fault, and on a virtual machine
// whose host takes back the memory its guest frees, far more (the host finds
// and clears a page of its own first): measured there, 450 MB of fresh pages
// took 0.5-1.0 s to make on one thread, 0.2 s on four, and 0.03 s when
// recently used. The chunks are carved from address space mapped once for the
// reservation: a mapping made while other threads make pages waits for them.
// Those threads touch nothing of the arena.
//
// Not thread-safe: the engine serialises access to a table and its rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "QarnBase/string.h"

namespace orvante {

class clsRowArena final : public qarnbase::clsStringStore {
 public:
  // Blocks are aligned for any field a row holds.
  static constexpr size_t kAlign = 8;

  clsRowArena() = default;
  clsRowArena(const clsRowArena&) = delete;
  clsRowArena& operator=(const clsRowArena&) = delete;

  // Sizes the next chunk for count blocks of bytes each and extra bytes more
  // (a table about to read that many rows and their texts): one chunk of
  // that size, or grown chunks from the next one on when it is large. The
  // count comes from a file, so nothing is made of it before a row is: the
  // chunks made ahead for a large reservation are never more than kMostAhead
  // nor more than the rows have used so far.
  void Reserve(size_t count, size_t bytes, size_t extra = 0);
  // made of the reserved rows are in: the bytes they took tell the chunks
  // still to make ahead better than the reservation's guess. The reader of
  // the rows says so now and then.
  void RowsIn(size_t made);
  // The reserved rows are in: chunks made ahead and not used go back (to the
  // next table or result), and none is made ahead from now on.
  void EndReservation();
  static constexpr size_t kMostAhead = 8;
  // A block of bytes (rounded up to kAlign); throws std::bad_alloc as new
  // does when no memory can be had.
  void* Allocate(size_t bytes);
  // A text's buffer (rounded up to kAlign), never given back on its own;
  // null for a text above kLargestText, which is better on the heap than in
  // a chunk of short rows. Throws std::bad_alloc as new does.
  char* TakeText(size_t bytes) override;
  static constexpr size_t kLargestText = 4096;
  // Takes back a block of Allocate(bytes); frees the arena when it was the
  // last one out after Detach.
  void Free(void* block, size_t bytes);
  // A block of bytes from arena, or from the heap when arena is null; and
  // its way back. Rows and references that may live either way use these.
  static void* BlockFrom(clsRowArena* arena, size_t bytes) {
    return arena ? arena->Allocate(bytes) : ::operator new(bytes);
  }
  static void ReturnBlock(clsRowArena* arena, void* block, size_t bytes) {
    if (arena)
      arena->Free(block, bytes);
    else
      ::operator delete(block);
  }
  // The owner lets go: the arena frees itself now when no block is out,
  // otherwise when the last one comes back. The owner must not use it after.
  void Detach();

  // The layout kept for the type letters of a row (offsets, see the row's
  // field list; bare: of its bare values), null when none is; KeepLayout
  // keeps one and returns where it lies, which stays while the arena does.
  const uint32_t* FindLayout(const qarnbase::clsString& types, bool bare) const;
  const uint32_t* KeepLayout(const qarnbase::clsString& types, bool bare,
                             std::unique_ptr<uint32_t[]> offsets);

  // Blocks out and chunks held (for tests and benchmarks).
  size_t LiveBlocks() const { return live_; }
  // Bytes of the chunks the arena holds, used or not: what it takes of the
  // memory until it goes.
  size_t HeldBytes() const { return held_; }
  size_t ChunkCount() const { return chunks_.size(); }
  size_t ChunksAhead() const { return aheadCount_; }
  // Bytes of the large chunks mapped from the system apart from the heap,
  // in arenas and waiting for the next (for benchmarks: the heap's own
  // figures do not see them).
  static size_t MappedBytes();

  // A test's say on each new chunk of memory (its bytes): false refuses it
  // as the system does when memory runs out, so that what a reader does then
  // can be seen. Null, the default: the system decides. Process-wide; set
  // it while no arena grows.
  using ChunkGate = bool (*)(size_t bytes);
  static void SetChunkGate(ChunkGate gate);

 private:
  ~clsRowArena();
  static size_t Rounded(size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }
  void NewChunk(size_t atLeast);
  // Makes the pages of the next stretch of the newest chunk in one call:
  // rows fill a chunk in order, and a fault for each fresh page costs more
  // than the rows written to it. Only a stretch ahead, so a reservation
  // larger than its rows costs no memory.
  void PopulateAhead();
  // The next bytes (rounded) of the newest chunk, a new chunk when they do
  // not fit.
  void* Carve(size_t bytes);
  // A grown chunk made ahead, null when none is; and making them up to what
  // the reservation still promises.
  void* TakeAhead();
  void MakeAhead();

  // A grown chunk made ahead: its pages made by a thread of its own, or
  // taken made from the chunk cache.
  struct Ahead {
    void* chunk = nullptr;
    std::thread maker;  // not joinable when the chunk came made or no thread could be had
  };
  static constexpr size_t kPopulateStep = size_t{2} << 20;

  // The free list of blocks of that size, made on the first Allocate of the
  // size so that Free never allocates.
  void** FreeHead(size_t bytes);

  // A block in a free list holds the next one.
  struct FreeList {
    size_t bytes;
    void* head;
  };

  // Rows point into the offsets: they stay where they are while layouts_
  // grows.
  struct Layout {
    qarnbase::clsString types;
    bool bare;
    std::unique_ptr<uint32_t[]> offsets;
  };
  std::vector<Layout> layouts_;  // a table's rows mostly share one

  std::vector<void*> chunks_;
  std::vector<size_t> chunkSizes_;
  std::vector<FreeList> free_;
  // In the order they are taken.
  std::array<Ahead, kMostAhead> ahead_;
  size_t aheadFirst_ = 0;
  size_t aheadCount_ = 0;
  size_t promised_ = 0;      // bytes the reservation's rows take, as far as known
  size_t reservedRows_ = 0;  // rows it was made for
  size_t carved_ = 0;        // bytes carved since
  size_t grownMade_ = 0;     // grown chunks taken since the reservation
  // The reservation's address space: chunks made ahead are carved from it in
  // order, and what is left goes back when the reservation ends.
  char* region_ = nullptr;
  size_t regionSize_ = 0;
  size_t regionUsed_ = 0;
  char* next_ = nullptr;  // the unused rest of the newest chunk
  char* end_ = nullptr;
  char* populated_ = nullptr;             // the newest chunk's pages are made up to here
  size_t chunkBytes_ = size_t{16} << 10;  // size of the next chunk
  size_t live_ = 0;
  size_t held_ = 0;
  bool detached_ = false;
};

}  // namespace orvante
