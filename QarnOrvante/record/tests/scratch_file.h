// A scratch file of one test, removed when it ends, and a clsString as a
// std::string for readable expectations.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QarnBase/string.h"

// Ties one real file on disk to the lifetime of a test object, so that raw bytes can be set and
// looked at. Str copies by length, so a zero byte inside the text does not cut it short.
inline std::string Str(const qarnbase::clsString& s) {
  return std::string(s.c_str(), s.Length());
}

class ScratchFile {
 public:
  ScratchFile() {
    char name[] = "/tmp/orvante_rows_XXXXXX";
    // mkstemp writes the unique name over the X's, so it needs a writable array, and path_ is
    // filled only afterwards.
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  // A copy would remove the path while the other object still uses it.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const char* path() const { return path_.c_str(); }
  std::vector<unsigned char> Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void SetBytes(const std::vector<unsigned char>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::string path_;
};
