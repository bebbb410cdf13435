// Reads arbitrary bytes as a release list, as one downloaded from a web site
// would arrive: finding the entry never crashes, and the name a setup file
// is stored under never leaves the folder it is stored in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/release_list.h"

using qarnbase::clsString;
using qarnbase::clsStrings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clsString text;
  text.SetBytes(data, static_cast<int>(size));
  clsStrings lines;
  lines.SetText(text);
  tagReleaseEntry entry;
  if (!FindReleaseEntry(lines, "[Kestro]", entry)) return 0;
  clsString name = SetupFileName(entry.address);
  if (name.Find('/') >= 0 || name.Find('\\') >= 0 || name.Find(':') >= 0) abort();
  if (name.Compare("..") == 0 || name.Compare(".") == 0) abort();
  // A digest that matches must be the data's own.
  if (DigestMatches(text, entry.digest) && text.MD5().Compare(entry.digest) != 0) abort();
  return 0;
}
