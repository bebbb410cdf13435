// The published lesson list: what is read, what is skipped, which paths are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "app/lesson_list.h"

namespace {

using qarnbase::test::C;
using qarnbase::test::S;

// Turns the list's own strings into std::string with S, so the tests can compare the whole result,
// order included, with one literal vector.
std::vector<std::string> Paths(const tagLessonList& list) {
  std::vector<std::string> out;
  for (const auto& p : list.Lessons) out.push_back(S(p));
  return out;
}

TEST(LessonList, FoldersPrefixTheLessonsThatFollowThem) {
  // The bare @ drops the folder Office/Word, so Varie/Intro.dat and Solo.dat come out as written.
  // The blank line and the remark are passed over without adding to Refused.
  tagLessonList list = ReadLessonListText(C(
      "#kestro#\r\n@Office/Word\r\nLezione 1.dat\r\n\r\n# a remark\r\n@\r\nVarie/Intro.dat\r\nSolo.dat\r\n"));
  EXPECT_TRUE(list.Recognised);
  EXPECT_FALSE(list.HasRelease);
  EXPECT_EQ(Paths(list),
            (std::vector<std::string>{"Office/Word/Lezione 1.dat", "Varie/Intro.dat", "Solo.dat"}));
  EXPECT_EQ(list.Refused, 0);
}

TEST(LessonList, FirstLineDecidesWhetherAnythingIsRead) {
  EXPECT_TRUE(ReadLessonListText(C("#KESTRO#\nA/b.dat")).Recognised);
  EXPECT_EQ(ReadLessonListText(C("#KESTRO#\nA/b.dat")).Lessons.size(), 1u);
  // Case does not matter in the marker, but a blank line ahead of it or a space after it is enough
  // to leave the list unread.
  for (const char* text : {"", "kestro\nA/b.dat", "\n#kestro#\nA/b.dat", "#kestro# \nA/b.dat"}) {
    tagLessonList list = ReadLessonListText(C(text));
    EXPECT_FALSE(list.Recognised) << text;
    EXPECT_TRUE(list.Lessons.empty()) << text;
  }
}

TEST(LessonList, ReleaseLineGivesTheFirstPublishedVersion) {
  tagLessonList list =
      ReadLessonListText(C("#kestro#\n#Release=2.0.0.117=b\n#release=3\n#releases=4\nA/x.dat"));
  EXPECT_TRUE(list.HasRelease);
  EXPECT_EQ(S(list.Release), "2.0.0.117=b");
  EXPECT_EQ(list.Lessons.size(), 1u);
  EXPECT_FALSE(ReadLessonListText(C("#kestro#\n#releasex=1")).HasRelease);
}

TEST(LessonList, PathsThatLeaveTheLessonsFolderAreRefused) {
  struct Case {
    // Held as std::string because one case has a zero byte inside: a plain C string would end
    // there and test A/b instead.
    std::string path;
    bool safe;
  } cases[] = {
      {"A/B.dat", true},
      {"Office/Word/Lezione 1.dat", true},
      {"a..b/c.dat", true},
      {"A/...dat", true},
      {"..dat", true},
      {"\xC8 l'ora/perch\xE9.dat", true},
      {"", false},
      {"../x.dat", false},
      {"A/../../x.dat", false},
      {"A/..", false},
      {".", false},
      {"A/./b.dat", false},
      {"A//b.dat", false},
      {"A/", false},
      {".a/b.dat", true},
      {"..", false},
      {"A\\..\\x.dat", false},
      {"/etc/x.dat", false},
      {"\\x.dat", false},
      {"C:/x.dat", false},
      {"C:x.dat", false},
      {"A/b.dat:stream", false},
      {"A/b\tc.dat", false},
      {"A/b\rc.dat", false},
      {"A/b\x1F.dat", false},
      {"A/b\x7F.dat", false},
      {"A/b .dat", true},
      {std::string("A/b\0c.dat", 9), false},
      // As long as the file system takes, in each part and in all.
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
      {"A/" + std::string(255, 'n') + "/b.dat", true},
      {"A/" + std::string(256, 'n') + "/b.dat", false},
      {[] {
         // Grows two characters at a time to 4094, in parts of one letter, so the total length
         // alone decides: one more character gives 4095, which passes, and two give 4096, which is
         // refused.
         std::string deep;
         while (deep.size() < 4094) deep += "a/";
         return deep + "x";
       }(),
       true},
      {[] {
         std::string deep;
         while (deep.size() < 4094) deep += "a/";
         return deep + "xy";
       }(),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeLessonPath(C(c.path)), c.safe) << c.path;
}

TEST(LessonList, UnsafeLinesAreCountedAndSkipped) {
  // A refused folder does not fall back to the one before: x.dat and w.dat are dropped, not listed
  // bare or under A. Each bad folder and the lesson below it add one to Refused together, and
  // ../../y.dat adds the third.
  tagLessonList list = ReadLessonListText(C("#kestro#\n@..\nx.dat\n@A\n../../y.dat\nz.dat\n@/abs\nw.dat"));
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"A/z.dat"}));
  EXPECT_EQ(list.Refused, 3);
}

}  // namespace
