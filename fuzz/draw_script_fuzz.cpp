// Reads arbitrary bytes as drawing-script lines, as a script file from
// outside would arrive: every line must be read or refused with an error,
// never crash, and no number that passes may exceed the script limit (the
// canvas-side checks rely on it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/draw_script.h"

using qarnbase::clsString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  size_t start = 0;
  tagScriptCommand command;
  clsString error;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && p[i] != '\n') continue;
    clsString line;
    line.SetBytes(p + start, static_cast<int>(i - start));
    start = i + 1;
    if (!ParseScriptLine(line, command, error)) {
      if (error.Length() == 0) abort();  // a refusal always says why
      continue;
    }
    for (int n : command.n)
      if (n > kScriptNumberLimit || n < -kScriptNumberLimit) abort();
  }
  return 0;
}
