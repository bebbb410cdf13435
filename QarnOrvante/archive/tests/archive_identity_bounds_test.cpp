// The file a save may replace, at the edge of what tells two files apart: a
// copy in the file's place with its very size and time is still another
// file; a file that lost its name while its writer held it takes no append.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "platform/text/file_replace.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

void AddPerson(clsArchivio& archive, const char* name) {
  if (!archive.FindRowSet("People"))
    archive.CreateTable(clsTableInfo(nullptr, "People", "Name", "T", "", "", clsString(), 0, nullptr, 2));
  clsRowSet* t = archive.FindRowSet("People");
  t->SetTextField(0, clsString(name), t->NewDataRow());
  archive.SetModified();
}

}  // namespace

// Another program put a byte-for-byte copy in the file's place and gave it
// the old file's time: only the inode says it is not the file loaded, and
// the save must still refuse (the copy may be about to change).
TEST(ArchiveIdentityBounds, ACopyWithTheSameSizeAndTimeIsNotTheFileLoaded) {
  TempDir dir;
  const clsString path = dir.LibPath("a.qrn");
  clsArchivio mine;
  ASSERT_TRUE(mine.New(path, clsString(), 0, false));
  AddPerson(mine, "saved");
  ASSERT_TRUE(mine.Save(false, false));
  const std::string file = dir.Path("a.qrn");
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const std::string bytes = dir.Read("a.qrn");
  ASSERT_TRUE(qarntext::WriteFileAtomic(file, bytes.data(), bytes.size()));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  struct stat copy {};
  ASSERT_EQ(::stat(file.c_str(), &copy), 0);
  ASSERT_NE(copy.st_ino, before.st_ino);
  ASSERT_EQ(copy.st_size, before.st_size);

  AddPerson(mine, "mine");
  EXPECT_FALSE(mine.Save(false, false));
  EXPECT_NE(S(mine.GetSaveFailure()).find("changed by another program"), std::string::npos)
      << S(mine.GetSaveFailure());
  EXPECT_EQ(dir.Read("a.qrn"), bytes);
}

// A recording appends through the descriptor it holds: once the file lost
// its name, a block written there would reach no reader, so the append
// fails and says why.
TEST(ArchiveIdentityBounds, AnAppendThroughAHeldFileThatLostItsNameFails) {
  TempDir dir;
  const clsString path = dir.LibPath("rec.qrn");
  {
    clsArchivio made;
    ASSERT_TRUE(made.New(path, clsString(), 0, false));
    AddPerson(made, "first");
    ASSERT_TRUE(made.Save(false, false));
  }
  // As a recorder holds its working file: the lock is on the descriptor it
  // keeps, and the archive, loaded read-only, takes none of its own (one
  // taken on another descriptor would meet the holder's and be refused).
  clsArchivio rec;
  clsArchivio::clsLoadArchive options;
  options.ReadOnly = true;
  ASSERT_EQ(1, rec.LoadArchive(path, &options));
  const int held = ::open(dir.Path("rec.qrn").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  clsRowSet* t = rec.FindRowSet("People");
  t->SetTextField(0, clsString("appended"), t->NewDataRow());
  ASSERT_TRUE(rec.AppendRowChanges("People", held)) << S(rec.GetSaveFailure());
  t->SetTextField(0, clsString("lost"), t->NewDataRow());
  ASSERT_EQ(::unlink(dir.Path("rec.qrn").c_str()), 0);
  const off_t size = ::lseek(held, 0, SEEK_END);
  EXPECT_FALSE(rec.AppendRowChanges("People", held));
  EXPECT_NE(S(rec.GetSaveFailure()).find("removed or replaced"), std::string::npos)
      << S(rec.GetSaveFailure());
  EXPECT_EQ(::lseek(held, 0, SEEK_END), size);
  ::close(held);
}
