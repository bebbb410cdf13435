// Reads arbitrary bytes as a textual form file, both with the form reader and
// with the table import of an include: line-based reading must never crash,
// whatever the nesting of "object", "end", lists and collections.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QarnBase/xml.h"

using namespace qarnbase;

namespace {

const std::string& FuzzFolder() {
  static const std::string folder = [] {
    char name[] = "/tmp/qarn_dfm_fuzz_XXXXXX";
    if (!mkdtemp(name)) abort();
    static std::string removeAtExit = name;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    return std::string(name);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = FuzzFolder() + "/f.dfm";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  clsXML doc;
  doc.LoadFromDfm(clsString(file.c_str()), size % 2 == 1);
  clsString written = doc.GetXML(clsString(), /*compact=*/false);
  clsXML again;
  again.Parse(written, clsString());

  clsXML include;
  include.Parse(clsString("<a vk:include=\"f.dfm|table=T\"/>"), clsString(FuzzFolder().c_str()));
  return 0;
}
