// Feeds arbitrary bytes to the reader of XBRL instance documents that the
// sheet import uses: context labels and fact lines. Nothing may crash, hang
// or read a file; every context gets a label and every line its five cells.
#include <cstddef>
#include <cstdint>

#include <exception>
#include "controls/xbrl_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qarnbase::clsString text;
  text.SetBytes(data, static_cast<int>(size));
  clsXbrlFacts facts;
  try {
    ReadXbrlFacts(text, facts);
  } catch (const std::exception&) {
    return 0;
  }
  for (int i = 0; i < facts.lines.Count(); ++i) {
    const qarnbase::clsString line = facts.lines.GetValue(i);
    int tabs = 0;
    for (int c = 0; c < line.Length(); ++c) tabs += line.c_str()[c] == '\t';
    if (tabs < 5) __builtin_trap();
  }
  return 0;
}
