// A file's text by its byte-order mark: every encoding gives the same
// Windows-1252, and what cannot come through is counted or found.
#include "platform/text/file_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace qarntext;

// A mark binds the bytes to its encoding, so a malformed sequence after one yields no text;
// unmarked bytes that are not valid UTF-8 fall back to Windows-1252 instead.
TEST(FileText, EachMarkNamesItsEncodingAndWhatCannotComeThroughIsSaid) {
  using namespace std::string_literals;
  const size_t none = std::string::npos;
  const struct {
    const char* what;
    // The s suffix keeps the NULs of UTF-16, and the literals are split because a following a or b
    // would be read as part of the hex escape.
    std::string bytes;
    const char* encoding;
    std::string text;
    // Counts characters, not bytes: the pair D83D DE00 is one lost and one question mark.
    size_t lost;
    // In UTF-8 even when the file is UTF-16.
    std::string firstLost;
    // Byte offset with the mark included: three mark bytes and "citt" put the bad E0 at 7.
    size_t malformedAt;
  } cases[] = {
      {"UTF-16LE",
       "\xFF\xFE"
       "a\0\xE8\0\n\0"s,
       "UTF-16LE", "a\xE8\n", 0, "", none},
      {"UTF-16BE",
       "\xFE\xFF"
       "\0a\0\xE8"s,
       "UTF-16BE", "a\xE8", 0, "", none},
      {"UTF-16 pair",
       "\xFF\xFE"
       "a\0\x3D\xD8\x00\xDE"s,
       "UTF-16LE", "a?", 1, "\xF0\x9F\x98\x80", none},
      {"UTF-16 lone surrogate",
       "\xFF\xFE"
       "a\0\x3D\xD8"
       "b\0"s,
       "UTF-16LE", "", 0, "", 4},
      {"UTF-16 odd byte",
       "\xFF\xFE"
       "a\0b"s,
       "UTF-16LE", "", 0, "", 4},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "citt\xC3\xA0"s,
       "UTF-8", "citt\xE0", 0, "", none},
      {"UTF-8 mark, not UTF-8",
       "\xEF\xBB\xBF"
       "citt\xE0"s,
       "UTF-8", "", 0, "", 7},
      {"UTF-8 without mark", "\xE4\xB8\xAD x \xE4\xB8\xAD"s, "UTF-8", "? x ?", 2, "\xE4\xB8\xAD", none},
      {"Windows-1252", "citt\xE0 \xC0"s, "Windows-1252", "citt\xE0 \xC0", 0, "", none},
      {"overlong UTF-8 is not UTF-8", "\xC0\xAF"s, "Windows-1252", "\xC0\xAF", 0, "", none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tagFileText read = FileTextToCp1252(c.bytes);
    EXPECT_STREQ(read.encoding, c.encoding);
    EXPECT_EQ(read.malformedAt, c.malformedAt);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(read.lost, c.lost);
    EXPECT_EQ(read.firstLost, c.firstLost);
  }
}
