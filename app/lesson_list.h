// The lesson list the web site publishes ("list.002.txt") and the rule that
// keeps a lesson path inside the lessons folder.
//
// The list is a text of lines: the first must be "#kestro#" (any letter
// case), or nothing of it counts; "#release=<version>" names the program's
// published version; other lines beginning with "#" are remarks; "@<folder>"
// sets the folder of the lesson lines that follow ("@" alone: none); empty
// lines are skipped; every other line is a lesson file, its path the
// current folder followed by the line, parts separated by "/".
//
// The list comes from the network, so a path that could reach outside the
// lessons folder (a ".." part, an absolute path, a drive letter or any
// control character), name a folder instead of a file (an empty or "."
// part), or be longer than the file system takes is refused and counted,
// never listed.
//
// Plain functions over values: thread-safe.
#pragma once

#include <vector>

#include "QarnBase/string.h"
#include "QarnBase/strings.h"

// The file name of the list, in the lessons folder and on the web site.
extern const char* const kLessonListName;

struct tagLessonList {
  // The first line is "#kestro#": the rest was read.
  bool Recognised = false;
  // The value of the first "#release" line; HasRelease tells whether there
  // was one (its value may be empty).
  bool HasRelease = false;
  qarnbase::clsString Release;
  // The lesson paths, in the order of the list, "/" between parts.
  std::vector<qarnbase::clsString> Lessons;
  // Lesson lines refused by IsSafeLessonPath.
  int Refused = 0;
};

// Reads the lines of a list (as clsStrings::SetText splits a text).
tagLessonList ReadLessonList(const qarnbase::clsStrings& lines);
// The same from the whole text of the list.
tagLessonList ReadLessonListText(const qarnbase::clsString& text);

// The longest lesson path and the longest part of one, in bytes: what the
// file system takes (a longer name cannot be made; a list line of 100,000
// "a/" parts would otherwise be a tree as deep).
constexpr int kMaxLessonPathBytes = 4095;
constexpr int kMaxLessonNameBytes = 255;

// True when path names a file below the lessons folder: not starting with
// "/" or "\", without ':' (a drive letter or a stream name), without bytes
// below 32 or 127, without an empty part, a part "." or a part ".." (parts
// being separated by "/" or "\", as the file system will see them), and
// no longer, in whole or in any part, than the bounds above.
bool IsSafeLessonPath(const qarnbase::clsString& path);
