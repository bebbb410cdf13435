#include "platform/vcl/huge_page_heap.h"

#include <gtest/gtest.h>

namespace vcl {
namespace {

// The settings a data program starts again with: the huge-page heap is
// added once, to what the person set, and only where the kernel gives huge
// pages on request; a start that already has it (the second one) is never
// started again.
TEST(HugePageHeap, AddedOnceToThePersonsSettingsWhereTheKernelGivesThemOnRequest) {
  const std::string onRequest = "always [madvise] never\n";
  const struct {
    const char* current;
    std::string kernel;
    std::string expected;
  } cases[] = {
      {nullptr, onRequest, "glibc.malloc.hugetlb=1"},
      {"", onRequest, "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.check=3", onRequest, "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=1", onRequest, ""},
      {"glibc.malloc.check=3:glibc.malloc.hugetlb=0", onRequest, ""},
      {nullptr, "[always] madvise never\n", ""},
      {nullptr, "always madvise [never]\n", ""},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.current ? c.current : "(none)") + " / " + c.kernel);
    const std::string tunables = HugePageHeapTunables(c.current, c.kernel);
    EXPECT_EQ(tunables, c.expected);
    // The start after it changes nothing more.
    if (!tunables.empty()) EXPECT_EQ(HugePageHeapTunables(tunables.c_str(), c.kernel), "");
  }
}

}  // namespace
}  // namespace vcl
