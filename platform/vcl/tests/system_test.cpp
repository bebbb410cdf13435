// AnsiString, MulDiv, string lists and memory streams.
#include "platform/vcl/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/text/tests/fixture.h"

namespace vcl {
namespace {

// Checks the value types and containers the rest of the library builds on, mostly through tables
// of inputs and expected results. Edge cases get the most room: positions just outside a string,
// numbers just outside 32 bits, reads and writes past the end of a stream. Failures are expected
// as particular exception types, or as a reserved result where the function has no exception. The
// last test saves to a real, full file system and needs the old file written before the disk is
// filled.
TEST(AnsiString, PositionsAreOneBasedAndRangesClip) {
  AnsiString s("Hello, world");
  EXPECT_EQ(s[1], 'H');
  EXPECT_EQ(s[s.Length()], 'd');
  EXPECT_THROW(s[0], ERangeError);
  EXPECT_THROW(s[13], ERangeError);
  EXPECT_EQ(s.SubString(8, 5), "world");
  EXPECT_EQ(s.SubString(8, 100), "world");
  // The range covers positions 0, 1 and 2. Position 0 does not exist, so two characters remain.
  EXPECT_EQ(s.SubString(0, 3), "He");
  EXPECT_EQ(s.SubString(20, 3), "");
  EXPECT_EQ(s.Pos("o"), 5);
  EXPECT_EQ(s.Pos("xyz"), 0);
  // An empty search text counts as not found, like a missing one.
  EXPECT_EQ(s.Pos(""), 0);
  EXPECT_EQ(AnsiString(s).Delete(6, 7), "Hello");
  EXPECT_EQ(AnsiString("ac").Insert("b", 2), "abc");
  EXPECT_EQ(AnsiString("  a b \t").Trim(), "a b");
  // Letter case is the ASCII notion: Windows-1252 letters stay as they are.
  EXPECT_EQ(AnsiString("ab\xE8Z").UpperCase(), "AB\xE8Z");
}

TEST(AnsiString, ToIntRejectsWhatIsNotANumber) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"42", true, 42}, {"-7", true, -7}, {" 12", true, 12},        {"12 ", true, 12},
      {"", false, 0},   {"1x", false, 0}, {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok)
      EXPECT_EQ(AnsiString(c.text).ToInt(), c.value);
    else
      EXPECT_THROW(AnsiString(c.text).ToInt(), EConvertError);
    // The default must appear exactly where ToInt throws. No row holds -99 as a valid number, so
    // the two cannot be confused.
    EXPECT_EQ(AnsiString(c.text).ToIntDef(-99), c.ok ? c.value : -99);
  }
  EXPECT_EQ(AnsiString().sprintf("%02d:%02d", 1, 15), "01:15");
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndFailsWithMinusOne) {
  // 2100 * 96 / 254 is 793.7 and gives 794. A zero divisor and a result beyond 32 bits, such as
  // 0x40000000 * 4 / 2, both give -1, which is also the proper answer for -1 * 1 / 2, so callers
  // cannot tell a failure by the value alone.
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {2100, 96, 254, 794}, {254, 96, 254, 96},     {1, 1, 2, 1},           {-1, 1, 2, -1},
      {3, 1, 2, 2},         {-3, 1, 2, -2},         {5, 1, -2, -3},         {7, 0, 5, 0},
      {7, 3, 0, -1},        {0x7FFFFFFF, 2, 1, -1}, {0x40000000, 4, 2, -1}, {INT32_MIN, 1, 1, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(TStrings, TextSplitsAtEveryLineBreakKind) {
  TStringList list;
  list.SetText("a\r\nb\nc\rd\r\n");
  // The final break ends "d" and does not start a fifth, empty line.
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[3], "d");
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
  list.SetValues("key", "v1");
  EXPECT_EQ(list.Values("key"), "v1");
  // Setting an empty value removes the whole "key=v1" line, so the list is back to four and index
  // 4 is out of range below.
  list.SetValues("key", "");
  EXPECT_EQ(list.IndexOf("key=v1"), -1);
  EXPECT_THROW(list.Strings(4), EStringListError);
}

TEST(TMemoryStream, GrowsOnWriteAndStopsReadsAtTheEnd) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Size(), 6);
  m.SetPosition(4);
  char buf[8] = {};
  // Read returns what is left, here 2 of the 8 bytes asked for, while ReadBuffer below throws when
  // it cannot deliver them all.
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_STREQ(buf, "ef");
  m.SetPosition(5);
  EXPECT_THROW(m.ReadBuffer(buf, 2), EReadError);
  m.Seek(10, soBeginning);
  m.WriteBuffer("z", 1);
  EXPECT_EQ(m.Size(), 11);
  // Writing at 10 left a gap from 6 to 9, which must read as zeros.
  EXPECT_EQ(m.Memory()[8], 0);
  // A position far past the end must not turn a small write into a huge buffer.
  m.Seek(int64_t{1} << 40, soBeginning);
  EXPECT_THROW(m.WriteBuffer("z", 1), EStreamError);
  EXPECT_EQ(m.Size(), 11);
}

TEST(TMemoryStream, MissingFileIsAnOpenError) {
  TMemoryStream m;
  EXPECT_THROW(m.LoadFromFile("\\no\\such\\folder\\file.bin"), EFOpenError);
}

// A stream saved over a file on a full disk (a small tmpfs filled up) fails
// with the reason and leaves the old file whole, with nothing beside it.
TEST(TMemoryStream, SavingOnAFullDiskLeavesTheOldFile) {
  qarntext::test::SmallDisk disk(256);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  const std::string path = disk.Path("frame.bmp");
  // The old file has to be written before Fill, which takes the room it needs.
  disk.Dir().Write("frame.bmp", "the old picture");
  disk.Fill();
  TMemoryStream m;
  const std::string bytes(64 * 1024, 'p');
  m.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
  try {
    m.SaveToFile(path.c_str());
    ADD_FAILURE() << "saved on a full disk";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.Message.c_str()).find("No space left on device"), std::string::npos);
  }
  EXPECT_EQ(disk.Dir().Read("frame.bmp"), "the old picture");
  // The picture and what Fill left make two entries; a partial file left by the save would be a
  // third.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.Dir().Dir()), {}), 2);
}

}  // namespace
}  // namespace vcl
