// Tests of the row filter: comparison flags, operands and text tests.
#include <gtest/gtest.h>

#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tfield.h"
#include "QarnOrvante/record/tests/rows_fixture.h"

using namespace orvante;
using qarnbase::clsPCollection;
using qarnbase::clsString;

namespace {

// Constants are owned field objects, named by operand -1, -2, ...
struct Constants {
  void Int(int v) {
    auto* f = new clsTField<int>;
    f->Set(v, 0);
    list.Add(f);
  }
  void Text(const char* v) {
    auto* f = new clsTField<clsString>;
    f->Set(clsString(v), 0);
    list.Add(f);
  }
  clsPCollection<clsField> list{1};
};

TEST(RowFilter, ComparisonFlagsOnIntAgainstConstant) {
  RowsFixture t("n", "L");
  clsRowData row = t.Row();
  row.SetField(0, 5, 0);
  Constants c;
  c.Int(7);
  c.Int(5);
  c.Int(3);
  struct Case {
    int right;
    short flags;
    bool result;
  };
  const Case cases[] = {
      {-1, 0x020, true},
      {-1, 0x030, true},
      {-1, 0x040, false},
      {-1, 0x060, true},
      {-1, 0x010, false},
      {-1, 0x050, false},
      {-2, 0x010, true},
      {-2, 0x011, false},
      {-2, 0x000, false},
      {-2, 0x001, true},
      {-2, 0x070, true},
      {-1, 0x021, false},
      // Less and greater are strict: an equal value passes neither.
      {-2, 0x020, false},
      {-2, 0x040, false},
      {-2, 0x060, false},
      {-3, 0x040, true},
      {-3, 0x020, false},
      // The text-only bits do not touch a comparison.
      {-1, 0x220, true},
      {-1, 0x120, true},
      {-2, 0x310, true},
  };
  for (const Case& k : cases)
    EXPECT_EQ(k.result, row.Match(0, k.right, k.flags, &c.list)) << std::hex << k.flags;
}

TEST(RowFilter, MissingOperandsAndAlways) {
  RowsFixture t("n", "L");
  clsRowData row = t.Row();
  Constants c;
  c.Int(1);
  EXPECT_TRUE(row.Match(5, -9, 0x400, &c.list));
  EXPECT_TRUE(row.Match(5, -9, 0x401, &c.list));
  EXPECT_FALSE(row.Match(5, -1, 0x010, &c.list));
  EXPECT_FALSE(row.Match(0, -2, 0x001, &c.list));
  EXPECT_FALSE(row.Match(0, -1, 0x001 | 0x010, nullptr));
}

TEST(RowFilter, TextTests) {
  struct Case {
    const char* left;
    const char* right;
    short flags;
    bool result;
  };
  const Case cases[] = {
      {"Rome", "ro", 0x0A0, true},     // begins with, case ignored
      {"Rome", "ro", 0x2A0, false},    // ro begins with Rome?
      {"Rome  ", "OME", 0x080, true},  // contains, trailing blanks ignored
      {"Rome", "ME", 0x0C0, true},     // ends with
      {"Rome", "ro", 0x0C0, false},
      {"r%e", "Rome", 0x180, true},  // the right text against the left pattern
      {"Rome", "r%e", 0x180, false},
      {"Rome", "r%e", 0x380, true},  // swapped first
      {"Rome", "x", 0x081, true},    // negated contains
      {"Rome", "ro", 0x1A0, true},   // begins with wins over the pattern
      {"Rome", "ME", 0x1C0, true},   // ends with wins over the pattern
      {"Rome", "ro", 0x0E0, true},   // begins with wins over ends with
      {"ME", "Rome", 0x2C0, true},   // does Rome end with ME?
      {"ME", "Rome", 0x0C0, false},
      {"Rome", "x", 0x480, true},  // always true
  };
  for (const Case& k : cases) {
    RowsFixture t("a,b", "TT");
    clsRowData row = t.Row();
    row.SetField(0, clsString(k.left), 0);
    row.SetField(1, clsString(k.right), 0);
    EXPECT_EQ(k.result, row.Match(0, 1, k.flags, nullptr))
        << k.left << " " << k.right << " " << std::hex << k.flags;
  }
}

TEST(RowFilter, CompareFieldAndEqualsTexts) {
  RowsFixture t("n,s", "LT");
  clsRowData a = t.Row();
  clsRowData b = t.Row();
  a.SetField(0, 3, 0);
  b.SetField(0, 4, 0);
  EXPECT_LT(a.CompareField(0, &b, 0), 0);
  EXPECT_GT(b.CompareField(0, &a, 0), 0);
  EXPECT_EQ(0, a.CompareField(1, &b, 1));
  EXPECT_EQ(1, a.CompareField(0, &b, 9));   // present against missing
  EXPECT_EQ(-1, a.CompareField(9, &b, 0));  // missing against present
  EXPECT_EQ(0, a.CompareField(9, &b, 9));
  clsRowData orphan(/*owner=*/nullptr);
  orphan.AddField('L', clsString());
  EXPECT_EQ(-1, orphan.CompareField(0, &b, 0));

  clsTField<int> three;
  three.Set(3, 0);
  EXPECT_EQ(0, a.CompareField(0, &three));
  EXPECT_EQ(-1, a.CompareField(7, &three));

  a.SetField(1, clsString("abc"), 0);
  clsPCollection<clsString> texts;
  texts.Add(/*item=*/nullptr);
  texts.AddCopy(clsString("ABC"));
  EXPECT_TRUE(a.EqualsTexts(texts));
  texts.AddCopy(clsString("x"));  // no field 2
  EXPECT_FALSE(a.EqualsTexts(texts));
  EXPECT_TRUE(a.EqualsTexts(clsPCollection<clsString>()));
}

}  // namespace
