#include "platform/vcl/huge_page_heap.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vcl {

namespace {

constexpr const char* kTunable = "glibc.malloc.hugetlb";

}  // namespace

std::string HugePageHeapTunables(const char* current, const std::string& kernelMode) {
  // Only where huge pages come on request does the allocator's asking
  // change anything ("[always]" gives them unasked, "[never]" not at all).
  if (kernelMode.find("[madvise]") == std::string::npos) return "";
  const std::string now = current ? current : "";
  // Chosen already, by the person or by the start before this one: kept
  // as it is, and the program is never started again twice.
  if (now.find(kTunable) != std::string::npos) return "";
  return now + (now.empty() ? "" : ":") + kTunable + "=1";
}

void RunWithHugePageHeap(char** argv) {
  std::ifstream modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
  const std::string mode((std::istreambuf_iterator<char>(modeFile)), {});
  const char* current = std::getenv("GLIBC_TUNABLES");
  const bool had = current != nullptr;
  const std::string before = had ? current : "";
  const std::string tunables = HugePageHeapTunables(current, mode);
  if (tunables.empty() || ::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  // By the program's own path, not /proc/self/exe: the process takes its
  // name from it, and a program holding a file is named by that name.
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    self[length] = '\0';
    ::execv(self, argv);
  }
  // Not started again: the program runs on as it is, with what it had.
  if (had)
    ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
  else
    ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace vcl
