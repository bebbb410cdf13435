// Code-page conversions and OS paths.
#include "platform/text/text.h"

#include <gtest/gtest.h>

using namespace qarntext;

TEST(Text, EveryCp1252ByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Text, KnownCharacters) {
  struct Case {
    std::string cp1252, utf8;
  } cases[] = {
      {"abc", "abc"},           {"S\xEC", "S\xC3\xAC"},  // ì
      {"\x80", "\xE2\x82\xAC"},                          // euro sign
      {"\xA7", "\xC2\xA7"},                              // section sign
      {"\x9F", "\xC5\xB8"},                              // Y with diaeresis
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

TEST(Text, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");  // a CJK character
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");        // cut sequence
  EXPECT_EQ(Utf8ToCp1252("\x80z"), "?z");        // stray continuation
  EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80!"), "?!");
  // The first such character, as it stands in the text; none in text that
  // Windows-1252 holds whole.
  EXPECT_EQ(FirstNotInCp1252("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87"), "\xE4\xB8\xAD");
  EXPECT_EQ(FirstNotInCp1252("a\xC3"), "\xC3");
  EXPECT_EQ(FirstNotInCp1252("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(FirstNotInCp1252("caf\xC3\xA9 \xE2\x82\xAC"), "");
}

TEST(Text, OsPathTurnsBackslashesAndEncodes) {
  EXPECT_EQ(OsPath("a\\b\\c.dat"), "a/b/c.dat");
  EXPECT_EQ(OsPath("/tmp\\Lezione \xE8.dat"), "/tmp/Lezione \xC3\xA8.dat");
}
