// Reads arbitrary bytes as XML text, as a file that may be a signed envelope,
// and writes the trees back: the reader must give a result code on any input,
// never crash, recurse without bound or allocate what the input claims.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QarnBase/xml.h"

using namespace qarnbase;

namespace {

// A private folder for the file form; includes resolve inside it.
const std::string& FuzzFolder() {
  static const std::string folder = [] {
    char name[] = "/tmp/qarn_xml_fuzz_XXXXXX";
    if (!mkdtemp(name)) abort();
    static std::string removeAtExit = name;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    return std::string(name);
  }();
  return folder;
}

clsString Bytes(const uint8_t* data, size_t size) {
  clsString s;
  s.SetBytes(data, static_cast<int>(size));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  clsString text = Bytes(data + 1, size - 1);

  clsXML doc;
  if (mode & 1) {
    const std::string file = FuzzFolder() + "/in.xml";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(text.Data(), 1, static_cast<size_t>(text.Length()), f);
    std::fclose(f);
    doc.LoadFromFile(clsString(file.c_str()), (mode & 2) != 0);
  } else {
    doc.Parse(text, clsString());
  }

  // Written and read again; lookups over whatever was read.
  clsString written = doc.GetXML(clsString(), (mode & 4) != 0);
  clsXML again;
  again.Parse(written, clsString());
  doc.FindNode(clsString("a/b"), clsString("id"), clsString());
  clsXMLCollection all;
  doc.FindAll(clsString("a"), all, scContains);
  clsXML* copy = clsXML::Clone(doc, /*parent=*/nullptr);
  delete copy;
  return 0;
}
