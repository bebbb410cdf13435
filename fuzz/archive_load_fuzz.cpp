// Loads arbitrary bytes as an archive file, whole, with the recover option
// and only up to a byte: a damaged archive must give a result code, never a
// crash, a hang or an allocation sized by a count in the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QarnOrvante/archive/archive.h"
#include "fuzz/fuzz_input_file.h"

using qarnbase::clsString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(qarnfuzz::InputPath().c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  static orvante::clsArchivio archive;
  // Whole, recovering, and a look at the start (up to a byte the input's
  // size picks).
  for (int way = 0; way < 3; ++way) {
    orvante::clsArchivio::clsLoadArchive options;
    options.Recover = way == 1;
    options.ReadUpTo = way == 2 ? static_cast<long long>(size / 2) + 1 : 0;
    options.CreateSystemTables = true;
    const int result = archive.LoadArchive(qarnfuzz::InputPath(), &options);
    if (result != 0 && result != 1 && result != 7) std::abort();
    // A load flagged corrupted names its damage; beside those, only a file
    // that is no archive at all is named why.
    if (archive.IsCorrupted() != archive.GetLoadDamage().Found() && !(result == 7 && !archive.IsCorrupted()))
      std::abort();
    // Only a look leaves a file read in part.
    if (archive.IsPartial() && way != 2) std::abort();
  }
  return 0;
}
