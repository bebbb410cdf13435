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

using qarnbase::clsString;

namespace {

const clsString& FuzzPath() {
  static const clsString path = [] {
    // Memory-backed when the system has /dev/shm: the file is rewritten for
    // every input.
    char name[] = "/dev/shm/qarn_archive_fuzz_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
      std::memcpy(name, "/tmp/qarn_archive_fuzz_XXXXXX", sizeof "/tmp/qarn_archive_fuzz_XXXXXX");
      fd = mkstemp(name);
    }
    if (fd < 0) std::abort();
    close(fd);
    static char removeAtExit[sizeof name];
    std::memcpy(removeAtExit, name, sizeof name);
    std::atexit([] { std::remove(removeAtExit); });
    return clsString(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(FuzzPath().c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  static orvante::clsArchivio archive;
  for (bool recover : {false, true}) {
    orvante::clsArchivio::clsLoadArchive options;
    options.Recover = recover;
    options.CreateSystemTables = true;
    const int result = archive.LoadArchive(FuzzPath(), &options);
    if (result != 0 && result != 1 && result != 7) std::abort();
  }
  return 0;
}
