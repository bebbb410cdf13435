// The player's index of a lesson's rows: each row as the frame query shows
// it, in its order (time, then idFrame), the last record of an id replacing
// the one before whatever order the ids come in, and captions and short
// texts kept beside the rows that have them.
#include "app/lesson_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

namespace {

using orvante::clsRowSet;
using qarnbase::clsString;
using qarnbase::test::S;

struct Row {
  int idFrame, timer;
  const char* type;
  int mouseX;
  const char* text;
};

class LessonIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    archive.CreateTable(
        orvante::clsTableInfo(nullptr, "Frames", "idFrame,Timer,Type,Frame,Text,MouseX,MouseFlags,X,TxtTicks",
                              "LLTTTLLLL", "idFrame", "Timer,idFrame", clsString(), 0, nullptr, 2));
    frames = archive.FindRowSet("Frames");
  }
  // A row of the table with those values; its position.
  int Add(const Row& row) {
    const int r = frames->NewDataRow();
    frames->SetIntField(0, row.idFrame, r);
    frames->SetIntField(1, row.timer, r);
    frames->SetTextField(2, row.type, r);
    frames->SetTextField(4, row.text, r);
    frames->SetIntField(5, row.mouseX, r);
    frames->SetIntField(6, 0x101, r);
    frames->SetIntField(7, row.mouseX * 2, r);
    frames->SetIntField(8, 900, r);
    return r;
  }
  bool Take(int r, bool change = false) { return index.Take(*frames, *frames->GetRow(r), change); }

  orvante::clsArchivio archive;
  clsRowSet* frames = nullptr;
  clsLessonIndex index;
};

TEST_F(LessonIndex, RowsComeInTheFrameQuerysOrderAndTheLastRecordOfAnIdIsTheRow) {
  // Rows taken as a file may give them: ids not rising, one taken twice
  // (its second record changed), a caption, a short text of its own.
  const int a = Add({1, 0, "wav", 5, ""});
  const int b = Add({2, 300, "jpg", 6, ""});
  const int c = Add({3, 300, "txt", 7, "caption"});
  const int d = Add({4, 0, "mou", 8, ""});
  for (int r : {c, a, d, b}) ASSERT_TRUE(Take(r));
  frames->SetIntField(5, 60, b);
  frames->SetTextField(2, "bmp", b);
  ASSERT_TRUE(Take(b, /*change=*/true));
  index.Finish();
  ASSERT_EQ(index.Count(), 4);
  const struct {
    int time, mouseX;
    const char* kind;
    const char* text;
  } expected[] = {{0, 5, "wav", ""}, {0, 8, "mou", ""}, {300, 60, "bmp", ""}, {300, 7, "txt", "caption"}};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(index.Time(row), expected[row].time);
    EXPECT_EQ(index.IntAt(row, clsLessonIndex::kMouseX), expected[row].mouseX);
    EXPECT_EQ(S(index.Kind(row)), expected[row].kind);
    EXPECT_EQ(S(index.HeldText(row, /*frame=*/false)), expected[row].text);
    // Only the low byte of the flags is kept: bit 0 is the click.
    EXPECT_EQ(index.IntAt(row, clsLessonIndex::kMouseFlags), 1);
  }
  // The caption keeps its rectangle and time window; other rows have none.
  EXPECT_EQ(index.IntAt(3, clsLessonIndex::kX), 14);
  EXPECT_EQ(index.IntAt(3, clsLessonIndex::kTxtTicks), 900);
  EXPECT_EQ(index.IntAt(2, clsLessonIndex::kX), 0);
  // Out of range, as the frame query: nothing.
  EXPECT_EQ(index.Time(4), 0);
  EXPECT_TRUE(index.Kind(-1).IsEmpty());
}

TEST_F(LessonIndex, RowsOfOtherTablesAreNotTaken) {
  archive.CreateTable(
      orvante::clsTableInfo(nullptr, "Other", "n", "L", "n", "n", clsString(), 0, nullptr, 2));
  clsRowSet* other = archive.FindRowSet("Other");
  const int r = other->NewDataRow();
  EXPECT_FALSE(index.Take(*other, *other->GetRow(r), /*change=*/false));
  EXPECT_EQ(index.Count(), 0);
}

}  // namespace
