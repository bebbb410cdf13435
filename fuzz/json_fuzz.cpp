// Reads arbitrary bytes as JSON, converts the tree to XML and reads that:
// bad tokens and deep nesting must end the reading cleanly.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "QarnBase/json.h"
#include "QarnBase/xml.h"

using namespace qarnbase;

// The bad-token lines go to standard output; keep them off the terminal.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clsString text;
  text.SetBytes(data, static_cast<int>(size));
  clsJSON json;
  json.Parse(text);
  clsString xml = json.ToXml(clsString());
  clsXML doc;
  doc.LoadFromJSON(json);
  doc.FindObject(clsString("a/b"));
  doc.ParseJSON(text);
  (void)xml;
  return 0;
}
