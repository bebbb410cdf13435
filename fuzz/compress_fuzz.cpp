// Feeds arbitrary bytes to the block readers: a damaged or hostile block must
// fail cleanly, never read outside itself or allocate what it claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "QarnBase/compress.h"

using qarnbase::clsCompress;
using qarnbase::clsCompressLZ;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int n = static_cast<int>(size);

  // Exact-size copy so that reading past the block is caught.
  void* block = std::malloc(size ? size : 1);
  if (size) std::memcpy(block, data, size);

  clsCompressLZ lz(9);
  lz.SetMaxOutput(64u << 20);
  if (lz.Decompress({block, n})) {
    if (lz.OutputSize() < 0) std::abort();
    // Whatever restores must pack and restore to the same bytes.
    const int restoredSize = lz.OutputSize();
    void* restored = std::malloc(restoredSize ? restoredSize : 1);
    if (restoredSize) std::memcpy(restored, lz.Output(), restoredSize);
    clsCompressLZ again(1);
    if (!again.Compress({restored, restoredSize})) std::abort();
    clsCompressLZ back(9);
    if (!back.Decompress({again.Output(), again.OutputSize()})) std::abort();
    if (back.OutputSize() != restoredSize ||
        (restoredSize && std::memcmp(back.Output(), restored, restoredSize) != 0))
      std::abort();
    std::free(restored);
  }

  clsCompress stored;
  if (stored.Decompress({block, n}) && stored.OutputSize() > n) std::abort();

  std::free(block);
  return 0;
}
