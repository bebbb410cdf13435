// The program's arguments, read from /proc/self/cmdline.
#include "platform/win/command_line.h"

#include <fstream>
#include <iterator>

#include "platform/text/text.h"

namespace win {

std::vector<std::string> CommandLineArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  // NUL-separated, each argument ended by a NUL; the first is the program.
  size_t from = 0;
  bool first = true;
  while (from < all.size()) {
    size_t end = all.find('\0', from);
    if (end == std::string::npos) end = all.size();
    if (!first) arguments.push_back(qarntext::Utf8ToCp1252(std::string_view(all).substr(from, end - from)));
    first = false;
    from = end + 1;
  }
  return arguments;
}

}  // namespace win
