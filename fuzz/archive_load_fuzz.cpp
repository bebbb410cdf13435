// Loads arbitrary bytes as an archive file, with and without the recover
// option: a damaged archive must give a result code, never a crash, a hang
// or an allocation sized by a count in the file.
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
  for (bool recover : {false, true}) {
    orvante::clsArchivio::clsLoadArchive options;
    options.Recover = recover;
    options.CreateSystemTables = true;
    const int result = archive.LoadArchive(qarnfuzz::InputPath(), &options);
    if (result != 0 && result != 1 && result != 7) std::abort();
    // A load flagged corrupted names its damage; beside those, only a file
    // that is no archive at all is named why.
    if (archive.IsCorrupted() != archive.GetLoadDamage().Found() && !(result == 7 && !archive.IsCorrupted()))
      std::abort();
  }
  return 0;
}
