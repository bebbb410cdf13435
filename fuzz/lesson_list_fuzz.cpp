// The lesson list from the web site: read without harm, every lesson inside the lessons folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/lesson_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qarnbase::clsString text;
  text.SetBytes(data, static_cast<int>(size < 65536 ? size : 65536));
  const tagLessonList list = ReadLessonListText(text);
  if (!list.Recognised && (!list.Lessons.empty() || list.HasRelease)) __builtin_trap();
  for (const qarnbase::clsString& path : list.Lessons) {
    // The file the program would write, as the file system resolves it.
    std::string file(path.Data(), static_cast<size_t>(path.Length()));
    for (char& c : file)
      if (c == '\\') c = '/';
    const std::string resolved = std::filesystem::path("/lessons/" + file).lexically_normal().string();
    if (resolved.rfind("/lessons/", 0) != 0 || resolved.size() <= 9) __builtin_trap();
    if (file.find('\0') != std::string::npos) __builtin_trap();
    // No longer than the file system takes.
    if (path.Length() > kMaxLessonPathBytes) __builtin_trap();
  }
  return 0;
}
