// Helpers shared by the tests: clsString <-> std::string by bytes, for
// readable expectations, and the shared temporary folder and environment.
#pragma once

#include <string>

#include "QarnBase/string.h"
#include "platform/text/tests/fixture.h"

namespace qarnbase::test {

// The bytes of s, embedded NULs included.
inline std::string S(const clsString& s) { return std::string(s.c_str(), size_t(s.Length())); }

// A clsString holding exactly the bytes of s.
inline clsString C(const std::string& s) {
  clsString r;
  r.SetBytes(s.data(), int(s.size()));
  return r;
}

// A private temporary folder (see platform/text/tests/fixture.h) that also
// names its files as the library does.
class TempDir : public qarntext::test::TempDir {
 public:
  using qarntext::test::TempDir::TempDir;
  // A library path of a file inside the folder: joined with '\', as the
  // library writes its own paths (it turns them into OS paths itself).
  clsString LibPath(const std::string& name) const { return C(String() + "\\" + name); }
};

using qarntext::test::ScopedEnv;

}  // namespace qarnbase::test
