// The copies a save keeps, at the edge of "nothing changed": an archive
// loaded again and saved as it was holds the same archive as its file,
// though the release each load counts up is written one higher; it keeps no
// copy. One row more is a change, and keeps one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::TempDir;

TEST(BackupCopyBounds, AReloadedArchiveSavedUnchangedKeepsNoCopy) {
  TempDir dir;
  const clsString path = dir.LibPath("x.qrn");
  {
    clsArchivio made;
    ASSERT_TRUE(made.New(path, clsString(), 0, false));
    made.CreateTable(clsTableInfo(nullptr, "Frames", "n", "L", "n", "n", clsString(), 0, nullptr, 2));
    clsRowSet* t = made.FindRowSet("Frames");
    t->SetIntField(0, 1, t->NewDataRow());
    ASSERT_TRUE(made.Save(/*backup=*/false, false));
  }
  // Each run loads the file afresh, as a server started again does.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    clsArchivio archive;
    clsArchivio::clsLoadArchive options;
    ASSERT_EQ(1, archive.LoadArchive(path, &options));
    ASSERT_TRUE(archive.Save(/*backup=*/true, false));
    EXPECT_EQ(BackupCopies(path), std::vector<std::string>{});
  }
  clsArchivio changed;
  clsArchivio::clsLoadArchive options;
  ASSERT_EQ(1, changed.LoadArchive(path, &options));
  clsRowSet* t = changed.FindRowSet("Frames");
  t->SetIntField(0, 2, t->NewDataRow());
  changed.SetModified();
  ASSERT_TRUE(changed.Save(/*backup=*/true, false));
  EXPECT_EQ(BackupCopies(path).size(), 1u);
}
