// The published lesson list: its reader and the lesson path rule.
#include "app/lesson_list.h"

using qarnbase::clsString;

const char* const kLessonListName = "list.002.txt";

bool IsSafeLessonPath(const clsString& path) {
  const int n = path.Length();
  if (n == 0 || n > kMaxLessonPathBytes) return false;
  const char* p = path.Data();
  if (p[0] == '/' || p[0] == '\\') return false;
  int partStart = 0;
  // Runs one step past the end, where a made-up '/' closes the last part by the same checks. For
  // "a/" that step finds a part of length 0 and the path is refused.
  for (int i = 0; i <= n; ++i) {
    // Unsigned, so that bytes from 128 up are not taken for negative values and refused as control
    // characters.
    const unsigned char c = i < n ? static_cast<unsigned char>(p[i]) : '/';
    if (c < 32 || c == 127 || c == ':') return false;
    if (c == '/' || c == '\\') {
      // An empty part, "." or "..": the path would name a folder, or climb.
      const int length = i - partStart;
      if (length == 0 || length > kMaxLessonNameBytes) return false;
      // For a length of 1 both tests look at the same byte. Names such as ".a" or "..." pass.
      if (length <= 2 && p[partStart] == '.' && p[i - 1] == '.') return false;
      partStart = i + 1;
    }
  }
  return true;
}

tagLessonList ReadLessonList(const qarnbase::clsStrings& lines) {
  tagLessonList list;
  if (lines.Count() == 0 || lines.GetString(0).Compare("#kestro#") != 0) return list;
  list.Recognised = true;
  clsString prefix;
  for (int i = 1; i < lines.Count(); ++i) {
    const clsString line = lines.GetString(i);
    if (line.IsEmpty()) continue;
    const char first = line.FirstChar();
    if (first == '#') {
      if (!list.HasRelease && line.BeforeFirst('=').Compare("#release") == 0) {
        list.HasRelease = true;
        list.Release = line.AfterFirst('=', /*emptyIfAbsent=*/true);
      }
    } else if (first == '@') {
      prefix = line.Mid(1);
      // A lone "@" gets no '/', which would make every following path absolute and so refused.
      if (line.Length() > 1) prefix.Append('/');
    } else {
      // Folder and line are judged together, so after "@.." each lesson line counts as refused.
      const clsString path = prefix + line;
      if (IsSafeLessonPath(path))
        list.Lessons.push_back(path);
      else
        ++list.Refused;
    }
  }
  return list;
}

tagLessonList ReadLessonListText(const clsString& text) {
  qarnbase::clsStrings lines;
  lines.SetText(text);
  return ReadLessonList(lines);
}
