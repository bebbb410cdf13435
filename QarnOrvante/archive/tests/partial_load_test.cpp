// A look at the start of a file (clsLoadArchive::ReadUpTo): the rows of a
// table up to the bound, the change blocks that start before it, each whole;
// an archive read in part says so and is never saved over its file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

constexpr int kTableRows = 100, kBlockRows = 20, kBlocks = 3;

// A table of kTableRows rows of a KB each (n from 0), then kBlocks change
// blocks of kBlockRows rows each appended; the file's size after the tables
// and after each block.
struct Appended {
  TempDir dir;
  std::vector<long long> ends;

  Appended() {
    const clsString path = dir.LibPath("a.qrn");
    const clsString text(std::string(1000, 'x').c_str());
    {
      clsArchivio made;
      EXPECT_TRUE(made.New(path, clsString(), 77, /*backup=*/false));
      made.CreateTable(clsTableInfo(nullptr, "Frames", "n,s", "LT", "n", "n", clsString(), 0, nullptr, 2));
      clsRowSet* t = made.FindRowSet("Frames");
      for (int i = 0; i < kTableRows; ++i) {
        const int r = t->NewDataRow();
        t->SetIntField(0, i, r);
        t->SetTextField(1, text, r);
      }
      EXPECT_TRUE(made.Save(false, false));
    }
    ends.push_back(static_cast<long long>(dir.Read("a.qrn").size()));
    clsArchivio rec;
    clsArchivio::clsLoadArchive options;
    options.Key = 77;
    EXPECT_EQ(1, rec.LoadArchive(path, &options));
    clsRowSet* t = rec.FindRowSet("Frames");
    for (int b = 0; b < kBlocks; ++b) {
      for (int r = t->GetRowCount() - 1; r >= 0; --r)
        if (t->GetRow(r)) t->RemoveRow(r);
      for (int i = 0; i < kBlockRows; ++i) {
        const int r = t->NewDataRow();
        t->SetIntField(0, kTableRows + b * kBlockRows + i, r);
        t->SetTextField(1, text, r);
      }
      EXPECT_TRUE(rec.AppendRowChanges("Frames"));
      ends.push_back(static_cast<long long>(dir.Read("a.qrn").size()));
    }
  }
};

}  // namespace

TEST(PartialLoad, ReadsTheRowsAndTheWholeBlocksUpToItsBound) {
  Appended f;
  const int all = kTableRows + kBlocks * kBlockRows;
  struct Case {
    long long upTo;
    bool partial;
    int fewest, most;  // the rows read, which are the first ones
  } cases[] = {
      {0, false, all, all},
      // Within the table: the rows up to the bound and one more at most.
      {f.ends[0] / 4, true, kTableRows / 4 - 2, kTableRows / 4 + 2},
      // Just past the table: the first block, read whole.
      {f.ends[0] + 1, true, kTableRows + kBlockRows, kTableRows + kBlockRows},
      // A block that starts at the bound is after it.
      {f.ends[0], true, kTableRows, kTableRows},
      {f.ends[kBlocks - 1], true, all - kBlockRows, all - kBlockRows},
      // The last block starts before the bound: nothing is left unread.
      {f.ends[kBlocks - 1] + 1, false, all, all},
      {f.ends.back() * 2, false, all, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upTo);
    clsArchivio look;
    clsArchivio::clsLoadArchive options;
    options.Key = 77;
    options.ReadUpTo = c.upTo;
    ASSERT_EQ(1, look.LoadArchive(f.dir.LibPath("a.qrn"), &options));
    EXPECT_FALSE(look.IsCorrupted()) << S(look.GetLoadDamage().Reason());
    EXPECT_EQ(look.IsPartial(), c.partial);
    const clsRowSet* frames = look.FindRowSet("Frames");
    ASSERT_NE(frames, nullptr);
    std::vector<int> got;
    for (int i = 0; i < frames->GetRowCount(); ++i)
      if (frames->GetRow(i)) got.push_back(frames->GetIntField(0, i));
    EXPECT_GE(static_cast<int>(got.size()), c.fewest);
    EXPECT_LE(static_cast<int>(got.size()), c.most);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int>(i));
  }
}

TEST(PartialLoad, AnArchiveReadInPartIsNeverSaved) {
  Appended f;
  const std::string before = f.dir.Read("a.qrn");
  clsArchivio look;
  clsArchivio::clsLoadArchive options;
  options.Key = 77;
  options.ReadUpTo = f.ends[0] / 2;
  ASSERT_EQ(1, look.LoadArchive(f.dir.LibPath("a.qrn"), &options));
  ASSERT_TRUE(look.IsPartial());
  EXPECT_FALSE(look.Save(/*backup=*/false, /*changesOnly=*/false));
  EXPECT_EQ(S(look.GetSaveFailure()).find(kPartialArchive) != std::string::npos, true)
      << S(look.GetSaveFailure());
  EXPECT_FALSE(look.AppendRowChanges("Frames"));
  EXPECT_FALSE(look.SaveAs(f.dir.LibPath("other.qrn"), 0, 77, false, false, false, clsString()));
  EXPECT_EQ(f.dir.Read("a.qrn"), before);
  // A whole load of the same archive object is whole again.
  options.ReadUpTo = 0;
  ASSERT_EQ(1, look.LoadArchive(f.dir.LibPath("a.qrn"), &options));
  EXPECT_FALSE(look.IsPartial());
}
