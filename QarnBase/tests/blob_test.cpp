// Tests of clsOrvoBlob: bytes, descriptors and the fetched flag.
#include "QarnBase/blob.h"

#include <gtest/gtest.h>

#include <cstring>

using qarnbase::clsOrvoBlob;
using qarnbase::clsString;

namespace {

// Takes the length from the caller, so zero bytes inside the array count as data and the array
// needs no terminator.
clsString Bytes(const char* bytes, int n) {
  clsString s;
  s.SetBytes(bytes, n);
  return s;
}

}  // namespace

TEST(OrvoBlob, DefaultsAndConstructionFromBytes) {
  clsOrvoBlob empty;
  EXPECT_EQ(empty.identifier, -1);
  EXPECT_EQ(empty.type, 0);
  EXPECT_EQ(empty.flag, 1);
  EXPECT_EQ(empty.GetData().Length(), 0);
  EXPECT_EQ(empty.fileName.Length(), 0);

  clsOrvoBlob blob(clsString("abc"));
  EXPECT_EQ(blob.identifier, -1);
  EXPECT_STREQ(blob.GetData().c_str(), "abc");
}

TEST(OrvoBlob, ZeroBytesSurviveWhole) {
  // Six bytes with no terminator: a copy that stopped at the first zero would come back with
  // length 1.
  const char raw[] = {'a', 0, 'b', 0, 0, 'c'};
  clsOrvoBlob blob(Bytes(raw, sizeof raw));
  clsString out = blob.GetData();
  // Must hold before the memcmp below, which reads all six bytes of the result; a shorter one
  // would be read past its end.
  ASSERT_EQ(out.Length(), static_cast<int>(sizeof raw));
  EXPECT_EQ(std::memcmp(out.Data(), raw, sizeof raw), 0);
}

TEST(OrvoBlob, SetDataWithoutResetKeepsTheFetchedDescriptor) {
  clsOrvoBlob blob(clsString("old"));
  // Each value differs from its default (-1, 0 and 1), so a reset by the SetData call below would
  // show in the checks.
  blob.identifier = 42;
  blob.type = 7;
  blob.flag = 0;
  blob.fileName = "a.blb";

  blob.SetData(clsString("new"), /*reset=*/false);
  EXPECT_EQ(blob.identifier, 42);
  EXPECT_EQ(blob.type, 7);
  EXPECT_EQ(blob.flag, 0);
  EXPECT_STREQ(blob.fileName.c_str(), "a.blb");
  EXPECT_STREQ(blob.GetData().c_str(), "new");

  // A reset returns the numbers to their defaults but keeps the file name.
  blob.SetData(clsString("x"), /*reset=*/true);
  EXPECT_EQ(blob.identifier, -1);
  EXPECT_EQ(blob.type, 0);
  EXPECT_EQ(blob.flag, 1);
  EXPECT_STREQ(blob.fileName.c_str(), "a.blb");
  EXPECT_STREQ(blob.GetData().c_str(), "x");
}
