// The one scratch file a file-reading fuzzer rewrites with every input.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QarnBase/string.h"

namespace qarnfuzz {

// A private file, memory-backed when the system has /dev/shm, removed at exit.
inline const qarnbase::clsString& InputPath() {
  static const qarnbase::clsString path = [] {
    char name[] = "/dev/shm/qarn_fuzz_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
      std::memcpy(name, "/tmp/qarn_fuzz_XXXXXX", sizeof "/tmp/qarn_fuzz_XXXXXX");
      fd = mkstemp(name);
    }
    if (fd < 0) std::abort();
    close(fd);
    static char removeAtExit[sizeof name];
    std::memcpy(removeAtExit, name, sizeof name);
    std::atexit([] { std::remove(removeAtExit); });
    return qarnbase::clsString(name);
  }();
  return path;
}

}  // namespace qarnfuzz
