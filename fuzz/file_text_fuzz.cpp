// Reads arbitrary bytes as a text file pagine is given: the encoding its
// mark names, or UTF-8, or Windows-1252. Never a crash; what it says of the
// text points inside it: a malformed byte inside the file, a first lost
// character inside the text, which holds a '?' for every one lost.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text/file_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qarntext::tagFileText read = qarntext::FileTextToCp1252(bytes);
  if (read.malformedAt != std::string::npos) {
    if (read.malformedAt >= size + 1 || !read.text.empty()) abort();
    return 0;
  }
  if ((read.lost == 0) != read.firstLost.empty()) abort();
  if (read.lost > 0 && (read.firstLostAt >= read.text.size() || read.text[read.firstLostAt] != '?')) abort();
  if (static_cast<size_t>(std::count(read.text.begin(), read.text.end(), '?')) < read.lost) abort();
  return 0;
}
