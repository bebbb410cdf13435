// The sweep of stale temporaries at the edge of the names it takes: a name
// made of the mark and the random part alone was made by no replacement
// (every target has a name), so it stays; one character of a name before
// it makes it a replacement's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/file_replace.h"
#include "platform/text/tests/fixture.h"

TEST(StaleTemporaryBounds, OnlyANamedTargetsTemporaryIsSwept) {
  qarntext::test::TempDir dir("stale_bounds");
  const std::string mark = qarntext::TemporaryPrefix(std::string());
  dir.Write(mark + "abcdef", "no target's");
  dir.Write("x", "x");
  dir.Write("x" + mark + "abcdef", "left by a killed save of x");
  ASSERT_TRUE(qarntext::WriteFileAtomic(dir.Path("y"), "y", 1));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Dir()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{mark + "abcdef", "x", "y"}));
}
