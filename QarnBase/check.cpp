// The one place a failed invariant check ends the process.
#include "QarnBase/check.h"

#include <cstdio>
#include <cstdlib>

namespace qarnbase {

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "check failed: %s at %s:%d\n", condition, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace qarnbase
