// A scratch file of one test: a path inside a private temporary folder,
// removed when the test ends, with helpers to open it through clsFile and to
// set and look at its raw bytes; and a clsString as a std::string for
// readable expectations.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QarnBase/file.h"
#include "QarnBase/string.h"
#include "QarnBase/tests/test_support.h"

using qarnbase::test::S;

class TempFile {
 public:
  // The file exists, empty, from the start.
  TempFile() : dir_("orvante_test"), path_(dir_.Path("scratch")) { dir_.Write("scratch", ""); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const char* path() const { return path_.c_str(); }

  // Opens file on this path ("wb" to write, "rb" to read).
  bool Open(qarnbase::clsFile& file, const char* mode) const { return file.Open(path(), mode); }

  std::vector<unsigned char> Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void SetBytes(const std::vector<unsigned char>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  qarnbase::test::TempDir dir_;
  std::string path_;
};
