// Reads arbitrary bytes as the lines of a box diagram's text form, as a
// diagram file is opened: the checked reader must refuse or accept any text
// without crashing, and what it accepts must write itself out and read back
// to the same lines, and compute. The lenient reader must take the same
// text too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "QarnBase/exception.h"
#include "print/box_diagram.h"

using qarnbase::clsConfig;
using qarnbase::clsString;
using qarngrafica::clsGraf;

namespace {

bool SameLines(const clsConfig& a, const clsConfig& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a.GetItem(i)->Compare(*b.GetItem(i)) != 0 || a.GetItem(i)->Length() != b.GetItem(i)->Length())
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (qarngrafica::RegisterBoxTypes(), true);
  (void)registered;
  clsString text;
  text.SetBytes(data, static_cast<int>(size));
  clsConfig lines;
  lines.SetText(text, '\n');

  clsGraf lenient(nullptr);
  lenient.Load(lines);

  clsGraf checked(nullptr);
  try {
    checked.LoadChecked(lines);
  } catch (const qarnbase::clsException&) {
    if (checked.GetBoxCount() != 0) std::abort();  // a refusal loads nothing
    return 0;
  }
  // A diagram that loads is one a user may compute: down the links from
  // its first box, and up them, resetting, from its last.
  if (checked.GetBoxCount() > 0) {
    checked.Compute(checked.GetBox(0)->Name, /*upstream=*/false, /*reset=*/false);
    checked.Compute(checked.GetBox(checked.GetBoxCount() - 1)->Name, /*upstream=*/true, /*reset=*/true);
  }
  clsConfig written;
  checked.Save(written);
  clsGraf again(nullptr);
  again.LoadChecked(written);
  clsConfig rewritten;
  again.Save(rewritten);
  if (!SameLines(written, rewritten)) std::abort();
  return 0;
}
