#include "platform/vcl/huge_page_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vcl {

void UseHugePageHeap() {
  // Only the kernel's "madvise" mode waits to be asked: "always" gives huge
  // pages to every heap, "never" to none.
  std::string mode;
  std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
  if (mode.find("[madvise]") == std::string::npos) return;
  constexpr int kStep = 1 << 30;
  // The heap grows by a gigabyte of address space at once (pages are taken
  // only as they are touched), never gives its top back, which would cut
  // the range asked for, and takes blocks up to 32 MiB, the most it may,
  // rather than mapping each apart.
  mallopt(M_TOP_PAD, kStep);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  char* const from = static_cast<char*>(sbrk(0));
  // A block larger than what the heap has left at its top makes it grow
  // now, by the block and the gigabyte.
  // (Volatile: a block freed unused is otherwise left out by the compiler.)
  void* volatile block = std::malloc(4 << 20);
  std::free(block);
  char* const to = static_cast<char*>(sbrk(0));
  constexpr uintptr_t kHuge = 2 << 20;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + kHuge - 1) & ~(kHuge - 1);
  if (from == reinterpret_cast<char*>(-1) || reinterpret_cast<uintptr_t>(to) <= start + kHuge) {
    // The heap could not grow so far (a limit on the data segment): it
    // grows as it would have, a little at a time.
    mallopt(M_TOP_PAD, 128 << 10);
    return;
  }
  madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(to) - start, MADV_HUGEPAGE);
}

}  // namespace vcl
