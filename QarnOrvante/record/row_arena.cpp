// clsRowArena: chunk growth, free lists by block size, and the arena's end.
#include "QarnOrvante/record/row_arena.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "QarnBase/address_checker.h"

#if defined(QARN_ADDRESS_CHECKER)
#include <sanitizer/asan_interface.h>
// Unused arena memory stays poisoned, so the address checker still catches a
// row used after it was deleted or a write past a row's block.
#define QARN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QARN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#include <sanitizer/lsan_interface.h>
#define QARN_LEAK_ROOT(p, n) __lsan_register_root_region(p, n)
#define QARN_LEAK_UNROOT(p, n) __lsan_unregister_root_region(p, n)
#else
#define QARN_POISON(p, n) (static_cast<void>(p), static_cast<void>(n))
#define QARN_UNPOISON(p, n) (static_cast<void>(p), static_cast<void>(n))
#define QARN_LEAK_ROOT(p, n) (static_cast<void>(p), static_cast<void>(n))
#define QARN_LEAK_UNROOT(p, n) (static_cast<void>(p), static_cast<void>(n))
#endif

namespace orvante {

namespace {

// Chunks start small (a table of a few rows costs little: 16 KB) and double
// up to a bound, so the unused tail of the newest chunk stays small beside the
// rows it serves. A table about to read many rows starts at the bound.
constexpr size_t kGrownChunk = size_t{4} << 20;
// Grown chunks are laid on huge pages where the system allows: the first
// touch of a table's fresh rows is most of the time a large load takes, and
// a huge page costs one fault where small pages cost 512. They are mapped
// from the system on their own, which can align them without spending
// address space (the heap's aligned blocks keep the alignment's slack as
// part of their mapping). Smaller chunks come from the heap: aligning them
// would waste a good part.
constexpr size_t kHugePage = size_t{2} << 20;

std::atomic<size_t> mappedBytes{0};

size_t PageSize() {
  static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

size_t PageRounded(size_t size) { return (size + PageSize() - 1) & ~(PageSize() - 1); }

// Memory aligned to a huge page (size a multiple of pages): a mapping one
// huge page longer, its ends cut off. Without writable, address space only:
// no access, and no commit charge until a part of it is made writable
// (MakeWritable).
char* MapAligned(size_t size, bool writable = true) {
  const size_t span = size + kHugePage;
  void* raw = writable ? ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                       : ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  if (start + span > aligned + size)
    ::munmap(reinterpret_cast<void*>(aligned + size), start + span - aligned - size);
  if (writable)
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only: may be refused
  return reinterpret_cast<char*>(aligned);
}

// A part of a reservation's address space becomes memory; false when the
// system will not commit it (a strict commit limit).
bool MakeWritable(char* at, size_t size) {
  if (::mprotect(at, size, PROT_READ | PROT_WRITE) != 0) return false;
  ::madvise(at, size, MADV_HUGEPAGE);  // advice only: may be refused
  return true;
}

// A grown chunk becomes the arena's.
void Adopt(void* chunk, size_t size) {
  // Rows in the chunk may hold the only pointers to heap blocks (a long text,
  // a field added later): the leak checker must see them.
  QARN_LEAK_ROOT(chunk, size);
  mappedBytes += size;
}

// A grown chunk (size >= kGrownChunk) of its own.
void* MapChunk(size_t size) {
  size = PageRounded(size);
  char* chunk = MapAligned(size);
  if (chunk) Adopt(chunk, size);
  return chunk;
}

void UnmapChunk(void* chunk, size_t size) {
  size = PageRounded(size);
  QARN_LEAK_UNROOT(chunk, size);
  ::munmap(chunk, size);
  mappedBytes -= size;
}

void* NewChunkMemory(size_t size) { return size < kGrownChunk ? std::malloc(size) : MapChunk(size); }

// Chunks of the grown size that an arena gives back wait here, a bounded
// number of them, for the next arena: a result or a table made after another
// went then takes memory already touched, where fresh pages would cost a
// fault each (on a large result, most of the time it takes). Shared by the
// arenas of every thread, so it has its own lock. Under the address checker
// nothing waits: memory given back must stay poisoned.
class clsChunkCache {
 public:
  // 256 MB: a table or result of a million rows of a few columns (about 200
  // bytes a row with a short text), so that reloading such a table reuses
  // its pages: with less, each reload faulted in fresh pages for the rows
  // past the bound, a third of the time of the load.
  static constexpr size_t kMostChunks = 64;

  void* Take() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (chunks_.empty()) return nullptr;
    void* chunk = chunks_.back();
    chunks_.pop_back();
    return chunk;
  }
  // False when the cache is full: the caller frees the chunk.
  bool Keep(void* chunk) {
    if (qarnbase::kAddressChecker) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    if (chunks_.size() >= kMostChunks) return false;
    chunks_.push_back(chunk);
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<void*> chunks_;
};

// Never destroyed: an arena may go after static destruction has begun.
clsChunkCache& ChunkCache() {
  static auto* cache = new clsChunkCache;
  return *cache;
}

void FreeChunk(void* chunk, size_t size) {
  QARN_UNPOISON(chunk, size);
  if (size < kGrownChunk)
    std::free(chunk);
  else if (size != kGrownChunk || !ChunkCache().Keep(chunk))
    UnmapChunk(chunk, size);
}

// Makes the pages of a grown chunk on a thread of its own (advice: a system
// without it leaves them to the rows' writes, as it does when no thread can
// be had: the thread only saves time).
std::thread StartMaking(void* chunk) {
  try {
    return std::thread([chunk] { ::madvise(chunk, kGrownChunk, MADV_POPULATE_WRITE); });
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

clsRowArena::~clsRowArena() {
  EndReservation();
  for (size_t i = 0; i < chunks_.size(); ++i) FreeChunk(chunks_[i], chunkSizes_[i]);
}

void clsRowArena::Reserve(size_t count, size_t bytes, size_t extra) {
  bytes = Rounded(bytes);
  if (bytes == 0 || count == 0) return;
  // The count comes from a file: the product is bounded before it is made.
  const size_t want =
      (count > kGrownChunk / bytes ? kGrownChunk : count * bytes) + std::min(extra, kGrownChunk);
  if (static_cast<size_t>(end_ - next_) >= want) return;
  if (want >= kGrownChunk) {
    // Many rows come in grown chunks, which go back to the chunk cache for
    // the next table or result; a count that overstates costs nothing, and
    // the chunks made ahead follow the rows that came (MakeAhead).
    chunkBytes_ = kGrownChunk;
    EndReservation();
    constexpr size_t kMost = std::numeric_limits<size_t>::max() - kGrownChunk;
    const size_t rows = count > kMost / bytes ? kMost : count * bytes;
    promised_ = rows > kMost - extra ? kMost : rows + extra;
    reservedRows_ = count;
    carved_ = 0;
    grownMade_ = 0;
    // Address space for the promise, mapped at once: a mapping made while
    // other threads make pages waits for them. Only address space, which
    // costs no commit charge: a count from a file may promise far more than
    // comes, and each chunk becomes memory when it is made ahead. None when
    // the system will not have it (a count beyond the address space, a
    // limit on it): the rows then map their chunks as they go.
    regionSize_ = (promised_ + kGrownChunk - 1) & ~(kGrownChunk - 1);
    region_ = MapAligned(regionSize_, /*writable=*/false);
    if (!region_) regionSize_ = 0;
    return;
  }
  chunkBytes_ = std::max(chunkBytes_, want);
  // The rest of the current chunk is left: the reserved rows come from one.
  next_ = end_ = nullptr;
}

namespace {
std::atomic<clsRowArena::ChunkGate> chunkGate{nullptr};
}  // namespace

void clsRowArena::SetChunkGate(ChunkGate gate) { chunkGate.store(gate); }

void clsRowArena::NewChunk(size_t atLeast) {
  size_t size = std::max(chunkBytes_, atLeast);
  if (const ChunkGate gate = chunkGate.load(std::memory_order_relaxed); gate && !gate(size))
    throw std::bad_alloc();
  if (size >= kGrownChunk) size = (size + kHugePage - 1) & ~(kHugePage - 1);
  chunks_.reserve(chunks_.size() + 1);
  chunkSizes_.reserve(chunks_.size() + 1);
  // A chunk made ahead or used before has its pages: asking for them again
  // would wait behind the makers' mappings.
  void* chunk = size == kGrownChunk ? TakeAhead() : nullptr;
  if (!chunk && size == kGrownChunk) chunk = ChunkCache().Take();
  const bool made = chunk != nullptr;
  if (!chunk) chunk = NewChunkMemory(size);
  // A reservation is a guess from a file: when it cannot be had, the row
  // still can.
  if (!chunk && size > atLeast) chunk = NewChunkMemory(size = atLeast);
  if (!chunk) throw std::bad_alloc();
  QARN_POISON(chunk, size);
  chunks_.push_back(chunk);
  chunkSizes_.push_back(size);
  held_ += size;
  next_ = static_cast<char*>(chunk);
  end_ = next_ + size;
  populated_ = made ? end_ : next_;
  chunkBytes_ = std::min(chunkBytes_ * 2, kGrownChunk);
  if (size == kGrownChunk && promised_ > 0) {
    ++grownMade_;
    MakeAhead();
  }
}

void* clsRowArena::TakeAhead() {
  if (aheadCount_ == 0) return nullptr;
  Ahead& first = ahead_[aheadFirst_];
  // Its pages are (being) made: waiting here costs what the rows' own
  // faults would.
  if (first.maker.joinable()) first.maker.join();
  aheadFirst_ = (aheadFirst_ + 1) % kMostAhead;
  --aheadCount_;
  return std::exchange(first.chunk, nullptr);
}

void clsRowArena::MakeAhead() {
  // A count that overstates (a damaged file) makes no more ahead than the
  // rows have used.
  const size_t coming = promised_ > carved_ ? promised_ - carved_ : 0;
  const auto room = static_cast<size_t>(end_ - next_);
  const size_t needed = coming > room ? (coming - room + kGrownChunk - 1) / kGrownChunk : 0;
  const size_t want = std::min({kMostAhead, grownMade_, needed});
  while (aheadCount_ < want) {
    Ahead& next = ahead_[(aheadFirst_ + aheadCount_) % kMostAhead];
    next.chunk = ChunkCache().Take();  // a cached chunk's pages are made
    if (!next.chunk) {
      if (regionSize_ - regionUsed_ < kGrownChunk || !MakeWritable(region_ + regionUsed_, kGrownChunk))
        return;  // the rows map their chunks as they go
      next.chunk = region_ + regionUsed_;
      regionUsed_ += kGrownChunk;
      Adopt(next.chunk, kGrownChunk);
      next.maker = StartMaking(next.chunk);
    }
    ++aheadCount_;
  }
}

void clsRowArena::RowsIn(size_t made) {
  if (made == 0 || made >= reservedRows_) return;
  // What the rows in took tells what the rest will: the reservation's own
  // guess counts every byte of the file as a text's.
  const size_t perRow = (carved_ + made - 1) / made;
  const size_t left = reservedRows_ - made;
  promised_ = carved_ + (left > std::numeric_limits<size_t>::max() / 2 / perRow ? 0 : left * perRow);
}

void clsRowArena::EndReservation() {
  promised_ = 0;
  reservedRows_ = 0;
  while (void* chunk = TakeAhead()) FreeChunk(chunk, kGrownChunk);
  if (region_ && regionSize_ > regionUsed_) ::munmap(region_ + regionUsed_, regionSize_ - regionUsed_);
  region_ = nullptr;
  regionSize_ = regionUsed_ = 0;
}

void** clsRowArena::FreeHead(size_t bytes) {
  for (FreeList& list : free_)
    if (list.bytes == bytes) return &list.head;
  return nullptr;
}

void clsRowArena::PopulateAhead() {
  // Advice only: a system without it faults the pages in one by one.
  const uintptr_t from = PageRounded(reinterpret_cast<uintptr_t>(populated_));
  const uintptr_t to = std::min(from + kPopulateStep, reinterpret_cast<uintptr_t>(end_) & ~(PageSize() - 1));
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  populated_ = std::max(next_, reinterpret_cast<char*>(std::max(to, from)));
}

void* clsRowArena::Allocate(size_t bytes) {
  bytes = Rounded(std::max(bytes, sizeof(void*)));
  void** head = FreeHead(bytes);
  if (!head) {
    free_.push_back(FreeList{bytes, nullptr});
    head = &free_.back().head;
  }
  if (void* block = *head) {
    QARN_UNPOISON(block, bytes);
    *head = *static_cast<void**>(block);
    ++live_;
    return block;
  }
  void* block = Carve(bytes);
  ++live_;
  return block;
}

void* clsRowArena::Carve(size_t bytes) {
  if (static_cast<size_t>(end_ - next_) < bytes) NewChunk(bytes);
  void* block = next_;
  next_ += bytes;
  carved_ += bytes;
  if (next_ > populated_) PopulateAhead();
  QARN_UNPOISON(block, bytes);
  return block;
}

char* clsRowArena::TakeText(size_t bytes) {
  return bytes > kLargestText ? nullptr : static_cast<char*>(Carve(Rounded(bytes)));
}

void clsRowArena::Free(void* block, size_t bytes) {
  if (!block) return;
  bytes = Rounded(std::max(bytes, sizeof(void*)));
  --live_;
  if (detached_ && live_ == 0) {
    delete this;
    return;
  }
  void** head = FreeHead(bytes);  // made when the block was
  *static_cast<void**>(block) = *head;
  *head = block;
  QARN_POISON(block, bytes);
}

const uint32_t* clsRowArena::FindLayout(const qarnbase::clsString& types, bool bare) const {
  // Asked for every row made: a plain comparison of the bytes.
  const auto n = static_cast<size_t>(types.Length());
  for (const Layout& layout : layouts_)
    if (layout.bare == bare && static_cast<size_t>(layout.types.Length()) == n &&
        std::memcmp(layout.types.c_str(), types.c_str(), n) == 0)
      return layout.offsets.get();
  return nullptr;
}

const uint32_t* clsRowArena::KeepLayout(const qarnbase::clsString& types, bool bare,
                                        std::unique_ptr<uint32_t[]> offsets) {
  layouts_.push_back(Layout{types, bare, std::move(offsets)});
  return layouts_.back().offsets.get();
}

size_t clsRowArena::MappedBytes() { return mappedBytes.load(); }

void clsRowArena::Detach() {
  detached_ = true;
  if (live_ == 0) delete this;
}

}  // namespace orvante
