#include "QarnOrvante/archive/archive.h"

#include <gtest/gtest.h>

#include <cstring>

using orvante::clsArchivio;

namespace {

TEST(Archive, ObjectCounter) {
  clsArchivio archive;
  EXPECT_EQ(1u, archive.GetNextIdCounter());
  EXPECT_EQ(2u, archive.NextId());
  EXPECT_EQ(3u, archive.NextId());
  for (int i = 0; i < 4; ++i) archive.NextId();  // counter 7
  EXPECT_FALSE(archive.RaiseNextId(5));
  EXPECT_FALSE(archive.RaiseNextId(7));
  EXPECT_EQ(7u, archive.GetNextIdCounter());
  EXPECT_TRUE(archive.RaiseNextId(9));
  EXPECT_EQ(10u, archive.NextId());
  // Ids compare unsigned: one read as 0x80000000 is above every small id.
  EXPECT_TRUE(archive.RaiseNextId(0x80000000u));
  EXPECT_FALSE(archive.RaiseNextId(10));
  EXPECT_EQ(0x80000001u, archive.NextId());
}

TEST(Archive, IdentifierAndBookkeeping) {
  clsArchivio archive;
  EXPECT_EQ(0u, archive.GetArchiveId() & 0x80008000u);
  EXPECT_EQ(8, archive.GetArchiveIdText().Length());
  archive.SetArchiveId(0xABCu);
  EXPECT_STREQ("00000ABC", archive.GetArchiveIdText().c_str());
  EXPECT_EQ(37, archive.GetOrvanteRelease());
  qarnbase::clsString build;
  archive.SetUserRelease(4);
  EXPECT_EQ(4, archive.GetUserRelease(build));
  EXPECT_EQ(20, build.Length());  // "Mmm dd yyyy hh:mm:ss"
  archive.AddDeletedObject(12);
  EXPECT_EQ(1, archive.GetDeletedObjects().Count());
  archive.CleanDeletedObjectsList();
  EXPECT_EQ(0, archive.GetDeletedObjects().Count());
  EXPECT_FALSE(archive.GetModified());
  EXPECT_STREQ("\n", archive.GetArraySeparator().c_str());
}

}  // namespace
