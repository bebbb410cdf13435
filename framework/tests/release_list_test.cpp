// Reading the release list: the section's entry, the stored file name of a
// setup program and the digest check.
#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "framework/release_list.h"

namespace {

using qarnbase::clsString;
using qarnbase::clsStrings;
using qarnbase::test::S;

// A section must match its whole line, letter case aside: "[Kestro]x" is passed over, and
// "[KESTRO]" wins over the later "[Kestro]". The next line is split at tabs, and its third field
// is not part of the digest.
TEST(ReleaseList, EntryFollowsTheFirstMatchingSection) {
  clsStrings lines;
  lines.SetText(
      "[Kestro]x\r\n[KESTRO]\r\nhttp://h/a.exe\tABC\tmore\r\n[Kestro]\r\nhttp://h/b.exe\tDEF\r\n[Last]");
  tagReleaseEntry entry;
  ASSERT_TRUE(FindReleaseEntry(lines, "[kestro]", entry));
  EXPECT_EQ(S(entry.address), "http://h/a.exe");
  EXPECT_EQ(S(entry.digest), "ABC");
  // The same entry still holds the previous address, so the empty result also shows that the call
  // resets it. Success alone does not promise an address.
  ASSERT_TRUE(FindReleaseEntry(lines, "[Last]", entry));  // nothing after it
  EXPECT_EQ(S(entry.address), "");
  EXPECT_FALSE(FindReleaseEntry(lines, "[Other]", entry));
}

TEST(ReleaseList, SetupNameNeverLeavesItsFolder) {
  const char* cases[][2] = {
      {"http://h/download/setup.kestro.exe", "setup.kestro.exe"},
      {"http://h/a\\b\\s.exe", "s.exe"},
      {"http://h/x?v=2", "x?v=2"},
      {"http://h/dir/..", ""},
      {"http://h/dir/.", ""},
      {"http://h/", ""},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(S(SetupFileName(c[0])), c[1]) << c[0];
}

TEST(ReleaseList, DigestIsThirtyTwoHexDigitsInEitherCase) {
  clsString data("MZ setup");
  clsString digest = data.MD5();
  EXPECT_TRUE(DigestMatches(data, digest));
  EXPECT_TRUE(DigestMatches(data, data.MD5(/*lowerCase=*/true)));
  EXPECT_FALSE(DigestMatches("MZ setuq", digest));
  // A correct beginning is not enough: 31 matching digits are refused.
  EXPECT_FALSE(DigestMatches(data, digest.Left(31)));
  EXPECT_FALSE(DigestMatches(data, ""));
}

}  // namespace
